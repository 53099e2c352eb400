// Damaged copies of valid files of every kind: each load ends in a clean result or a halt,
// never in a crash or a read outside the file (run under the sanitizers).
#include <random>

#include "tools/kdata/image_writer.h"
#include "tools/kdata/model_writer.h"
#include "tools/kdata/track_writer.h"
#include "tools/kdata/wav_writer.h"
#include "world_test_support.h"

namespace {

using test::ResourceTest;

// Works on its own copy and applies one of three kinds of damage, chosen by rng, so each file is
// damaged anew on every round.
std::vector<uint8_t> Damage(std::vector<uint8_t> bytes, std::mt19937& rng) {
    switch (rng() % 3) {
    case 0:  // cut short
        // The new length runs from 0 to the full size, so an empty file can come out.
        bytes.resize(rng() % (bytes.size() + 1));
        break;
    case 1:  // a few bytes changed
        for (int i = 0; i < 4 && !bytes.empty(); ++i) bytes[rng() % bytes.size()] = uint8_t(rng());
        break;
    default:  // a word made huge or negative
        if (bytes.size() >= 4) {
            // The start position leaves room for all four bytes, and the word is written low byte
            // first.
            size_t at = rng() % (bytes.size() - 3);
            // 0xFFFFFFF0 reads as -16 when signed, and 0x7FFFFFFF is the largest int32.
            uint32_t v = rng() % 2 ? 0xFFFFFFF0u : 0x7FFFFFFFu;
            for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
        }
        break;
    }
    return bytes;
}

class MalformedFilesTest : public ResourceTest {};

TEST_F(MalformedFilesTest, EveryReaderSurvivesDamagedInput) {
    kdata::ModelObjectDesc o;
    o.positions = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 1, 0}};
    o.faces = {{0, 1, 2}, {2, 3, 0}};
    o.faceFlags = {1, 0x10};
    o.faceTextures = {0, 0};
    o.uvs1 = {{0, 0, 1, 0, 1, 1, 0, 0}, {1, 1, 0, 1, 0, 0, 0, 0}};
    o.objectNames = {"a", "b"};
    o.objectGroups = {{{1, 2, 3}}, {{4, 5, 6}}};
    o.objectWords = {1, 2};
    o.vertexObjects = {0, 1, 1, 0};
    o.faceTags = {1, 2};
    o.faceFlagsHigh = {3, 4};
    kdata::ModelFileDesc md;
    md.textures = {"t.tga"};
    md.objects = {o, o};
    kdata::TrackFileDesc td;
    td.lastFrame = 5;
    kdata::TrackKeyDesc key;
    key.frame = 2;
    td.objects = {{"a", {key}, {}}, {"b", {key, key}, {}}};
    kdata::WavFileDesc wd;
    wd.pcm = std::vector<uint8_t>(64, 3);
    wd.loop = kdata::WavLoop{2, 20};

    const std::vector<uint8_t> model = kdata::ModelFile(md);
    const std::vector<uint8_t> track = kdata::TrackFile(td);
    const std::vector<uint8_t> tga = kdata::TgaFile32(8, 4, 8, std::vector<uint32_t>(32, 0x11223344));
    const std::vector<uint8_t> bmp = kdata::BmpFile24(5, 3, std::vector<uint32_t>(15, 0x123456));
    const std::vector<uint8_t> wav = kdata::WavFile(wd);

    // A fixed seed makes every failing round repeat exactly.
    std::mt19937 rng(12345);
    for (int i = 0; i < 400; ++i) {
        dir_.Write("data/models/m.cmf", Damage(model, rng));
        dir_.Write("data/tracks/t.trk", Damage(track, rng));
        dir_.Write("i.tga", Damage(tga, rng));
        dir_.Write("i.bmp", Damage(bmp, rng));
        dir_.Write("s.wav", Damage(wav, rng));

        ModelSet set{};
        try {
            LoadModelFile(set, "data\\models\\m.cmf");
            // The track is loaded only against a model with two objects, like the track's "a" and
            // "b".
            if (set.models[0] && set.models[0]->objectCount == 2) {
                AnimTrack t{};
                try {
                    LoadTrack(t, set.models[0], "t.trk");
                } catch (const test::HaltError&) {
                }
                ReleaseTrack(t);
            }
        } catch (const test::HaltError&) {
        }
        // Use counts are cleared before the set is released.
        for (Model* m : set.models)
            if (m) m->useCount = 0;
        ReleaseModelSet(set);

        TextureImage image;
        LoadTga(image, "i.tga");
        // The image loaders are expected to leave pixels set even for damaged input.
        EXPECT_NE(image.pixels, nullptr);
        LoadBmp(image, "i.bmp");
        EXPECT_NE(image.pixels, nullptr);
        ReleaseTextureImage(image);
        InterfaceImage ui;
        LoadBmp32(ui, "i.bmp");
        try {
            LoadTga16(ui, "i.tga");
        } catch (const test::HaltError&) {
        }
        ReleaseInterfaceImage(ui);

        Sample sample;
        LoadWav("s.wav", &sample);
        // Only when a sample loads are its loop bounds and length checked against its size.
        if (sample.data) {
            EXPECT_GE(sample.loopStart, 0);
            EXPECT_LE(sample.loopEnd, int32_t(sample.size));
            EXPECT_GE(sample.playLength, 0);
        }
        ReleaseSample(sample);
    }
}

} // namespace
