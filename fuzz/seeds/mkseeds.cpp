// mkseeds <folder> <commands.txt> <source folder>: writes the seed corpus of every fuzz target,
// <folder>/<target>/<seed>, from the kdata writers: small valid files of each kind and a few
// with lying counts, so the fuzzer starts from inputs that reach deep into each reader. The
// command names become the dictionary of the console targets, <folder>/<target>.dict; the
// quoted keywords of the script compilers' sources that of the script targets.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/kdata/byte_writer.h"
#include "tools/kdata/chunk_writer.h"
#include "tools/kdata/effect_writer.h"
#include "tools/kdata/image_writer.h"
#include "tools/kdata/map_writer.h"
#include "tools/kdata/model_writer.h"
#include "tools/kdata/ogg_writer.h"
#include "tools/kdata/path_writer.h"
#include "tools/kdata/sector_writer.h"
#include "tools/kdata/track_writer.h"
#include "tools/kdata/wav_writer.h"

using namespace std::literals;

namespace {

// Output folder taken from the first argument. Every seed and dictionary path starts with it, so
// main sets it before any writer runs.
std::string gRoot;
// Cleared by any failed write. The writers keep going after a failure, so one bad path still
// leaves the other seeds written, and main turns a false here into exit status 1.
bool gOk = true;

// Writes one binary seed to gRoot/target/name. The target folder is named after the fuzz target
// that replays it.
void Seed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
    gOk &= kdata::WriteFile(gRoot + "/" + target + "/" + name, bytes);
}

// Takes a string_view, so text holding NUL bytes keeps its full length when the caller passes a
// ""sv literal.
void SeedText(const std::string& target, const std::string& name, std::string_view text) {
    gOk &= kdata::WriteTextFile(gRoot + "/" + target + "/" + name, text);
}

// A unit cube of 8 corners and 12 triangles, two per side, with every per-face and per-vertex
// table the model writer knows filled in. Values vary by index, so flags, textures and tags are
// not all equal.
kdata::ModelObjectDesc Cube(const std::vector<std::string>& names) {
    kdata::ModelObjectDesc o;
    // Bit 0 of the corner index gives x, bit 1 gives y and bit 2 gives z. For example, i = 6 gives
    // (0, 1, 1).
    for (int i = 0; i < 8; ++i)
        o.positions.push_back({float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1)});
    o.faces = {{0, 1, 2}, {2, 1, 3}, {4, 6, 5}, {5, 6, 7}, {0, 4, 1}, {1, 4, 5},
               {2, 3, 6}, {3, 7, 6}, {0, 2, 4}, {2, 6, 4}, {1, 5, 3}, {3, 5, 7}};
    // Every per-face table gets exactly one entry per face (12). Flag 0x10 falls on faces 0, 3, 6
    // and 9. Textures alternate between 0 and 1, the two texture names of ModelSeeds.
    for (size_t f = 0; f < o.faces.size(); ++f) {
        o.faceFlags.push_back(f % 3 == 0 ? 0x10 : 0);
        o.faceFlagsHigh.push_back(uint16_t(f & 1));
        o.faceTextures.push_back(uint32_t(f % 2));
        o.faceTags.push_back(uint8_t(f));
        o.uvs1.push_back({0, 1, 1, 0, 0, 0, 1, 1});
    }
    o.objectNames = names;
    // One group and one word per object name. Group i is written as {i, 1, 2}.
    for (size_t i = 0; i < names.size(); ++i) {
        o.objectGroups.push_back({uint32_t(i), 1, 2});
        o.objectWords.push_back(uint16_t(i));
    }
    // Vertices are dealt round-robin to the names; with {"body", "head"} they alternate 0, 1, 0,
    // 1. The names must not be empty, because v % 0 is undefined.
    for (int v = 0; v < 8; ++v) o.vertexObjects.push_back(uint16_t(v % names.size()));
    return o;
}

