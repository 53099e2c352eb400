/*
 * Breaks one sector quad pane into flying shards. SpawnGlassParticles checks the pane and loads it
 * into the shared GlassMesh as a single quad. FractureGlassQuad clears that mesh, builds a
 * jittered ring of points around the quad's edge, and calls SplitStrip for each ring point;
 * SplitStrip cuts the region between that edge piece and the impact into shards through EmitShard,
 * which writes them back into the same mesh. A GlassFracturer carries the shard size, material,
 * normal, UV mapper, target mesh and overflow flag through every call, and FractureGlassQuad must
 * fill them before any EmitShard. Each resulting face then goes to ShatterGlass, which centres it
 * in a scratch model, gives it a back side with BuildGlassPieceMesh and attaches it to a new
 * "gfx_glasspart" object.
 */
#include "sim/glass_fracture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "core/core.h"
#include "script/script.h"
#include "sim/gfx_objects.h"
#include "world/world.h"

using namespace vec3;

namespace {

// A pane whose face flags carry this bit is left unbroken.
constexpr uint32_t kFaceLocked = 0x40000000;
constexpr uint32_t kGlassPieceFlags = 0x14000;
// Back faces sit this many units behind the front, measured along the pane normal.
constexpr float kGlassSlabDepth = 4.0f;
// A ring point per shard at least: a longer ring cannot fracture within the shard limit.
constexpr size_t kRingLimit = kGlassShardLimit + 4;

// `corner` marks the quad's own corners; the jittered side points have it false.
struct RingPoint {
    Vec3 position;
    bool corner;
};

// The glass group number is in bits 24..29, so flags 0x05000000 give group 5; 0 means no group.
uint32_t FaceGroupNumber(uint32_t flags) { return (flags >> 24) & 63; }

float DistanceSq(const Vec3& a, const Vec3& b) {
    const Vec3 d = Sub(a, b);
    return Dot(d, d);
}

// a + (b - a) * (width / |b - a|)
Vec3 Toward(const Vec3& a, const Vec3& b, float width) {
    // Callers only use this after checking that the squared distance exceeds width² + 1, so d is
    // never zero there.
    const Vec3 d = Sub(b, a);
    return Add(a, Scale(d, width / std::sqrt(Dot(d, d))));
}

// The boundary ring of the quad: each corner, then the jittered points of its side.
bool BuildRing(GlassFracturer& f, const Vec3 corners[4], std::vector<RingPoint>& ring) {
    for (int k = 0; k < 4; ++k) {
        const Vec3& from = corners[k];
        const Vec3 side = Sub(corners[(k + 1) % 4], from);
        const float length = Length(side);
        // The step is 1.5 shard sizes, capped at half the side. With shard 64 and a side of 500,
        // step 96 gives n = 5; with a side of 100, step 50 gives n = 2.
        const float step = std::min(1.5f * f.shardSize, length / 2.0f);
        const int32_t n = step > 0.0f ? TruncToInt(length / step) : 0;
        // A ring that would pass kRingLimit is refused whole, and the caller treats this as
        // overflow.
        if (n < 0 || ring.size() + 1 + static_cast<size_t>(n) > kRingLimit) return false;
        ring.push_back({from, true});
        const Vec3 dir = Scale(side, 1.0f / length);
        for (int32_t i = 0; i < n; ++i) {
            // t is clamped to `step`, so point i is placed no farther than (i + 1) × step along
            // the side.
            const float t = std::min(8.0f + RandomFloat(step - 8.0f), step);
            ring.push_back({Add(from, Scale(dir, static_cast<float>(i) * step + t)), false});
        }
    }
    return true;
}

// Writes three consecutive engine float variables from param1 onward; it does nothing when that
// index is not positive.
void SetParams3(float a, float b, float c) {
    const int32_t first = EngineVarIndexes.param1;
    if (first <= 0) return;
    SetEngineFloat(first, a);
    SetEngineFloat(first + 1, b);
    SetEngineFloat(first + 2, c);
}

} // namespace

