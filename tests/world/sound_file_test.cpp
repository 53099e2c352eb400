/*
 * Tests LoadWav and LoadOgg, which read a sound file from the fixture's directory into a Sample:
 * PCM bytes, size, sample rate and loop points, or for a lower-case .ogg name an image of the
 * whole file. Each case writes a file with the kdata wave writer, loads it into the one sample_
 * member and checks the record and the lines added to errors.log; refused files leave data null.
 * The same Sample is loaded over many times in a row, and TearDown releases whatever the last load
 * left before ResourceTest's own TearDown runs.
 */
#include <cstring>

#include "tools/kdata/wav_writer.h"
#include "world_test_support.h"

namespace {

using test::ResourceTest;

class SoundFileTest : public ResourceTest {
protected:
    // Reused by every load in a test rather than made fresh for each.
    Sample sample_;
    void TearDown() override {
        ReleaseSample(sample_);
        ResourceTest::TearDown();
    }
    void WriteWav(const char* name, const kdata::WavFileDesc& desc) { dir_.Write(name, kdata::WavFile(desc)); }
    // Bytes i * 7, wrapping at 256, differ from their neighbours, so a memcmp against them catches
    // a shifted or shortened copy.
    static std::vector<uint8_t> Pcm(size_t n) {
        std::vector<uint8_t> pcm(n);
        for (size_t i = 0; i < n; ++i) pcm[i] = uint8_t(i * 7);
        return pcm;
    }
};

TEST_F(SoundFileTest, LoopPointsAreDoubledAndChecked) {
    // Loop points in the file count 16-bit frames and come out as byte offsets twice as large:
    // 500..2000 gives 1000..4000 and a play length of 3000. A loop whose doubled end passes the
    // 4000 data bytes, whose start is negative, whose end precedes its start or whose doubling
    // overflows is dropped, leaving 0..4000.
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
    // The same file name is rewritten for each case, so every load reads that case's loop.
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
    // Dropped loops add no line to errors.log.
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
    // With no loop the loop end is the data size.
    EXPECT_EQ(sample_.loopEnd, 100);
    // A rate other than 44100 still loads at that rate; only a line is logged.
    EXPECT_NE(dir_.Read("errors.log").find("not 44100 srate wav found: short22.wav"), std::string::npos);

    // A length larger than the bytes present is cut to them.
    desc.sampleRate = 44100;
    // The data chunk claims far more than the 100 bytes written.
    desc.dataLength = 0xFFFFFFF0u;
    WriteWav("lying.wav", desc);
    LoadWav("lying.wav", &sample_);
    EXPECT_EQ(sample_.size, 100u);
    EXPECT_NE(dir_.Read("errors.log").find("Sound data cut short: lying.wav"), std::string::npos);

    // No "data" after byte 36: the scan ends at the end of the file and the record is empty.
    std::vector<uint8_t> noData = kdata::WavFile({});
    // Byte 36 of the plain 44-byte file is where the data chunk's id begins; renaming it leaves no
    // data chunk to find.
    std::memcpy(&noData[36], "dat!", 4);
    dir_.Write("nodata.wav", noData);
    LoadWav("nodata.wav", &sample_);
    EXPECT_EQ(sample_.data, nullptr);
    // A file of only the four letters RIFF also loads nothing.
    dir_.Write("tiny.wav", std::string("RIFF"));
    LoadWav("tiny.wav", &sample_);
    EXPECT_EQ(sample_.data, nullptr);

    // A "smpl" cut short after the pad byte is no chunk; the odd last byte never reaches a
    // driver.
    desc = {};
    desc.pcm = Pcm(3);
    // The 0 pads the 3 data bytes to an even length; the smpl id after it has no size field, so no
    // loop is read and the data keeps 2 of its 3 bytes.
    desc.trailer = {0, 's', 'm', 'p', 'l'};
    WriteWav("odd.wav", desc);
    LoadWav("odd.wav", &sample_);
    EXPECT_EQ(sample_.size, 2u);
    EXPECT_EQ(sample_.loopStart, 0);
    EXPECT_NE(dir_.Read("errors.log").find("Sound data of odd length, last byte dropped: odd.wav"), std::string::npos);

    LoadWav("missing.wav", &sample_);
    EXPECT_EQ(sample_.data, nullptr);
    // After a wave that does not open, data is null and the rate reads 22050.
    EXPECT_EQ(sample_.sampleRate, 22050u);
    EXPECT_NE(dir_.Read("errors.log").find("Error opening file: missing.wav"), std::string::npos);
}

// Layouts sound editors write: each loads its own PCM bytes, rate and loop, or is refused with
// a line naming the file and what it holds; none loads as noise or silence without a word.
TEST_F(SoundFileTest, WaveLayoutsLoadRightOrAreRefused) {
    auto chunk = [](const char* id, const std::string& body) {
        return kdata::WavChunk{id, std::vector<uint8_t>(body.begin(), body.end())};
    };
    // Built with an explicit length of 12 so the zero bytes inside the header part stay in the
    // string; the text after it is padded with zeros.
    const std::string comment = std::string("INFOICMT\x14\0\0\0", 12) + "the data was cut\0\0\0\0";
    // Loop 10..100 in frames gives the defaults below: bytes 20..200 within 400.
    auto base = [&] {
        kdata::WavFileDesc d;
        d.pcm = Pcm(400);
        d.loop = kdata::WavLoop{10, 100};
        return d;
    };
    // Copies the base description and applies one change, so each case differs from base in one
    // way.
    auto with = [&](auto change) {
        kdata::WavFileDesc d = base();
        change(d);
        return d;
    };
    struct Case {
        const char* name;
        kdata::WavFileDesc desc;
        const char* refusal;  // the line in "errors.log"; null: loads
        // Defaults for loading cases; padded.wav's 401 data bytes still expect 400, the odd last
        // byte dropped.
        uint32_t size = 400, rate = 44100;
        int32_t loopStart = 20, loopEnd = 200;
    } cases[] = {
        {"canonical.wav", base(), nullptr},
        {"cue.wav", with([&](auto& d) { d.beforeData = {chunk("cue ", std::string(28, '\1'))}; }), nullptr},
        {"comment.wav", with([&](auto& d) { d.beforeData = {chunk("LIST", comment)}; }), nullptr},
        {"junk.wav",
         with([&](auto& d) {
             // A JUNK chunk ahead of the format chunk must be stepped over; the expected 22050
             // shows the rate comes from the format chunk behind it.
             d.beforeFormat = {chunk("JUNK", std::string(28, '\0'))};
             d.sampleRate = 22050;
         }),
         nullptr, 400, 22050},
        {"oddjunk.wav", with([&](auto& d) { d.beforeFormat = {chunk("JUNK", "odd")}; }), nullptr},
        {"padded.wav", with([&](auto& d) { d.pcm = Pcm(401); }), nullptr},
        {"loopfirst.wav", with([&](auto& d) { d.loopBeforeData = true; }), nullptr},
        {"listafter.wav", with([&](auto& d) { d.afterData = {chunk("LIST", comment)}; }), nullptr},
        {"extensible.wav", with([&](auto& d) { d.extensible = true; }), nullptr},
        {"stereo.wav", with([&](auto& d) { d.channels = 2; }),
         "Unsupported sound file: stereo.wav (PCM 1, 2 channels, 16 bits; only 16-bit mono PCM is played)"},
        {"pcm8.wav", with([&](auto& d) { d.bitsPerSample = 8; }),
         "Unsupported sound file: pcm8.wav (PCM 1, 1 channels, 8 bits; only 16-bit mono PCM is played)"},
        {"pcm24.wav", with([&](auto& d) { d.bitsPerSample = 24; }),
         "Unsupported sound file: pcm24.wav (PCM 1, 1 channels, 24 bits; only 16-bit mono PCM is played)"},
        {"pcm32.wav", with([&](auto& d) { d.bitsPerSample = 32; }),
         "Unsupported sound file: pcm32.wav (PCM 1, 1 channels, 32 bits; only 16-bit mono PCM is played)"},
        {"float.wav", with([&](auto& d) { d.formatTag = 3, d.bitsPerSample = 32; }),
         "Unsupported sound file: float.wav (float 3, 1 channels, 32 bits; only 16-bit mono PCM is played)"},
        {"mulaw.wav", with([&](auto& d) { d.formatTag = 7, d.bitsPerSample = 8; }),
         "Unsupported sound file: mulaw.wav (mu-law 7, 1 channels, 8 bits; only 16-bit mono PCM is played)"},
        {"alaw.wav", with([&](auto& d) { d.formatTag = 6, d.bitsPerSample = 8; }),
         "Unsupported sound file: alaw.wav (A-law 6, 1 channels, 8 bits; only 16-bit mono PCM is played)"},
        {"adpcm.wav", with([&](auto& d) { d.formatTag = 0x11, d.bitsPerSample = 4; }),
         "Unsupported sound file: adpcm.wav (IMA ADPCM 17, 1 channels, 4 bits; only 16-bit mono PCM is played)"},
        {"surround.wav", with([&](auto& d) { d.extensible = true, d.channels = 6; }),
         "Unsupported sound file: surround.wav (PCM 1, 6 channels, 16 bits; only 16-bit mono PCM is played)"},
        {"extfloat.wav", with([&](auto& d) { d.extensible = true, d.formatTag = 3, d.bitsPerSample = 32; }),
         "Unsupported sound file: extfloat.wav (float 3, 1 channels, 32 bits; only 16-bit mono PCM is played)"},
        {"rate0.wav", with([&](auto& d) { d.sampleRate = 0; }), "Damaged sound file: rate0.wav (sample rate 0)"},
    };
    // errors.log is emptied first, so a refusal line found is this case's own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.Write("errors.log", std::string());
        WriteWav(c.name, c.desc);
        LoadWav(c.name, &sample_);
        if (c.refusal) {
            EXPECT_EQ(sample_.data, nullptr);
            EXPECT_NE(dir_.Read("errors.log").find(c.refusal), std::string::npos) << dir_.Read("errors.log");
            continue;
        }
        // ASSERT stops the case before the memcmp can read a null pointer.
        ASSERT_NE(sample_.data, nullptr);
        EXPECT_EQ(sample_.size, c.size);
        EXPECT_EQ(sample_.sampleRate, c.rate);
        EXPECT_EQ(sample_.loopStart, c.loopStart);
        EXPECT_EQ(sample_.loopEnd, c.loopEnd);
        EXPECT_EQ(sample_.playLength, c.loopEnd - c.loopStart);
        // Only c.size bytes are compared, so padded.wav's dropped last byte is left out of the
        // check.
        EXPECT_EQ(std::memcmp(sample_.data, c.desc.pcm.data(), c.size), 0);
    }

