// Segment traces a second over the demo area: its terrain, sector files and decorations as
// the area load reads them, with characters and crates standing about (no scripts). 4096
// segments of 2048 units from random points 64 units above the ground in random directions,
// traced one at a time (TraceSegment) or fanned out sixteen to a batch from one point
// (TraceSegments), against the world alone (terrain, decorations, sectors) or the world,
// characters and bodies. `hits` is the share of segments that hit anything, `character_hits`
// and `body_hits` the share that hit a character or a body.
//
// `TerrainTraceVersusBullet` traces the same segments against the terrain alone and against a
// reference, Bullet's ray test on a triangle tree built from the same terrain triangles (when
// Bullet was found at configure time), and checks that both find the same hits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifdef KESTRO_HAVE_BULLET
#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#endif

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
constexpr uint32_t kWorldKinds = kTraceTerrain | kTraceDecorations | kTraceSectors;
constexpr uint32_t kAllKinds = kWorldKinds | kTraceCharacters | kTraceBodyEntities;
// The demo's six crates where they come to rest (the outdoor stack and the workshop's three)
// and its two guards at their posts, then more of each on the way of some of the segments.
constexpr int kExtraCrates = 58;
constexpr int kExtraCharacters = 14;
constexpr Vec3 kDemoCrates[] = {{131952, 576, 130672}, {131952, 704, 130672}, {131952, 832, 130672},
                                {132372, 576, 131872}, {132232, 576, 131932}, {132532, 576, 131872}};
constexpr Vec3 kDemoGuards[] = {{131840, 512, 131840}, {132608, 512, 128512}};

// The same pseudo-random sequence on every run.
struct Sequence {
    uint32_t seed;
    float Next() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    }
};

// The cells that have terrain.
std::vector<int> TerrainCells() {
    std::vector<int> cells;
    for (int c = 0; c < kTerrainCells; ++c)
        if (TerrainTextureIndex[c] != kNoTerrainTexture) cells.push_back(c);
    return cells;
}

// A random point of a terrain cell at the cell's height plus `lift`.
Vec3 OnTerrain(const std::vector<int>& cells, Sequence& random, float lift) {
    const int cell = cells[static_cast<size_t>(random.Next() * static_cast<float>(cells.size())) % cells.size()];
    return {(static_cast<float>(cell % kTerrainGridSide) + random.Next()) * kTerrainCellSize,
            static_cast<float>(TerrainHeights[cell]) + lift,
            (static_cast<float>(cell / kTerrainGridSide) + random.Next()) * kTerrainCellSize};
}

// The segments: starts over the cells that have terrain, the same every run.
std::vector<TraceSegmentRecord> MakeSegments() {
    const std::vector<int> cells = TerrainCells();
    std::vector<TraceSegmentRecord> out;
    if (cells.empty()) return out;
    Sequence random{12345};
    for (int i = 0; i < kSegments; ++i) {
        const Vec3 start = OnTerrain(cells, random, 64.0f);
        const float yaw = random.Next() * 6.2831853f, pitch = (random.Next() - 0.7f) * 1.5f;
        TraceSegmentRecord s{};
        s.start = start;
        s.end = {start.x + std::cos(yaw) * std::cos(pitch) * kLength, start.y + std::sin(pitch) * kLength,
                 start.z + std::sin(yaw) * std::cos(pitch) * kLength};
        out.push_back(s);
    }
    return out;
}

// A point on segment `s`, 30 to 90% of the way to what the segment meets of the world (or of
// its length), lowered by `drop`: where the extra crates (drop 0) and characters (drop 90, the
// segment through their middle) are put, so that a share of the segments meets them. They
// may stand in the air; the traces take them where they are.
Vec3 OnSegment(const TraceSegmentRecord& s, Sequence& random, float drop) {
    TraceRecord& t = SharedTrace;
    t.segments[0].start = s.start;
    t.segments[0].end = s.end;
    TraceSegment(t, kWorldKinds);
    const float free = std::min(t.segments[0].hitDistance, kLength);
    const float along = (0.3f + 0.6f * random.Next()) * free / kLength;
    return {s.start.x + (s.end.x - s.start.x) * along, s.start.y + (s.end.y - s.start.y) * along - drop,
            s.start.z + (s.end.z - s.start.z) * along};
}

