/*
 * Tests the numbered built-in procedures that scripts reach through RunBuiltin or _call lines.
 * They cover name lookup, vector and number helpers, once-per-run timers, text, logs, files,
 * objects, the marker grid, effect objects, game events and model vertices. Built-ins read their
 * arguments from consecutive float variables starting at param1, many of them as variable indexes,
 * and write their answer to the result variable or to string variable kStrVarAx; the fixture's
 * helpers set and read those slots. SetUp declares the three-element vectors va, vb and vc plus
 * text variables, and both SetUp and TearDown reset the script clock source.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "procedure_fixture.h"
#include "script/builtins.h"
#include "script/engine_vars.h"
#include "script/engine_vars_local.h"
#include "script/script_vars.h"
#include "world/world.h"
#include "net/net.h"
#include "sim/sim.h"

namespace {

class Builtins : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        RunCfg("float va[3]\nfloat vb[3]\nfloat vc[3]\nfloat n\nstring line[4]\nstring hay\nstring needle\n");
        SetScriptClockSource(nullptr);
    }
    void TearDown() override {
        SetScriptClockSource(nullptr);
        ProcedureTest::TearDown();
    }

    // Writes the values into param1, param2 and onward in order; slots past the list keep their
    // old values.
    static void Params(std::initializer_list<float> values) {
        int k = 0;
        for (float value : values) ScriptFloatVars.values[EngineVarIndexes.param1 + k++] = value;
    }
    // Built-ins take variable indexes as float parameters, so the index is converted.
    static float Index(const char* name) { return static_cast<float>(GetVarIndex(name)); }
    static float Result() { return ScriptFloatVars.values[EngineVarIndexes.result]; }
    static void SetResult(float value) { ScriptFloatVars.values[EngineVarIndexes.result] = value; }
    static char* StrAx() { return ScriptStringVars.values[kStrVarAx]; }
    // A declared vector of three is addressed through its elements name0 to name2.
    void SetVector(const char* base, float x, float y, float z) {
        const std::string name(base);
        SetVar((name + "0").c_str(), x);
        SetVar((name + "1").c_str(), y);
        SetVar((name + "2").c_str(), z);
    }
    std::vector<float> Vector(const char* base) const {
        const std::string name(base);
        return {Var((name + "0").c_str()), Var((name + "1").c_str()), Var((name + "2").c_str())};
    }
};

TEST_F(Builtins, NamesAndNumbers) {
    struct Entry {
        int32_t number;
        const char* name;
    };
    const Entry table[] = {
        {1, "getlandh"}, {2, "makeradialdamage"}, {3, "addcharacter"}, {4, "removecharacter"},
        {5, "subvectors"}, {6, "addvectors"}, {7, "normvector"}, {8, "transformtocamera"},
        {9, "anglediff"}, {10, "deltafunc"}, {11, "vectorlength"}, {12, "printlog"}, {13, "printloge"},
        {14, "messagebeep"}, {15, "addmessage"}, {16, "pack_vector"}, {17, "loadtextfile"},
        {18, "get_keyname"}, {19, "get_keystate"}, {20, "addgfxobject"}, {21, "addgameobject"},
        {22, "get_gfx_id"}, {23, "creategfxobject"}, {24, "audiostop"}, {25, "addvoice"},
        {26, "addvoiceat"}, {27, "stopvoice"}, {28, "adddynlight"}, {29, "addevent"},
        {30, "addrecordevent"}, {31, "trace_multivectors"}, {32, "trace_vector"},
        {33, "get_character_id"}, {34, "getprocedureindex"}, {35, "makenoise"}, {36, "moveobject"},
        {37, "calcchalivebyid"}, {38, "creategameobject"}, {39, "addevent2"}, {40, "io_setfile"},
        {41, "io_deletefile"}, {42, "io_printf"}, {44, "strlen"}, {45, "strstr"}, {46, "getdate"},
        {47, "gettime"}, {50, "selectlod"}, {51, "resettrackframe"}, {52, "resettrackframedata"},
        {53, "createtrackframe"}, {54, "createmodelbytrackframe"}, {55, "transformmodel"},
        {56, "transformmodela"}, {57, "restoremodel"}, {58, "calclmatrix"}, {59, "calctrackmatrix"},
        {60, "rendermodelclip"}, {61, "mdlprerender"}, {62, "mdlrenderpass0"}, {63, "mdlrenderfxv"},
        {64, "mdlrenderfx"}, {65, "mdlduplicatemapping"}, {66, "mdlscalemapping"},
        {67, "mdlscrollmapping"}, {68, "mdlcalcenvmapping"}, {69, "mdlcalcphongmapping"},
        {70, "mdladdnormals"}, {71, "calccharacterskeleton"}, {72, "calccharacterbox"},
        {73, "calcpath"}, {80, "render_alphatestvalue"}, {81, "render_depthwrite"},
        {85, "audio_setextdata"}, {86, "mdlcalcenvmappingxz"}, {87, "apply_parenttransform"},
        {90, "getmodelviewpos"}, {91, "get_objectsmap"}, {92, "set_objectsmap"}, {100, "loadgame"},
        {101, "savegame"}, {102, "getstreamdata"}, {103, "setstreamdata"}, {104, "select_hit_ani"},
        {105, "setch_newdmphase"}, {106, "setch_newphase"}, {107, "setch_state"},
        {108, "make_bool_damage"}, {109, "make_bool_damage_pos"}, {110, "make_bool_damage_addevent"},
        {111, "make_bool_damage_pos2"}, {112, "createglassparticles"}, {113, "ontime"},
        {114, "intime"}, {115, "mdlduplicatemapping_layer"}, {116, "calcchalivebygroupid"},
        {117, "setdamagebyid"}, {118, "resetdamagebyid"}, {119, "setdamage"}, {120, "resetdamage"},
        {121, "scalevector"}, {122, "getcharacterbyid"}, {123, "dominecharacter"},
        {124, "dodetonatecharacter"},
    };
    // The count fixes the table at 103 entries.
    ASSERT_EQ(std::size(table), 103u);
    std::set<int32_t> numbers;
    for (const Entry& e : table) {
        char name[64];
        std::snprintf(name, sizeof name, "%s", e.name);
        // Capitalising the first letter checks that lookup ignores case and lower-cases the
        // caller's buffer in place.
        name[0] = static_cast<char>(std::toupper(name[0]));
        EXPECT_EQ(GetBuiltinId(name), e.number) << e.name;
        EXPECT_STREQ(name, e.name);  // lower-cased in place
        EXPECT_STREQ(BuiltinName(e.number), e.name);
        numbers.insert(e.number);
    }
    // A second name of the per-face model pass: the same number, no error, and the number's
    // name stays the first.
    char alias[] = "mdlRenderFx3";
    // The alias resolves to 64 without an error, and BuiltinName still gives the first name.
    EXPECT_EQ(GetBuiltinId(alias), 64);
    EXPECT_STREQ(BuiltinName(64), "mdlrenderfx");
    // Gaps, 0 and numbers past the table have no built-in and do nothing.
    for (int32_t number = -1; number <= 130; ++number) {
        if (numbers.count(number)) continue;
        EXPECT_EQ(BuiltinName(number), nullptr) << number;
        SetResult(-7.0f);
        Params({1, 2, 3, 4, 5, 6, 7, 8});
        RunBuiltin(number);
        EXPECT_EQ(Result(), -7.0f) << number;
    }
    EXPECT_TRUE(ErrorLogLines().empty());
}

TEST_F(Builtins, CallLinesLookUpOnceAndReportUnknownNamesEveryCall) {
    // The _call line passes variable addresses with &, and addvectors writes va+vb into vc; two
    // runs log the unknown name twice.
    RunCfg("procedure t\n{\n_call addvectors(&va0, &vb0, &vc0)\n_call nosuchthing\n}\n");
    SetVector("va", 1, 2, 3);
    SetVector("vb", 10, 20, 30);
    Run("t");
    Run("t");
    EXPECT_EQ(Vector("vc"), (std::vector<float>{11, 22, 33}));
    const std::vector<std::string> errors = ErrorLogLines();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Binary procedure not found: nosuchthing");
}

TEST_F(Builtins, VectorsAndNumbers) {
    SetVector("va", 3, 0, 4);
    SetVector("vb", 1, 1, 1);
    Params({Index("va0"), Index("vb0"), Index("vc0")});
    // subvectors gives vc = va - vb = (3-1, 0-1, 4-1). vectorlength then reads only param1, which
    // is va, and gives sqrt(9+16) = 5.
    RunBuiltin(5);
    EXPECT_EQ(Vector("vc"), (std::vector<float>{2, -1, 3}));
    RunBuiltin(11);
    EXPECT_FLOAT_EQ(Result(), 5.0f);
    // normvector scales va to length 10: (3,0,4)/5*10 = (6,0,8). scalevector with the same
    // parameters multiplies by 10, so va2 goes from 8 to 80.
    Params({Index("va0"), 10});
    RunBuiltin(7);
    EXPECT_NEAR(Var("va0"), 6.0f, 1e-5f);
    EXPECT_NEAR(Var("va2"), 8.0f, 1e-5f);
    RunBuiltin(121);
    EXPECT_NEAR(Var("va2"), 80.0f, 1e-4f);

    // A zero vector stays zero and has length 0.
    SetVector("vc", 0, 0, 0);
    Params({Index("vc0"), 10});
    RunBuiltin(7);
    EXPECT_EQ(Vector("vc"), (std::vector<float>{0, 0, 0}));
    RunBuiltin(11);
    EXPECT_EQ(Result(), 0.0f);

    // A vector whose three variables do not all exist selects nothing.
    SetResult(-1.0f);
    // count-2 leaves room for only two of the three elements, so no length is computed; a first
    // index of -1 likewise stops addvectors and pack_vector.
    Params({static_cast<float>(ScriptFloatVars.count - 2)});
    RunBuiltin(11);
    EXPECT_EQ(Result(), -1.0f);
    Params({-1.0f, Index("vb0"), 1e30f});
    RunBuiltin(6);
    RunBuiltin(16);
    EXPECT_EQ(Result(), -1.0f);

    Params({1, 0, 0});
    SetVector("va", 1, 0, 0);
    Params({Index("va0")});
    RunBuiltin(16);
    // For the vector (1,0,0), pack_vector yields 30 + 512 + 16384 = 16926.
    EXPECT_EQ(Result(), 30.0f + 16 * 32 + 16 * 1024);
    // anglediff of 13 and 0 wraps by one full turn: 13 - 2π ≈ 6.7168145.
    Params({13, 0});
    RunBuiltin(9);
    EXPECT_FLOAT_EQ(Result(), 6.7168145f);
    SetVar("n", 0);
    // deltafunc moves n toward 1 by 0.4 per call: 0.4, then 0.8, then 1 rather than 1.2.
    Params({Index("n"), 1, 0.4f});
    RunBuiltin(10);
    RunBuiltin(10);
    RunBuiltin(10);
    EXPECT_EQ(Var("n"), 1.0f);

    struct InTime {
        float t, from, to, result;
    };
    // intime is 1 for a time inside the range, including its first end. It is 0 past the end and 0
    // when the range is given backwards.
    for (const InTime& c : {InTime{5, 1, 9, 1}, InTime{1, 1, 9, 1}, InTime{9.5f, 1, 9, 0}, InTime{5, 9, 1, 0}}) {
        Params({c.t, c.from, c.to});
        RunBuiltin(114);
        EXPECT_EQ(Result(), c.result);
    }
    Params({0.3f, 0.2f, 0.1f});
    // calclmatrix fills the script matrix lmatrix from the three angles, element for element as
    // Mat3FromEulerZXY does.
    RunBuiltin(58);
    Mat3 expected;
    Mat3FromEulerZXY(expected, 0.3f, 0.2f, 0.1f);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(lmatrix.m[k], expected.m[k]);
}

TEST_F(Builtins, OnTimeSetsEachEventBitOnce) {
    // Within a character run, each ontime call owns one bit of the event mask by call order. A
    // call whose time has come returns 1 and sets its bit only if that bit is still clear.
    auto run = [&] {
        std::vector<float> results;
        for (int k = 0; k < 3; ++k) {
            Params({2.0f, 1.0f});
            RunBuiltin(113);
            results.push_back(Result());
        }
        return results;
    };
    BeginCharacterRun(0);
    EXPECT_EQ(run(), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(CharacterRun.eventMask, 7u);
    EXPECT_EQ(Var("eventmask"), 7.0f);
    // Starting a run with the mask already set makes all three calls return 0.
    BeginCharacterRun(CharacterRun.eventMask);
    EXPECT_EQ(run(), (std::vector<float>{0, 0, 0}));
    // Not reached yet: no bit; beyond 32 calls there is no bit left to set.
    BeginCharacterRun(0);
    Params({0.5f, 1.0f});
    RunBuiltin(113);
    EXPECT_EQ(Result(), 0.0f);
    // With 31 calls already counted, the next call gets bit 31, 0x80000000, and a 33rd call has no
    // bit and returns 0.
    CharacterRun.onTimeCalls = 31;
    Params({2.0f, 1.0f});
    RunBuiltin(113);
    EXPECT_EQ(Result(), 1.0f);
    EXPECT_EQ(CharacterRun.eventMask, 0x80000000u);
    RunBuiltin(113);
    EXPECT_EQ(Result(), 0.0f);
}

TEST_F(Builtins, TextLogsAndProcedures) {
    std::strcpy(StrAx(), "hello there");
    // printlog writes the ax string to the render log and printloge to the error log. strlen gives
    // 11 for "hello there", and addmessage adds it to the console.
    RunBuiltin(12);
    RunBuiltin(13);
    EXPECT_EQ(RenderLogLines().back(), "hello there");
    EXPECT_EQ(ErrorLogLines(), (std::vector<std::string>{"hello there"}));
    RunBuiltin(44);
    EXPECT_EQ(Result(), 11.0f);
    RunBuiltin(15);
    EXPECT_EQ(NewConsoleLines().back(), "hello there");

    std::strcpy(ScriptStringVars.values[GetStrVarIndex("hay")], "abcabc");
    char* needle = ScriptStringVars.values[GetStrVarIndex("needle")];
    // strstr takes two string variable indexes and returns the offset of the first match in hay:
    // "cab" at 2, an empty needle at 0, and a miss -1.
    Params({static_cast<float>(GetStrVarIndex("hay")), static_cast<float>(GetStrVarIndex("needle"))});
    struct Find {
        const char* needle;
        float at;
    };
    for (const Find& f : {Find{"cab", 2}, Find{"", 0}, Find{"x", -1}, Find{"abc", 0}}) {
        std::strcpy(needle, f.needle);
        RunBuiltin(45);
        EXPECT_EQ(Result(), f.at) << f.needle;
    }
    SetResult(5.0f);
    // A needle index of 5000 names no string variable, so the result keeps 5.
    Params({static_cast<float>(GetStrVarIndex("hay")), 5000});
    RunBuiltin(45);
    EXPECT_EQ(Result(), 5.0f);

    RunCfg("procedure findme\n{\n}\n");
    std::strcpy(StrAx(), "findme");
    // getprocedureindex returns the procedure's index, or 0 for an unknown name. The unknown name
    // adds nothing to the error log, which still holds only the printloge line.
    RunBuiltin(34);
    EXPECT_EQ(Result(), static_cast<float>(FindProcedure("findme", 0)));
    std::strcpy(StrAx(), "missing");
    RunBuiltin(34);
    EXPECT_EQ(Result(), 0.0f);
    EXPECT_EQ(ErrorLogLines().size(), 1u);  // looked up without report

    // The injected clock fixes the date and time: getdate writes month/day/two-digit year and
    // gettime hours:minutes:seconds, each zero-padded.
    SetScriptClockSource([](ScriptDateTime& now) { now = {2026, 3, 7, 9, 5, 1}; });
    RunBuiltin(46);
    EXPECT_STREQ(StrAx(), "03/07/26");
    RunBuiltin(47);
    EXPECT_STREQ(StrAx(), "09:05:01");

    // get_keystate of 300 gives 0, and get_keyname of 65 writes "A".
    Params({300});
    RunBuiltin(19);
    EXPECT_EQ(Result(), 0.0f);
    Params({65});
    RunBuiltin(18);
    EXPECT_STREQ(StrAx(), "A");
}

TEST_F(Builtins, TextFilesLoadIntoStringVariables) {
    const std::string longLine(300, 'x');
    // CRLF line ends are dropped, and the 300-character line is split across two variables.
    folder.Write("data/notes.txt", "first\r\nsecond line\r\n" + longLine + "\r\nfourth\r\nfifth\r\n");
    const int32_t first = GetStrVarIndex("line0");
    // An upper-case name with backslashes opens the file written as data/notes.txt.
    std::strcpy(StrAx(), "DATA\\Notes.txt");
    Params({static_cast<float>(first)});
    RunBuiltin(17);
    EXPECT_STREQ(ScriptStringVars.values[first], "first");
    EXPECT_STREQ(ScriptStringVars.values[first + 1], "second line");
    EXPECT_EQ(std::string(ScriptStringVars.values[first + 2]), std::string(79, 'x'));
    EXPECT_EQ(std::string(ScriptStringVars.values[first + 3]), std::string(46, 'x'));  // the rest of the long line
    // The result counts the variables filled: the five lines take six because of the split.
    EXPECT_EQ(Result(), 6.0f);

    // Stops after the last string variable.
    Params({static_cast<float>(ScriptStringVars.count - 1)});
    RunBuiltin(17);
    EXPECT_EQ(Result(), 1.0f);

    SetResult(-3.0f);
    // A missing file, a relative path leading out, an absolute path, a path climbing out through
    // data and an empty name are all refused and leave the result at -3. Each refusal logs three
    // error lines, starting with the header and then the name.
    for (const char* name : {"data\\missing.txt", "../outside.txt", "/etc/hostname", "data/../../x.txt", ""}) {
        std::strcpy(StrAx(), name);
        RunBuiltin(17);
    }
    EXPECT_EQ(Result(), -3.0f);
    const std::vector<std::string> errors = ErrorLogLines();
    ASSERT_EQ(errors.size(), 15u);
    EXPECT_EQ(errors[0], "Can't open file: ");
    EXPECT_EQ(errors[1], "data\\missing.txt");
    EXPECT_EQ(errors[4], "../outside.txt");
}

TEST_F(Builtins, ScriptOutputFileAppendsAndDeletesInsideTheWorkingFolder) {
    std::strcpy(StrAx(), "data\\out.txt");
    // io_setfile picks the output file and io_printf appends each ax string with CRLF.
    // io_deletefile removes the file when given the same name in other case.
    RunBuiltin(40);
    std::strcpy(StrAx(), "one");
    RunBuiltin(42);
    std::strcpy(StrAx(), "two");
    RunBuiltin(42);
    EXPECT_EQ(folder.Read("data/out.txt"), "one\r\ntwo\r\n");
    std::strcpy(StrAx(), "DATA\\OUT.TXT");
    RunBuiltin(41);
    EXPECT_FALSE(folder.Exists("data/out.txt"));

    // A name from outside is refused for writing and deleting alike.
    std::strcpy(StrAx(), "../escape.txt");
    RunBuiltin(40);
    std::strcpy(StrAx(), "line");
    RunBuiltin(42);
    std::strcpy(StrAx(), "../escape.txt");
    RunBuiltin(41);
    // The three refused calls log six error lines together.
    EXPECT_EQ(ErrorLogLines().size(), 6u);

    // The file name is cut to 63 characters.
    const std::string longName = "n" + std::string(70, 'a');
    std::strcpy(StrAx(), longName.c_str());
    RunBuiltin(40);
    EXPECT_EQ(std::string(IoFileName()), longName.substr(0, 63));
}

TEST_F(Builtins, ObjectsCharactersAndPlaceholdersLeaveResultsAlone) {
    // creategfxobject lower-cases the ax name in place even when no type matches, and addgfxobject
    // then reports that name to the console.
    std::strcpy(StrAx(), "NoSuchType");
    RunBuiltin(23);
    EXPECT_STREQ(StrAx(), "nosuchtype");
    RunBuiltin(20);
    EXPECT_EQ(NewConsoleLines().back(), "Object nosuchtype not found.");

    // getcharacterbyid of the unknown id 42 returns -1 and sets index to -1; setdamagebyid then
    // answers 0.
    Params({42});
    RunBuiltin(122);
    EXPECT_EQ(Result(), -1.0f);
    EXPECT_EQ(Var("index"), -1.0f);
    RunBuiltin(117);
    EXPECT_EQ(Result(), 0.0f);

    // get_gfx_id returns the same id over 251 calls here, within 1 to 250.
    RunBuiltin(22);
    const float id = Result();
    for (int k = 0; k < 250; ++k) RunBuiltin(22);
    EXPECT_EQ(Result(), id);
    EXPECT_TRUE(id >= 1.0f && id <= 250.0f);

    SetResult(-9.0f);
    Params({5000, 5000});
    RunBuiltin(91);
    EXPECT_EQ(Result(), 0.0f);  // outside the grid
    SetResult(-9.0f);
    // get_character_id, calccharacterbox and calcpath leave the result untouched.
    for (int32_t number : {33, 72, 73}) RunBuiltin(number);
    EXPECT_EQ(Result(), -9.0f);
}

TEST_F(Builtins, ObjectsMapReadsAndWritesTheMarkerGrid) {
    // The grid is 1024 by 1024 cells of 16 bits, stored row by row, so column 5, row 7 is
    // SectorMarkers[7*1024+5].
    std::fill(std::begin(SectorMarkers), std::end(SectorMarkers), uint16_t(0));
    SectorMarkers[7 * 1024 + 5] = 0x1234;
    Params({5, 7});
    RunBuiltin(91);
    EXPECT_EQ(Result(), float(0x1234));
    Params({7, 5});  // column first: the transposed cell is another one
    RunBuiltin(91);
    EXPECT_EQ(Result(), 0.0f);

    // Written as a 16-bit value; the grid's last cell is inside, every edge past it outside.
    Params({1023, 1023, 0x10005});
    RunBuiltin(92);
    EXPECT_EQ(SectorMarkers[1024 * 1024 - 1], 5);
    for (auto [column, row] : {std::pair{-1, 0}, {0, -1}, {1024, 0}, {0, 1024}}) {
        Params({float(column), float(row), 9});
        RunBuiltin(92);
        SetResult(-9.0f);
        RunBuiltin(91);
        EXPECT_EQ(Result(), 0.0f) << column << "," << row;
    }
    EXPECT_EQ(SectorMarkers[0], 0);
    EXPECT_EQ(SectorMarkers[1023], 0);
    // The touched cells are cleared so that later tests see an empty grid.
    SectorMarkers[7 * 1024 + 5] = 0;
    SectorMarkers[1024 * 1024 - 1] = 0;
}

TEST_F(Builtins, EffectObjectsGoOntoTheMainListAndEventsIntoTheQueue) {
    ClearGfxObjects();
    ClearGfxObjectTypes();
    ClearGameEvents();
    RunCfg("procedure spark.init\n{\naddbasespeed\n}\n");
    const int32_t spark = AddGfxObjectType("spark");
    // creategfxobject places the object at the vector.x, vector.y and vector.z variables and finds
    // its type by a name matched regardless of case.
    SetVar("vector.x", 1.0f);
    SetVar("vector.y", 2.0f);
    SetVar("vector.z", 3.0f);
    std::strcpy(StrAx(), "SPARK");
    RunBuiltin(23);  // "creategfxobject"
    ASSERT_EQ(GfxObjects.count, 1);
    EXPECT_EQ(GfxObjects.objects[0].type, spark);
    EXPECT_EQ(GfxObjects.objects[0].position.z, 3.0f);

    float* data = &ScriptFloatVars.values[EngineVarIndexes.objData];
    // Each objData slot k holds k+1.5, so each copied field shows its slot. Flags come from slot 0
    // (1), position from 1-3 (2.5 at x), speed from 4-6 (7.5 at z), angular speed from 7-9, size
    // from 10-12 and angle from 13-15. Lifetime, creation value and id come from 16-18, with
    // integers cut toward zero (17.5 to 17).
    for (int k = 0; k < kGfxObjectDataSize; ++k) data[k] = static_cast<float>(k + 1) + 0.5f;
    RunBuiltin(20);  // "addgfxobject"
    ASSERT_EQ(GfxObjects.count, 2);
    const GfxObject& made = GfxObjects.objects[1];
    EXPECT_EQ(made.type, spark);
    EXPECT_EQ(made.flags, 1u);
    EXPECT_EQ(made.position.x, 2.5f);
    EXPECT_EQ(made.speed.z, 7.5f);
    EXPECT_EQ(made.angularSpeed.x, 8.5f);
    EXPECT_EQ(made.size.y, 12.5f);
    EXPECT_EQ(made.angle.z, 16.5f);
    EXPECT_EQ(made.lifetime, 17);
    EXPECT_EQ(made.creationValue, 18);
    EXPECT_EQ(made.id, 19);
    EXPECT_EQ(made.startPosition.x, 0.0f);  // everything else 0
    RunBuiltin(21);  // "addgameobject": the server's list takes it, not the main list
    EXPECT_EQ(GfxObjects.count, 2);
    // create_gfx with an unknown type adds nothing, so only one object follows.
    RunCfg("procedure spawn\n{\ncreate_gfx spark\ncreate_gfx nothing\n}\n");
    Run("spawn");  // the procedure line spawns at the vector block as well
    ASSERT_EQ(GfxObjects.count, 3);
    EXPECT_EQ(GfxObjects.objects[2].position.y, 2.0f);
    ClearGfxObjects();
    ClearGfxObjectTypes();

    // "addevent" and "addevent2": kind p1, the vector block, p2..p4 in words 6-8; the second
    // also p5..p7 in words 3-5.
    Params({3, 4, 5, 6, 0.5f, 0.25f, 2.0f});
    RunBuiltin(29);
    RunBuiltin(39);
    ASSERT_EQ(GameEvents.count, 2);
    const GameEvent& plain = GameEvents.events[0];
    const GameEvent& full = GameEvents.events[1];
    EXPECT_EQ(plain.kind, 3);
    EXPECT_EQ(plain.words[1], std::bit_cast<int32_t>(2.0f));
    EXPECT_EQ(plain.words[3], 0);
    EXPECT_EQ(plain.words[8], 6);
    EXPECT_EQ(full.words[4], std::bit_cast<int32_t>(0.25f));
    EXPECT_EQ(full.words[6], 4);
    ClearGameEvents();
}

TEST_F(Builtins, CurrentModelVerticesThroughTheScriptMatrix) {
    // The rest and working positions are static so that the model's pointers stay valid.
    static Vec3 rest[2] = {{1, 0, 0}, {0, 2, 0}};
    static Vec3 working[2] = {};
    static Model model{};
    model.vertexCount = 2;
    model.vertexCapacity = 2;
    model.restPositions = rest;
    model.positions = working;
    // Without a current model nothing happens.
    ResourceLookup.currentModel = nullptr;
    // Each model built-in returns at once while no model is current.
    for (int32_t number : {55, 56, 57, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 86, 115}) RunBuiltin(number);
    ResourceLookup.currentModel = &model;
    Params({0, 0, 0});
    RunBuiltin(58);  // identity
    // With identity angles, transformmodel copies the rest positions.
    RunBuiltin(55);
    EXPECT_EQ(working[1].y, 2.0f);
    Params({10, 20, 30});
    // transformmodela also adds p1 to p3, so (1,0,0) becomes (11,20,30) and (0,2,0) becomes
    // (10,22,30). restoremodel then puts back the rest positions.
    RunBuiltin(56);
    EXPECT_EQ(working[0].x, 11.0f);
    EXPECT_EQ(working[1].z, 30.0f);
    RunBuiltin(57);
    EXPECT_EQ(working[0].x, 1.0f);
    EXPECT_EQ(working[1].z, 0.0f);
    // A count beyond what the arrays hold is never walked.
    model.vertexCount = 5000;
    RunBuiltin(55);
    RunBuiltin(56);
    RunBuiltin(57);
    // The current model is cleared so that later tests do not see this static model.
    ResourceLookup.currentModel = nullptr;
}

} // namespace
