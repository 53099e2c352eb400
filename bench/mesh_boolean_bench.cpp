// Cutting a closed target of about 1,000 faces with a knife-sized box, as the boolean damage
// does for a hit.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <tuple>

#include "core/core.h"

namespace {

// One row per side of the box: four corner numbers in order around that side; FillGridBox spans
// the side's grid from its first corner along the edges toward the second and fourth.
constexpr int BoxSides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};

// Bit 0 of i picks hi.x, bit 1 hi.y and bit 2 hi.z; corner 5 (binary 101), for example, is {hi.x,
// lo.y, hi.z}.
Vec3 Corner(int i, const Vec3& lo, const Vec3& hi) {
    return Vec3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
}

// A box whose sides are grids of n x n cells, two triangles each (12 n² faces), sharing the
// vertices along the box's edges; stored normals point out.
void FillGridBox(BoolMesh& m, const Vec3& lo, const Vec3& hi, int n) {
    MeshClearCounts(m);
    // Keyed on exact coordinates, so a point reached from two sides becomes one vertex; with n = 9
    // that gives 6 × 81 + 2 = 488 vertices when every shared edge point comes out equal.
    std::map<std::tuple<float, float, float>, uint32_t> index;
    auto vertex = [&](const Vec3& p) {
        const auto key = std::make_tuple(p.x, p.y, p.z);
        const auto found = index.find(key);
        if (found != index.end()) return found->second;
        const uint32_t v = MeshAddVertex(m, p);
        m.vertexGroups[v] = 1;
        index.emplace(key, v);
        return v;
    };
    auto lerp = [](const Vec3& a, const Vec3& b, float t) {
        return Vec3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    };
    for (const auto& s : BoxSides) {
        const Vec3 c0 = Corner(s[0], lo, hi), c1 = Corner(s[1], lo, hi), c3 = Corner(s[3], lo, hi);
        // Grid point (i, j) is c0 + (c1 − c0)·i/n + (c3 − c0)·j/n, so i = j = n lands on the
        // corner opposite c0.
        auto at = [&](int i, int j) {
            const Vec3 a = lerp(c0, c1, float(i) / float(n));
            const Vec3 d = lerp(c0, c3, float(j) / float(n));
            return vertex(Vec3{a.x + d.x - c0.x, a.y + d.y - c0.y, a.z + d.z - c0.z});
        };
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const uint32_t p0 = at(i, j), p1 = at(i + 1, j), p2 = at(i + 1, j + 1), p3 = at(i, j + 1);
                // Each cell gives two triangles, each stored as a four-vertex face whose last
                // vertex repeats its third.
                m.faceFlags[MeshAddFace(m, p0, p2, p1, p1)] = 0;
                m.faceFlags[MeshAddFace(m, p0, p3, p2, p2)] = 0;
            }
        }
    }
    MeshCalcFaceNormals(m);
    MeshBuildEdges(m);
    BoolMeshSetFaceSides(m);
    for (uint32_t f = 0; f < m.faceCount; ++f) m.faceMarks[f] = 0;
    m.centre = Vec3{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    m.radiusSq = 0.0f;
}

struct Meshes {
    std::unique_ptr<BoolMesh> target = std::make_unique<BoolMesh>();
    std::unique_ptr<BoolMesh> knife = std::make_unique<BoolMesh>();
    std::unique_ptr<BoolMesh> result = std::make_unique<BoolMesh>();
    Meshes() {
        for (auto [mesh, capacity] : {std::pair{target.get(), 8192u}, std::pair{knife.get(), 1024u},
                                      std::pair{result.get(), 10240u}}) {
            BoolMeshInit(*mesh);
            // The counts hold the capacities while BoolMeshAlloc runs and are cleared right after,
            // so every mesh starts empty.
            mesh->vertexCount = mesh->faceCount = mesh->edgeCount = capacity;
            BoolMeshAlloc(*mesh, EngineMemory, 0x10005FF);
            MeshClearCounts(*mesh);
        }
    }
    ~Meshes() {
        BoolMeshFree(*target);
        BoolMeshFree(*knife);
        BoolMeshFree(*result);
    }
};

void BM_CutThousandFaceMeshWithKnifeBox(benchmark::State& state) {
    Meshes m;
    const Vec3 lo{-50, -50, -50}, hi{50, 50, 50};
    // The knife spans y 35.1 to 65.7, across the target's top side at y 50, and stays within about
    // ±10 in x and z, so it cuts into the middle cells of that side.
    const Vec3 knifeLo{-7.3f, 35.1f, -6.9f}, knifeHi{8.2f, 65.7f, 9.4f};
    for (auto _ : state) {
        // Both boxes are rebuilt with the timer paused, so only MeshBoolean is timed; the target
        // has 6 sides × 81 cells × 2 = 972 faces.
        state.PauseTiming();
        FillGridBox(*m.target, lo, hi, 9);  // 972 faces
        FillGridBox(*m.knife, knifeLo, knifeHi, 1);
        m.target->radiusSq = 16.0f * 900.0f;
        state.ResumeTiming();
        MeshBoolean(*m.result, *m.target, *m.knife, 2);
        if (m.result->errorCode != 0) state.SkipWithError("the cut failed");
        benchmark::DoNotOptimize(m.result->faceCount);
    }
}
BENCHMARK(BM_CutThousandFaceMeshWithKnifeBox)->Unit(benchmark::kMicrosecond);

} // namespace
