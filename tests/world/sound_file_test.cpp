#include <cstring>

#include "tools/kdata/wav_writer.h"
#include "world_test_support.h"

namespace {

using test::ResourceTest;

class SoundFileTest : public ResourceTest {
protected:
    Sample sample_;
    void TearDown() override {
        ReleaseSample(sample_);
        ResourceTest::TearDown();
    }
    void WriteWav(const char* name, const kdata::WavFileDesc& desc) { dir_.Write(name, kdata::WavFile(desc)); }
    static std::vector<uint8_t> Pcm(size_t n) {
        std::vector<uint8_t> pcm(n);
        for (size_t i = 0; i < n; ++i) pcm[i] = uint8_t(i * 7);
        return pcm;
    }
};

TEST_F(SoundFileTest, LoopPointsAreDoubledAndChecked) {
    struct Case {
        int32_t start, end;
        int32_t loopStart, loopEnd, playLength;
    } cases[] = {
        {0, 1000, 2, 2000, 1998},       // a start of 0 becomes 1
        {10, 2001, 0, 4000, 4000},      // end beyond the data: no loop
        {-5, 100, 0, 4000, 4000},
        {100, 50, 0, 4000, 4000},       // end before start: no loop
        {0x40000000, 0x40000001, 0, 4000, 4000},  // doubling would overflow
        {500, 2000, 1000, 4000, 3000},
    };
    for (const Case& c : cases) {
        kdata::WavFileDesc desc;
        desc.pcm = Pcm(4000);
        desc.loop = kdata::WavLoop{c.start, c.end};
        WriteWav("loop.wav", desc);
        LoadWav("loop.wav", &sample_);
        EXPECT_EQ(sample_.size, 4000u);
        EXPECT_EQ(sample_.loopStart, c.loopStart) << c.start << ".." << c.end;
        EXPECT_EQ(sample_.loopEnd, c.loopEnd) << c.start << ".." << c.end;
        EXPECT_EQ(sample_.playLength, c.playLength) << c.start << ".." << c.end;
        EXPECT_EQ(sample_.sampleRate, 44100u);
        EXPECT_EQ(std::memcmp(sample_.data, desc.pcm.data(), 4000), 0);
    }
    EXPECT_EQ(dir_.Read("errors.log"), "");
}

TEST_F(SoundFileTest, RateDataScanAndLyingLengths) {
    kdata::WavFileDesc desc;
    desc.sampleRate = 22050;
    desc.pcm = Pcm(100);
    WriteWav("short22.wav", desc);
    LoadWav("short22.wav", &sample_);
    EXPECT_EQ(sample_.sampleRate, 22050u);
    EXPECT_EQ(sample_.size, 100u);
    EXPECT_EQ(sample_.loopEnd, 100);
    EXPECT_NE(dir_.Read("errors.log").find("not 44100 srate wav found: short22.wav"), std::string::npos);

    // A length larger than the bytes present is cut to them.
    desc.sampleRate = 44100;
    desc.dataLength = 0xFFFFFFF0u;
    WriteWav("lying.wav", desc);
    LoadWav("lying.wav", &sample_);
    EXPECT_EQ(sample_.size, 100u);
    EXPECT_NE(dir_.Read("errors.log").find("Sound data cut short: lying.wav"), std::string::npos);

    // No "data" after byte 36: the scan ends at the end of the file and the record is empty.
    std::vector<uint8_t> noData = kdata::WavFile({});
    std::memcpy(&noData[36], "dat!", 4);
    dir_.Write("nodata.wav", noData);
    LoadWav("nodata.wav", &sample_);
    EXPECT_EQ(sample_.data, nullptr);
    dir_.Write("tiny.wav", std::string("RIFF"));
    LoadWav("tiny.wav", &sample_);
    EXPECT_EQ(sample_.data, nullptr);

    // A "smpl" not directly after the data (here after a pad byte) is not seen.
    desc = {};
    desc.pcm = Pcm(3);
    desc.trailer = {0, 's', 'm', 'p', 'l'};
    WriteWav("odd.wav", desc);
    LoadWav("odd.wav", &sample_);
    EXPECT_EQ(sample_.size, 3u);
    EXPECT_EQ(sample_.loopStart, 0);

    LoadWav("missing.wav", &sample_);
    EXPECT_EQ(sample_.data, nullptr);
    EXPECT_EQ(sample_.sampleRate, 22050u);
    EXPECT_NE(dir_.Read("errors.log").find("Error opening file: missing.wav"), std::string::npos);
}

TEST_F(SoundFileTest, CompressedFormKeepsTheWholeFile) {
    dir_.Write("music.ogg", std::string("OggS any bytes at all"));
    dir_.Write("capital.OGG", kdata::WavFile({44100, Pcm(8), {}, {}, {}}));
    LoadWav("music.ogg", &sample_);
    ASSERT_NE(sample_.data, nullptr);
    EXPECT_EQ(sample_.compressed, 1u);
    EXPECT_EQ(sample_.size, 21u);
    EXPECT_EQ(sample_.playLength, 0);
    EXPECT_EQ(sample_.loopStart, 0);
    EXPECT_EQ(sample_.loopEnd, 0);
    EXPECT_EQ(sample_.sampleRate, 0u);
    auto* image = static_cast<SoundFileImage*>(sample_.data);
    EXPECT_EQ(image->size, 21u);
    EXPECT_EQ(image->position, 0u);
    EXPECT_EQ(std::memcmp(image->bytes, "OggS", 4), 0);

    // Reloading as a wave frees the image bytes (counted) and the image record.
    uint32_t before = MemoryInUse(EngineMemory);
    LoadWav("capital.OGG", &sample_);  // ".ogg" only in lower case selects the compressed form
    EXPECT_EQ(sample_.compressed, 0u);
    EXPECT_EQ(sample_.size, 8u);
    ReleaseSample(sample_);
    EXPECT_LT(MemoryInUse(EngineMemory), before);

    LoadOgg("gone.ogg", &sample_);
    EXPECT_EQ(sample_.data, nullptr);
    EXPECT_EQ(sample_.sampleRate, 0u);
    EXPECT_EQ(ReadWholeFile("gone.ogg"), nullptr);
    LoadWav(nullptr, &sample_);
}

} // namespace
