/*
 * Checks the config blocks that define item, entity, physics item, player and character types.
 * Each test writes its text to t.cfg and runs it with ExecuteCfgFile. A block's header command
 * opens DefinitionBlock, its key lines fill the current record, and "}" or the end of the file
 * closes it. In the character cases checked here, the closing brace is also what applies defaults.
 * Entry 0 of each type table is never filled here, so the first type lands at index 1 and the Find
 * functions answer 0 for a name they do not know.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/core.h"
#include "app/app.h"
#include "core/console_fixture.h"
#include "script/script_vars.h"
#include "script/setup_types.h"
#include "script/setup_types_local.h"
#include "sim/sim.h"

namespace {

class SetupTypesTest : public test::ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        ListCommands({"exec", "res.setupitem", "res.setupplayer", "entity", "res.setupphysitem",
                      "res.setupcharacter"});
        ResetScriptVars();
        ResetSetupTypes();
        RegisterSetupBlocks();
    }
    void TearDown() override {
        ResetSetupTypes();
        ConsoleTest::TearDown();
    }
    void Run(const std::string& text) {
        folder.Write("t.cfg", text);
        ExecuteCfgFile("t.cfg");
    }
    const CharacterType& Type(int32_t index) const { return CharacterTypeRecords[index]; }
};

TEST_F(SetupTypesTest, ItemBlockFillsKeysAndIsFoundInAnyCase) {
    // "3000x" yields 3000 from its leading digits, while the unknown key and the bare "id" are
    // skipped.
    Run("res.setupitem MedKit\n{\nid 17\nrespawntime 3000x\nunknown 5\nid\n}\n");
    ASSERT_EQ(ItemTypeCount, 2);
    EXPECT_STREQ(ItemTypes[1].name, "medkit");
    EXPECT_EQ(ItemTypes[1].id, 17);
    EXPECT_EQ(ItemTypes[1].respawnTime, 3000);
    EXPECT_EQ(DefinitionBlock.open, 0);
    char asked[] = "MEDKIT";
    // The item lookup ignores case without rewriting the caller's text, and both null and empty
    // names give 0.
    EXPECT_EQ(FindItemType(asked), 1);
    EXPECT_STREQ(asked, "MEDKIT");  // the caller's text stays as it was
    EXPECT_EQ(FindItemType(nullptr), 0);
    EXPECT_EQ(FindItemType(""), 0);
}

TEST_F(SetupTypesTest, TablesRefuseNewTypesWhenFull) {
    std::string text;
    // Each header followed by "}" defines one item. Only 63 fit after entry 0, so item62 lands at
    // 63, the later ones are dropped, and no halt occurs.
    for (int i = 0; i < 70; ++i) text += "res.setupitem item" + std::to_string(i) + "\n}\n";
    Run(text);
    EXPECT_EQ(ItemTypeCount, kItemTypeSlots);
    EXPECT_EQ(FindItemType("item62"), 63);
    EXPECT_EQ(FindItemType("item63"), 0);
    EXPECT_EQ(DefinitionBlock.open, 0);

    text.clear();
    for (int i = 0; i < 260; ++i) text += "entity e" + std::to_string(i) + "\n{\nmodel m\n}\n";
    Run(text);
    EXPECT_EQ(EntityTypeCount, kEntityTypeSlots);
    // Entities behave the same way, with 255 types after entry 0.
    EXPECT_EQ(FindEntityType("e254"), 255);
    EXPECT_EQ(FindEntityType("e255"), 0);
}

TEST_F(SetupTypesTest, EntityBlockKeysAndExactLookup) {
    // Entity names are lower-cased but FindEntityType matches exactly, so "Crate" is not found.
    // The model name keeps its case, and phys_info is cut to 31 characters.
    Run("entity Crate\n{\nmodel Crate.3df\ntrace_shot\nphys_info "
        "an_overlong_physics_item_name_of_forty_chars\n}\n"
        "entity barrel\n{\ntrace_shot 1\ntrace_walk yes\n} ignored\n");
    ASSERT_EQ(EntityTypeCount, 3);
    EXPECT_STREQ(EntityTypes[1].name, "crate");
    EXPECT_STREQ(EntityTypes[1].modelName, "Crate.3df");
    EXPECT_EQ(EntityTypes[1].traceFlags, 0u);  // a key without a value is ignored
    EXPECT_STREQ(EntityTypes[1].physItemName, "an_overlong_physics_item_name_o");
    // Any value turns a trace flag on, whether "1" or "yes".
    EXPECT_EQ(EntityTypes[2].traceFlags, kEntityTraceShot | kEntityTraceWalk);
    EXPECT_EQ(FindEntityType("crate"), 1);
    EXPECT_EQ(FindEntityType("Crate"), 0);
    EXPECT_EQ(DefinitionBlock.open, 0);  // "}" with a value closes too
}

TEST_F(SetupTypesTest, PhysItemBlockReadsNumbersAndInertiaRows) {
    Run("res.setupphysitem Box\n{\ncoll_mesh box.3df\nmass 12.5\nelasticity 0.25\nfriction 0.75\n"
        "inertia_i 1 2 3\ninertia_j 4 5\ninertia_k   7\n}\n");
    ASSERT_EQ(PhysItemTypeCount, 2);
    const PhysItemType& t = PhysItemTypes[1];
    EXPECT_STREQ(t.name, "box");
    EXPECT_STREQ(t.collisionMesh, "box.3df");
    EXPECT_FLOAT_EQ(t.mass, 12.5f);
    EXPECT_FLOAT_EQ(t.elasticity, 0.25f);
    EXPECT_FLOAT_EQ(t.friction, 0.75f);
    // Each inertia row takes up to three numbers; missing ones are 0, and extra spaces are
    // skipped.
    const float expected[3][3] = {{1, 2, 3}, {4, 5, 0}, {7, 0, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(t.inertia[r][c], expected[r][c]) << r << c;
    EXPECT_EQ(FindPhysItemType("box"), 1);
    EXPECT_EQ(FindPhysItemType("Box"), 0);
    EXPECT_EQ(FindPhysItemType(""), 0);
}

TEST_F(SetupTypesTest, PlayerBlockRestartsItsListsAndCapsThem) {
    std::string text = "res.setupplayer\n{\n";
    // Lines count toward the caps even when their files are missing, and the caps stop both lists.
    for (int i = 0; i < 80; ++i) text += "wav missing" + std::to_string(i) + ".wav\ntrack t.trk\n";
    Run(text + "}\n");
    EXPECT_EQ(PlayerResources.soundCount, kPlayerSoundSlots);
    EXPECT_EQ(PlayerResources.trackCount, kPlayerTrackSlots);
    // A new player block starts both lists from empty.
    Run("res.setupplayer\n{\nwav other.wav\n}\n");
    EXPECT_EQ(PlayerResources.soundCount, 1);
    EXPECT_EQ(PlayerResources.trackCount, 0);
}

TEST_F(SetupTypesTest, TypesDefinedAgainReuseTheirEntries) {
    const std::string area =
        "res.setupitem ammo\n{\nid 3\n}\nres.setupphysitem crate\n{\nmass 2\n}\n"
        "res.setupcharacter\n{\nhealth 5\nname Grunt\nattack_r 1\n}\n";
    // Each run finds the same names and reuses their entries. The character is matched by "name
    // Grunt" even though that line comes after health, and attack_r 1 becomes 512.
    Run(area);
    Run(area);
    Run(area);
    EXPECT_EQ(ItemTypeCount, 2);
    EXPECT_EQ(PhysItemTypeCount, 2);
    EXPECT_EQ(CharacterTypeCount, 2);
    EXPECT_FLOAT_EQ(Type(1).health, 5.0f);
    EXPECT_FLOAT_EQ(Type(1).attackRange, 512.0f);
    EXPECT_EQ(Type(2).health, 0.0f);
}

// offset locates the field inside CharacterType, and isInt says whether it is read as int32_t or
// as float.
struct NumericCase {
    const char* line;
    size_t offset;
    bool isInt;
    float expected;
};

TEST_F(SetupTypesTest, CharacterKeysConvertTheirUnits) {
    // Distances scale by 512, fire_loop and fire_rate by 100, and fire_time by 1000 into an
    // integer. Integer keys truncate toward zero, so 7.9 gives 7 and -2.5 gives -2.
    const NumericCase cases[] = {
        {"attack_r 2", offsetof(CharacterType, attackRange), false, 1024.0f},
        {"min_distance 0.5", offsetof(CharacterType, minDistance), false, 256.0f},
        {"fire_dist 10", offsetof(CharacterType, fireDistance), false, 5120.0f},
        {"min_fire_dist 3", offsetof(CharacterType, minFireDistance), false, 1536.0f},
        {"fire_loop 0.5", offsetof(CharacterType, fireLoop), false, 50.0f},
        {"fire_rate 2", offsetof(CharacterType, fireRate), false, 200.0f},
        {"fire_time 0.25", offsetof(CharacterType, fireTime), true, 250.0f},
        {"fire_power 7.9", offsetof(CharacterType, firePower), true, 7.0f},
        {"fire_distortion -2.5", offsetof(CharacterType, fireDistortion), true, -2.0f},
        {"class 4", offsetof(CharacterType, characterClass), true, 4.0f},
        {"object_head 2", offsetof(CharacterType, objectHead), true, 2.0f},
        {"object_ftors 3", offsetof(CharacterType, objectFrontTorso), true, 3.0f},
        {"object_btors 5", offsetof(CharacterType, objectBackTorso), true, 5.0f},
        {"fire_cnt 6", offsetof(CharacterType, fireCount), true, 6.0f},
        {"twofoots 1", offsetof(CharacterType, twoFoots), true, 1.0f},
        {"health 150", offsetof(CharacterType, health), false, 150.0f},
        {"rspeed 2.5", offsetof(CharacterType, turnSpeed), false, 2.5f},
        {"weight 80", offsetof(CharacterType, weight), false, 80.0f},
        {"shadow_y 3", offsetof(CharacterType, shadowY), false, 3.0f},
        {"hit_damage 9", offsetof(CharacterType, hitDamage), false, 9.0f},
        {"bool_map_y 16", offsetof(CharacterType, boolMapY), false, 16.0f},
        {"scale 1.5", offsetof(CharacterType, scale), false, 1.5f},
    };
    for (const NumericCase& c : cases) {
        Run(std::string("res.setupcharacter\n{\n") + c.line + "\n}\n");
        // Each unnamed block adds a new entry, so the newest is at CharacterTypeCount minus one.
        const auto* bytes = reinterpret_cast<const unsigned char*>(&Type(CharacterTypeCount - 1));
        if (c.isInt) {
            int32_t value;
            std::memcpy(&value, bytes + c.offset, sizeof value);
            EXPECT_EQ(value, static_cast<int32_t>(c.expected)) << c.line;
        } else {
            float value;
            std::memcpy(&value, bytes + c.offset, sizeof value);
            EXPECT_FLOAT_EQ(value, c.expected) << c.line;
        }
    }
}

TEST_F(SetupTypesTest, CharacterDefaultsOnlyAtTheClosingBrace) {
    Run("res.setupcharacter\n{\nname a\n}\n");
    // The closing brace fills unset fields with 100 for weight, 1 for turnSpeed and 30720 for
    // fireDistance.
    EXPECT_FLOAT_EQ(Type(1).weight, 100.0f);
    EXPECT_FLOAT_EQ(Type(1).turnSpeed, 1.0f);
    EXPECT_FLOAT_EQ(Type(1).fireDistance, 30720.0f);
    EXPECT_EQ(Type(1).fireTime, 0);  // no fire track is loaded before the first spawn
    Run("res.setupcharacter\n{\nname b\nweight 0.5\n");  // closed by the end of the file
    EXPECT_EQ(DefinitionBlock.open, 0);
    EXPECT_EQ(Type(2).weight, 0.5f);
    // A block closed only by the end of the file gets no defaults, so unset fields stay 0.
    EXPECT_EQ(Type(2).turnSpeed, 0.0f);
    EXPECT_EQ(Type(2).fireDistance, 0.0f);
}

TEST_F(SetupTypesTest, CharacterSlotLinesAndDamageLists) {
    Run("res.setupcharacter\n{\nname Soldier\nmodel sold.3df\n"
        "walk: 120 walk.trk walk.wav\nwalk: 150 walk2.trk\nrun: 300\n"
        "death: 0 d1.trk\ndeath1: 0 d1b.trk  scream a.wav\n"
        "damages_seppower 1.5,2, 3\ndamages_septype 1,2,3\n}\n");
    const CharacterType& t = Type(1);
    EXPECT_STREQ(t.model, "sold.3df");
    // A second "walk:" line replaces slot 1 whole, so its sound becomes null.
    EXPECT_FLOAT_EQ(t.slotSpeeds[1], 150.0f);
    EXPECT_STREQ(t.tracks[1], "walk2.trk");
    EXPECT_EQ(t.sounds[1], nullptr);
    EXPECT_EQ(t.slotSpeeds[6], 0.0f);  // a number alone is ignored
    EXPECT_EQ(t.tracks[6], nullptr);
    // death1 is slot 38, and its sound name keeps its inner space.
    EXPECT_STREQ(t.tracks[38], "d1b.trk");
    EXPECT_STREQ(t.sounds[38], "scream a.wav");
    // Power values are split on commas with or without spaces, and unused entries stay 0.
    EXPECT_FLOAT_EQ(t.damagesSepPower[0], 1.5f);
    EXPECT_FLOAT_EQ(t.damagesSepPower[1], 2.0f);
    EXPECT_FLOAT_EQ(t.damagesSepPower[2], 3.0f);
    EXPECT_EQ(t.damagesSepPower[3], 0.0f);
    EXPECT_EQ(t.damagesSepType[0], 1);
    // From "1,2,3", only the first type is read.
    EXPECT_EQ(t.damagesSepType[1], 0);
}

TEST_F(SetupTypesTest, CharacterLookupIgnoresCaseAndTheTableHalts) {
    Run("res.setupcharacter\n{\nname BigBoss\n}\nres.setupcharacter\n{\nname imp\n}\n");
    EXPECT_EQ(FindCharacterType("bigboss"), 1);
    EXPECT_EQ(FindCharacterType("IMP"), 2);
    EXPECT_EQ(FindCharacterType(nullptr), 0);
    EXPECT_EQ(FindCharacterType("nobody"), 0);
    // CharacterTypes points at the record array itself.
    EXPECT_EQ(CharacterTypes, CharacterTypeRecords);  // what the game library receives

    std::string text;
    for (int i = CharacterTypeCount; i < kCharacterTypeSlots; ++i) text += "res.setupcharacter\n}\n";
    Run(text);
    EXPECT_EQ(CharacterTypeCount, kCharacterTypeSlots);
    // Unlike the item and entity tables, a full character table halts on the next header.
    EXPECT_HALT(ExecuteCommandLine("res.setupcharacter", 0), "Too many setup characters");
}

TEST_F(SetupTypesTest, BadLinesAreIgnored) {
    Run("res.setupcharacter\n{\nhealth\nwalk:\nwalk: 12\nunknown_key 5\n"
        "damages_septype abc\nname " + std::string(100, 'n') + "\n}\n");
    const CharacterType& t = Type(1);
    // A key without a value, a slot line without a track, an unknown key and a non-number are all
    // skipped. The 100-character name is cut to 63, and the block still closes.
    EXPECT_EQ(t.health, 0.0f);
    EXPECT_EQ(t.tracks[1], nullptr);
    EXPECT_EQ(std::strlen(t.name), 63u);
    EXPECT_EQ(t.damagesSepType[0], 0);
    EXPECT_EQ(DefinitionBlock.open, 0);
}

} // namespace