void ModelSeeds() {
    kdata::ModelFileDesc one;
    one.textures = {"textures\\wall.tga", "textures\\fur.tga"};
    one.objects = {Cube({"body", "head"})};
    // The same bytes also seed chunk_file, so the generic chunk reader starts from a real model
    // file.
    Seed("model_file", "cube.cmf", kdata::ModelFile(one));
    Seed("chunk_file", "cube.cmf", kdata::ModelFile(one));

    // Copies the first model, then adds a second object with a second UV set, a different scale
    // and an extra chunk.
    kdata::ModelFileDesc two = one;
    two.scale = 2.5f;
    two.objects.push_back(Cube({"arm"}));
    two.objects[1].uvs2 = two.objects[1].uvs1;
    two.extraChunk = {1, 2, 3, 4};
    Seed("model_file", "two_objects.cmf", kdata::ModelFile(two));

    // The alternate layout: counts written after the faces, no end mark on the object and no
    // texture count.
    kdata::ModelFileDesc late;
    late.objects = {Cube({"body"})};
    late.objects[0].countsAfterFaces = true;
    late.objects[0].writeEnd = false;
    late.writeTextureCount = false;
    Seed("model_file", "counts_after_faces.cmf", kdata::ModelFile(late));

    // The counts disagree with the data. 20 faces and 4 vertices are declared, while Cube writes
    // 12 faces and 8 vertices.
    kdata::ModelFileDesc lying;
    lying.objects = {Cube({"body"})};
    lying.objects[0].faceCount = 20;
    lying.objects[0].vertexCount = 4;
    Seed("model_file", "lying_counts.cmf", kdata::ModelFile(lying));

    // A UBFC header, then chunks 0 to 7 whose payload lengths are 4 * id (0, 4, …, 28 bytes), all
    // within the 32-byte payload. Then chunk 0x30 holds chunk 0x31 carrying all 32 bytes;
    // BeginChunk's result is handed back to EndChunk to close the container.
    kdata::ByteWriter chunks;
    kdata::WriteUbfcHeader(chunks);
    // Only the first 12 bytes are non-zero; the remaining 20 are zero.
    const uint8_t payload[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (uint32_t id = 0; id < 8; ++id) kdata::WriteChunk(chunks, id, payload, 4 * id);
    size_t open = kdata::BeginChunk(chunks, 0x30);
    kdata::WriteChunk(chunks, 0x31, payload, sizeof payload);
    kdata::EndChunk(chunks, open);
    Seed("chunk_file", "ids.bin", chunks.Take());
}

// texels32 holds 30 entries for 6x5 images, with alpha 0xFF on odd indices. texels16 holds 16
// entries for 4x4 images, with bit 0x8000 set when i & 2 is non-zero.
void ImageSeeds() {
    std::vector<uint32_t> texels32;
    for (uint32_t i = 0; i < 6 * 5; ++i) texels32.push_back(i * 0x01030507u | (i & 1 ? 0xFF000000u : 0));
    std::vector<uint16_t> texels16;
    for (uint32_t i = 0; i < 4 * 4; ++i) texels16.push_back(uint16_t(i * 0x0842 | (i & 2 ? 0x8000 : 0)));
    // Each pair differs only in the descriptor byte. The _top seeds add 0x20, the TGA bit for rows
    // stored top first.
    Seed("texture_tga", "rgba32.tga", kdata::TgaFile32(6, 5, 0x08, texels32));
    Seed("texture_tga", "rgba32_top.tga", kdata::TgaFile32(6, 5, 0x28, texels32));
    Seed("texture_tga", "rgb16.tga", kdata::TgaFile16(4, 4, 0x00, texels16));
    Seed("texture_tga", "rgb16_top.tga", kdata::TgaFile16(4, 4, 0x21, texels16));
    Seed("texture_tga", "one.tga", kdata::TgaFile32(1, 1, 0x08, {0x80FF8000u}));
    Seed("texture_bmp", "rgb24.bmp", kdata::BmpFile24(6, 5, texels32));
    // The odd width gives 24-bit rows of 9 bytes, which BMP pads to 12, so the reader's row stride
    // differs from width * 3.
    Seed("texture_bmp", "odd.bmp", kdata::BmpFile24(3, 7, std::vector<uint32_t>(21, 0x00123456u)));
    Seed("texture_bmp", "one.bmp", kdata::BmpFile24(1, 1, {0x00FFFFFFu}));

    // The layouts image tools write: the readable ones reach the pixels, the others the
    // refusals.
    const std::vector<uint8_t> pixels32 = kdata::TgaPixels32(6, 5, texels32);
    // Every image here is 6x5 with descriptor 8. Only the TGA image type and bit depth vary: 1
    // colour-mapped, 2 true-colour, 3 grey, 10 run-length true-colour.
    auto tga = [](uint8_t type, uint8_t depth, std::vector<uint8_t> data) {
        return kdata::TgaDesc(6, 5, type, depth, 8, std::move(data));
    };
    // A type 2 image that still carries a 4-byte image ID and a 4-entry, 3-byte colour map. A
    // reader must step over both to find the pixels.
    kdata::TgaFileDesc withId = tga(2, 32, pixels32);
    withId.id = {'t', 'o', 'o', 'l'};
    withId.colourMapType = 1;
    withId.colourMap = std::vector<uint8_t>(4 * 3, 0x40);
    Seed("texture_tga", "id_map.tga", kdata::TgaFile(withId));
    // 15-bit pixels take 2 bytes each, so 6 * 5 * 2 = 60 bytes.
    Seed("texture_tga", "rgb15.tga", kdata::TgaFile(tga(2, 15, std::vector<uint8_t>(6 * 5 * 2, 0x21))));
    Seed("texture_tga", "rle32.tga", kdata::TgaFile(tga(10, 32, kdata::TgaRunLength(pixels32, 4))));
    // Every 8-bit pixel is index 2 into a 16-entry colour map of 3-byte entries.
    kdata::TgaFileDesc mapped = tga(1, 8, std::vector<uint8_t>(6 * 5, 2));
    mapped.colourMapType = 1;
    mapped.colourMap = std::vector<uint8_t>(16 * 3, 0x80);
    Seed("texture_tga", "mapped8.tga", kdata::TgaFile(mapped));
    Seed("texture_tga", "grey8.tga", kdata::TgaFile(tga(3, 8, std::vector<uint8_t>(6 * 5, 7))));
    Seed("texture_tga", "rgb24.tga", kdata::TgaFile(tga(2, 24, std::vector<uint8_t>(6 * 5 * 3, 9))));
    // The 24-bit rows behind the 54-byte header (14-byte file header plus 40-byte info header).
    // They are reused under other headers, so the 32-bit and 8-bit seeds carry data sized for 24
    // bits.
    const std::vector<uint8_t> plainBmp = kdata::BmpFile24(6, 5, texels32);
    const std::vector<uint8_t> rows(plainBmp.begin() + 54, plainBmp.end());
    auto bmp = [&](int32_t height, uint16_t bits, uint32_t compression, uint32_t infoSize) {
        return kdata::BmpFile(kdata::BmpDesc(6, height, bits, compression, infoSize, rows));
    };
    // Info sizes 124, 40 and 12 are the BMP V5, BITMAPINFOHEADER and core header sizes.
    // Compression 3 is bit fields, 1 is RLE8, and the negative height marks top-down rows.
    Seed("texture_bmp", "v5.bmp", bmp(5, 24, 0, 124));
    Seed("texture_bmp", "rgb32.bmp", bmp(5, 32, 3, 124));
    Seed("texture_bmp", "rle8.bmp", bmp(5, 8, 1, 40));
    Seed("texture_bmp", "topdown.bmp", bmp(-5, 24, 0, 40));
    Seed("texture_bmp", "core.bmp", bmp(5, 24, 0, 12));
}

// Three objects over frames 0 to 12, each keyed every 4 + o frames. Object 0 is keyed at 0, 4, 8
// and 12, object 1 at 0, 5 and 10, object 2 at 0, 6 and 12. Each key has nine values.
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
    // Reuses the first track with a first-frame word of 2 << 8 = 512, a renamed second object and
    // both trailers set.
    t.firstFrameWord = 2 << 8;
    t.objects[1].name = "missing";
    t.trailer1 = 7;
    t.trailer2 = 9;
    Seed("anim_track", "first_frame.trk", kdata::TrackFile(t));
    kdata::TrackFileDesc empty;
    empty.lastFrame = 3;
    Seed("anim_track", "no_objects.trk", kdata::TrackFile(empty));
}

