/*
 * Checks the fixed byte layout of a GfxObject record. WriteGfxObject puts each field at a set
 * offset. ReadGfxObject brings the record back, or refuses a damaged or short one without touching
 * its target. Spawning by a type that has no init procedure yields nothing. The fixture registers
 * two types, so 1 and 2 are the valid type numbers, 0 marks a free record and 3 lies past the
 * table.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "sim/gfx_objects.h"
#include "sim/record_bytes_local.h"

namespace {

class GfxObjectBytes : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing first keeps types left by another test out of the table, so "spark" becomes
        // type 1 and "smoke" type 2.
        ClearGfxObjectTypes();
        AddGfxObjectType("spark");
        AddGfxObjectType("smoke");
    }
    void TearDown() override { ClearGfxObjectTypes(); }

    // Every field a value of its own, so a swapped or shifted field shows.
    static GfxObject Sample() {
        GfxObject o{};
        o.type = 2;
        o.flags = kGfxPostRender | kGfxAtRest;
        o.id = 0xBEEF;
        o.startPosition = {1, 2, 3};
        o.position = {4, 5, 6};
        o.speed = {7, 8, 9};
        o.angularSpeed = {10, 11, 12};
        o.size = {13, 14, 15};
        o.angle = {16, 17, 18};
        o.age = 19;
        // A lifetime of -1 is accepted by the reader, as the round trip below shows.
        o.lifetime = -1;
        o.startDelay = 21;
        o.creationValue = 0xFFFE;
        // Any non-null pointer serves here: the written record must hold 0 in the model slot
        // whatever this points to.
        o.model = &o;
        o.runningTime = 23;
        o.lightCounter = 24;
        o.lightColour = 0x00A0B0C0;
        for (int k = 0; k < 9; ++k) o.rotation.m[k] = 26.0f + float(k);
        o.body = 35;
        o.hitSector = 36;
        o.hitGroup = 37;
        o.path = 38;
        // -1 is the "none" collision sector and reads back; -2 is refused in the damage cases.
        o.collisionSector = -1;
        o.collisionGroup = 40;
        o.hitMaterial = 41;
        return o;
    }
};

TEST_F(GfxObjectBytes, FieldsSitAtTheirOffsetsAndComeBack) {
    using namespace record_bytes;
    const GfxObject o = Sample();
    // The 0xCD fill shows that every byte is written, padding included: offset 6 must come out as
    // 0.
    std::vector<uint8_t> bytes(kGfxObjectBytes, 0xCD);
    WriteGfxObject(o, bytes.data());
    EXPECT_EQ(GetU16(bytes.data(), 0), 2);
    // 0x8001 is kGfxPostRender and kGfxAtRest together.
    EXPECT_EQ(GetU16(bytes.data(), 2), 0x8001);
    EXPECT_EQ(GetU16(bytes.data(), 4), 0xBEEF);
    EXPECT_EQ(GetU16(bytes.data(), 6), 0);
    EXPECT_EQ(GetF32(bytes.data(), 8), 1.0f);
    EXPECT_EQ(GetF32(bytes.data(), 20), 4.0f);
    EXPECT_EQ(GetF32(bytes.data(), 32), 7.0f);
    EXPECT_EQ(GetF32(bytes.data(), 44), 10.0f);
    EXPECT_EQ(GetF32(bytes.data(), 56), 13.0f);
    // Size spans 56..67 and angle 68..79, so angle.z, the value 18, sits at 76.
    EXPECT_EQ(GetF32(bytes.data(), 76), 18.0f);
    EXPECT_EQ(GetI32(bytes.data(), 80), 19);
    EXPECT_EQ(GetI32(bytes.data(), 84), -1);
    EXPECT_EQ(GetI32(bytes.data(), 88), 21);
    EXPECT_EQ(GetU16(bytes.data(), 92), 0xFFFE);
    EXPECT_EQ(GetU32(bytes.data(), 96), 0u);  // the model pointer never leaves the machine
    EXPECT_EQ(GetI32(bytes.data(), 100), 23);
    EXPECT_EQ(GetI32(bytes.data(), 104), 24);
    EXPECT_EQ(GetU32(bytes.data(), 108), 0x00A0B0C0u);
    EXPECT_EQ(GetF32(bytes.data(), 112), 26.0f);
    // The nine rotation floats run from 112 to 147, so m[8], the value 34, is at 144.
    EXPECT_EQ(GetF32(bytes.data(), 144), 34.0f);
    EXPECT_EQ(GetI32(bytes.data(), 148), 35);
    // hitSector, hitGroup and path sit at 152, 156 and 160 between body and collisionSector;
    // collisionGroup follows at 168.
    EXPECT_EQ(GetI32(bytes.data(), 164), -1);
    EXPECT_EQ(GetI32(bytes.data(), 172), 41);

    GfxObject back{};
    // A non-null model before the read proves the reader clears it rather than leaving it as it
    // was.
    back.model = &back;
    ASSERT_TRUE(ReadGfxObject(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.model, nullptr);
    EXPECT_EQ(back.hitMaterial, 41);
    EXPECT_EQ(back.rotation.m[8], 34.0f);
    std::vector<uint8_t> again(kGfxObjectBytes);
    WriteGfxObject(back, again.data());
    // A byte-equal rewrite means the read lost nothing the writer stores.
    EXPECT_EQ(again, bytes);
}

TEST_F(GfxObjectBytes, DamagedRecordsAreRefusedAndLeaveTheTargetAlone) {
    struct Case {
        const char* what;
        void (*damage)(GfxObject&);
    } cases[] = {
        {"free record", [](GfxObject& o) { o.type = 0; }},
        {"type past the area's table", [](GfxObject& o) { o.type = 3; }},
        {"position not a number", [](GfxObject& o) { o.position.y = std::numeric_limits<float>::quiet_NaN(); }},
        {"infinite rotation", [](GfxObject& o) { o.rotation.m[8] = std::numeric_limits<float>::infinity(); }},
        {"negative body", [](GfxObject& o) { o.body = -5; }},
        {"negative path", [](GfxObject& o) { o.path = -1; }},
        {"hit sector past the table", [](GfxObject& o) { o.hitSector = 255; }},
        {"collision sector below none", [](GfxObject& o) { o.collisionSector = -2; }},
    };
    std::vector<uint8_t> bytes(kGfxObjectBytes);
    for (const Case& c : cases) {
        GfxObject o = Sample();
        c.damage(o);
        WriteGfxObject(o, bytes.data());
        GfxObject target{};
        // The sentinel id shows a refused read leaves the target untouched.
        target.id = 77;
        EXPECT_FALSE(ReadGfxObject(bytes.data(), bytes.size(), target)) << c.what;
        EXPECT_EQ(target.id, 77) << c.what;
    }
    WriteGfxObject(Sample(), bytes.data());
    GfxObject target{};
    // A buffer one byte short and a null buffer are refused just as a damaged record is.
    EXPECT_FALSE(ReadGfxObject(bytes.data(), kGfxObjectBytes - 1, target));
    EXPECT_FALSE(ReadGfxObject(nullptr, kGfxObjectBytes, target));
}

TEST_F(GfxObjectBytes, ATypeWithoutAnInitProcedureSpawnsNothing) {
    // The fields a spawn starts with are checked where the types have their procedures.
    ClearGfxObjects();
    // Type 1 has no init procedure in this fixture, so the spawn returns -1 and adds no object.
    EXPECT_EQ(SpawnGfxObjectByType(1, {5, 6, 7}), -1);
    EXPECT_EQ(GfxObjects.count, 0);
    ClearGfxObjects();
}

} // namespace
