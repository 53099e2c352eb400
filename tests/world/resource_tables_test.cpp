/*
 * Tests the resource tables for models, textures, sounds and tracks, which are loaded by name from
 * files that SetUp writes under data/. Each test checks the slot numbers returned or cached, the
 * lowercased stored names, the current pointers in ResourceLookup and the load messages in
 * render.log. Models and textures start at slot 1, so a result of 0 means none. Sounds and tracks
 * start at slot 0 and answer kNoResource instead. A cache argument passed by pointer is rewritten
 * on every lookup.
 */
#include <cstring>
#include <string>

#include "tools/kdata/image_writer.h"
#include "tools/kdata/model_writer.h"
#include "tools/kdata/track_writer.h"
#include "tools/kdata/wav_writer.h"
#include "world_test_support.h"
#include "world/resource_tables_local.h"

namespace {

using test::ResourceTest;

// Builds a one-object model file holding a single triangle; the track written in SetUp names this
// object "lid".
std::vector<uint8_t> BoxModel() {
    kdata::ModelObjectDesc o;
    o.positions = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
    o.faces = {{0, 1, 2}};
    o.objectNames = {"lid"};
    kdata::ModelFileDesc desc;
    desc.objects = {o};
    return kdata::ModelFile(desc);
}

class ResourceTablesTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        dir_.Write("data/models/box.cmf", BoxModel());
        // Plain text, not a model file, so loading it yields no model and leaves its slot free.
        dir_.Write("data/models/empty.cmf", std::string("nothing"));
        dir_.Write("data/textures/wall.bmp", kdata::BmpFile24(2, 2, {1, 2, 3, 4}));
        dir_.Write("data/textures/glass.tga", kdata::TgaFile16(4, 4, 0, std::vector<uint16_t>(16, 5)));
        dir_.Write("data/sounds/a.wav", kdata::WavFile({44100, std::vector<uint8_t>(10, 1), {}, {}, {}}));
        dir_.Write("data/sounds/music.ogg", std::string("ogg bytes"));
        kdata::TrackFileDesc track;
        track.objects = {{"lid", {}, {}}};
        dir_.Write("data/tracks/open.trk", kdata::TrackFile(track));
        // Starts the log empty so tests can search it for load messages.
        dir_.Write("render.log", std::string());
    }
};

TEST_F(ResourceTablesTest, ModelLookupsLowerCaseAndCache) {
    // A writable array, because GetModel lowercases the name in place, as checked just below.
    char name[] = "BOX.cmf";
    int32_t cached = 0;
    GetModel(name, &cached);
    EXPECT_STREQ(name, "box.cmf");
    EXPECT_EQ(cached, 1);
    ASSERT_NE(ResourceLookup.currentModel, nullptr);
    // The first loaded model lands in slot 1, since slot 0 is the none answer.
    EXPECT_EQ(ResourceLookup.currentModelSet, &ExtModels[1].set);
    EXPECT_EQ(ResourceLookup.currentModel, ExtModels[1].set.models[0]);
    GetModel(name, &cached);
    char again[] = "Box.CMF";
    int32_t otherCache = 77;
    Model* model = nullptr;
    // The stale cache value 77 is rewritten to slot 1, because the lookup matches the name in any
    // case.
    GetModelPtr(again, &otherCache, &model);
    EXPECT_EQ(otherCache, 1);
    EXPECT_EQ(model, ResourceLookup.currentModel);
    std::string log = dir_.Read("render.log");
    // The first and last positions of the message coincide only if box.cmf was read once, so the
    // repeated lookups were served from the table.
    EXPECT_EQ(log.find("Loading EXT model: box.cmf"), log.rfind("Loading EXT model:"));  // once

    // A file that yields no model leaves its slot free for the next load.
    char empty[] = "empty.cmf";
    EXPECT_EQ(LoadExtModel(empty), 0);
    char box3df[] = "BOX.3DF";
    // A name that yields no model clears currentModel and writes 0 to the cache.
    GetModel(empty, &cached);
    EXPECT_EQ(ResourceLookup.currentModel, nullptr);
    EXPECT_EQ(cached, 0);
    // A slot marked as loading further up the call chain is passed over.
    ExtModels[2].flags = kModelSlotLoading;
    // Slot 2 is still free after empty.cmf, so only the loading flag pushes box.3df on to slot 3.
    EXPECT_EQ(LoadExtModel(box3df), 3);
    EXPECT_STREQ(ExtModels[3].name, "box.3df");
    ExtModels[2].flags = 0;
    char none[] = "";
    // An empty name also clears the current model.
    GetModel(none, &cached);
    EXPECT_EQ(ResourceLookup.currentModel, nullptr);
    EXPECT_EQ(LoadExtModel(nullptr), 0);
}