// Wave files for the sound reader, and for the drivers that play what it reads.
void SoundSeeds() {
    // Every wave is written to both sound_file and driver_voice under the same name.
    const auto wav = [](const std::string& name, const std::vector<uint8_t>& bytes) {
        Seed("sound_file", name, bytes);
        Seed("driver_voice", name, bytes);
    };
    std::vector<uint8_t> pcm;
    // 64 bytes of 8-bit PCM; i * 7 wraps past 255.
    for (int i = 0; i < 64; ++i) pcm.push_back(uint8_t(i * 7));
    kdata::WavFileDesc plain;
    plain.pcm = pcm;
    wav("plain.wav", kdata::WavFile(plain));
    kdata::WavFileDesc looped = plain;
    looped.sampleRate = 22050;
    looped.loop = kdata::WavLoop{4, 20};
    wav("looped.wav", kdata::WavFile(looped));
    // Declares 1000 data bytes while only 64 follow, then 4 trailing bytes.
    kdata::WavFileDesc lying = plain;
    lying.dataLength = 1000;
    lying.trailer = {'s', 'm', 'p', 'l'};
    wav("lying.wav", kdata::WavFile(lying));

    // The layouts sound editors write: chunks before the format and the data, the sampler
    // chunk first or after a pad byte, the extensible format, and formats that are refused.
    const std::string comment = std::string("INFOICMT\x08\0\0\0", 12) + "the data";
    kdata::WavFileDesc chunky = looped;
    // A 13-byte JUNK chunk, an odd size that RIFF follows with a pad byte.
    chunky.beforeFormat = {{"JUNK", std::vector<uint8_t>(13, 0)}};
    chunky.beforeData = {{"LIST", std::vector<uint8_t>(comment.begin(), comment.end())}, {"cue ", std::vector<uint8_t>(28, 1)}};
    chunky.loopBeforeData = true;
    wav("chunky.wav", kdata::WavFile(chunky));
    kdata::WavFileDesc padded = looped;
    // One extra byte makes 65 bytes of PCM. The data chunk is then odd-sized, so the LIST chunk
    // after it comes behind a pad byte.
    padded.pcm.push_back(5);
    padded.extensible = true;
    padded.afterData = {{"LIST", std::vector<uint8_t>(comment.begin(), comment.end())}};
    wav("padded_ext.wav", kdata::WavFile(padded));
    kdata::WavFileDesc stereo = plain;
    stereo.channels = 2;
    wav("stereo.wav", kdata::WavFile(stereo));
    kdata::WavFileDesc floats = plain;
    // WAVE format tag 3 is IEEE float, here with 32-bit samples in the extensible header.
    floats.formatTag = 3;
    floats.bitsPerSample = 32;
    floats.extensible = true;
    wav("float_ext.wav", kdata::WavFile(floats));
}

// Short Ogg Vorbis streams: mono, stereo, and one cut in its last page.
void MusicSeeds() {
    // Mono at 22050 Hz and stereo at 44100 Hz, each with 3000 samples per channel. (i * 37) % 8000
    // - 4000 keeps samples within -4000 to 3999.
    for (int channels : {1, 2}) {
        kdata::OggFileDesc desc;
        desc.sampleRate = channels == 1 ? 22050 : 44100;
        desc.channels = channels;
        for (int i = 0; i < 3000 * channels; ++i) desc.samples.push_back(int16_t((i * 37) % 8000 - 4000));
        std::vector<uint8_t> ogg = kdata::OggVorbisFile(desc);
        Seed("quillon_reader", channels == 1 ? "mono.ogg" : "stereo.ogg", ogg);
        if (channels == 2) {
            // Drops the last 40 bytes of the stereo stream, which cuts its final page short.
            ogg.resize(ogg.size() - 40);
            Seed("quillon_reader", "cut.ogg", ogg);
        }
    }
}

// Four keys at x = 0, 10, 20 and 30, with z alternating 0 and 5. angleA rises by 45 per key and
// angleC is 370, past a full turn. They are written in both text layouts, then again with only the
// first key.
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