// The crates: bodies made from the demo crate's model as the physics does for its item type.
bool AddCrates(const std::vector<TraceSegmentRecord>& segments) {
    char name[] = "demo\\crate.cmf";
    int32_t slot = 0;
    GetModel(name, &slot);
    const Model* model = ResourceLookup.currentModel;
    if (!model) return false;
    Mesh mesh;
    MeshInit(mesh);
    MeshFromModelWithGroups(mesh, EngineMemory, *model);
    MeshRebuildEdges(mesh);
    MeshMergeCoplanarTriangles(mesh);
    std::vector<Vec3> places(std::begin(kDemoCrates), std::end(kDemoCrates));
    Sequence random{777};
    for (int i = 0; i < kExtraCrates; ++i)
        places.push_back(OnSegment(segments[static_cast<size_t>(i) * 61 % segments.size()], random, 0.0f));
    bool added = true;
    for (const Vec3& p : places) {
        BodyDescription d{};
        d.position = p;
        d.angles[0] = random.Next() * 6.2831853f;
        d.mass = 20.0f;
        d.friction = 0.6f;
        d.inertia = Mat3{{3.333f, 0, 0, 0, 3.333f, 0, 0, 0, 3.333f}};
        d.mesh = &mesh;
        added = added && AddPhysicsBody(d) >= 0;
    }
    MeshFree(mesh);
    return added;
}

// The characters: alive, of a type that has the demo guard's model, in its rest pose.
bool AddCharacters(const std::vector<TraceSegmentRecord>& segments) {
    static CharacterType guard{};
    char name[] = "characters\\demo\\guard.cmf";
    int32_t slot = 0;
    GetModel(name, &slot);
    if (!ResourceLookup.currentModelSet || !ResourceLookup.currentModel) return false;
    guard.modelSet.modelCount = 1;
    guard.modelSet.models[0] = ResourceLookup.currentModel;
    ResetPoseSamples(CurrentPose, kMaxPoseBones);
    ResetPose(CurrentPose, kMaxPoseBones);
    std::vector<Vec3> places(std::begin(kDemoGuards), std::end(kDemoGuards));
    Sequence random{4242};
    for (int i = 0; i < kExtraCharacters; ++i)
        places.push_back(OnSegment(segments[(static_cast<size_t>(i) * 263 + 1) % segments.size()], random, 90.0f));
    CharacterCount = 0;
    for (const Vec3& p : places) {
        Character& c = Characters[CharacterCount++];
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        c.typeRecord = &guard;
        c.type = 1;
        c.aiState = 1;
        c.scale = c.spawnScale = 1.0f;
        c.sector = -1;
        c.yaw = random.Next() * 6.2831853f;
        c.position = p;
    }
    return true;
}

// Loads the demo area once from a copy of the demo tree and sets its crates and characters;
// false when something of it is missing.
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
        InitPhysics(EngineMemory);
        const std::vector<TraceSegmentRecord> segments = MakeSegments();
        return SectorCount > 0 && !segments.empty() && AddCrates(segments) && AddCharacters(segments);
    }();
    return loaded;
}

struct HitCounts {
    int64_t any = 0, characters = 0, bodies = 0;
    void Add(const TraceSegmentRecord& s) {
        any += s.hitKind != kTraceNothing ? 1 : 0;
        characters += s.hitKind == static_cast<int32_t>(kTraceCharacters) ? 1 : 0;
        bodies += s.hitKind == static_cast<int32_t>(kTraceBodyEntities) ? 1 : 0;
    }
};

void Report(benchmark::State& state, int64_t traced, const HitCounts& hits) {
    const double n = traced > 0 ? static_cast<double>(traced) : 1.0;
    state.SetItemsProcessed(traced);
    state.counters["traces_per_s"] = benchmark::Counter(static_cast<double>(traced), benchmark::Counter::kIsRate);
    state.counters["hits"] = static_cast<double>(hits.any) / n;
    state.counters["character_hits"] = static_cast<double>(hits.characters) / n;
    state.counters["body_hits"] = static_cast<double>(hits.bodies) / n;
}

