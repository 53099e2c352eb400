/*
 * Drives the two-slot music crossfade with a fake decoder whose four entry points record each call
 * as text in gCalls, so each test compares the exact sequence of opens, closes, plays and gains.
 * SwitchMusic starts new music on the other slot at fade 0 and a silent gain. StepMusicFade raises
 * the new slot's fade and lowers the old slot's by 4 per pass and sends their gains.
 * StopMusicStreams closes both slots. VolumeDb and GainFromLinear turn a 0..255 level, or a
 * volume-times-fade product, into hundredths of a decibel, with -10000 for silence.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "audio/common/driver_common.h"

namespace {

// A decoder that records its calls as text, e.g. "open 1 A", "gain 0 -580", "close 1".
std::vector<std::string> gCalls;
// Empty images that differ only by address: Name tells them apart by pointer and reports anything
// else as null.
const SoundFileImage gMusicA{}, gMusicB{};
const SoundFileImage* const A = &gMusicA;
const SoundFileImage* const B = &gMusicB;

std::string Name(const SoundFileImage* music) { return music == A ? "A" : music == B ? "B" : "null"; }
// Each fake returns 1 and does nothing but record the call.
int32_t Open(int32_t slot, void*, const SoundFileImage* music, int32_t) {
    gCalls.push_back("open " + std::to_string(slot) + " " + Name(music));
    return 1;
}
int32_t Close(int32_t slot) {
    gCalls.push_back("close " + std::to_string(slot));
    return 1;
}
int32_t Play(int32_t slot) {
    gCalls.push_back("play " + std::to_string(slot));
    return 1;
}
int32_t SetGain(int32_t slot, int32_t gain) {
    gCalls.push_back("gain " + std::to_string(slot) + " " + std::to_string(gain));
    return 1;
}

class MusicStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        // Setting library to any non-null pointer makes the decoder count as bound, while the
        // other entry points stay as default-constructed.
        decoder_.library = this;  // bound, as far as the music code can tell
        decoder_.openStream = Open;
        decoder_.closeStream = Close;
        decoder_.play = Play;
        decoder_.setGain = SetGain;
    }
    // Returns the calls made since the last Take and empties the list, so each check sees only the
    // calls of one step.
    std::vector<std::string> Take() { return std::exchange(gCalls, {}); }
    // Builds the expected gain call for a volume × fade product; for example, 255 × 256 = 65280
    // gives -580.
    static std::string Gain(uint32_t slot, uint32_t product) {
        return "gain " + std::to_string(slot) + " " + std::to_string(GainFromLinear(product));
    }

    DecoderApi decoder_;
    MusicState music_;
};

// Levels are clamped to 0..255 before lookup, so -7 reads like 0 and 9999 like 255. The table
// rises strictly up to 0 at level 255.
TEST(VolumeTable, ValuesInHundredthsOfDecibelAndClampedLevels) {
    const struct {
        int32_t level, db;
    } cases[] = {{0, -10000}, {1, -4813}, {2, -4211},  {64, -1200}, {128, -598}, {200, -211},
                 {254, -3},   {255, 0},   {-7, -10000}, {-100000, -10000}, {256, 0}, {9999, 0}};
    for (const auto& c : cases) EXPECT_EQ(VolumeDb(c.level), c.db) << c.level;
    EXPECT_EQ(VolumeDbTable()[255], 0);
    for (int i = 1; i < 256; ++i) EXPECT_LT(VolumeDbTable()[i - 1], VolumeDbTable()[i]) << i;
}

// Products of 0 and 1 are silence, and 131070 or more is 0 dB. 65280 is full volume 255 at full
// fade 256.
TEST(VolumeTable, GainFromLinearProduct) {
    const struct {
        uint32_t product;
        int32_t gain;
    } cases[] = {{0, -10000}, {1, -10000}, {2, -9238}, {65280, -580}, {32768, -1154},
                 {1020, -4044}, {131070, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases) EXPECT_EQ(GainFromLinear(c.product), c.gain) << c.product;
}

TEST_F(MusicStreamTest, SwitchOpensTheOtherSlotSilentAndTheSameMusicChangesNothing) {
    SwitchMusic(music_, decoder_, nullptr, A, 200);
    // A new stream starts at -10000, silent, so it can fade in, and its slot is closed first even
    // though it was never opened.
    EXPECT_EQ(Take(), (std::vector<std::string>{"close 1", "open 1 A", "gain 1 -10000", "play 1"}));
    EXPECT_EQ(music_.current, 1u);
    // The same music is recognised by pointer, so a changed volume is ignored too and records[1]
    // keeps 200.
    SwitchMusic(music_, decoder_, nullptr, A, 50);  // not even the volume
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(music_.records[1].volume, 200u);
}

TEST_F(MusicStreamTest, CrossfadeOverSixtyFourPassesThenTheOldSlotClosesAtEveryPass) {
    SwitchMusic(music_, decoder_, nullptr, A, 255);
    // 64 passes of 4 bring A to fade 256.
    for (int i = 0; i < 64; ++i) StepMusicFade(music_, decoder_);
    Take();
    SwitchMusic(music_, decoder_, nullptr, B, 128);  // B on slot 0, A fading on slot 1
    Take();
    // On pass n, B's fade becomes 4n and A's 256-4n, each capped at its end. From pass 64, A's
    // product is 0 and its slot is closed again on every later pass. At pass 16, B gets 128 × 64 =
    // 8192, which is -2309, and A gets 255 × 192 = 48960, which is -820.
    for (int pass = 1; pass <= 66; ++pass) {
        StepMusicFade(music_, decoder_);
        const uint32_t in = std::min(256u, 4u * uint32_t(pass)), out = 256u - std::min(256u, 4u * uint32_t(pass));
        std::vector<std::string> expected = {Gain(0, 128 * in), Gain(1, 255 * out)};
        if (out == 0) expected.push_back("close 1");
        EXPECT_EQ(Take(), expected) << "pass " << pass;
    }
    // Chosen times: a quarter and the end of the fade.
    EXPECT_EQ(GainFromLinear(128 * 64), -2309);
    EXPECT_EQ(GainFromLinear(255 * 192), -820);
    // After 66 passes the two fades rest at their ends.
    EXPECT_EQ(music_.records[0].fade, 256u);
    EXPECT_EQ(music_.records[1].fade, 0u);
}

TEST_F(MusicStreamTest, NullMusicOpensAndPlaysWithoutGainAndFadesTheOldOut) {
    SwitchMusic(music_, decoder_, nullptr, A, 255);
    StepMusicFade(music_, decoder_);
    Take();
    SwitchMusic(music_, decoder_, nullptr, nullptr, 255);
    // Null music is opened and played with a null image, and no gain is sent for it.
    EXPECT_EQ(Take(), (std::vector<std::string>{"close 0", "open 0 null", "play 0"}));
    StepMusicFade(music_, decoder_);
    // Only the old music gets a gain; at fade 0 its slot closes.
    EXPECT_EQ(Take(), (std::vector<std::string>{Gain(1, 0), "close 1"}));
}

// Switching back to A finds slot 1 still fading out after one pass, and reopens it from scratch
// instead of reversing its fade.
TEST_F(MusicStreamTest, QuickSwitchBackReopensSlotZeroAtFadeZero) {
    SwitchMusic(music_, decoder_, nullptr, A, 100);  // slot 1
    SwitchMusic(music_, decoder_, nullptr, B, 100);  // slot 0
    StepMusicFade(music_, decoder_);
    Take();
    SwitchMusic(music_, decoder_, nullptr, A, 100);  // slot 1 again, reopened
    EXPECT_EQ(Take(), (std::vector<std::string>{"close 1", "open 1 A", "gain 1 -10000", "play 1"}));
    EXPECT_EQ(music_.records[1].fade, 0u);
}

TEST_F(MusicStreamTest, VolumesAreClampedToTheTable) {
    // -40 is held to 0 and 100000 to 255 before being stored.
    SwitchMusic(music_, decoder_, nullptr, A, -40);
    EXPECT_EQ(music_.records[1].volume, 0u);
    SwitchMusic(music_, decoder_, nullptr, B, 100000);
    EXPECT_EQ(music_.records[0].volume, 255u);
}

TEST_F(MusicStreamTest, StopClosesBothSlotsClearsRecordsAndKeepsTheIndex) {
    SwitchMusic(music_, decoder_, nullptr, A, 100);
    Take();
    // Both slots are closed, 0 then 1. current stays where the last switch put it, and each record
    // keeps its own slot number.
    StopMusicStreams(music_, decoder_);
    EXPECT_EQ(Take(), (std::vector<std::string>{"close 0", "close 1"}));
    EXPECT_EQ(music_.current, 1u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(music_.records[i].handle, nullptr);
        EXPECT_EQ(music_.records[i].fade, 0u);
        EXPECT_EQ(music_.records[i].slot, i);
    }
    // Without a decoder nothing is called, and no order of calls touches one.
    DecoderApi none;
    // A default DecoderApi has no library, so none of the calls below may reach a decoder or add
    // to gCalls.
    StopMusicStreams(music_, none);
    SwitchMusic(music_, none, nullptr, B, 10);
    StepMusicFade(music_, none);
    StopMusicStreams(music_, none);
    EXPECT_TRUE(Take().empty());
}

} // namespace