    // Files that are no wave, or hold no format, or a sampler chunk with no loop in it.
    dir_.Write("errors.log", std::string());
    std::vector<uint8_t> bytes = kdata::WavFile(base());
    // Bytes 8 to 11 hold the RIFF form type; any other than WAVE is refused.
    std::memcpy(&bytes[8], "AVI ", 4);
    dir_.Write("avi.wav", bytes);
    LoadWav("avi.wav", &sample_);
    EXPECT_EQ(sample_.data, nullptr);
    bytes = kdata::WavFile(base());
    // Bytes 12 to 15 hold the first chunk's id, here the format chunk's.
    std::memcpy(&bytes[12], "fmtx", 4);
    dir_.Write("nofmt.wav", bytes);
    LoadWav("nofmt.wav", &sample_);
    EXPECT_EQ(sample_.data, nullptr);
    bytes = kdata::WavFile(base());
    // Byte 16 is the low byte of the format chunk's size.
    bytes[16] = 14;  // a format chunk too short to hold the fields
    dir_.Write("shortfmt.wav", bytes);
    LoadWav("shortfmt.wav", &sample_);
    EXPECT_EQ(sample_.data, nullptr);
    const std::string log = dir_.Read("errors.log");
    EXPECT_NE(log.find("Not a RIFF WAVE file: avi.wav"), std::string::npos);
    EXPECT_NE(log.find("No sound format in file: nofmt.wav"), std::string::npos);
    EXPECT_NE(log.find("Damaged sound file: shortfmt.wav (format chunk of 14 bytes)"), std::string::npos);
    bytes = kdata::WavFile(base());
    // 44 header bytes and 400 data bytes reach the sampler chunk; past its 8-byte chunk header the
    // loop count follows seven 4-byte fields.
    bytes[44 + 400 + 8 + 28] = 0;  // the sampler chunk's loop count
    dir_.Write("noloops.wav", bytes);
    LoadWav("noloops.wav", &sample_);
    EXPECT_EQ(sample_.size, 400u);
    EXPECT_EQ(sample_.loopStart, 0);
    // A sampler chunk with no loops loads like a file without one: 0..400.
    EXPECT_EQ(sample_.loopEnd, 400);
}

TEST_F(SoundFileTest, CompressedFormKeepsTheWholeFile) {
    dir_.Write("music.ogg", std::string("OggS any bytes at all"));
    // A real wave file under an upper-case .OGG name.
    dir_.Write("capital.OGG", kdata::WavFile({44100, Pcm(8), {}, {}, {}}));
    LoadWav("music.ogg", &sample_);
    ASSERT_NE(sample_.data, nullptr);
    // The file's 21 bytes are kept as they are in a SoundFileImage, with no rate, play length or
    // loop.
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
    // ReadWholeFile also returns null for a file that is not there.
    EXPECT_EQ(ReadWholeFile("gone.ogg"), nullptr);
    // A null name is passed and nothing is checked after it; the call only has to return.
    LoadWav(nullptr, &sample_);
}

} // namespace
