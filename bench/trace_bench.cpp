// Segment traces a second over the demo area: its terrain, sector files and decorations as
// the area load reads them (no characters, bodies or scripts), 4096 segments of 2048 units
// from random points 64 units above the ground in random directions, traced one at a time
// against terrain, decorations and sectors. `hits` is the share of segments that hit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "tests/support/engine_state.h"
#include "tests/support/scratch_files.h"
#include "world/world.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSegments = 4096;
constexpr float kLength = 2048.0f;
constexpr uint32_t kKinds = kTraceTerrain | kTraceDecorations | kTraceSectors;

// Loads the demo area once from a copy of the demo tree; false when it has no terrain.
bool LoadDemoArea() {
    static const bool loaded = [] {
        const fs::path tree = fs::path(test::ScratchFolder()) / "demo";
        fs::copy(KESTRO_DEMO_TREE, tree, fs::copy_options::recursive);
        platform::SetRootFolder(tree.string());
        test::ResetConsoleState();
        test::ResetScriptState();
        test::ResetResourceState();
        ReadMapFile("data\\areas\\demo\\demo.map");
        ResourceListFile rsc;
        OpenResourceList(rsc, "data\\areas\\demo\\demo.rsc");
        ReadTerrainTextureSection(rsc);
        ReadModelSection(rsc);
        SectorCount = 0;
        ReadSectorSection(rsc, "data\\areas\\demo\\", LoadSectorFile);
        LinkSectors();
        CreateGGroups();
        return SectorCount > 0;
    }();
    return loaded;
}

// The segments: starts over the cells that have terrain, the same every run.
std::vector<TraceSegmentRecord> MakeSegments() {
    std::vector<int> cells;
    for (int c = 0; c < kTerrainCells; ++c)
        if (TerrainTextureIndex[c] != kNoTerrainTexture) cells.push_back(c);
    std::vector<TraceSegmentRecord> out;
    if (cells.empty()) return out;
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < kSegments; ++i) {
        const int cell = cells[static_cast<size_t>(next() * static_cast<float>(cells.size())) % cells.size()];
        const float x = (static_cast<float>(cell % kTerrainGridSide) + next()) * kTerrainCellSize;
        const float z = (static_cast<float>(cell / kTerrainGridSide) + next()) * kTerrainCellSize;
        const float y = static_cast<float>(TerrainHeights[cell]) + 64.0f;
        const float yaw = next() * 6.2831853f, pitch = (next() - 0.7f) * 1.5f;
        TraceSegmentRecord s{};
        s.start = {x, y, z};
        s.end = {x + std::cos(yaw) * std::cos(pitch) * kLength, y + std::sin(pitch) * kLength,
                 z + std::sin(yaw) * std::cos(pitch) * kLength};
        out.push_back(s);
    }
    return out;
}

void BM_TraceDemoArea(benchmark::State& state) {
    if (!LoadDemoArea()) {
        state.SkipWithError("the demo area did not load");
        return;
    }
    const std::vector<TraceSegmentRecord> segments = MakeSegments();
    int64_t traced = 0, hits = 0;
    for (auto _ : state) {
        for (const TraceSegmentRecord& s : segments) {
            TraceRecord& t = SharedTrace;
            t.segments[0].start = s.start;
            t.segments[0].end = s.end;
            TraceSegment(t, kKinds);
            hits += t.segments[0].hitKind != kTraceNothing ? 1 : 0;
        }
        traced += static_cast<int64_t>(segments.size());
    }
    state.SetItemsProcessed(traced);
    state.counters["traces_per_s"] = benchmark::Counter(static_cast<double>(traced), benchmark::Counter::kIsRate);
    state.counters["hits"] = traced > 0 ? static_cast<double>(hits) / static_cast<double>(traced) : 0.0;
}
BENCHMARK(BM_TraceDemoArea)->Unit(benchmark::kMillisecond);

}  // namespace