TEST_F(ResourceTablesTest, TextureNamesGetTheirExtensionAndFolder) {
    // A bare name is lowercased, given the .bmp extension and looked up under data/textures.
    int32_t wall = LoadExtTexture("Wall");
    EXPECT_EQ(wall, 1);
    EXPECT_STREQ(ExtTextures[1].name, "wall.bmp");
    EXPECT_EQ(ExtTextures[1].image.width, 2);
    // The name with its extension and an upper-case form both find slot 1 again.
    EXPECT_EQ(LoadExtTexture("wall.bmp"), 1);
    EXPECT_EQ(LoadExtTexture("WALL"), 1);
    // A name with a backslash folder prefix resolves to glass.tga, which goes into the next slot.
    EXPECT_EQ(LoadExtTexture("data\\textures\\glass.tga"), 2);
    EXPECT_EQ(ExtTextures[2].image.width, 4);
    EXPECT_NE(dir_.Read("render.log").find("Loading EXT texture: wall.bmp"), std::string::npos);
    EXPECT_EQ(LoadExtTexture(nullptr), 0);

    // A missing texture still takes a slot: it holds the placeholder.
    EXPECT_EQ(LoadExtTexture("gone"), 3);
    EXPECT_EQ(ExtTextures[3].image.width, 32);

    // Reloading reads every loaded slot again and skips free ones.
    ReleaseTextureImage(ExtTextures[2].image);
    // Rewritten at 4 by 2, so a reread shows up as the new width.
    dir_.Write("data/textures/wall.bmp", kdata::BmpFile24(4, 2, std::vector<uint32_t>(8, 7)));
    // A nonzero device slot is set so the test can see the reload reset it to 0.
    ExtTextures[1].image.deviceSlot = 5;
    ReloadExtTextures();
    EXPECT_EQ(ExtTextures[1].image.width, 4);
    EXPECT_EQ(ExtTextures[1].image.deviceSlot, 0u);
    EXPECT_EQ(ExtTextures[2].image.pixels, nullptr);
    EXPECT_EQ(ExtTextures[3].image.width, 32);
}

TEST_F(ResourceTablesTest, TracksAndSoundsUseSlotZeroAndAnswerNone) {
    // Starts at 5 so the test can see it overwritten with slot 0.
    int32_t cached = 5;
    GetWav("a.wav", &cached);
    EXPECT_EQ(ResourceLookup.currentWav, 0);
    EXPECT_EQ(cached, 0);
    EXPECT_EQ(Wavs[0].sample.size, 10u);
    // The ogg bytes are kept as a compressed sample in the next slot.
    GetWav("music.ogg", &cached);
    EXPECT_EQ(ResourceLookup.currentWav, 1);
    EXPECT_EQ(Wavs[1].sample.compressed, 1u);
    GetWav("", &cached);
    EXPECT_EQ(ResourceLookup.currentWav, kNoResource);
    GetWav("missing.wav", &cached);
    EXPECT_EQ(ResourceLookup.currentWav, kNoResource);
    EXPECT_EQ(cached, kNoResource);
    EXPECT_EQ(LoadExtWav(nullptr), kNoResource);

    // A track loads against the current model.
    int32_t trackCache = kNoResource;
    // No model is current yet, so the track has nothing to load against.
    GetTrack("open.trk", &trackCache);
    EXPECT_EQ(ResourceLookup.currentTrack, kNoResource);  // no current model: nothing loads
    char box[] = "box.cmf";
    int32_t modelCache = 0;
    // Makes box.cmf current; its object "lid" is the one the track names.
    GetModel(box, &modelCache);
    GetTrack("open.trk", &trackCache);
    EXPECT_EQ(ResourceLookup.currentTrack, 0);
    EXPECT_EQ(ResourceLookup.currentTrackData, &Tracks[0].track);
    EXPECT_EQ(ResourceLookup.currentTrackData->objectCount, 1);
    GetTrack("", &trackCache);
    EXPECT_EQ(ResourceLookup.currentTrack, kNoResource);
    EXPECT_EQ(ResourceLookup.currentTrackData, nullptr);
    // After the empty-name reset, the same track is found again in slot 0.
    GetTrack("open.trk", &trackCache);
    EXPECT_EQ(ResourceLookup.currentTrack, 0);
}

