/*
 * Tests quillon::OggReader on the demo theme file. It checks opening, the reported rate, channels
 * and completeness, block decoding to 16-bit samples, and rewinding. It also checks refusal of
 * null or junk input, a clean end at a cut, and a lasting error at damaged pages.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quillon/ogg_reader.h"
#include "support/signal_compare.h"
#include "tools/mkdemo/theme.h"

namespace {

// Reads 1000-frame blocks until Read returns 0 at the end or a negative value on error, appending
// n times Channels samples each time; the last result is handed back so that tests can tell a
// clean end from damage.
std::vector<int16_t> DecodeAll(quillon::OggReader& reader, long* lastResult = nullptr) {
    std::vector<int16_t> out;
    // Sized for two channels, so a stereo block fits as well.
    int16_t block[2 * 1000];
    long n;
    while ((n = reader.Read(block, 1000)) > 0) out.insert(out.end(), block, block + n * reader.Channels());
    if (lastResult) *lastResult = n;
    return out;
}

TEST(OggReader, DecodesTheDemoThemeWithinTheCodecsError) {
    const std::vector<uint8_t> file = test::ReadDemoFile("data/sounds/demo/theme.ogg");
    ASSERT_FALSE(file.empty()) << "the demo data tree is built before the tests";
    quillon::OggReader reader;
    ASSERT_TRUE(reader.Open(file.data(), file.size()));
    EXPECT_EQ(reader.Rate(), mkdemo::kThemeRate);
    EXPECT_EQ(reader.Channels(), 1);
    EXPECT_TRUE(reader.Complete());
    const std::vector<int16_t> source = mkdemo::DemoThemePcm();
    const std::vector<int16_t> decoded = DecodeAll(reader);
    ASSERT_EQ(decoded.size(), source.size());
    double scale = 0;
    // The codec is lossy, so the decoded samples are compared by signal to noise ratio and
    // best-fit gain instead of exactly; shift 0 because a file decode starts with no delay.
    const double snr = test::SnrDb(test::Samples(source.data(), source.size()), test::Samples(decoded.data(), decoded.size()), 0, &scale);
    EXPECT_GT(snr, 20.0);
    EXPECT_NEAR(scale, 1.0, 0.05);
    // Rewound, it plays the same samples again.
    ASSERT_TRUE(reader.Rewind());
    // A rewound reader must produce the same samples exactly, not just close ones.
    EXPECT_EQ(DecodeAll(reader), decoded);
}

TEST(OggReader, RefusesWhatIsNotPlayableAndStopsAtDamage) {
    quillon::OggReader reader;
    const uint8_t junk[] = "OggS but nothing else of a stream";
    // A null pointer is refused even with a nonzero size.
    EXPECT_FALSE(reader.Open(nullptr, 10));
    // A buffer that only starts with the capture tag, with no valid stream after it, does not
    // open.
    EXPECT_FALSE(reader.Open(junk, sizeof junk));
    EXPECT_FALSE(reader.IsOpen());
    int16_t block[64];
    // Read on a reader that is not open returns -1.
    EXPECT_EQ(reader.Read(block, 32), -1);

    const std::vector<uint8_t> file = test::ReadDemoFile("data/sounds/demo/theme.ogg");
    ASSERT_FALSE(file.empty());
    // Cut: plays up to the cut, then reports the end; the file is known to be incomplete.
    const std::vector<uint8_t> cut(file.begin(), file.begin() + long(file.size() * 6 / 10));
    ASSERT_TRUE(reader.Open(cut.data(), cut.size()));
    EXPECT_FALSE(reader.Complete());
    long last = 1;
    const size_t frames = DecodeAll(reader, &last).size();
    // The theme is mono, so samples and frames count the same here.
    EXPECT_GT(frames, 44100u);
    EXPECT_LT(frames, 4u * 44100u);
    // A cut ends with 0, the clean end, not with the -1 that damage gives.
    EXPECT_EQ(last, 0);
    // Damaged in the middle: the page checksum fails and the reader stops there for good.
    std::vector<uint8_t> damaged = file;
    // Flips the bits of 64 bytes in the middle of the file.
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) damaged[i] ^= 0x5A;
    ASSERT_TRUE(reader.Open(damaged.data(), damaged.size()));
    DecodeAll(reader, &last);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(reader.Read(block, 32), -1);
    // Bytes after the last page: not complete either.
    std::vector<uint8_t> trailing = file;
    trailing.push_back(0);
    // EndsWithLastPage works on the raw bytes, and a single trailing zero byte is enough to fail
    // it.
    EXPECT_FALSE(quillon::EndsWithLastPage(trailing.data(), trailing.size()));
    EXPECT_TRUE(quillon::EndsWithLastPage(file.data(), file.size()));
}

} // namespace