// A player's join packet and a server state with one player, one game event and one message.
void DatagramSeeds() {
    // Byte 11, then bytes 1 and 1, two zero bytes and a 32-bit word, 9 bytes in all. The zeros pad
    // the packet to 248 bytes.
    kdata::ByteWriter join;
    join.U8(11);
    join.U8(1);
    join.U8(1);
    join.Zeros(2);
    join.U32(0x0A000002u);
    join.Zeros(248 - 9);
    std::vector<uint8_t> joinBytes = join.Take();
    Seed("datagram", "join.bin", joinBytes);
    Seed("player_packet", "join.bin", joinBytes);

    // Byte 13 followed by a 125-byte fixed string, 126 bytes in all.
    kdata::ByteWriter command;
    command.U8(13);
    command.FixedString("pl_name remote", 125);
    Seed("remote_command", "name.bin", command.Take());

    // Five header bytes, a 32-bit value and four 16-bit counts, then a 16-bit length covering
    // everything after it.
    kdata::ByteWriter state;
    for (uint8_t b : {12, 1, 0, 1, 7}) state.U8(b);
    state.U32(1000);
    for (uint16_t count : {1, 0, 1, 1}) state.U16(count);
    // The message part: a 4-byte word, a 1-byte value, then "hi" in 2 characters plus its
    // terminator, as the 3-byte string below. That is 8 bytes.
    const uint16_t message = 4 + 1 + 2 + 1;
    // 108 player bytes, 44 event bytes and 8 message bytes give 160. Adding up the writes below
    // reproduces each part: the player record runs from slot to the 16-byte name, the event from
    // the 6 to the last zero word.
    state.U16(uint16_t(108 + 44 + message));
    state.U16(0);      // slot
    state.U16(20);     // ping
    state.U32(0x7F000001u);
    for (float v : {100.0f, 200.0f, 300.0f}) state.F32(v);
    state.I32(0x1);    // keys
    state.U16(1);      // state flags
    state.U8(2);       // weapon
    state.U8(0);
    state.U16(3);      // weapons available
    state.U16(100);    // health
    state.U16(100);    // max health
    state.Zeros(20 + 2);
    state.I32(0);      // carried body
    state.F32(0.0f);   // throw charge
    for (int i = 0; i < 3; ++i) state.F32(0.0f);
    state.F32(220.0f);
    state.F32(0.0f);
    state.F32(1.0f);   // yaw
    state.F32(0.0f);   // pitch
    state.FixedString("player", 16);
    state.U16(6);      // a procedure event
    state.U16(0);
    for (int i = 0; i < 8; ++i) state.I32(0);
    state.I32(1);      // procedure 1
    state.I32(0);
    state.U32(0xFFFFFFFFu);
    state.U8(2);
    state.FixedString("hi", 3);
    std::vector<uint8_t> stateBytes = state.Take();
    Seed("datagram", "state.bin", stateBytes);
    Seed("server_state", "state.bin", stateBytes);
}

// A request for the served file, its block, a host's refusal and a second block announcing
// more than it carries.
void FileBlockSeeds() {
    // Builds a 141-byte header (kind, 128-byte name, status, block, size), then the data bytes. It
    // then resizes to `bytes`, padding with zeros; every call here asks for more than header plus
    // data.
    const auto packet = [](uint8_t kind, int32_t status, uint32_t block, uint32_t size, size_t bytes, std::string_view data) {
        kdata::ByteWriter w;
        w.U8(kind);
        w.FixedString("served.bin", 128);
        w.I32(status);
        w.U32(block);
        w.U32(size);
        for (char c : data) w.U8(uint8_t(c));
        std::vector<uint8_t> out = w.Take();
        out.resize(bytes, 0);
        return out;
    };
    Seed("file_block", "request.bin", packet(14, 0, 0, 0, 200, ""));
    Seed("file_block", "block.bin", packet(15, 0, 0, 10, 7880, "0123456789"));
    Seed("file_block", "refused.bin", packet(15, -1, 0, 0, 200, ""));
    // Announces a size of 20000 while carrying only the 5 bytes "lying" in a 400-byte packet.
    Seed("file_block", "second_block.bin", packet(15, 0, 1, 20000, 400, "lying"));
    Seed("datagram", "file_request.bin", packet(14, 0, 0, 0, 200, ""));
}

// The engine's own effects, one with states and a comment cut short; shader lists touching
// the textures, blend and depth states, mappings, waves, models and vertex-shader constants.
void ShaderSeeds() {
    // The default effect text with 0, 1, 4 and 16 slots.
    for (int slots : {0, 1, 4, 16}) SeedText("effect_file", "default_" + std::to_string(slots) + ".fx", kdata::DefaultEffectText(slots));
    SeedText("effect_file", "flora.fx", kdata::FloraEffectText());
    // One state given by name and one by number, both before the vertex shader.
    SeedText("effect_file", "states.fx", "// lit\ntechnique t\npass 0\nstate ZWRITEENABLE 0\nstate 27 1\nvertex_shader\nvoid main() {}\nend\n");
    // Stops inside the shader body with no closing brace and no end line.
    SeedText("effect_file", "no_end.fx", "technique t\npass 0\nvertex_shader\nvoid main() {");
    SeedText("shader_commands", "stages.txt",
             "stages\ntexture a.tga\ntanimation 2, 10\ntexture b.tga\nblend_add\nrender_effects\nblend_detail\n"
             "dup_mapping 2\ndepth_write 0\ndepth_bias 2\nalpha 128\n");
    SeedText("shader_commands", "waves.txt",
             "waves\ncolor \\\nsin 50, 0, 0, 0\nblend_setfactor\n2dscale 2, 4\ntc_scroll 0.05, 0.02\ntc_rotate 1\n"
             "tc_scale 2, 2\ncalc_envmap\ncalc_reflection\nmax_z 100\ncolor_rgba 1 2 3 4\n");
    SeedText("shader_commands", "vertex.txt",
             "vertex\neffect default.fx\nvs_param_worldviewproj\nvs_param_worldviewti\nvs_param_camera\n"
             "vs_param_enumlights\nvs_param_scroll 1, 2\nvs_param_float4 1, 2, 3, 4\nxsize 2\nmodel_damage 0\nphysic_apply\n");
}

