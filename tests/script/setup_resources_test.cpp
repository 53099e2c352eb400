// The set-up blocks' resource lines against files written by the kdata writers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/core.h"
#include "script/setup_types.h"
#include "script/setup_types_local.h"
#include "tools/kdata/model_writer.h"
#include "tools/kdata/track_writer.h"
#include "tools/kdata/wav_writer.h"
#include "world/world_test_support.h"

namespace {

// The single object is named "body" to match the fixture model's object, and lastFrame 30 loads as
// 31 frames.
std::vector<uint8_t> OneObjectTrack() {
    kdata::TrackFileDesc desc;
    desc.lastFrame = 30;
    kdata::TrackKeyDesc key;
    desc.objects = {{"body", {key}, {}}};
    return kdata::TrackFile(desc);
}

// Eight PCM bytes load as a sample of size 8.
std::vector<uint8_t> ShortWav() {
    kdata::WavFileDesc desc;
    desc.pcm = {1, 0, 2, 0, 3, 0, 4, 0};
    return kdata::WavFile(desc);
}

class SetupResourcesTest : public test::ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        ResetSetupTypes();
        model_->objectCount = 1;
        std::strcpy(model_->objects[0].name, "body");
    }
    // Each loaded track, sample and item model set is released so later tests start from empty
    // tables; use counts on item models are zeroed before their sets are released.
    void TearDown() override {
        for (CharacterType& type : CharacterTypeRecords) {
            for (AnimTrack& track : type.animTracks) ReleaseTrack(track);
            for (Sample& sample : type.samples) ReleaseSample(sample);
        }
        for (AnimTrack& track : PlayerResources.tracks) ReleaseTrack(track);
        for (Sample& sample : PlayerResources.sounds) ReleaseSample(sample);
        for (ItemType& item : ItemTypes) {
            for (Model* m : item.modelSet.models)
                if (m) m->useCount = 0;
            ReleaseModelSet(item.modelSet);
        }
        ResetSetupTypes();
        DefinitionBlock = {};
        ResourceTest::TearDown();
    }
    std::unique_ptr<Model> model_ = std::make_unique<Model>();
};

TEST_F(SetupResourcesTest, CharacterSlotsLoadFromTheCharacterFolders) {
    // Character files live in the characters subfolders and are named in the calls by bare file
    // name.
    dir_.Write("data/tracks/characters/fire.trk", OneObjectTrack());
    dir_.Write("data/sounds/characters/shot.wav", ShortWav());
    CharacterType& type = CharacterTypeRecords[AddCharacterType("gunner")];
    type.modelSet.models[0] = model_.get();
    LoadCharacterTrack(type, 23, "fire.trk");
    LoadCharacterWav(type, 23, "shot.wav");
    EXPECT_EQ(type.animTracks[23].frameCount, 31);
    EXPECT_EQ(type.animTracks[23].state, 23);  // the slot's number in the last word
    EXPECT_EQ(type.samples[23].size, 8u);
    // Slot 64 and slot -1 lie outside the slot tables; the test only requires these calls to
    // return.
    LoadCharacterTrack(type, 64, "fire.trk");  // no such slot
    LoadCharacterWav(type, -1, "shot.wav");

    // With the fire track loaded, a block without "fire_time" takes a third of its length.
    DefinitionBlock.record = 1;
    ParseSetupCharacterLine("}", nullptr);
    EXPECT_EQ(type.fireTime, type.animTracks[23].lengthMs / 3);
    EXPECT_GT(type.fireTime, 0);
}

TEST_F(SetupResourcesTest, PlayerAndItemBlocksLoadTheirFiles) {
    kdata::ModelFileDesc desc;
    kdata::ModelObjectDesc object;
    object.positions = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
    object.faces = {{0, 1, 2}};
    object.uvs1 = {{0, 0, 1, 0, 1, 1, 0, 0}};
    desc.objects = {object};
    dir_.Write("data/models/medkit.cmf", kdata::ModelFile(desc));
    dir_.Write("data/tracks/walk.trk", OneObjectTrack());
    dir_.Write("data/step.wav", ShortWav());

    DefinitionBlock.record = AddItemType("medkit");
    // The file was written as medkit.cmf, yet the ".3df" name loads it.
    ParseSetupItemLine("model", "medkit.3df");
    EXPECT_EQ(ItemTypes[1].modelSet.modelCount, 1u);

    // The fixture model sits in the player model set only while these lines load, and is removed
    // before the fixture frees it.
    PlayerResources.modelSet.models[0] = model_.get();
    ParseSetupPlayerLine("track", "walk.trk");
    // A backslash path relative to the data folder also finds the file.
    ParseSetupPlayerLine("wav", "data\\step.wav");
    PlayerResources.modelSet.models[0] = nullptr;
    EXPECT_EQ(PlayerResources.trackCount, 1);
    EXPECT_EQ(PlayerResources.tracks[0].frameCount, 31);
    EXPECT_EQ(PlayerResources.soundCount, 1);
    EXPECT_EQ(PlayerResources.sounds[0].size, 8u);
}

} // namespace