bool EmitShard(GlassFracturer& f, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float value,
               bool keep) {
    Mesh& mesh = *f.mesh;
    // Coinciding p2 and p3 make a triangle.
    const bool triangle = SamePosition(p2, p3);
    const uint32_t corners = triangle ? 3 : 4;
    // Once overflow is set, every later call fails at once, so a fracture never ends up partly
    // written without the flag.
    if (f.overflow || mesh.faceCount >= kGlassShardLimit || mesh.faceCount >= MeshFaceRoom(mesh) ||
        mesh.vertexCount + corners > MeshVertexRoom(mesh) || !mesh.layerUvs[0] || !mesh.layerValues[0] ||
        !mesh.faceWordD || !mesh.faceNormals || !mesh.faceFlags) {
        f.overflow = true;
        return false;
    }
    const uint32_t n = mesh.vertexCount;
    // A triangle repeats vertex n + 2 as its fourth corner.
    const uint32_t face = MeshAddFace(mesh, n, n + 1, n + 2, triangle ? n + 2 : n + 3);
    const Vec3 points[4] = {p0, p1, p2, p3};
    // Each face owns 8 floats: u for corners 0..3, then v for corners 0..3.
    float* uvs = mesh.layerUvs[0] + face * 8;
    for (uint32_t c = 0; c < 4; ++c) {
        float uv[2];
        // For a triangle, the fourth UV slot repeats corner 2.
        const Vec3& p = points[c < corners ? c : 2];
        UvMapperMapPoint(f.mapper, p.x, p.y, p.z, uv);
        uvs[c] = uv[0];
        uvs[4 + c] = uv[1];
    }
    // The value is truncated, so 3.7 becomes 3. ShatterGlass multiplies it by
    // kGlassDelayPerValueMs to get the piece's start delay.
    mesh.faceWordD[face] = static_cast<uint32_t>(keep ? kGlassKeptShardValue : TruncToInt(value));
    mesh.layerValues[0][face] = f.material;
    mesh.faceNormals[face] = f.normal;
    mesh.faceFlags[face] = triangle ? 0 : MeshFaceQuad;
    // n was read before these appends, so the face indices line up with the new vertices.
    for (uint32_t c = 0; c < corners; ++c) MeshAddVertex(mesh, points[c]);
    return true;
}

void SplitStrip(GlassFracturer& f, Vec3 a, Vec3 b, Vec3 q, Vec3 r, int32_t k, bool last) {
    const float s = f.shardSize;
    // Each pass cuts a piece at least one shard size wide off the region; the rest is the
    // next pass (a loop, so a small shard size on a big pane cannot exhaust the stack).
    while (!f.overflow) {
        // Widths grow with the square root of the ring number: ring 4 cuts pieces twice as wide as
        // ring 1.
        const float root = std::sqrt(static_cast<float>(k));
        const float wa = (s + RandomFloat(s / 4.0f)) * root;
        const float wb = (s + RandomFloat(s / 4.0f)) * root;
        if (SamePosition(q, r)) {
            const Vec3& p = q;
            // Both sides must be longer than their cut. If so, the inner triangle a2, b2, p
            // becomes a shard of ring k + 1.
            if (DistanceSq(a, p) > wa * wa + 1.0f && DistanceSq(b, p) > wb * wb + 1.0f) {
                const Vec3 a2 = Toward(p, a, wa);
                const Vec3 b2 = Toward(p, b, wb);
                EmitShard(f, a2, b2, p, p, static_cast<float>(k + 1), false);
                // The band from the inner triangle out to the edge a-b: a2 -> a and b2 -> b.
                const Vec3 outerA = a, outerB = b;
                // The remainder is the quad a2, a, b, b2. Its edge a-b now runs a2→a and r-q runs
                // b2→b, so the next pass cuts outward along the old sides.
                a = a2;
                b = outerA;
                q = outerB;
                r = b2;
                ++k;
                continue;
            }
            // A triangle too small to cut becomes one final shard.
            EmitShard(f, a, b, q, r, static_cast<float>(k), false);
            return;
        }
        // In the quad case, a strip a, a2, r2, r is cut off the inner end, and the loop continues
        // with the rest.
        if (DistanceSq(a, b) > wa * wa + 1.0f && DistanceSq(r, q) > wb * wb + 1.0f) {
            const Vec3 a2 = Toward(a, b, wa);
            const Vec3 r2 = Toward(r, q, wb);
            EmitShard(f, a, a2, r2, r, static_cast<float>(k + 1), false);
            a = a2;
            r = r2;
            ++k;
            continue;
        }
        // The last remaining piece is kept one time in three, except in a corner's band.
        EmitShard(f, a, b, q, r, static_cast<float>(k), last ? false : RandomInt(3) == 0);
        return;
    }
}

