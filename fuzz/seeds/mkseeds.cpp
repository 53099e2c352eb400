// mkseeds <folder> <commands.txt>: writes the seed corpus of every fuzz target,
// <folder>/<target>/<seed>, from the kdata writers: small valid files of each kind and a few
// with lying counts, so the fuzzer starts from inputs that reach deep into each reader. The
// command names become the dictionary of the console targets, <folder>/<target>.dict.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kdata/byte_writer.h"
#include "tools/kdata/chunk_writer.h"
#include "tools/kdata/image_writer.h"
#include "tools/kdata/model_writer.h"
#include "tools/kdata/path_writer.h"
#include "tools/kdata/track_writer.h"
#include "tools/kdata/wav_writer.h"

using namespace std::literals;

namespace {

std::string gRoot;
bool gOk = true;

void Seed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
    gOk &= kdata::WriteFile(gRoot + "/" + target + "/" + name, bytes);
}

void SeedText(const std::string& target, const std::string& name, std::string_view text) {
    gOk &= kdata::WriteTextFile(gRoot + "/" + target + "/" + name, text);
}

kdata::ModelObjectDesc Cube(const std::vector<std::string>& names) {
    kdata::ModelObjectDesc o;
    for (int i = 0; i < 8; ++i)
        o.positions.push_back({float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1)});
    o.faces = {{0, 1, 2}, {2, 1, 3}, {4, 6, 5}, {5, 6, 7}, {0, 4, 1}, {1, 4, 5},
               {2, 3, 6}, {3, 7, 6}, {0, 2, 4}, {2, 6, 4}, {1, 5, 3}, {3, 5, 7}};
    for (size_t f = 0; f < o.faces.size(); ++f) {
        o.faceFlags.push_back(f % 3 == 0 ? 0x10 : 0);
        o.faceFlagsHigh.push_back(uint16_t(f & 1));
        o.faceTextures.push_back(uint32_t(f % 2));
        o.faceTags.push_back(uint8_t(f));
        o.uvs1.push_back({0, 1, 1, 0, 0, 0, 1, 1});
    }
    o.objectNames = names;
    for (size_t i = 0; i < names.size(); ++i) {
        o.objectGroups.push_back({uint32_t(i), 1, 2});
        o.objectWords.push_back(uint16_t(i));
    }
    for (int v = 0; v < 8; ++v) o.vertexObjects.push_back(uint16_t(v % names.size()));
    return o;
}

