/*
 * These tests cover the path table. LoadExtPath lowers the passed name in place, loads the file
 * from the current area's path folder unless the name starts with a data folder, and returns its
 * slot in Paths. GetPath makes a name's slot the CurrentPath and keeps the slot number in the
 * caller's cache. SetUp releases the table, clears every slot name, points CurrentAreaFolder at a
 * demo area and prepares a two-key file text. TearDown releases everything again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "world/current_area.h"
#include "support/test_support.h"
#include "tools/kdata/path_writer.h"
#include "world/path_table.h"

namespace {

class PathTable : public testing::Test {
protected:
    void SetUp() override {
        ReleasePaths();
        for (PathSlot& slot : Paths) slot.name[0] = '\0';
        std::strcpy(CurrentAreaFolder, "data\\areas\\demo\\");
        kdata::PathFileKey a, b;
        a.time = 10;
        b.position[0] = 5;
        twoKeys_ = kdata::PathFileText11({a, b});
    }
    void TearDown() override {
        ReleasePaths();
        CurrentAreaFolder[0] = '\0';
    }
    void WriteAreaPath(const std::string& name) const {
        folder_.Write("data/areas/demo/path/" + name, twoKeys_);
    }

    test::TempFolder folder_;
    std::string twoKeys_;
};

TEST_F(PathTable, LoadsOnceLowerCasesAndFindsAgain) {
    WriteAreaPath("fly.path");
    WriteAreaPath("orbit.path");
    char name[] = "Fly.PATH";
    // Slot 0 is never handed out, so the first path loads into slot 1.
    EXPECT_EQ(LoadExtPath(name), 1);
    EXPECT_STREQ(name, "fly.path");
    EXPECT_STREQ(Paths[1].name, "fly.path");
    EXPECT_EQ(Paths[1].record.keyCount, 2u);
    char again[] = "FLY.path";
    EXPECT_EQ(LoadExtPath(again), 1);
    char other[] = "orbit.path";
    EXPECT_EQ(LoadExtPath(other), 2);
    EXPECT_EQ(PathInSlot(2), &Paths[2].record);
    // PathInSlot returns null for an empty slot (3) and for numbers outside the table (0 and 64).
    EXPECT_EQ(PathInSlot(3), nullptr);
    EXPECT_EQ(PathInSlot(0), nullptr);
    EXPECT_EQ(PathInSlot(64), nullptr);
    EXPECT_EQ(LoadExtPath(nullptr), 0);
}

// A name beginning with data is taken as the full path, lowered, and is not placed in the area's
// path folder.
TEST_F(PathTable, NamesWithADataFolderAreTheirOwnPath) {
    folder_.Write("data/shared/loop.path", twoKeys_);
    char name[] = "DATA\\Shared\\Loop.path";
    EXPECT_EQ(LoadExtPath(name), 1);
    EXPECT_STREQ(Paths[1].name, "data\\shared\\loop.path");
}

// A missing or empty file returns 0 and takes no slot, so the first good load still gets slot 1
// and a later retry takes slot 2.
TEST_F(PathTable, FailedLoadsKeepNoSlot) {
    folder_.Write("data/areas/demo/path/empty.path", "");
    WriteAreaPath("real.path");
    char missing[] = "missing.path";
    EXPECT_EQ(LoadExtPath(missing), 0);
    char empty[] = "empty.path";
    EXPECT_EQ(LoadExtPath(empty), 0);
    char real[] = "real.path";
    EXPECT_EQ(LoadExtPath(real), 1);
    // Tried again on the next request: once the file exists it loads.
    WriteAreaPath("missing.path");
    EXPECT_EQ(LoadExtPath(missing), 2);
}

TEST_F(PathTable, GetPathUsesTheCachedSlotAndSurvivesRelease) {
    WriteAreaPath("a.path");
    WriteAreaPath("b.path");
    int32_t cache = 0;
    char a[] = "a.path";
    char b[] = "b.path";
    GetPath(a, &cache);
    EXPECT_EQ(CurrentPath, 1);
    EXPECT_EQ(cache, 1);
    GetPath(b, &cache);
    EXPECT_EQ(CurrentPath, 2);
    EXPECT_EQ(cache, 2);

    // A stale cache from another name or a slot out of range is checked, not trusted.
    cache = 2;
    GetPath(a, &cache);
    EXPECT_EQ(CurrentPath, 1);
    cache = 12345;
    GetPath(b, &cache);
    EXPECT_EQ(CurrentPath, 2);

    // An empty or null name selects no path: CurrentPath is 0.
    char empty[] = "";
    GetPath(empty, &cache);
    EXPECT_EQ(CurrentPath, 0);
    GetPath(nullptr, &cache);
    EXPECT_EQ(CurrentPath, 0);

    ReleasePaths();
    for (const PathSlot& slot : Paths) EXPECT_EQ(slot.record.keyCount, 0u);
    cache = 2;
    GetPath(b, &cache);  // loads again, into the first free slot
    EXPECT_EQ(CurrentPath, 1);
    EXPECT_EQ(cache, 1);
    // A null cache pointer is allowed. The name is then found by search, here in slot 2.
    GetPath(a, nullptr);
    EXPECT_EQ(CurrentPath, 2);
}

// The 80-character name is stored as its first 63 characters. Later lookups cut the name the same
// way, so they find slot 1 both when the cache is valid and when it is zero.
TEST_F(PathTable, LongNamesAreCutAndStillMatch) {
    const std::string longName(80, 'p');
    WriteAreaPath(longName);
    std::string text = longName;
    int32_t cache = 0;
    GetPath(text.data(), &cache);
    ASSERT_EQ(CurrentPath, 1);
    EXPECT_EQ(std::strlen(Paths[1].name), 63u);
    cache = 0;
    GetPath(text.data(), &cache);
    EXPECT_EQ(CurrentPath, 1);
    GetPath(text.data(), &cache);
    EXPECT_EQ(CurrentPath, 1);
}

TEST_F(PathTable, SixtyFourthPathStops) {
    // Slots 1 to kPathSlotCount - 1 each take one path, so one more load halts.
    for (int i = 1; i < kPathSlotCount; ++i) {
        const std::string name = "p" + std::to_string(i) + ".path";
        WriteAreaPath(name);
        std::string text = name;
        ASSERT_EQ(LoadExtPath(text.data()), i);
    }
    WriteAreaPath("last.path");
    char last[] = "last.path";
    EXPECT_HALT(LoadExtPath(last), "Too many pathes");
}

} // namespace