// Character blocks for the three types of fuzz/save_context.h: records are 1352 bytes, the
// type in the first word, the task flags at 536 and two 104-byte user tracks from 804.
void CharacterSeeds() {
    // Lays out one 1352-byte record: the type at 0, the task flags at 536, then at 804 the first
    // track, with its length 900 at 812 and its 64-byte name at 840. The rest is zero, and 4 + 532
    // + 4 + 264 + 100 + 448 = 1352.
    const auto record = [](kdata::ByteWriter& w, uint32_t type, uint32_t taskFlags, const char* track) {
        kdata::ByteWriter r;
        r.U32(type);
        r.Zeros(532);
        r.U32(taskFlags);
        r.Zeros(804 - 540);
        r.Zeros(8);
        r.I32(900);  // the track's length
        r.Zeros(24);
        r.FixedString(track, 64);
        r.Zeros(1352 - 804 - 100);
        w.Bytes(r.Take());
    };
    kdata::ByteWriter none;
    none.I32(0);
    Seed("character_block", "none.dat", none.Take());
    kdata::ByteWriter three;
    three.I32(3);
    // Count 3 and types 1 to 3. Type 2 gets task flags 3 and type 3 gets the track name, giving 4
    // + 3 * 1352 = 4060 bytes.
    for (uint32_t type : {1u, 2u, 3u}) record(three, type, type == 2 ? 3u : 0u, type == 3 ? "wave.trk" : "");
    Seed("character_block", "three.dat", three.Take());
    kdata::ByteWriter refused;
    refused.I32(2);
    // Type 9 lies past the CharacterTypeCount of 4 that EnterSaveContext sets.
    record(refused, 9, 0, "");
    record(refused, 1, 1, "");
    Seed("character_block", "one_refused.dat", refused.Take());
}

// A saved game and a recording for the small area of fuzz/save_context.h: one sector with two
// groups, one action, two bodies, one trigger slot, two area variables.
void SaveSeeds() {
    // A 324-byte body whose slots 0 and 1 match the slots EnterSaveContext gives both physics
    // bodies.
    const auto body = [](kdata::ByteWriter& w) {
        w.Zeros(312);
        w.U32(0);  // flags
        w.I32(0);  // current slot
        w.I32(1);  // other slot
    };
    // The counts below match EnterSaveContext: no characters, one sector, one action, no effect
    // objects, two groups.
    kdata::ByteWriter save;
    save.Zeros(2 * 252 + 5 * 4);
    save.I32(0);  // characters
    save.I32(1);  // sectors
    save.I32(1);  // actions
    save.I32(0);  // server effect objects
    save.I32(0);  // main effect objects
    save.Zeros(1024 * 4 + 4);  // procedure flags, the trigger slot
    save.I32(0);  // sector lock
    save.I32(2);  // groups
    save.I32(0);  // emitters
    save.Zeros(3 * 100);
    save.I32(10000);
    save.U32(0);
    save.I32(0);
    save.Zeros(48 * 1932);
    body(save), body(save);
    // The values of the two area variables, "left" and "right", declared by EnterSaveContext.
    save.F32(1.0f), save.F32(2.0f);
    Seed("saved_game", "small_area.dat", save.Take());

    // The 128-byte map name matches the CurrentMapName "fuzz" set by EnterSaveContext. Each frame
    // carries a time of 0.05, 0.10 or 0.15, no characters, the two bodies, and no events or effect
    // objects.
    kdata::ByteWriter record;
    record.FixedString("fuzz", 128);
    for (int frame = 0; frame < 3; ++frame) {
        record.F32(0.05f * float(frame + 1));
        record.Zeros(72);
        record.U16(0);  // characters
        record.U16(2);  // bodies
        body(record), body(record);
        record.U16(0);  // events
        record.U16(0);  // effect objects
    }
    Seed("record_file", "three_frames.rec", record.Take());
}

void HistorySeeds() {
    // One 32-bit value, then 64 fixed 128-byte lines of which only the first three are filled,
    // 8196 bytes in all.
    kdata::ByteWriter out;
    out.I32(2);
    const char* lines[] = {"v.sx 800", "map demo", "quit"};
    for (int i = 0; i < 64; ++i) out.FixedString(i < 3 ? lines[i] : "", 128);
    Seed("history_file", "three_lines.bin", out.Take());
}

// The same lines seed both the console line target and the cfg file target. They cover separators,
// the @ prefix, declarations, #define, quoted values, exec and a braced block.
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
    // CRLF line ends, so the reader meets a '\r' before every newline.
    SeedText("cfg_file", "settings.cfg", "// settings\r\n@v.sx 1024\r\n@v.sy 768\r\nd.timescale 1.0\r\n");
    // Each line starts with a tag byte from 0 to 3. The sv suffix is needed: without it the text
    // would be read as a C string and end at the leading NUL.
    SeedText("script_vars", "declarations.txt",
             "\x00speed = 2.5\n\x00row[3]\n\x01name\n\x01names[2]\n\x02MAX 10\n\x02LONG  a b \n"
             "\x03speed MAX\n\x03name hello\n"sv);
}

