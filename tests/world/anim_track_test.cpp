#include <cstring>
#include <memory>

#include "tools/kdata/track_writer.h"
#include "world_test_support.h"

namespace {

using test::ResourceTest;

kdata::TrackKeyDesc Key(int32_t frame, float value, int32_t ease = 0) {
    kdata::TrackKeyDesc k;
    k.frame = frame;
    k.ease = ease;
    k.values.fill(value);
    return k;
}

class AnimTrackTest : public ResourceTest {
protected:
    std::unique_ptr<Model> model_ = std::make_unique<Model>();
    AnimTrack track_{};
    void SetUp() override {
        ResourceTest::SetUp();
        model_->objectCount = 2;
        std::strcpy(model_->objects[0].name, "Hip");
        std::strcpy(model_->objects[1].name, "knee");
    }
    void TearDown() override {
        ReleaseTrack(track_);
        ResourceTest::TearDown();
    }
    void Load(const kdata::TrackFileDesc& desc, const char* name = "walk.trk") {
        dir_.Write(std::string("data/tracks/") + name, kdata::TrackFile(desc));
        LoadTrack(track_, model_.get(), name);
    }
    const TrackKey& At(int f, int o) const { return track_.keys[f * track_.objectCount + o]; }
};

TEST_F(AnimTrackTest, KeysArePlacedByNameAndFrame) {
    kdata::TrackFileDesc desc;
    desc.firstFrameWord = 0x12340A00;  // first frame 10
    desc.lastFrame = 19;
    desc.fps = 20;
    desc.trailer1 = 0xAA;
    desc.trailer2 = 0xBB;
    kdata::TrackKeyDesc first = Key(10, 90.0f, 5);
    first.values[3] = 90.0f;
    desc.objects = {{"KNEE", {first, Key(20, 1), Key(9, 1)}, {}}, {"nothing", {Key(12, 50)}, {}}};
    desc.objectCount = 2;
    Load(desc);
    EXPECT_EQ(track_.frameCount, 10);
    EXPECT_EQ(track_.fps, 20);
    EXPECT_EQ(track_.lengthMs, 500);
    EXPECT_EQ(track_.objectCount, 2);
    EXPECT_EQ(track_.trailer1, 0xAAu);
    EXPECT_EQ(track_.trailer2, 0xBBu);
    EXPECT_EQ(track_.state, -1);
    EXPECT_STREQ(track_.name, "walk.trk");
    EXPECT_EQ(At(0, 1).set, 1);
    EXPECT_EQ(At(0, 1).ease, 5);
    EXPECT_FLOAT_EQ(At(0, 1).values[0], 1.5707963f);
    EXPECT_FLOAT_EQ(At(0, 1).values[2], 1.5707963f);
    EXPECT_EQ(At(0, 1).values[3], 90.0f);  // channels beyond the angles stay as read
    for (int f = 0; f < 10; ++f) {
        EXPECT_EQ(At(f, 0).set, 0) << f;  // the unknown object left object 0 alone
        EXPECT_EQ(At(f, 0).values[0], 0.0f) << f;
    }
    EXPECT_EQ(At(9, 1).set, 0);  // frame 20 was beyond the last frame
    uint32_t serial = track_.serial;
    Load(desc);
    EXPECT_EQ(track_.serial, serial + 1);
}

TEST_F(AnimTrackTest, MissingKeysAreEasedBetweenSetKeys) {
    kdata::TrackFileDesc desc;
    desc.lastFrame = 9;
    desc.objects = {{"hip", {Key(0, 10), Key(4, 30)}, {}}, {"knee", {Key(5, 180)}, {}}};
    Load(desc);
    EXPECT_FLOAT_EQ(At(2, 0).values[8], 20.0f);  // the mean of the two keys
    EXPECT_FLOAT_EQ(At(1, 0).values[8], 15.0f);
    // After the last set key: towards the zero key of the last frame.
    EXPECT_FLOAT_EQ(At(9, 0).values[8], 0.0f);
    EXPECT_FLOAT_EQ(At(7, 0).values[8], 12.0f);
    // One set key at frame 5: ramps up from frame 0 and down to frame 9.
    EXPECT_EQ(At(0, 1).values[5], 0.0f);
    EXPECT_FLOAT_EQ(At(1, 1).values[5], 36.0f);
    EXPECT_FLOAT_EQ(At(4, 1).values[5], 144.0f);
    EXPECT_FLOAT_EQ(At(6, 1).values[5], 135.0f);
    EXPECT_FLOAT_EQ(At(8, 1).values[5], 45.0f);
    EXPECT_EQ(At(9, 1).values[5], 0.0f);
    EXPECT_EQ(At(2, 0).set, 0);

    // Ease 32 (1.0): s = t squared; ease -32: s = t (2 - t).
    desc.objects = {{"hip", {Key(0, 0, 32), Key(4, 16)}, {}}, {"knee", {Key(0, 0, -32), Key(4, 16)}, {}}};
    Load(desc);
    EXPECT_FLOAT_EQ(At(2, 0).values[0], 4.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(At(2, 1).values[0], 12.0f * 0.017453292f);
    // No set key at all: everything stays zero.
    desc.objects = {{"hip", {}, {}}, {"knee", {}, {}}};
    Load(desc);
    for (int f = 0; f < 10; ++f) EXPECT_EQ(At(f, 1).values[0], 0.0f);
}

TEST_F(AnimTrackTest, DamagedFilesHalt) {
    const char* lipSync = "Error loading Animation (LipSync)";
    kdata::TrackFileDesc good;
    good.lastFrame = 3;
    good.objects = {{"hip", {Key(0, 1)}, {}}, {"knee", {}, {}}};
    struct Case {
        kdata::TrackFileDesc desc;
        const char* halt;
    } cases[] = {
        {good, nullptr},
        {good, "Objects in track are not the same as in model.\n Track: walk.trk"},
        {good, lipSync},
        {good, lipSync},
        {good, lipSync},
        {good, lipSync},
        {good, lipSync},
    };
    cases[1].desc.objectCount = 3;
    cases[2].desc.lastFrame = 0;          // one frame
    cases[3].desc.fps = 0;
    cases[4].desc.fps = -25;
    cases[5].desc.lastFrame = 0x7FFFFFFF;  // frame count beyond any sane table
    cases[6].desc.objects[0].keyCount = 0x10000000;  // keys beyond the file
    for (size_t i = 1; i < std::size(cases); ++i) {
        EXPECT_HALT(Load(cases[i].desc), cases[i].halt);
        ReleaseTrack(track_);
    }
    std::vector<uint8_t> cut = kdata::TrackFile(good);
    cut.resize(cut.size() - 6);
    dir_.Write("data/tracks/cut.trk", cut);
    EXPECT_HALT(LoadTrack(track_, model_.get(), "cut.trk"), lipSync);
    ReleaseTrack(track_);
    EXPECT_HALT(LoadTrack(track_, model_.get(), "none.trk"), "Error opening file\ndata\\tracks\\none.trk.");
    LoadTrack(track_, nullptr, "none.trk");  // no model: nothing happens
    EXPECT_EQ(track_.keys, nullptr);
}

} // namespace

// Track records are copied whole (a character's task tracks, a type's user slots): only the
// record the keys were loaded into frees them, also after a copy was written over it, and a
// copy lets go of its view without freeing.
TEST_F(AnimTrackTest, OnlyTheRecordTheKeysWereLoadedIntoFreesThem) {
    kdata::TrackFileDesc desc;
    desc.lastFrame = 40;
    desc.objects = {{"hip", {Key(0, 1.0f)}, {}}, {"knee", {}, {}}};
    const uint32_t before = MemoryInUse(EngineMemory);
    Load(desc);
    const uint32_t oneTrack = MemoryInUse(EngineMemory) - before;
    ASSERT_GT(oneTrack, 0u);

    AnimTrack copy = track_;
    ReleaseTrack(copy);
    EXPECT_EQ(copy.keys, nullptr);
    EXPECT_EQ(MemoryInUse(EngineMemory), before + oneTrack);
    EXPECT_EQ(At(0, 0).values[3], 1.0f);  // the owner's keys are whole

    AnimTrack other{};
    LoadTrack(other, model_.get(), "walk.trk");
    track_ = other;  // the owner now shows another record's keys
    ReleaseTrack(track_);
    EXPECT_EQ(MemoryInUse(EngineMemory), before + oneTrack) << "its own keys went, the other's stayed";
    EXPECT_EQ(other.keys[0].values[3], 1.0f);
    ReleaseTrack(other);
    EXPECT_EQ(MemoryInUse(EngineMemory), before);

    Load(desc);
    Load(desc);  // loading again into the record frees what it held
    EXPECT_EQ(MemoryInUse(EngineMemory), before + oneTrack);
}