// range(0): 0 the world alone, 1 also characters and bodies.
void BM_TraceDemoArea(benchmark::State& state) {
    if (!LoadDemoArea()) {
        state.SkipWithError("the demo area did not load");
        return;
    }
    const uint32_t kinds = state.range(0) ? kAllKinds : kWorldKinds;
    const std::vector<TraceSegmentRecord> segments = MakeSegments();
    int64_t traced = 0;
    HitCounts hits;
    for (auto _ : state) {
        for (const TraceSegmentRecord& s : segments) {
            TraceRecord& t = SharedTrace;
            t.segments[0].start = s.start;
            t.segments[0].end = s.end;
            TraceSegment(t, kinds);
            hits.Add(t.segments[0]);
        }
        traced += static_cast<int64_t>(segments.size());
    }
    Report(state, traced, hits);
}
BENCHMARK(BM_TraceDemoArea)->Arg(0)->Arg(1)->ArgName("with_characters_and_bodies")->Unit(benchmark::kMillisecond);

// Batches of sixteen segments fanned out from one point, as a spread of shots: each batch
// starts where one of the single segments does, around its direction within about 3 degrees.
std::vector<TraceSegmentRecord> MakeBatches() {
    const std::vector<TraceSegmentRecord> single = MakeSegments();
    std::vector<TraceSegmentRecord> out;
    Sequence random{999};
    for (size_t first = 0; first + kTraceSegments <= single.size(); first += kTraceSegments) {
        const TraceSegmentRecord& lead = single[first];
        const Vec3 d = vec3::Scale(vec3::Sub(lead.end, lead.start), 1.0f / kLength);
        for (int k = 0; k < kTraceSegments; ++k) {
            TraceSegmentRecord s{};
            s.start = lead.start;
            const Vec3 jitter{(random.Next() - 0.5f) * 0.1f, (random.Next() - 0.5f) * 0.1f,
                              (random.Next() - 0.5f) * 0.1f};
            s.end = vec3::Add(s.start, vec3::Scale(vec3::Add(d, jitter), kLength));
            out.push_back(s);
        }
    }
    return out;
}

// The batches through the multi-segment trace, which tests the characters through their posed
// models rather than their boxes, and the bodies with the entities.
void BM_TraceDemoAreaInBatches(benchmark::State& state) {
    if (!LoadDemoArea()) {
        state.SkipWithError("the demo area did not load");
        return;
    }
    const uint32_t kinds = state.range(0) ? kAllKinds | kTraceEntities : kWorldKinds;
    const std::vector<TraceSegmentRecord> segments = MakeBatches();
    int64_t traced = 0;
    HitCounts hits;
    for (auto _ : state) {
        for (size_t first = 0; first + kTraceSegments <= segments.size(); first += kTraceSegments) {
            TraceRecord& t = SharedTrace;
            t.count = kTraceSegments;
            for (int k = 0; k < kTraceSegments; ++k) {
                t.segments[k].start = segments[first + k].start;
                t.segments[k].end = segments[first + k].end;
            }
            if (!TraceSegments(t, kinds)) {
                state.SkipWithError("a batch was refused");
                return;
            }
            for (int k = 0; k < kTraceSegments; ++k) hits.Add(t.segments[k]);
            traced += kTraceSegments;
        }
    }
    Report(state, traced, hits);
}
BENCHMARK(BM_TraceDemoAreaInBatches)->Arg(0)->Arg(1)->ArgName("with_characters_and_bodies")->Unit(benchmark::kMillisecond);

#ifdef KESTRO_HAVE_BULLET
// Seconds of processor time this thread has used.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The reference: every terrain triangle the terrain trace can hit (cells 2 to 510 on both
// axes that have terrain, as the trace walks them), in world units, in a triangle tree. The
// corners are given in the other winding, so that the reference's front side, which it keeps
// when it leaves out back faces, is the side the engine's trace hits from.
struct TerrainReference {
    btTriangleMesh triangles{true, false};
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    btCollisionObject object;
    int64_t count = 0;