// An 8-corner box spanning size in x and z and size / 2 in y. With size 1000, corner 7 is (1000,
// 500, 1000).
kdata::CsfPiece BoxPiece(const std::string& name, float size) {
    kdata::CsfPiece p;
    p.name = name;
    for (int i = 0; i < 8; ++i)
        p.vertices.push_back({i & 1 ? size : 0, i & 2 ? size / 2 : 0, i & 4 ? size : 0});
    // Six quads, one per side, given by their corner indices.
    const uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& q : quads) {
        kdata::CsfFace f;
        f.corners = {q[0], q[1], q[2], q[3]};
        f.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
        p.faces.push_back(f);
    }
    return p;
}

// Path networks for the AI: two sectors whose chains of nodes share an end node (merged into
// one graph node), holding nodes with radii and ids, a link out of range and a declared count
// larger than the text lists; and the separate AI path block, nodes in their in-memory layout.
void PathNodeSeeds() {
    // Radius 48 is stored as its raw float bits through memcpy. The words hold the link count, the
    // parity of the name length, the radius bits and the name length; every name here has even
    // length, so the second word is 0.
    auto node = [](const std::string& name, float x, float z, uint32_t links, const std::string& text) {
        kdata::CsfAiNode n;
        n.name = name;
        n.position = {x, 0, z};
        const float radius = 48.0f;
        uint32_t radiusBits = 0;
        std::memcpy(&radiusBits, &radius, 4);
        n.words = {links, uint32_t(name.size() & 1), radiusBits, uint32_t(name.size()), 0, 0};
        n.text = text;
        return n;
    };
    kdata::CsfPiece north = BoxPiece("north", 1000);
    north.aiNodes = {node("n0", 100, 100, 1, "1"), node("n1", 400, 100, 2, "0 2"),
                     node("n2", 400, 400, 2, "1,3"), node("gate", 990, 500, 1, "2")};
    kdata::CsfPiece south = BoxPiece("south", 1000);
    // South's "gate" lies 5 units from north's in x and z. Its link 9 points past the three south
    // nodes, and s2 declares 16 links while listing 5, one of them -4.
    south.aiNodes = {node("gate", 995, 505, 2, "1 9"), node("s1", 700, 700, 3, "0"),
                     node("s2", 200, 800, 16, "1 0 1 2 -4")};
    kdata::CsfFile paths;
    paths.pieces = {north, south};
    paths.textures = {"wall"};
    Seed("sector_file", "paths.csf", kdata::WriteCsfFile(paths));

    // Each node takes 180 bytes: 12 for the position, 64 for 16 link slots, 4 for the count, 8, 4
    // for the radius, 56, and a 32-byte name.
    kdata::ByteWriter block;
    block.U32(1);  // marker
    block.U32(3);  // nodes
    for (uint32_t n = 0; n < 3; ++n) {
        block.F32(100.0f * float(n));
        block.F32(0.0f);
        block.F32(50.0f);
        // The first two slots link each node to the other two: node 0 to 1 and 2, node 1 to 2 and
        // 0, node 2 to 0 and 1.
        for (uint32_t k = 0; k < 16; ++k) block.U32(k < 2 ? (n + 1 + k) % 3 : 0);
        // Node 2 claims 40 links, more than its 16 slots.
        block.U32(n == 2 ? 40 : 2);  // link count, the last one too large
        block.Zeros(8);              // flags, a free word
        block.F32(48.0f);            // radius
        block.Zeros(8 + 4 + 44);     // free words, graph node, free words
        block.FixedString("node" + std::to_string(n), 32);
    }
    Seed("sector_file", "ai_paths.bin", block.Take());
}

void SectorSeeds() {
    kdata::CsfFile plain;
    plain.pieces = {BoxPiece("hall", 1000)};
    plain.textures = {"wall"};
    Seed("sector_file", "box.csf", kdata::WriteCsfFile(plain));

    // One piece with every optional part filled in: ambient name, flags, properties, a flagged
    // face, a lightmapped face, a triangle, lights, a group, an object, an emitter, AI nodes and a
    // lightmap.
    kdata::CsfPiece full = BoxPiece("yard", 2000);
    full.ambientName = "wind";
    full.flags = 0x40;
    full.properties = {1, 2, 3, 4, 5, 6};
    full.faces[0].flags = kdata::CsfStoredFaceFlags(kdata::CsfFaceFlags(0, 3, 1));
    full.faces[1].texture = 1;
    full.faces[1].lightMap = 1;
    full.faces[1].faceWord = 0x8000;
    full.faces[1].lightMapUvs = {0, 0, 1, 0, 1, 1, 0, 1};
    // Repeating corner 2 as corner 3 turns the quad into a triangle.
    full.faces[2].corners[3] = full.faces[2].corners[2];  // a triangle
    full.lights.resize(2);
    full.lights[1].field1 = {100, 200, 300};
    kdata::CsfGroup door;
    door.name = "door";
    door.pivot = {5, 6, 7};
    full.groups = {door};
    kdata::CsfObject crate;
    crate.type = "crate";
    crate.position = {100, 50, 100};
    crate.groupId = 1;
    crate.text = "$crate_var";
    crate.itemName = "medkit";
    full.objects = {crate};
    kdata::CsfEmitter sparks;
    sparks.name = "sparks";
    sparks.position = {4, 5, 6};
    for (int t = 0; t < 8; ++t) sparks.texts[t] = "text" + std::to_string(t);
    sparks.box = {16, 32, 64};
    full.emitters = {sparks};
    kdata::CsfAiNode a, b;
    a.name = "a";
    a.position = {100, 0, 100};
    b.name = "b";
    b.position = {300, 0, 100};
    b.words = {1, 0, 0, 0, 0, 0};
    full.aiNodes = {a, b};
    kdata::CsfLightMap map;
    map.width = 4;
    map.height = 2;
    // A 4x2 lightmap, 8 texels of one value.
    map.texels.assign(8, 0xFF804020u);
    full.lightMaps = {map};
    kdata::CsfFile rich;
    rich.pieces = {full, BoxPiece("cellar", 500)};
    rich.textures = {"wall", "floor", "sky"};
    Seed("sector_file", "rich.csf", kdata::WriteCsfFile(rich));

    // No end mark, plus a raw chunk 0x2011 whose payload starts with 200.
    kdata::CsfPiece lying = BoxPiece("lying", 100);
    lying.endMark = false;
    lying.extra = {kdata::CsfRawChunk{0x2011, {200, 0, 0, 0}}};
    kdata::CsfFile cut;
    cut.pieces = {lying};
    Seed("sector_file", "lying_count.csf", kdata::WriteCsfFile(cut));
    // Path-network seeds go to the same sector_file folder.
    PathNodeSeeds();
}