TEST_F(ResourceTablesTest, LongNamesAreComparedInTheirStoredForm) {
    // 100 characters, longer than the 63 the stored name keeps.
    std::string longName(100, 'x');
    dir_.Write("data/sounds/" + longName, kdata::WavFile({44100, std::vector<uint8_t>(4, 1), {}, {}, {}}));
    int32_t cached = kNoResource;
    // Each lookup compares against the truncated stored name, so all five calls reuse slot 0 and
    // slot 1 stays empty.
    for (int i = 0; i < 5; ++i) GetWav(longName.c_str(), &cached);
    EXPECT_EQ(cached, 0);
    EXPECT_EQ(std::strlen(Wavs[0].name), 63u);
    EXPECT_EQ(Wavs[1].sample.data, nullptr);
    EXPECT_EQ(LoadExtWav(longName.c_str()), 0);
}

TEST_F(ResourceTablesTest, AreaReleaseKeepsStartupTextures) {
    LoadExtTexture("wall");
    // Marks the textures loaded so far (wall in slot 1) as startup ones, so area textures begin at
    // slot 2.
    KeepStartupTextures();
    EXPECT_EQ(FirstAreaTextureSlot, 2);
    LoadExtTexture("glass.tga");
    char box[] = "box.cmf";
    int32_t cached = 0;
    GetModel(box, &cached);
    GetWav("a.wav", &cached);
    GetWav("music.ogg", &cached);
    // Reset because the same variable was just used as the sound cache.
    cached = kNoResource;
    GetTrack("open.trk", &cached);

    ReleaseExtModels();
    ReleaseAreaTextures();
    ReleaseTracks();
    ReleaseWavs();
    EXPECT_NE(ExtTextures[1].image.pixels, nullptr);
    EXPECT_EQ(ExtTextures[2].image.pixels, nullptr);
    EXPECT_EQ(ExtModels[1].set.models[0], nullptr);
    EXPECT_EQ(Tracks[0].track.keys, nullptr);
    EXPECT_EQ(Wavs[1].sample.data, nullptr);
    // A cached slot that outlived its resource loads it again.
    cached = 1;
    GetModel(box, &cached);
    EXPECT_EQ(cached, 1);
    EXPECT_NE(ResourceLookup.currentModel, nullptr);
}

TEST_F(ResourceTablesTest, AFullTableAnswersNone) {
    // The files are missing, but each placeholder still takes a slot, which fills slots 1 to
    // kResourceSlots - 1.
    for (int i = 1; i < kResourceSlots; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "t%d.tga", i);
        ASSERT_EQ(LoadExtTexture(name), i);
    }
    // A new name in a full table answers 0.
    EXPECT_EQ(LoadExtTexture("one_more.tga"), 0);
    // A name already in the table is still found when the table is full.
    EXPECT_EQ(LoadExtTexture("t5.tga"), 5);
}

} // namespace