bool FractureGlassQuad(GlassFracturer& f, Mesh* mesh, const Vec3& impact) {
    if (!mesh || mesh->faceCount != 1 || !mesh->faces || !mesh->positions || !mesh->layerUvs[0]) return false;
    const MeshFace& quad = mesh->faces[0];
    // Triangles, where corner 2 equals corner 3, are not fractured.
    if (quad.corner[2] == quad.corner[3]) return false;
    for (uint32_t c : quad.corner)
        if (c >= mesh->vertexCount) return false;
    // The corner positions and UVs are copied out first, because MeshClearCounts lets the first
    // shard overwrite face 0.
    const float* uvs = mesh->layerUvs[0];
    float cornerUvs[4][2];
    Vec3 corners[4];
    for (int c = 0; c < 4; ++c) {
        cornerUvs[c][0] = uvs[c];
        cornerUvs[c][1] = uvs[4 + c];
        corners[c] = mesh->positions[quad.corner[c]];
    }
    f.mesh = mesh;
    f.overflow = false;
    // A non-positive, NaN or infinite shard size falls back to the default.
    if (!(f.shardSize > 0.0f) || !std::isfinite(f.shardSize)) f.shardSize = kGlassDefaultShardSize;
    UvMapperInit(f.mapper);
    UvMapperSetCorners(f.mapper, corners[0], corners[1], corners[2], corners[3]);
    UvMapperSetUvs(f.mapper, cornerUvs[0], cornerUvs[1], cornerUvs[2], cornerUvs[3]);
    f.material = static_cast<uint16_t>(mesh->layerValues[0] ? mesh->layerValues[0][0] : 0);
    f.normal = mesh->faceNormals ? mesh->faceNormals[0] : Vec3{0, 0, 0};
    MeshClearCounts(*mesh);

    std::vector<RingPoint> ring;
    // The mesh is already cleared here; the function reports success but sets overflow, so the
    // caller refuses the break.
    if (!BuildRing(f, corners, ring)) {
        f.overflow = true;
        return true;
    }
    const size_t count = ring.size();
    for (size_t i = 0; i < count && !f.overflow; ++i) {
        const Vec3& prev = ring[(i + count - 1) % count].position;
        const Vec3& next = ring[(i + 1) % count].position;
        if (ring[i].corner) {
            // At a corner, the triangle prev, next, impact is split. The corner piece prev,
            // corner, next is then one extra shard with a random value 0..4, kept two times in
            // three.
            SplitStrip(f, prev, next, impact, impact, 1, true);
            const float value = static_cast<float>(RandomInt(5));
            const bool keep = RandomInt(3) != 0;
            EmitShard(f, prev, ring[i].position, next, next, value, keep);
            // Skipping the following point is needed because the band from prev to next already
            // covers the triangle that point would start.
            ++i;  // the corner piece covers the next point's triangle
        } else {
            // Each side point splits the triangle between its predecessor, itself and the impact.
            SplitStrip(f, prev, ring[i].position, impact, impact, 1, false);
        }
    }
    return true;
}

bool BuildGlassPieceMesh(Model& model, float dx, float dy, float dz) {
    const uint32_t n = model.vertexCount, m = model.faceCount;
    if (2 * n > model.vertexCapacity || 2 * m > model.faceCapacity || !model.positions || !model.restPositions ||
        !model.faces || !model.faceNormals)
        return false;
    const Vec3 back = {-kGlassSlabDepth * dx, -kGlassSlabDepth * dy, -kGlassSlabDepth * dz};
    for (uint32_t i = 0; i < n; ++i) {
        // Back vertices fill the upper half of the arrays, so front vertex i pairs with back
        // vertex n + i.
        model.restPositions[n + i] = Add(model.restPositions[i], back);
        model.positions[n + i] = Add(model.positions[i], back);
        model.vertexObjects[n + i] = model.vertexObjects[i];
    }
    const uint32_t uvs = model.uvCount;
    if (model.uvs)
        for (uint32_t i = 0; i < uvs; ++i) model.uvs[uvs + i] = model.uvs[i];
    for (uint32_t f = 0; f < m; ++f) {
        const ModelFace& front = model.faces[f];
        ModelFace& face = model.faces[m + f];
        face = front;
        for (int c = 0; c < 3; ++c) {
            // Reversed winding: a front face (0, 1, 2) with n = 4 becomes (6, 5, 4), so the back
            // faces away.
            face.corners[c] = static_cast<uint16_t>(front.corners[2 - c] + n);
            face.uvIndex[c] = static_cast<uint16_t>(front.uvIndex[2 - c] + uvs);
        }
        model.faceNormals[m + f] = Scale(model.faceNormals[f], -1.0f);
        if (model.faceTextures) model.faceTextures[m + f] = model.faceTextures[f];
    }
    model.vertexCount = 2 * n;
    model.uvCount = 2 * uvs;
    model.faceCount = 2 * m;
    // The active and texture face counts grow by the m back faces just added.
    model.activeFaceCount += m;
    model.textureFaceCounts[0] += m;
    return true;
}

