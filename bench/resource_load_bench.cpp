// Loading speed of the resource readers: a 2 MB TGA with its mip chain and a model of about
// 10,000 faces, reported in MB/s of file bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "core/core.h"
#include "platform/platform.h"
#include "tools/kdata/byte_writer.h"
#include "tools/kdata/image_writer.h"
#include "tools/kdata/model_writer.h"
#include "tests/support/scratch_files.h"
#include "world/world.h"

namespace {

// A scratch data folder that the engine's names resolve under for the whole run.
const std::string& BenchFolder() {
    // The lambda runs on the first call only. Later calls return the same folder without writing
    // the files again.
    static const std::string folder = [] {
        const std::string& root = test::ScratchFolder();
        // Setting the root lets the loaders below open "big.tga" and "big.cmf" by bare name.
        platform::SetRootFolder(root);

        // 1024 × 512 texels of 4 bytes each is 2,097,152 bytes of pixel data.
        std::vector<uint32_t> texels(1024 * 512);
        // Each texel's value depends on its index, so the image is not uniform, and each has its
        // top bit set.
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint32_t(i * 2654435761u) | 0x80000000u;
        kdata::WriteFile(root + "/big.tga", kdata::TgaFile32(1024, 512, 8, texels));

        kdata::ModelObjectDesc o;
        const int side = 72;  // 71 x 71 quads, two faces each: 10,082 faces
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x) o.positions.push_back({float(x), float((x * z) % 7), float(z)});
        for (int z = 0; z + 1 < side; ++z)
            for (int x = 0; x + 1 < side; ++x) {
                // These are the quad's corners: a at (x, z), b to its right, c one row on and d
                // diagonal. For example, x = 0 and z = 0 give 0, 1, 72 and 73.
                uint32_t a = uint32_t(z * side + x), b = a + 1, c = a + side, d = c + 1;
                o.faces.push_back({a, b, d});
                // The quad's two faces share the a–d diagonal.
                o.faces.push_back({d, c, a});
                // s is one grid step in texture space, so each quad covers 1/72 of the texture on
                // each axis.
                float u = float(x) / side, v = float(z) / side, s = 1.0f / side;
                o.uvs1.push_back({u, v, u + s, v, u + s, v + s, 0, 0});
                o.uvs1.push_back({u + s, v + s, u, v + s, u, v, 0, 0});
            }
        // Gives one texture index per face, all 0.
        o.faceTextures.assign(o.faces.size(), 0);
        kdata::ModelFileDesc desc;
        desc.objects = {o};
        kdata::WriteFile(root + "/big.cmf", kdata::ModelFile(desc));
        return root;
    }();
    return folder;
}

int64_t FileBytes(const char* name) { return platform::FileSize(name); }

void BM_LoadTga(benchmark::State& state) {
    BenchFolder();
    // range(0) selects the load mode: 0 sets neither flag, 1 keeps 32 bits and 2 dithers. The
    // labels below follow the same order.
    RenderVars.bits32textures = state.range(0) == 1;
    RenderVars.loadwithdither = state.range(0) == 2;
    TextureImage image;
    for (auto _ : state) {
        LoadTga(image, "big.tga");
        benchmark::DoNotOptimize(image.pixels);
    }
    ReleaseTextureImage(image);
    // Throughput counts file bytes rather than decoded texels.
    state.SetBytesProcessed(state.iterations() * FileBytes("big.tga"));
    const char* labels[] = {"reduced to 16-bit", "32-bit kept", "reduced to 16-bit, dithered"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_LoadTga)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_LoadModel(benchmark::State& state) {
    BenchFolder();
    ModelSet set{};
    for (auto _ : state) {
        LoadModelFile(set, "big.cmf");
        benchmark::DoNotOptimize(set.models[0]);
        // Releasing inside the loop means each load starts from an emptied set.
        ReleaseModelSet(set);
    }
    state.SetBytesProcessed(state.iterations() * FileBytes("big.cmf"));
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond);

} // namespace