void MapSeeds() {
    kdata::MapFileSpec map = kdata::EmptyMap();
    // Layer 0 gets a value at every 997th cell, i % 4000. Layer 3 gets one value at cell 20 * 1024
    // + 10 = 20490.
    for (bool& packed : map.packed) packed = true;
    for (uint32_t i = 0; i < 512 * 512; i += 997) kdata::SetLayer16(map, 0, i, uint16_t(i % 4000));
    kdata::SetLayer16(map, 3, 20 * 1024 + 10, 3);
    Seed("map_file", "packed.map", kdata::MapFile(map));
    kdata::MapFileSpec small = kdata::EmptyMap();
    for (bool& packed : small.packed) packed = true;
    // Each layer is cut to 1/64 of its length, so the file ends before the layers are complete.
    for (auto& layer : small.layers) layer.resize(layer.size() / 64);  // layers stop early
    Seed("map_file", "short_layers.map", kdata::MapFile(small));

    kdata::RscFileSpec rsc;
    // One 128x128 tile filled with 0x7C00 | 1. The sector "missing" and the item "unknown" are
    // names no seed defines.
    rsc.tiles.push_back(std::vector<uint16_t>(128 * 128, 0x7C00 | 1));
    rsc.materials = {3};
    rsc.sectors = {"hall", "missing"};
    rsc.ambients = {"wind.wav"};
    rsc.randomSounds = {"drip.wav", "creak.wav"};
    rsc.water.push_back({0, 100, 1.0f, 2.0f});
    rsc.items.push_back({"medkit", 1000, 50, 1000});
    rsc.items.push_back({"unknown", 3000, 0, 3000});
    rsc.characters.push_back({"grunt", 2000, 50, 2000, 0x800, 90, 1, 2, 0, 0, 0, "guard"});
    Seed("rsc_file", "area.rsc", kdata::RscFile(rsc));
    // A default spec, so every list in the file is empty.
    Seed("rsc_file", "empty.rsc", kdata::RscFile(kdata::RscFileSpec{}));
}

void ScriptSeeds() {
    // First line: the header's text; the rest: the block's body.
    SeedText("procedure_compiler", "loops.txt",
             "count(n, step)\n"
             "float i\n"
             "i = 0\n"
             ":again\n"
             "i += step * 2 - (n / 3)\n"
             "row[i] = sin(i) + abs(-a)\n"
             "if (i < n)\n"
             "{\n"
             "goto again\n"
             "}\n"
             "call other(i, a + 1)\n"
             "str name \"value %f\" i\n"
             "push a\npop a\n"
             "case\nexit\n");
    // Nested braces with no line inside the outer ones other than a block, followed by labels and
    // loops.
    SeedText("procedure_compiler", "nested.txt",
             "deep\n{\n{\nif (a == 1)\n{\na = a << 2 | 1\n}\n}\n}\nlabel1:\nloop label1\ndone\n");
    SeedText("action_compiler", "door.txt",
             "door(hall:door)\n"
             "-looped\n"
             "{\n"
             "time 2.5\n"
             "move 0, 100, 0\n"
             "rotate -90, a, 0\n"
             "wav door.wav\n"
             "command \"a.start lift\"\n"
             "}\n"
             "{\n"
             "pause\n"
             "xwave 1,2,3,4,5,6\n"
             "}\n");
    SeedText("action_compiler", "saved.txt",
             "lift(hall:lift, yard:gate)\n{\nmoveto a b row\nloop\ncall x\n}\n");
    SeedText("definition_blocks", "blocks.cfg",
             "float speed\n"
             "procedure run(x)\n{\nspeed = x * 2\nif (speed > 3)\n{\ncall run(speed - 1)\n}\n}\n"
             "shader glass\n{\ntexture glass.tga\nalpha 128\n$postrender\ncolor_rgba 1 2 3 4\n}\n"
             "action door(hall:door)\n{\n{\ntime 1\nmove 0 1 0\n}\n}\n"
             "gameaction patrol\n{\n-looped\n{\ntime 2\n}\n}\n"
             "res.setupitem medkit\n{\nid 17\nrespawntime 3000\nmodel medkit.cmf\n}\n"
             "res.setupplayer\n{\nwav step.wav\n}\n"
             "entity crate\n{\nmodel crate.cmf\ntrace_shot 1\n}\n"
             "res.setupphysitem box\n{\ncoll_mesh box.cmf\nmass 12.5\nfriction 0.75\n}\n"
             "res.setupcharacter\n{\nname grunt\nhealth 5\nattack_r 1\nfire_time 0.5\n}\n"
             "trigger t1(hall:door)\n{\naction door hall:door\ncommand \"a.start door\"\nradius 64\n"
             "act_by_use\nswitch a.start lift\nautorize 3\n}\n"
             "waypoint\n{\npos 1 2 3\n}\n");
    // Each line starts with a tag byte from 0 to 3, kept by the sv suffix. The last line ends in a
    // backslash.
    SeedText("expression", "lines.txt",
             "\x00" "a + b * 2\n"
             "\x01" "(a < 3)\n"
             "\x02" "a = sin(b) + row[2] / 3\n"
             "\x02" "row[a] += -b\n"
             "\x03" "=a*b-(a+1)/2\n"
             "\x00" "atan2(a, b) & 255 | ~1\n"
             "\x01" "(row[1] != b)\n"
             "\x02" "b = \\\n"sv);
}