int32_t ShatterGlass(const Mesh& mesh, uint32_t shard, const Vec3& origin, const Vec3& blast, float power,
                     int32_t sector, int32_t glassValue, uint32_t faceValue, uint32_t texture) {
    if (shard >= mesh.faceCount) return -1;
    const MeshFace& face = mesh.faces[shard];
    // Corner 2 equal to corner 3 marks a triangle shard.
    const uint32_t corners = face.corner[2] == face.corner[3] ? 3 : 4;
    Vec3 centre = {0, 0, 0};
    for (uint32_t c = 0; c < corners; ++c) centre = Add(centre, mesh.positions[face.corner[c]]);
    // The centre is the mean of the corners. The model is stored relative to it, and the object is
    // placed at origin + centre.
    centre = Scale(centre, 1.0f / static_cast<float>(corners));

    // Room for the back faces BuildGlassPieceMesh adds: two triangles and four corners a side.
    Model* model = CreateScratchModel(4, 8);
    model->uvs = static_cast<ModelUv*>(AllocCounted(8 * sizeof(ModelUv)));
    model->objectCount = 1;
    model->textureCount = 1;
    model->textureSlots[0] = texture;
    model->flags |= kGlassPieceFlags;
    model->vertexCount = corners;
    model->uvCount = corners;
    const float* uvs = mesh.layerUvs[0] + shard * 8;
    const Vec3 normal = mesh.faceNormals[shard];
    for (uint32_t c = 0; c < corners; ++c) {
        model->uvs[c] = {uvs[c], uvs[4 + c]};
        const Vec3 p = Sub(mesh.positions[face.corner[c]], centre);
        model->restPositions[c] = p;
        model->positions[c] = p;
    }
    // A quad shard splits into two triangles sharing the diagonal 0–2.
    const uint16_t triangles[2][3] = {{0, 1, 2}, {2, 3, 0}};
    model->faceCount = corners == 4 ? 2 : 1;
    for (uint32_t f = 0; f < model->faceCount; ++f) {
        ModelFace& out = model->faces[f];
        out = ModelFace{};
        for (int c = 0; c < 3; ++c) out.corners[c] = out.uvIndex[c] = triangles[f][c];
        model->faceNormals[f] = normal;
    }
    model->activeFaceCount = model->faceCount;
    model->textureFaceCounts[0] = model->faceCount;
    // Its result is not checked.
    BuildGlassPieceMesh(*model, normal.x, normal.y, normal.z);
    float radiusSq = 0.0f;
    for (uint32_t v = 0; v < model->vertexCount; ++v) {
        // Every vertex gets the low 24 bits of the pane's face word.
        model->vertexWordsA[v] = faceValue & 0xFFFFFF;
        // The bounding radius is the farthest vertex from the centre, back vertices included.
        radiusSq = std::max(radiusSq, Dot(model->positions[v], model->positions[v]));
    }
    model->radiusSq = radiusSq;
    model->radius = std::sqrt(radiusSq);

    const Vec3 at = Add(origin, centre);
    const int32_t index = SpawnGfxObject("gfx_glasspart", at);
    if (index < 0 || index >= GfxObjects.count) {
        ReleaseScratchModel(model);
        return -1;
    }
    GfxObject& object = GfxObjects.objects[index];
    // Whatever model the spawn attached is released before the shard model replaces it.
    ReleaseGfxObjectModel(object);  // the init hook may have attached one
    object.hitSector = sector;
    object.collisionSector = sector;
    object.collisionGroup = glassValue;
    object.model = model;
    const int32_t value = static_cast<int32_t>(mesh.faceWordD[shard]);
    // Pieces fall in order of their shard value: value 3 waits 270 ms, and a kept shard waits
    // 900000 ms.
    object.startDelay = value * kGlassDelayPerValueMs;
    // A blast applies only when its position is not all zero and power is positive. Speed is (768
    // − distance) × power directed away from the blast, zero beyond reach, and the piece starts at
    // once.
    if ((blast.x != 0.0f || blast.y != 0.0f || blast.z != 0.0f) && power > 0.0f) {
        const Vec3 away = Sub(at, blast);
        const float distance = Length(away);
        // A piece at the blast point itself is thrown straight along +y.
        const Vec3 dir = distance > 1e-3f ? Scale(away, 1.0f / distance) : Vec3{0, 1, 0};
        object.speed = Scale(dir, std::max(0.0f, kGlassBlastReach - distance) * power);
        object.startDelay = 0;
    }
    return index;
}

