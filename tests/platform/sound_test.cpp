/*
 * Tests the platform sound layer against a loopback device, which mixes its streams into a buffer
 * the caller passes to RenderSoundDevice. A stream is opened on a device and holds a fixed number
 * of blocks. Each block is queued, the stream is played, and every render pulls mixed, interleaved
 * stereo frames and hands played blocks back to the free count. Stream and master gains multiply,
 * and each glides to a new value, so the tests render twice after a change before they measure.
 * Stopping a stream, or letting it run dry, frees all of its blocks, and a refilled stream must
 * then play again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace {

TEST(SoundDevice, LoopbackMixesStreamsWithTheirGainsAndTheMasterGain) {
    platform::SoundDevice* device = platform::OpenLoopbackSoundDevice(22050);
    ASSERT_NE(device, nullptr);
    // Rendering with a null device reports failure instead of writing anything.
    EXPECT_FALSE(platform::RenderSoundDevice(nullptr, nullptr, 1));
    platform::SoundStream* stream = platform::OpenSoundStream(device, 22050, 2);
    ASSERT_NE(stream, nullptr);
    // A three-channel stream is refused, while one channel (second test) and two channels are
    // accepted.
    EXPECT_EQ(platform::OpenSoundStream(device, 22050, 3), nullptr);
    // A constant left-only block: the left channel carries it, the right stays silent.
    std::vector<int16_t> block(2 * 2205);
    // Interleaved stereo puts the left sample at every even index, so the odd, right-hand samples
    // stay zero.
    for (size_t i = 0; i < block.size(); i += 2) block[i] = 10000;
    EXPECT_EQ(platform::FreeSoundStreamBlocks(stream), platform::kSoundStreamBlocks);
    // Each block is 2205 frames, a tenth of a second at 22050 Hz, and every free block is filled.
    for (int i = 0; i < platform::kSoundStreamBlocks; ++i) EXPECT_TRUE(platform::QueueSoundStream(stream, block.data(), 2205));
    // With all kSoundStreamBlocks queued, one more queue fails rather than overwriting a block.
    EXPECT_FALSE(platform::QueueSoundStream(stream, block.data(), 2205));
    platform::PlaySoundStream(stream);
    std::vector<int16_t> out(2 * 1000);
    platform::RenderSoundDevice(device, out.data(), 1000);
    // Frame 500 is well inside the first block, so the left sample should sit at the block's full
    // 10000.
    EXPECT_NEAR(out[2 * 500], 10000, 20);
    EXPECT_NEAR(out[2 * 500 + 1], 0, 20);
    platform::SetSoundStreamGain(stream, 0.5f);  // gains glide to their new value
    platform::RenderSoundDevice(device, out.data(), 1000);
    // The second render lets the glide finish, so frame 900 of it shows the settled 10000 * 0.5 =
    // 5000.
    platform::RenderSoundDevice(device, out.data(), 1000);
    EXPECT_NEAR(out[2 * 900], 5000, 20);
    // The master gain multiplies the stream gain: 10000 * 0.5 * 0.5 = 2500 once both have settled.
    platform::SetSoundMasterGain(device, 0.5f);
    platform::RenderSoundDevice(device, out.data(), 1000);
    platform::RenderSoundDevice(device, out.data(), 1000);
    EXPECT_NEAR(out[2 * 900], 2500, 20);
    // Played blocks come back to be filled again.
    EXPECT_GE(platform::FreeSoundStreamBlocks(stream), 1);
    // Stopping drops the queued blocks, so every block is free at once without any further render.
    platform::StopSoundStream(stream);
    EXPECT_EQ(platform::FreeSoundStreamBlocks(stream), platform::kSoundStreamBlocks);
    platform::RenderSoundDevice(device, out.data(), 1000);
    // A stopped stream contributes silence, within a tolerance of 2.
    EXPECT_NEAR(out[2 * 900], 0, 2);
    platform::CloseSoundStream(stream);
    platform::CloseSoundDevice(device);
}

// A stream stopped, or run dry, and then filled and played again must play its new blocks:
// the music after an underrun and every restart of a stream depend on it.
TEST(SoundDevice, StreamPlaysNewBlocksAfterStoppingOrRunningDry) {
    platform::SoundDevice* device = platform::OpenLoopbackSoundDevice(22050);
    ASSERT_NE(device, nullptr);
    // A mono stream on the same device is still mixed into stereo output frames.
    platform::SoundStream* stream = platform::OpenSoundStream(device, 22050, 1);
    ASSERT_NE(stream, nullptr);
    const std::vector<int16_t> block(500, 8000);
    std::vector<int16_t> out(2 * 400);
    // Fills exactly the free blocks, plays, and checks that frame 300 of the next render carries
    // the new music at more than half the block's 8000.
    auto refillAndPlay = [&] {
        const int free = platform::FreeSoundStreamBlocks(stream);
        for (int i = 0; i < free; ++i) ASSERT_TRUE(platform::QueueSoundStream(stream, block.data(), 500));
        platform::PlaySoundStream(stream);
        platform::RenderSoundDevice(device, out.data(), 400);
        EXPECT_GT(out[2 * 300], 4000);
    };
    const struct {
        const char* what;
        bool stop;
    } cases[] = {{"stopped", true}, {"ran dry", false}, {"stopped again", true}};
    refillAndPlay();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stop) {
            platform::StopSoundStream(stream);
        } else {
            for (int i = 0; i < 6; ++i) platform::RenderSoundDevice(device, out.data(), 400);  // past the queue
            EXPECT_NEAR(out[2 * 300], 0, 2);
        }
        // Whether it was stopped or ran dry, the stream must report all of its blocks free before
        // the refill.
        EXPECT_EQ(platform::FreeSoundStreamBlocks(stream), platform::kSoundStreamBlocks);
        refillAndPlay();
    }
    platform::CloseSoundStream(stream);
    platform::CloseSoundDevice(device);
}

} // namespace