// Every quoted word of the given sources, lower case, letters, digits and "._$#" only.
void SourceKeywordDictionary(const std::string& source, const std::vector<std::string>& files,
                             const std::vector<std::string>& targets, const std::string& extra) {
    // Matches 2 to 40 lowercase letters, digits or "_.$#" between double quotes. Group 1 holds the
    // word without its quotes.
    const std::regex quoted("\"([a-z0-9_.$#]{2,40})\"");
    // The set removes duplicates and sorts, so repeated runs write the same dictionary.
    std::set<std::string> words;
    for (const std::string& file : files) {
        // A file that cannot be opened yields empty text and adds no words. gOk is left unchanged.
        std::ifstream in(source + "/" + file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        for (std::sregex_iterator it(all.begin(), all.end(), quoted), end; it != end; ++it)
            words.insert((*it)[1].str());
    }
    std::string dict = extra;
    // The word is followed by a space inside the quotes. The regex admits no quote or backslash,
    // so no escaping is needed here, unlike ConsoleDictionary.
    for (const std::string& word : words) dict += "\"" + word + " \"\n";
    for (const std::string& target : targets)
        gOk &= kdata::WriteTextFile(gRoot + "/" + target + ".dict", dict);
}

void ScriptDictionaries(const std::string& source) {
    // Punctuation shared by every script dictionary. The dictionary reader turns \x0a into a
    // newline, so "{" and "}" come with their line ends.
    const std::string punctuation =
        "\"{\\x0a\"\n\"}\\x0a\"\n\"(\"\n\")\"\n\",\"\n\":\"\n\"=\"\n\"+=\"\n\"[\"\n\"]\"\n\"\\\"\"\n"
        "\"<<\"\n\">>\"\n\"==\"\n\"!=\"\n\"<=\"\n\"//\"\n\"-\"\n\"$\"\n\"@\"\n";
    // Each script target gets the keywords of the sources that compile its input.
    // definition_blocks takes the widest set, because its blocks reach every compiler.
    SourceKeywordDictionary(source,
                            {"script/procedure_compiler.cpp", "script/expression_compiler.cpp",
                             "script/definition_blocks.cpp"},
                            {"procedure_compiler"}, punctuation);
    SourceKeywordDictionary(source, {"script/action_compiler.cpp", "script/definition_blocks.cpp"},
                            {"action_compiler"}, punctuation);
    SourceKeywordDictionary(source, {"script/expression_compiler.cpp", "script/expression_eval.cpp"},
                            {"expression"}, punctuation);
    SourceKeywordDictionary(source,
                            {"script/procedure_compiler.cpp", "script/action_compiler.cpp",
                             "script/definition_blocks.cpp", "script/setup_types.cpp",
                             "script/character_setup.cpp", "script/trigger_blocks.cpp",
                             "script/script_objects.cpp"},
                            {"definition_blocks"}, punctuation);
}

// One dictionary entry per command name, plus the language's own punctuation.
void ConsoleDictionary(const char* commandList) {
    // A missing list leaves only the punctuation entries, which are still written.
    std::ifstream in(commandList, std::ios::binary);
    std::string dict = "\";\"\n\"{\"\n\"}\"\n\"=\"\n\"@\"\n\"[\"\n\"]\"\n";
    std::string name;
    while (std::getline(in, name)) {
        while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
        if (name.empty()) continue;
        std::string quoted;
        for (char c : name) {
            // Escapes quotes and backslashes for the dictionary format: a\b becomes "a\\b ".
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        dict += "\"" + quoted + " \"\n";
    }
    // The same dictionary goes to all three console-language targets.
    for (const char* target : {"console_line", "cfg_file", "script_vars"})
        gOk &= kdata::WriteTextFile(gRoot + "/" + std::string(target) + ".dict", dict);
}

} // namespace

// Needs exactly three arguments. It returns 2 for bad usage, 1 if any write failed and 0
// otherwise. Each writer fills its own folders, so their order only matters in that gRoot must be
// set first.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkseeds <folder> <commands.txt> <source folder>\n");
        return 2;
    }
    gRoot = argv[1];
    ModelSeeds();
    ImageSeeds();
    TrackSeeds();
    SoundSeeds();
    MusicSeeds();
    PathSeeds();
    HistorySeeds();
    SaveSeeds();
    CharacterSeeds();
    DatagramSeeds();
    FileBlockSeeds();
    ShaderSeeds();
    ConsoleSeeds();
    SectorSeeds();
    MapSeeds();
    ScriptSeeds();
    ConsoleDictionary(argv[2]);
    ScriptDictionaries(argv[3]);
    // Failures are reported once at the end, after every writer has run.
    if (!gOk) std::fprintf(stderr, "mkseeds: could not write every seed under %s\n", argv[1]);
    return gOk ? 0 : 1;
}