    TerrainReference() {
        for (int32_t j = 2; j <= 510; ++j)
            for (int32_t i = 2; i <= 510; ++i) {
                if (TerrainTextureIndex[j * kTerrainGridSide + i] == kNoTerrainTexture) continue;
                Vec3 tris[2][3];
                TerrainCellTriangles(i, j, tris);
                for (const auto& t : tris) {
                    triangles.addTriangle(btVector3(t[0].x, t[0].y, t[0].z), btVector3(t[2].x, t[2].y, t[2].z),
                                          btVector3(t[1].x, t[1].y, t[1].z));
                    count += 1;
                }
            }
        shape = std::make_unique<btBvhTriangleMeshShape>(&triangles, true);
        object.setCollisionShape(shape.get());
        world.addCollisionObject(&object);
        world.updateAabbs();
    }
};

// Terrain traces one at a time: the engine's single trace with the terrain kind alone, then
// the reference's closest-hit ray test leaving out back faces, the same segments in turn on
// each side. `ratio` is the engine's time over the reference's; `same_hits` the share of
// segments where both hit, at most 1 unit apart, or both miss (it must be 1).
void BM_TerrainTraceVersusBullet(benchmark::State& state) {
    if (!LoadDemoArea()) {
        state.SkipWithError("the demo area did not load");
        return;
    }
    static TerrainReference reference;
    const std::vector<TraceSegmentRecord> segments = MakeSegments();
    std::vector<Vec3> engineHits(segments.size()), referenceHits(segments.size());
    std::vector<char> engineHit(segments.size()), referenceHit(segments.size());
    double engineSeconds = 0.0, referenceSeconds = 0.0;
    int64_t traced = 0, hits = 0;
    for (auto _ : state) {
        double before = ThreadSeconds();
        for (size_t k = 0; k < segments.size(); ++k) {
            TraceRecord& t = SharedTrace;
            t.segments[0].start = segments[k].start;
            t.segments[0].end = segments[k].end;
            TraceSegment(t, kTraceTerrain);
            engineHit[k] = t.segments[0].hitKind != kTraceNothing;
            engineHits[k] = t.segments[0].hitPoint;
        }
        engineSeconds += ThreadSeconds() - before;
        before = ThreadSeconds();
        for (size_t k = 0; k < segments.size(); ++k) {
            const btVector3 from(segments[k].start.x, segments[k].start.y, segments[k].start.z);
            const btVector3 to(segments[k].end.x, segments[k].end.y, segments[k].end.z);
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            result.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
            reference.world.rayTest(from, to, result);
            referenceHit[k] = result.hasHit();
            referenceHits[k] = {result.m_hitPointWorld.x(), result.m_hitPointWorld.y(), result.m_hitPointWorld.z()};
        }
        referenceSeconds += ThreadSeconds() - before;
        traced += static_cast<int64_t>(segments.size());
    }
    int64_t same = 0;
    for (size_t k = 0; k < segments.size(); ++k) {
        hits += engineHit[k] ? 1 : 0;
        if (engineHit[k] != referenceHit[k]) continue;
        if (engineHit[k] && vec3::Length(vec3::Sub(engineHits[k], referenceHits[k])) > 1.0f) continue;
        same += 1;
    }
    const double n = static_cast<double>(segments.size());
    state.SetItemsProcessed(traced);
    state.counters["engine_traces_per_s"] = engineSeconds > 0.0 ? static_cast<double>(traced) / engineSeconds : 0.0;
    state.counters["ref_traces_per_s"] = referenceSeconds > 0.0 ? static_cast<double>(traced) / referenceSeconds : 0.0;
    state.counters["ratio"] = referenceSeconds > 0.0 ? engineSeconds / referenceSeconds : 0.0;
    state.counters["hits"] = static_cast<double>(hits) / n;
    state.counters["same_hits"] = static_cast<double>(same) / n;
    state.counters["triangles"] = static_cast<double>(reference.count);
}
BENCHMARK(BM_TerrainTraceVersusBullet)->Iterations(20)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