void ModelSeeds() {
    kdata::ModelFileDesc one;
    one.textures = {"textures\\wall.tga", "textures\\fur.tga"};
    one.objects = {Cube({"body", "head"})};
    Seed("model_file", "cube.cmf", kdata::ModelFile(one));
    Seed("chunk_file", "cube.cmf", kdata::ModelFile(one));

    kdata::ModelFileDesc two = one;
    two.scale = 2.5f;
    two.objects.push_back(Cube({"arm"}));
    two.objects[1].uvs2 = two.objects[1].uvs1;
    two.extraChunk = {1, 2, 3, 4};
    Seed("model_file", "two_objects.cmf", kdata::ModelFile(two));

    kdata::ModelFileDesc late;
    late.objects = {Cube({"body"})};
    late.objects[0].countsAfterFaces = true;
    late.objects[0].writeEnd = false;
    late.writeTextureCount = false;
    Seed("model_file", "counts_after_faces.cmf", kdata::ModelFile(late));

    kdata::ModelFileDesc lying;
    lying.objects = {Cube({"body"})};
    lying.objects[0].faceCount = 20;
    lying.objects[0].vertexCount = 4;
    Seed("model_file", "lying_counts.cmf", kdata::ModelFile(lying));

    kdata::ByteWriter chunks;
    kdata::WriteUbfcHeader(chunks);
    const uint8_t payload[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (uint32_t id = 0; id < 8; ++id) kdata::WriteChunk(chunks, id, payload, 4 * id);
    size_t open = kdata::BeginChunk(chunks, 0x30);
    kdata::WriteChunk(chunks, 0x31, payload, sizeof payload);
    kdata::EndChunk(chunks, open);
    Seed("chunk_file", "ids.bin", chunks.Take());
}

void ImageSeeds() {
    std::vector<uint32_t> texels32;
    for (uint32_t i = 0; i < 6 * 5; ++i) texels32.push_back(i * 0x01030507u | (i & 1 ? 0xFF000000u : 0));
    std::vector<uint16_t> texels16;
    for (uint32_t i = 0; i < 4 * 4; ++i) texels16.push_back(uint16_t(i * 0x0842 | (i & 2 ? 0x8000 : 0)));
    Seed("texture_tga", "rgba32.tga", kdata::TgaFile32(6, 5, 0x08, texels32));
    Seed("texture_tga", "rgba32_top.tga", kdata::TgaFile32(6, 5, 0x28, texels32));
    Seed("texture_tga", "rgb16.tga", kdata::TgaFile16(4, 4, 0x00, texels16));
    Seed("texture_tga", "rgb16_top.tga", kdata::TgaFile16(4, 4, 0x21, texels16));
    Seed("texture_tga", "one.tga", kdata::TgaFile32(1, 1, 0x08, {0x80FF8000u}));
    Seed("texture_bmp", "rgb24.bmp", kdata::BmpFile24(6, 5, texels32));
    Seed("texture_bmp", "odd.bmp", kdata::BmpFile24(3, 7, std::vector<uint32_t>(21, 0x00123456u)));
    Seed("texture_bmp", "one.bmp", kdata::BmpFile24(1, 1, {0x00FFFFFFu}));
}

void TrackSeeds() {
    kdata::TrackFileDesc t;
    t.lastFrame = 12;
    t.fps = 25;
    for (int o = 0; o < 3; ++o) {
        kdata::TrackObjectDesc object;
        object.name = "part" + std::to_string(o);
        for (int f = 0; f <= 12; f += 4 + o) {
            kdata::TrackKeyDesc key;
            key.frame = f;
            key.ease = f * 4;
            key.values = {float(f * 10), float(o), 0, 1, 2, 3, 4, 5, 6};
            object.keys.push_back(key);
        }
        t.objects.push_back(object);
    }
    Seed("anim_track", "three_objects.trk", kdata::TrackFile(t));
    t.firstFrameWord = 2 << 8;
    t.objects[1].name = "missing";
    t.trailer1 = 7;
    t.trailer2 = 9;
    Seed("anim_track", "first_frame.trk", kdata::TrackFile(t));
    kdata::TrackFileDesc empty;
    empty.lastFrame = 3;
    Seed("anim_track", "no_objects.trk", kdata::TrackFile(empty));
}

void SoundSeeds() {
    std::vector<uint8_t> pcm;
    for (int i = 0; i < 64; ++i) pcm.push_back(uint8_t(i * 7));
    kdata::WavFileDesc plain;
    plain.pcm = pcm;
    Seed("sound_file", "plain.wav", kdata::WavFile(plain));
    kdata::WavFileDesc looped = plain;
    looped.sampleRate = 22050;
    looped.loop = kdata::WavLoop{4, 20};
    Seed("sound_file", "looped.wav", kdata::WavFile(looped));
    kdata::WavFileDesc lying = plain;
    lying.dataLength = 1000;
    lying.trailer = {'s', 'm', 'p', 'l'};
    Seed("sound_file", "lying.wav", kdata::WavFile(lying));
}

void PathSeeds() {
    std::vector<kdata::PathFileKey> keys(4);
    for (size_t k = 0; k < keys.size(); ++k) {
        keys[k].position[0] = float(k * 10);
        keys[k].position[2] = float(k % 2 * 5);
        keys[k].time = 1.5f;
        keys[k].angleA = float(k * 45);
        keys[k].angleC = 370;
        keys[k].tension = 0.5f;
        keys[k].ease = 1;
    }
    SeedText("path_file", "plain.pth", kdata::PathFileText11(keys));
    SeedText("path_file", "marked.pth", kdata::PathFileText25(keys));
    keys.resize(1);
    SeedText("path_file", "one_key.pth", kdata::PathFileText11(keys));
}

void HistorySeeds() {
    kdata::ByteWriter out;
    out.I32(2);
    const char* lines[] = {"v.sx 800", "map demo", "quit"};
    for (int i = 0; i < 64; ++i) out.FixedString(i < 3 ? lines[i] : "", 128);
    Seed("history_file", "three_lines.bin", out.Take());
}

void ConsoleSeeds() {
    const char* lines =
        "v.sx 800; v.sy 600\n"
        "@d.timescale 0.5\n"
        "float speed = 3\n"
        "float row[4]\n"
        "string title\n"
        "#define FAST 9.5\n"
        "speed FAST\n"
        "title \"a quoted; value\"\n"
        "r.sunbeta 30\n"
        "pl_name someone\n"
        "exec data\\scripts\\other\n"
        "shader { a b } x\n"
        "quit\n";
    SeedText("console_line", "commands.txt", lines);
    SeedText("cfg_file", "commands.cfg", lines);
    SeedText("cfg_file", "settings.cfg", "// settings\r\n@v.sx 1024\r\n@v.sy 768\r\nd.timescale 1.0\r\n");
    SeedText("script_vars", "declarations.txt",
             "\x00speed = 2.5\n\x00row[3]\n\x01name\n\x01names[2]\n\x02MAX 10\n\x02LONG  a b \n"
             "\x03speed MAX\n\x03name hello\n"sv);
}

// One dictionary entry per command name, plus the language's own punctuation.
void ConsoleDictionary(const char* commandList) {
    std::ifstream in(commandList, std::ios::binary);
    std::string dict = "\";\"\n\"{\"\n\"}\"\n\"=\"\n\"@\"\n\"[\"\n\"]\"\n";
    std::string name;
    while (std::getline(in, name)) {
        while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
        if (name.empty()) continue;
        std::string quoted;
        for (char c : name) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        dict += "\"" + quoted + " \"\n";
    }
    for (const char* target : {"console_line", "cfg_file", "script_vars"})
        gOk &= kdata::WriteTextFile(gRoot + "/" + std::string(target) + ".dict", dict);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkseeds <folder> <commands.txt>\n");
        return 2;
    }
    gRoot = argv[1];
    ModelSeeds();
    ImageSeeds();
    TrackSeeds();
    SoundSeeds();
    PathSeeds();
    HistorySeeds();
    ConsoleSeeds();
    ConsoleDictionary(argv[2]);
    if (!gOk) std::fprintf(stderr, "mkseeds: could not write every seed under %s\n", argv[1]);
    return gOk ? 0 : 1;
}
