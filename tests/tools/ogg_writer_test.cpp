/*
 * Checks the Ogg Vorbis writer by walking its output page by page. A synthetic sine tone goes
 * through kdata::OggVorbisFile, and WalkPages checks every page header and that the page sizes add
 * up to the file exactly. The tests cover the stream start and end flags, the identification
 * header's channel count and rate, byte-identical output for equal input, empty output for 3 or 0
 * channels, and header-only output for zero frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kdata/ogg_writer.h"

namespace {

// Frames are interleaved, and channel c runs at c + 1 times channel 0's frequency so the channels
// differ; an amplitude of 8000 stays within int16.
kdata::OggFileDesc Tone(int channels, int frames) {
    kdata::OggFileDesc desc;
    desc.sampleRate = 22050;
    desc.channels = channels;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            desc.samples.push_back(int16_t(8000.0 * std::sin(0.05 * i * (c + 1))));
    return desc;
}

// Walks the pages: each starts with "OggS", version 0, and its segment table gives its size.
struct PageWalk {
    int pages = 0;
    bool wellFormed = true;
    uint8_t firstFlags = 0, lastFlags = 0;
};
// A page header is 27 bytes: "OggS" at 0, the version at 4, the header type flags at 5 and the
// segment count at 26, followed by a segment table whose lacing values add up to the body size. A
// short or misnamed page, or a last page claiming more bytes than remain, clears wellFormed.
PageWalk WalkPages(const std::vector<uint8_t>& bytes) {
    PageWalk walk;
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 27 || std::string(bytes.begin() + long(at), bytes.begin() + long(at) + 4) != "OggS" ||
            bytes[at + 4] != 0) {
            walk.wellFormed = false;
            break;
        }
        const size_t segments = bytes[at + 26];
        if (bytes.size() - at < 27 + segments) {
            walk.wellFormed = false;
            break;
        }
        size_t body = 0;
        for (size_t s = 0; s < segments; ++s) body += bytes[at + 27 + s];
        if (walk.pages == 0) walk.firstFlags = bytes[at + 5];
        walk.lastFlags = bytes[at + 5];
        ++walk.pages;
        at += 27 + segments + body;
    }
    if (at != bytes.size()) walk.wellFormed = false;
    return walk;
}

TEST(OggWriter, WritesWholePagesFromBeginToEndOfStream) {
    for (int channels : {1, 2}) {
        const std::vector<uint8_t> ogg = kdata::OggVorbisFile(Tone(channels, 30000));
        ASSERT_GT(ogg.size(), 100u);
        const PageWalk walk = WalkPages(ogg);
        EXPECT_TRUE(walk.wellFormed) << channels;
        EXPECT_GE(walk.pages, 3);
        EXPECT_EQ(walk.firstFlags & 0x02, 0x02);  // beginning of stream
        EXPECT_EQ(walk.lastFlags & 0x04, 0x04);   // end of stream
        // The identification header names the codec, the channels and the rate.
        const std::string text(ogg.begin(), ogg.end());
        const size_t id = text.find("\x01vorbis");
        ASSERT_NE(id, std::string::npos);
        // The packet type and "vorbis" are followed by a four-byte version, so the channels sit 11
        // bytes in and the little-endian rate starts at 12; only its low two bytes are compared,
        // which is enough for 22050.
        EXPECT_EQ(ogg[id + 11], channels);
        EXPECT_EQ(ogg[id + 12] | ogg[id + 13] << 8, 22050);
    }
}

TEST(OggWriter, SameInputSameBytesAndRefusedChannelCounts) {
    EXPECT_EQ(kdata::OggVorbisFile(Tone(1, 5000)), kdata::OggVorbisFile(Tone(1, 5000)));
    EXPECT_TRUE(kdata::OggVorbisFile(Tone(3, 100)).empty());
    EXPECT_TRUE(kdata::OggVorbisFile(Tone(0, 0)).empty());
    EXPECT_EQ(WalkPages(kdata::OggVorbisFile(Tone(1, 0))).wellFormed, true);  // headers only
}

} // namespace
