// What the release of the characters frees: the type's models and the tracks it loaded, once
// each, whatever a character's task copied into the type's user slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/core.h"
#include "sim/character_fixture.h"
#include "sim/sim.h"
#include "tools/kdata/model_writer.h"
#include "tools/kdata/track_writer.h"
#include "world/world.h"
#include "world/world_test_support.h"

namespace {

class CharacterReleaseTest : public test::ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        test::ClearCharacters();
        std::memset(static_cast<void*>(&CharacterTypes[1]), 0, sizeof(CharacterType));
        savedTypeCount_ = CharacterTypeCount;
        CharacterTypeCount = 2;
        kdata::ModelFileDesc model;
        kdata::ModelObjectDesc object = kdata::BoxObject({-10, 0, -10}, {10, 100, 10});
        object.objectNames = {"hip"};
        model.objects = {object};
        dir_.Write("data/models/characters/box.cmf", kdata::ModelFile(model));
        kdata::TrackFileDesc track;
        track.lastFrame = 20;
        track.objects = {{"hip", {kdata::TrackKeyDesc{}}, {}}};
        for (const char* name : {"walk.trk", "wave.trk", "bow.trk"})
            dir_.Write(std::string("data/tracks/characters/") + name, kdata::TrackFile(track));
    }
    void TearDown() override {
        ReleaseCharacterModels();
        ReleaseTracks();
        std::memset(static_cast<void*>(&CharacterTypes[1]), 0, sizeof(CharacterType));
        CharacterTypeCount = savedTypeCount_;
        test::ClearCharacters();
        ResourceTest::TearDown();
    }
    int32_t savedTypeCount_ = 1;
};

// A game action's "ani 1" plays the type's walk slot through the character's task tracks,
// which the type's user slots then show: the release frees the walk's keys once, and the keys
// of the type's own "user:" track that the copy covered; a user slot showing a table track
// ("ani wave.trk") leaves those keys to the table.
TEST_F(CharacterReleaseTest, TracksSharedThroughTheUserSlotsAreFreedOnceByTheirOwner) {
    CharacterType& type = CharacterTypes[1];
    type.model = "box.cmf";
    type.tracks[kSlotWalk] = "walk.trk";
    type.tracks[kSlotUser] = "bow.trk";
    const uint32_t before = MemoryInUse(EngineMemory);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        LoadCharacterTypeModel(type);
        ASSERT_EQ(type.modelSet.modelCount, 1u);
        ASSERT_NE(type.animTracks[kSlotWalk].keys, nullptr);
        ASSERT_NE(type.animTracks[kSlotUser].keys, nullptr);
        Character& c = test::AddCharacter(type, 1, 100.0f, kAiWalk, {0.0f, 0.0f, 0.0f});
        c.userTracks[0] = type.animTracks[kSlotWalk];
        ResourceLookup.currentModel = type.modelSet.models[0];
        int32_t cached = -1;
        GetTrack("data\\tracks\\characters\\wave.trk", &cached);
        ASSERT_NE(ResourceLookup.currentTrackData, nullptr);
        c.userTracks[1] = *ResourceLookup.currentTrackData;
        ApplyUserTracks(c);
        EXPECT_EQ(type.animTracks[kSlotUser].keys, type.animTracks[kSlotWalk].keys);

        ReleaseCharacterModels();
        for (const AnimTrack& track : type.animTracks) EXPECT_EQ(track.keys, nullptr);
        EXPECT_EQ(type.animTracks[kSlotUser + 1].lengthMs, 0) << "no slot keeps a length without keys";
        ReleaseTracks();
        EXPECT_EQ(MemoryInUse(EngineMemory), before);
    }
}

} // namespace