void SpawnGlassParticles(float x, float y, float z, float ex, float ey, float ez, float power, int32_t sectorIndex,
                         int32_t faceIndex) {
    if (sectorIndex < 0 || sectorIndex >= SectorCount) return;
    Sector& sector = Sectors[sectorIndex];
    if (faceIndex < 0 || faceIndex >= sector.faceCount || !sector.faces || !sector.positions) return;
    const SectorFace& pane = sector.faces[faceIndex];
    const int32_t group = static_cast<int32_t>(FaceGroupNumber(pane.flags));
    // Locked faces and faces with no glass group do not break.
    if ((pane.flags & kFaceLocked) || group == 0) return;
    if (pane.corners[2] == pane.corners[3]) return;
    for (uint16_t c : pane.corners)
        if (c >= sector.vertexCount) return;
    Mesh& mesh = GlassMesh;
    // Room is checked before the sound hook runs, so a full work mesh breaks nothing and plays
    // nothing.
    if (MeshFaceRoom(mesh) == 0 || MeshVertexRoom(mesh) < 4 || !mesh.layerUvs[0] || !mesh.layerValues[0]) return;

    // The impact point is passed to the broken-glass sound procedure through the param variables.
    SetParams3(x, y, z);
    RunProcedure(HookProcedures.makeSoundBrokenGlass);

    const SectorGroup& g = sector.groups[group];
    GlassFracturer f{};
    // The group's word 1 holds the shard size as float bits.
    f.shardSize = std::bit_cast<float>(g.words[1]);
    if (!(f.shardSize > 0.0f) || !std::isfinite(f.shardSize)) f.shardSize = kGlassDefaultShardSize;

    MeshClearCounts(mesh);
    const int32_t material = sector.textureNumbers ? sector.textureNumbers[faceIndex] : 0;
    for (uint16_t c : pane.corners) MeshAddVertex(mesh, sector.positions[c]);
    MeshAddFace(mesh, 0, 1, 2, 3);
    mesh.faceFlags[0] = 0;
    mesh.faceNormals[0] = pane.normal;
    mesh.layerValues[0][0] = static_cast<uint32_t>(material);
    // Without sector UVs, the pane's texture coordinates are all zero.
    for (int i = 0; i < 8; ++i) mesh.layerUvs[0][i] = sector.uvs ? sector.uvs[faceIndex][i] : 0.0f;

    const Vec3 origin = sector.origin;
    // The impact is converted to sector-local coordinates; ShatterGlass adds the origin back. When
    // the fracture fails or overflows, the mesh is cleared and the group stays unlocked.
    if (!FractureGlassQuad(f, &mesh, Sub(Vec3{x, y, z}, origin)) || f.overflow) {
        MeshClearCounts(mesh);
        return;
    }
    // A material number outside the slot table gives texture 0.
    const uint32_t texture =
        material >= 0 && material < kSectorTextureSlots ? sector.textureSlots[material] : 0;
    const uint32_t faceValue = sector.faceWords ? sector.faceWords[faceIndex] : 0;
    const int32_t glassValue = static_cast<int32_t>(g.words[0]);
    const Vec3 blast = {ex, ey, ez};
    // Each shard face becomes one piece, and failed spawns are skipped without stopping the rest.
    for (uint32_t i = 0; i < mesh.faceCount; ++i)
        ShatterGlass(mesh, i, origin, blast, power, sectorIndex, glassValue, faceValue, texture);
    // The group is locked after the break.
    SetGroupLock(sector, group, true);
}
