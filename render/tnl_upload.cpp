/*
 * Builds the hardware-path meshes of sectors and models and keeps them current. Upload welds face
 * corners into mesh vertices keyed by colour and texture coordinates, stores the triangles in
 * index order, resorts sector vertices into one contiguous range per group, fills the vertex and
 * index buffers, then runs each material's command list in upload mode to split the triangles into
 * material groups. The work arrays are shared by every upload, so uploads must not overlap. Sector
 * meshes sit in a table indexed like Sectors, while models take slots of a second table, the one
 * used longest ago giving way. Each frame, moved sector groups and posed models have their
 * positions rewritten through the per-vertex source table kept at upload.
 */
#include "render/tnl_upload_local.h"

#include <cstring>
#include <vector>

#include "core/core.h"
#include "render/model_mappings_local.h"
#include "render/scene_local.h"
#include "render/sector_drawing.h"
#include "render/shader_commands_local.h"
#include "render/tnl_drawing_local.h"
#include "render/visibility.h"
#include "script/script.h"

// One mesh per sector, at the sector's own index in Sectors; SectorTnlMesh finds it by pointer
// difference.
TnlMesh TnlSectorMeshes[kMaxSectors];

namespace {

// A material with either bit is welded in the second pass, so its triangles follow every
// unlabelled one and its groups fall after firstPassGroupCount.
constexpr uint32_t kMaterialLabels = 1 | 2;  // "$postrender", "$postwaterrender"
// A face with either bit gets no triangles at all.
constexpr uint32_t kFaceNotUploaded = 0x2 | 0x20;
constexpr uint32_t kSectorGroupMoved = 0x800;
constexpr uint32_t kGroupLockedFlag = 0x20;
// The face's group number starts at bit 24 of its flags; WeldCorner keeps six bits of it, 0 to 63.
constexpr int kFaceGroupBits = 24;

// One welded vertex: where it came from and the key it was welded by.
struct WeldVertex {
    // The sector or model vertex the corner came from; vertexOrigins keeps it per mesh vertex so
    // positions can be rewritten later without welding again.
    int32_t source;
    uint32_t colour;
    float uv[4][2];
    // The vertex's group, which the sector resort orders by; a model stores its face's texture
    // group here instead.
    uint16_t group;
    uint16_t material;
};

struct WeldTriangle {
    // Indexes into Work.vertices, in weld order rather than resorted order.
    int32_t v[3];
    int32_t face;
    // The triangle's first index in the index buffer; firstIndex / 3 is its triangle number, as
    // triangleFaces and the dropped lists count.
    int32_t firstIndex;
};

// The work arrays every upload reuses; they keep their room between uploads.
struct UploadWork {
    std::vector<WeldVertex> vertices;
    std::vector<int32_t> slots;        // two per source vertex: the mesh vertices last made from it
    std::vector<int16_t> sourceGroup;  // per source vertex: its group number, -1 none yet
    std::vector<WeldTriangle> triangles;
    std::vector<int32_t> order;        // mesh vertex -> its place after the resort
    // Grows by three with each stored triangle; the overflow halt is checked against it.
    int32_t indexCount = 0;
};
UploadWork Work;

// Allocated once by CreateSharedStreams; ForgetTnlMeshes resets it without releasing.
MeshStreamSet SharedStreams;

// Material 0 always passes; any other must be below both the loaded shader count and the sector's
// shader slots.
bool MaterialValid(int32_t m) { return m == 0 || (m < Shaders.count && m < kSectorShaderSlots); }
// The low byte of shaderWord, so 0 to 255.
int32_t FaceMaterial(const SectorFace& face) { return int32_t(face.shaderWord & 0xFF); }
uint32_t MaterialLabels(int32_t m) { return Shaders.records[m].flags & kMaterialLabels; }

// Any face failing here is skipped by both weld passes and never appears in the mesh.
bool FaceUploadable(const Sector& s, const SectorFace& face) {
    if (face.flags & kFaceNotUploaded) return false;
    for (uint16_t c : face.corners)
        if (c >= s.vertexCount) return false;
    return MaterialValid(FaceMaterial(face));
}

// Compared bytewise, so the coordinates must match bit for bit; the source vertex is matched
// through the slot table, not here.
bool SameKey(const WeldVertex& a, const WeldVertex& b) {
    return a.colour == b.colour && std::memcmp(a.uv, b.uv, sizeof a.uv) == 0;
}

// The corner's mesh vertex: one of the two last made from its sector vertex when the key
// matches, else a new one. -1 after the overflow halt.
int32_t WeldCorner(const Sector& s, int32_t f, int k) {
    const SectorFace& face = s.faces[f];
    const uint16_t v = face.corners[k];
    // The first face to reach a vertex gives it its group; later faces of other groups leave it,
    // so a shared vertex follows the earliest face, unlabelled faces being welded first.
    if (Work.sourceGroup[v] < 0) Work.sourceGroup[v] = int16_t((face.flags >> kFaceGroupBits) & 0x3F);
    WeldVertex key{};
    key.source = v;
    // Without corner colours the vertex takes mid grey; the alpha is always forced to 255, which
    // ShowSectorGroupTNL clears to hide a locked group.
    key.colour = (s.cornerColors ? s.cornerColors[f][k] : 0x808080u) | 0xFF000000u;
    // Per-face coordinates hold eight floats: u of corners 0 to 3, then their v at 4 + k; corner 2
    // reads u at [2] and v at [6].
    const float base[2] = {s.uvs ? s.uvs[f][k] : 0.0f, s.uvs ? s.uvs[f][4 + k] : 0.0f};
    // Pair 1 is the extra texture set, pair 3 the light-map coordinates (what the light-map
    // stage reads); each falls back to the base set.
    const float (*extra)[8] = s.thirdUvs;
    const float (*lightmap)[8] = s.lightMapUvs;
    // Every pair starts as the base set, so pairs 0 and 2 always hold it.
    for (int p = 0; p < 4; ++p) {
        key.uv[p][0] = base[0];
        key.uv[p][1] = base[1];
    }
    if (extra) key.uv[1][0] = extra[f][k], key.uv[1][1] = extra[f][4 + k];
    if (lightmap) key.uv[3][0] = lightmap[f][k], key.uv[3][1] = lightmap[f][4 + k];
    key.material = uint16_t(FaceMaterial(face));
    // Two candidates per source vertex: a third differing key overwrites slot 1, and a later
    // corner matching the overwritten key gets a new vertex.
    int32_t* slot = &Work.slots[size_t(v) * 2];
    for (int k2 = 0; k2 < 2; ++k2)
        if (slot[k2] >= 0 && SameKey(Work.vertices[size_t(slot[k2])], key)) return slot[k2];
    const int32_t index = int32_t(Work.vertices.size());
    Work.vertices.push_back(key);
    if (slot[0] < 0) slot[0] = index;
    else slot[1] = index;
    // Checked after the push, so the vertex over the limit exists when the halt fires; callers
    // stop on -1.
    if (int32_t(Work.vertices.size()) > kMaxSectorTnlVertices) {
        AbnormalHalt("Vertex buffer overflow");
        return -1;
    }
    return index;
}

// Checked before adding, so the index count never goes past haltAt; each triangle records the
// index count at its store, keeping Work.triangles in index-buffer order.
bool StoreTriangle(int32_t a, int32_t b, int32_t c, int32_t face, int32_t haltAt, const char* haltText) {
    if (Work.indexCount >= haltAt) {
        AbnormalHalt("%s", haltText);
        return false;
    }
    Work.triangles.push_back(WeldTriangle{{a, b, c}, face, Work.indexCount});
    Work.indexCount += 3;
    return true;
}

// Welds the faces of one pass and stores their triangles; false after a halt.
bool WeldSectorPass(const Sector& s, bool labelled) {
    for (int32_t f = 0; f < s.faceCount; ++f) {
        const SectorFace& face = s.faces[f];
        if (!FaceUploadable(s, face) || (MaterialLabels(FaceMaterial(face)) != 0) != labelled) continue;
        // Equal corners 2 and 3 make a triangle; otherwise the quad becomes the fan (0,1,2),
        // (0,2,3).
        const int corners = face.corners[2] != face.corners[3] ? 4 : 3;
        int32_t v[4];
        for (int k = 0; k < corners; ++k)
            if ((v[k] = WeldCorner(s, f, k)) < 0) return false;
        const char* text = "Index buffer overflow";
        if (!StoreTriangle(v[0], v[1], v[2], f, kSectorIndexHalt, text)) return false;
        if (corners == 4 && !StoreTriangle(v[0], v[2], v[3], f, kSectorIndexHalt, text)) return false;
        // With bit 0x1 the face is stored a second time with reversed winding, (0,2,1) and
        // (0,3,2), so one copy survives culling from either side.
        if (face.flags & 0x1) {
            if (!StoreTriangle(v[0], v[2], v[1], f, kSectorIndexHalt, text)) return false;
            if (corners == 4 && !StoreTriangle(v[0], v[3], v[2], f, kSectorIndexHalt, text)) return false;
        }
    }
    return true;
}

// Nulls both pointers after freeing, so a second call or a rebuild frees nothing twice.
void FreeOrigins(TnlMesh& mesh) {
    MemFree(EngineMemory, mesh.vertexOrigins);
    mesh.vertexOrigins = nullptr;
    MemFree(EngineMemory, mesh.triangleFaces);
    mesh.triangleFaces = nullptr;
}

// Removes a wrapper from its registry after releasing its buffer.
void Unregister(BufferWrapper& w, BufferWrapper** registry, int& count, bool index) {
    if (!w.buffer) return;
    if (index) d3dReleaseIndexBuffer(w);
    else d3dReleaseVertexBuffer(w);
    for (int i = 0; i < count; ++i)
        if (registry[i] == &w) {
            registry[i] = registry[--count];
            registry[count] = nullptr;
            break;
        }
}

// A mesh built again gives its old buffers back first.
void ReleaseMeshStreams(MeshStreamSet& st) {
    // The seven vertex streams a mesh may hold; a model's unused layers have no buffer and are
    // skipped by Unregister.
    BufferWrapper* vertex[] = {&st.positions, &st.normals, &st.colours, &st.texCoords[0],
                               &st.texCoords[1], &st.texCoords[2], &st.texCoords[3]};
    for (BufferWrapper* w : vertex) Unregister(*w, VertexBuffers, BufferRegistry.vertexBufferCount, false);
    Unregister(st.indices, IndexBuffers, BufferRegistry.indexBufferCount, true);
    // Reset so the old wrappers are not released a second time by a later rebuild.
    st = MeshStreamSet{};
}

bool FailUpload() {
    printloge("TNL: error upload mesh");
    AbnormalHalt("Buffer error");
    return false;
}

// Offset and size 0 lock the whole buffer; null when the lock fails, which callers treat as an
// upload failure.
template <class T>
T* LockAll(BufferWrapper& w) {
    void* data = nullptr;
    return d3dLockVertexBuffer(w, 0, 0, &data, 0) ? static_cast<T*>(data) : nullptr;
}

// Element sizes are 12 bytes for three floats, 4 for a packed colour and 8 for a coordinate pair,
// over four coordinate layers. Below kIndex16Limit indices the index buffer is 16-bit, else
// 32-bit; FillSectorStreams reads elementSize to write the matching width.
bool CreateSectorStreams(TnlMesh& mesh, int32_t vertices, int32_t indices) {
    gfx::Device* device = DeviceState.device;
    MeshStreamSet& st = mesh.streams;
    const uint32_t n = uint32_t(vertices);
    bool ok = AllocVertexBuffer(st.positions, device, n, 12, 0, 0) && AllocVertexBuffer(st.normals, device, n, 12, 0, 0) &&
              AllocVertexBuffer(st.colours, device, n, 4, 0, 0);
    for (BufferWrapper& layer : st.texCoords) ok = ok && AllocVertexBuffer(layer, device, n, 8, 0, 0);
    if (!ok) return false;
    return indices < kIndex16Limit ? AllocIndexBuffer16(st.indices, device, uint32_t(indices))
                                   : AllocIndexBuffer32(st.indices, device, uint32_t(indices));
}

// Positions, normals, colours and indices in the resorted order.
bool FillSectorStreams(const Sector& s, TnlMesh& mesh) {
    // Each welded vertex i is written at its resorted place Work.order[i], with the sector origin
    // added so the buffer holds world positions.
    Vec3* positions = LockAll<Vec3>(mesh.streams.positions);
    Vec3* normals = LockAll<Vec3>(mesh.streams.normals);
    uint32_t* colours = LockAll<uint32_t>(mesh.streams.colours);
    if (!positions || !normals || !colours) return false;
    for (size_t i = 0; i < Work.vertices.size(); ++i) {
        const WeldVertex& w = Work.vertices[i];
        const size_t at = size_t(Work.order[i]);
        positions[at] = vec3::Add(s.positions[w.source], s.origin);
        // NormalBuffer is filled by CalcMeshNormals just before; a source beyond its capacity gets
        // a straight-up normal.
        normals[at] = w.source < kWorkVertexCapacity ? NormalBuffer[w.source] : Vec3{0.0f, 1.0f, 0.0f};
        colours[at] = w.colour;
    }
    d3dUnlockVertexBuffer(mesh.streams.positions);
    d3dUnlockVertexBuffer(mesh.streams.normals);
    d3dUnlockVertexBuffer(mesh.streams.colours);
    void* data = nullptr;
    if (!d3dLockIndexBuffer(mesh.streams.indices, 0, 0, &data, 0)) return false;
    const bool wide = mesh.streams.indices.elementSize == 4;
    size_t at = 0;
    for (const WeldTriangle& t : Work.triangles)
        for (int32_t v : t.v) {
            // Indices go through the resort too, so each triangle names its vertices' new places.
            const uint32_t index = uint32_t(Work.order[size_t(v)]);
            if (wide) static_cast<uint32_t*>(data)[at++] = index;
            else static_cast<uint16_t*>(data)[at++] = uint16_t(index);
        }
    d3dUnlockIndexBuffer(mesh.streams.indices);
    BufferRegistry.vertexUploadCount += int(Work.vertices.size());
    return true;
}

// The texture of stage `stage` for a face: the list's own, the face's light map for a
// light-map stage, else the face's texture.
uint16_t StageTexture(const Sector& s, int32_t face, int stage, int32_t kind) {
    // A texture the list named wins; a light-map stage takes kLightmapIdBase plus the face's
    // light-map number when that is 1 to 255, else plus 0, so 300 reads the base id.
    if (stage < TnlStages.textureCount && TnlStages.textures[stage] != -1) return uint16_t(TnlStages.textures[stage]);
    if (kind == kStageLightmap) {
        const int32_t id = s.lightMapNumbers ? s.lightMapNumbers[face] : 0;
        return uint16_t(kLightmapIdBase + (id > 0 && id < 256 ? id : 0));
    }
    if (!s.textureNumbers) return 0;
    const int32_t t = s.textureNumbers[face];
    // The face's texture number indexes the sector's slot table; an out-of-range number gives
    // image 0.
    return t >= 0 && t < kSectorTextureSlots ? s.textureSlots[t] : 0;
}

// Texture-coordinate pair stage `stage` reads.
int StagePair(int stage, bool lightmapped) {
    // With a light map, stage 0 reads pair 3 (the light-map coordinates) and other stages shift by
    // three modulo four: ResetStageKinds sets 1, and (1 + 3) % 4 gives pair 0, the base set.
    // Without one the set is used as it stands. The result is clamped to 0 to 3.
    int t = TnlStages.texCoordSets[stage];
    if (lightmapped) t = stage == 0 ? 3 : (t + 3) % 4;
    return t < 0 ? 0 : t > 3 ? 3 : t;
}

// Adds a triangle to the mesh's groups under the current stage description: to the last
// group while its material and stages stay, else to a new one. False after the halt.
bool GroupTriangle(TnlMesh& mesh, MaterialGroup*& group, bool newMaterial, const uint16_t* textures,
                   const WeldTriangle& tri, int32_t material, bool firstPass) {
    // The resorted vertex range of the triangle; DrawGroup draws highest - lowest + 1 vertices
    // from lowest.
    const int32_t stages = TnlStages.currentStage < kTnlStageSlots ? TnlStages.currentStage : kTnlStageSlots;
    int32_t lowest = Work.order[size_t(tri.v[0])], highest = lowest;
    for (int32_t v : tri.v) {
        const int32_t at = Work.order[size_t(v)];
        lowest = at < lowest ? at : lowest;
        highest = at > highest ? at : highest;
    }
    // A new material always opens a group, even with matching stages.
    bool same = !newMaterial && group && group->stageCount == stages;
    for (int st = 0; same && st < stages; ++st)
        same = group->textures[st] == textures[st] && group->kinds[st] == uint16_t(TnlStages.kinds[st]);
    // Only the last group grows, and triangles arrive in index order, so each group covers
    // consecutive triangles from its firstIndex.
    if (same) {
        group->triangleCount += 1;
        group->lowestVertex = lowest < group->lowestVertex ? lowest : group->lowestVertex;
        group->highestVertex = highest > group->highestVertex ? highest : group->highestVertex;
        return true;
    }
    // Over kMaxMaterialGroups halts; the caller stops on false.
    if (mesh.groupCount >= kMaxMaterialGroups) {
        AbnormalHalt("Flush buffer overflow");
        return false;
    }
    group = &mesh.groups[mesh.groupCount++];
    *group = MaterialGroup{};
    group->triangleCount = 1;
    group->firstIndex = tri.firstIndex;
    group->stageCount = uint16_t(stages);
    group->lowestVertex = lowest;
    group->highestVertex = highest;
    group->material = uint16_t(material);
    for (int st = 0; st < stages; ++st) {
        group->textures[st] = textures[st];
        group->kinds[st] = uint16_t(TnlStages.kinds[st]);
        group->texCoordSets[st] = uint16_t(TnlStages.texCoordSets[st]);
    }
    // Follows the count while first-pass triangles are placed. A labelled triangle never joins a
    // first-pass group, since labels belong to the material and the pass boundary always changes
    // material.
    if (firstPass) mesh.firstPassGroupCount = mesh.groupCount;
    return true;
}

// The material pass: texture coordinates by stage and the material groups.
bool BuildSectorGroups(Sector& s, TnlMesh& mesh, int32_t firstPassTriangles) {
    // Coordinates are written here rather than in FillSectorStreams because which pair a layer
    // holds depends on the material's stage description.
    float* layers[4] = {};
    for (int k = 0; k < 4; ++k)
        if (!(layers[k] = LockAll<float>(mesh.streams.texCoords[k]))) return false;
    const bool lightmapped = s.lightMapUvs != nullptr;
    // Makes the list record the light-map pair on stages 0 and 1; cleared again before returning.
    TnlStages.lightmapFirst = lightmapped ? 1 : 0;
    int32_t previousMaterial = -1;
    MaterialGroup* group = nullptr;
    mesh.groupCount = mesh.firstPassGroupCount = 0;
    bool ok = true;
    for (size_t t = 0; t < Work.triangles.size() && ok; ++t) {
        const WeldTriangle& tri = Work.triangles[t];
        const int32_t material = FaceMaterial(s.faces[tri.face]);
        const bool newMaterial = material != previousMaterial;
        // On each change of material (one may recur later in face order) the stage record and the
        // material's effect count are emptied, so the list's run collects them anew; default
        // effects are loaded when the list gave none.
        if (newMaterial) {
            ScriptProcedure& record = Shaders.records[material];
            ResetStageKinds(lightmapped);
            record.effectCount = 0;
            ShaderCommands.vertexConstantCount = 0;
            RecordMaterialStages(material);
            if (record.effectCount == 0) LoadDefaultEffects(&record);
            previousMaterial = material;
        }
        for (int32_t v : tri.v) {
            const WeldVertex& w = Work.vertices[size_t(v)];
            const size_t at = size_t(Work.order[size_t(v)]);
            for (int stage = 0; stage < 4; ++stage) {
                const int pair = StagePair(stage, lightmapped);
                layers[stage][at * 2] = w.uv[pair][0];
                layers[stage][at * 2 + 1] = w.uv[pair][1];
            }
        }
        uint16_t textures[kTnlStageSlots] = {};
        // Stages past the recorded count keep texture 0.
        for (int st = 0; st < TnlStages.currentStage && st < kTnlStageSlots; ++st)
            textures[st] = StageTexture(s, tri.face, st, TnlStages.kinds[st]);
        // Work.triangles follows index order with the first pass in front, so the triangle's
        // position tells its pass.
        if (!GroupTriangle(mesh, group, newMaterial, textures, tri, material, int32_t(t) < firstPassTriangles)) {
            ok = false;
            break;
        }
    }
    // Every layer is unlocked, whether the grouping finished or halted.
    for (BufferWrapper& layer : mesh.streams.texCoords) d3dUnlockVertexBuffer(layer);
    TnlStages.lightmapFirst = 0;
    return ok;
}

} // namespace

// Non-null only for a sector inside the Sectors table.
TnlMesh* SectorTnlMesh(const Sector& sector) {
    const ptrdiff_t index = &sector - Sectors;
    return index >= 0 && index < kMaxSectors ? &TnlSectorMeshes[index] : nullptr;
}

// A counting sort by group: groups 0 to last in turn take their vertices in weld order, and
// groupFirst and groupVertexCount keep each group's contiguous range, which ShowSectorGroupTNL and
// UpdateMovingGroupsTNL lock. With groups [1,0,1,0] the order is [2,0,3,1]: group 0 gets places 0
// and 1, group 1 places 2 and 3.
void ResortSectorVertices(Sector& sector, int32_t vertexCount, int32_t) {
    TnlMesh* mesh = SectorTnlMesh(sector);
    if (!mesh) return;
    Work.order.assign(size_t(vertexCount), -1);
    int32_t placed = 0;
    // Inclusive: groups 0 to groupCount, capped at the last slot.
    const int32_t last = sector.groupCount < kSectorGroupSlots ? sector.groupCount : kSectorGroupSlots - 1;
    for (int32_t g = 0; g <= last; ++g) {
        mesh->groupFirst[g] = placed;
        for (int32_t i = 0; i < vertexCount; ++i)
            if (Work.vertices[size_t(i)].group == g) Work.order[size_t(i)] = placed++;
        mesh->groupVertexCount[g] = placed - mesh->groupFirst[g];
    }
    // A vertex of a group above last is never placed; its order stays -1, which UploadSectorTNL
    // checks.
    if (placed < vertexCount)
        AbnormalHalt("Cannot resort vertices by groups in sector: %s, groups %d", sector.name, sector.groupCount);
}

// Builds or rebuilds a sector's mesh; a failure after the weld leaves the mesh without buffers, so
// it is tried again on the next draw unless marked unloadable.
bool UploadSectorTNL(Sector& s) {
    if (!DeviceState.device) return false;
    TnlMesh* mesh = SectorTnlMesh(s);
    if (!mesh) return false;
    const ptrdiff_t index = &s - Sectors;
    // The current sector is set before anything else, including the early returns.
    CurrentSector = int32_t(index);
    SectorDrawState.currentSector = &s;
    SectorDrawState.layer = 0;
    if (mesh->flags & kTnlUnloadable) return false;

    Work.vertices.clear();
    Work.triangles.clear();
    Work.indexCount = 0;
    // A sector without positions or faces welds nothing and is marked unloadable below.
    const int32_t sourceCount = s.positions && s.faces && s.vertexCount > 0 ? s.vertexCount : 0;
    Work.slots.assign(size_t(sourceCount) * 2, -1);
    Work.sourceGroup.assign(size_t(sourceCount), -1);
    int32_t firstPassTriangles = 0;
    if (sourceCount > 0) {
        // Unlabelled faces first, then labelled, so the first firstPassTriangles triangles are the
        // first pass.
        if (!WeldSectorPass(s, false)) return false;
        firstPassTriangles = int32_t(Work.triangles.size());
        if (!WeldSectorPass(s, true)) return false;
    }
    const int32_t vertices = int32_t(Work.vertices.size());
    if (vertices == 0) {
        // Marked for good: later uploads and draws return at once for this sector.
        mesh->flags |= kTnlUnloadable;
        printlogef("TNL: Found unloadable sector (vcnt = 0): %s", s.name);
        return false;
    }
    CalcMeshNormals(s);
    // A vertex no face gave a group falls in group 0.
    for (WeldVertex& w : Work.vertices) {
        const int16_t g = Work.sourceGroup[size_t(w.source)];
        w.group = uint16_t(g < 0 ? 0 : g);
    }
    ResortSectorVertices(s, vertices, Work.indexCount);
    for (int32_t v : Work.order)
        if (v < 0) return false;  // the resort halted

    // A mesh built again gives its old table and buffers back first.
    FreeOrigins(*mesh);
    ReleaseMeshStreams(mesh->streams);
    // Two bytes per vertex: each mesh vertex's source vertex, at its resorted place.
    mesh->vertexOrigins = static_cast<uint16_t*>(AllocOrHalt(EngineMemory, size_t(vertices) * 2));
    if (!mesh->vertexOrigins) return false;
    for (int32_t i = 0; i < vertices; ++i)
        mesh->vertexOrigins[Work.order[size_t(i)]] = uint16_t(Work.vertices[size_t(i)].source);
    // The face of each triangle, for the views that leave faces out (the mirrored one).
    mesh->triangleFaces = static_cast<int32_t*>(AllocOrHalt(EngineMemory, Work.triangles.size() * 4 + 4));
    if (!mesh->triangleFaces) return false;
    // Indexed by triangle number, one entry per triangle.
    for (const WeldTriangle& tri : Work.triangles) mesh->triangleFaces[tri.firstIndex / 3] = tri.face;
    mesh->vertexCount = vertices;
    mesh->indexCount = Work.indexCount;

    // Buffer creation and fill failures halt through FailUpload.
    if (!CreateSectorStreams(*mesh, vertices, Work.indexCount) || !FillSectorStreams(s, *mesh)) return FailUpload();
    // The lists run in upload mode to record stages and effects; immediate mode is restored even
    // when the grouping fails.
    ShaderRunMode = kShaderRunUpload;
    const bool ok = BuildSectorGroups(s, *mesh, firstPassTriangles);
    ShaderRunMode = kShaderRunImmediate;
    if (!ok) return false;
    const int32_t last = s.groupCount < kSectorGroupSlots ? s.groupCount : kSectorGroupSlots - 1;
    // Locked groups start hidden through a zero alpha in their vertex colours.
    for (int32_t g = 0; g <= last; ++g)
        if (s.groups[g].flags & kGroupLockedFlag) ShowSectorGroupTNL(s, g, true);
    return true;
}

// Rewrites only the group's contiguous range from the current sector positions plus origin. False
// keeps the caller's mark for a later frame; a group outside the slots or with no vertices counts
// as done.
bool UpdateMovingGroupsTNL(Sector& s, int32_t group) {
    TnlMesh* mesh = SectorTnlMesh(s);
    if (!mesh || !TnlMeshUploaded(*mesh) || !mesh->vertexOrigins || !s.positions) return false;
    if (group < 0 || group >= kSectorGroupSlots) return true;
    const int32_t first = mesh->groupFirst[group], count = mesh->groupVertexCount[group];
    if (count <= 0) return true;
    void* data = nullptr;
    if (!d3dLockVertexBuffer(mesh->streams.positions, uint32_t(first), uint32_t(count), &data, 0)) return false;
    Vec3* positions = static_cast<Vec3*>(data);
    for (int32_t k = 0; k < count; ++k) {
        const uint16_t source = mesh->vertexOrigins[first + k];
        // A source out of range leaves that vertex as it was.
        if (source < s.vertexCount) positions[k] = vec3::Add(s.positions[source], s.origin);
    }
    d3dUnlockVertexBuffer(mesh->streams.positions);
    return true;
}

void UpdateMovingGroups() {
    // Nothing is rewritten while the hardware path is off or uploads are locked; the marks stay.
    if (!RenderVars.tnl || RenderVars.lockfxupload) return;
    for (int32_t i = 0; i < SectorCount && i < kMaxSectors && i < kSectorDrawnFlagCount; ++i) {
        Sector& s = Sectors[i];
        if (!SectorDrawnFlags[i] || !(s.flags & kSectorGroupMoved)) continue;
        // A group whose buffer is missing or will not lock keeps its mark for a later frame.
        bool pending = false;
        const int32_t last = s.groupCount < kSectorGroupSlots ? s.groupCount : kSectorGroupSlots - 1;
        // Group 0 is never rewritten.
        for (int32_t g = 1; g <= last; ++g) {
            if (!(s.groups[g].flags & kGroupVerticesMoved)) continue;
            if (UpdateMovingGroupsTNL(s, g)) s.groups[g].flags &= ~kGroupVerticesMoved;
            else pending = true;
        }
        // The sector's mark is cleared only when every moved group was written.
        if (!pending) s.flags &= ~kSectorGroupMoved;
    }
}

void UploadSectorsAtStart() {
    if (SectorCount <= 0) return;
    for (int32_t i = 0; i < SectorCount && i < kMaxSectors; ++i) {
        const TnlMesh& mesh = TnlSectorMeshes[i];
        // An uploaded mesh counts as success without building again.
        const bool ok = TnlMeshUploaded(mesh) || UploadSectorTNL(Sectors[i]);
        printlogf("res: Uploading sector %s %s", Sectors[i].name, ok ? "ok" : "failure");
    }
}

// Zeroes each mesh in use after freeing its tables; its buffers are forgotten, not released, as
// the model table also does below.
void ForgetTnlMeshes() {
    for (TnlMesh& mesh : TnlSectorMeshes) {
        // A mesh never touched is left alone.
        if (!mesh.flags && !mesh.vertexOrigins && !mesh.streams.positions.device && !mesh.groupCount) continue;
        FreeOrigins(mesh);
        std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
    }
    ForgetTnlModelMeshes();
    SharedStreams = MeshStreamSet{};
}

// Done once: a set already holding positions returns true. The 49152 16-bit indices are three per
// vertex of the 16384, over two coordinate layers, all dynamic.
bool CreateSharedStreams() {
    if (SharedStreams.positions.buffer) return true;
    if (!DeviceState.device) return false;
    gfx::Device* device = DeviceState.device;
    MeshStreamSet& st = SharedStreams;
    constexpr uint32_t kVertices = 16384;
    return AllocVertexBuffer(st.positions, device, kVertices, 12, 0, gfx::kUsageDynamic) &&
           AllocVertexBuffer(st.normals, device, kVertices, 12, 0, gfx::kUsageDynamic) &&
           AllocVertexBuffer(st.colours, device, kVertices, 4, 0, gfx::kUsageDynamic) &&
           AllocVertexBuffer(st.texCoords[0], device, kVertices, 8, 0, gfx::kUsageDynamic) &&
           AllocVertexBuffer(st.texCoords[1], device, kVertices, 8, 0, gfx::kUsageDynamic) &&
           AllocIndexBuffer16(st.indices, device, 49152);
}

// ---------------------------------------------------------------------------------------------
// Models

TnlModelSlot TnlModelMeshes[kMaxTnlModels];

namespace {

constexpr uint32_t kModelFaceSkipped = 0x2;

// The texture group of each face (faces are sorted by group), as the processor path draws
// them.
uint32_t FaceTextureGroup(const Model& m, uint32_t face) {
    uint32_t end = 0;
    for (uint32_t g = 0; g < kMaxModelTextures; ++g) {
        end += m.textureFaceCounts[g];
        if (face < end) return g;
    }
    return 0;
}

// The second set uses the eight-float layout of sector faces; without it, or for the first set,
// the face's uv index reads the shared table, and an index out of range reads (0,0).
ModelUv CornerUv(const Model& m, uint32_t face, int k, bool second) {
    if (second && m.faceUvs2) return ModelUv{m.faceUvs2[face * 8 + uint32_t(k)], m.faceUvs2[face * 8 + 4 + uint32_t(k)]};
    const uint16_t t = m.faces[face].uvIndex[k];
    return m.uvs && t < m.uvCount ? m.uvs[t] : ModelUv{0.0f, 0.0f};
}

// The corner's mesh vertex: the last made from its model vertex when the key matches.
int32_t WeldModelCorner(const Model& m, uint32_t face, int k) {
    const uint16_t v = m.faces[face].corners[k];
    WeldVertex key{};
    key.source = v;
    key.colour = 0xFFFFFFFFu;
    const ModelUv a = CornerUv(m, face, k, false), b = CornerUv(m, face, k, true);
    key.uv[0][0] = a.u, key.uv[0][1] = a.v, key.uv[1][0] = b.u, key.uv[1][1] = b.v;
    key.group = uint16_t(FaceTextureGroup(m, face));
    int32_t& slot = Work.slots[v];
    if (slot >= 0 && SameKey(Work.vertices[size_t(slot)], key)) return slot;
    slot = int32_t(Work.vertices.size());
    Work.vertices.push_back(key);
    if (int32_t(Work.vertices.size()) > kMaxModelTnlVertices) {
        AbnormalHalt("Model: Vertex buffer overflow");
        return -1;
    }
    return slot;
}

// A free slot of the model table for `model`; null when every slot holds a model.
uint32_t SlotClock = 0;

// Releases the buffers as well, unlike ForgetTnlModelMeshes, then zeroes the slot, owner included.
void ClearSlot(TnlModelSlot& slot) {
    FreeOrigins(slot.mesh);
    ReleaseMeshStreams(slot.mesh.streams);
    std::memset(static_cast<void*>(&slot), 0, sizeof slot);
}

// A slot for `model`: its own, a free one, or else, and whenever the buffer registries have
// no room for another model, the one used longest ago (its model is built again when next
// drawn).
TnlModelSlot* ModelSlotFor(Model& model) {
    // A model that still holds its slot keeps it.
    if (TnlModelSlot* held = ModelTnlSlot(model)) return held;
    // A model uses five vertex buffers and one index buffer, as CreateModelStreams allocates.
    const bool room = BufferRegistry.vertexBufferCount + 5 <= kMaxRegisteredBuffers &&
                      BufferRegistry.indexBufferCount + 1 <= kMaxRegisteredBuffers;
    int32_t pick = -1, oldest = -1;
    for (int32_t i = 0; i < kMaxTnlModels; ++i) {
        if (!TnlModelMeshes[i].owner) {
            if (pick < 0) pick = i;
        } else if (oldest < 0 || TnlModelMeshes[i].lastUse < TnlModelMeshes[oldest].lastUse) {
            oldest = i;
        }
    }
    // A free slot is taken unless the registries are full; then the oldest held slot is cleared to
    // give its buffers back. With no free slot the oldest is taken regardless.
    if (pick < 0 || (!room && oldest >= 0)) pick = oldest;
    if (pick < 0) return nullptr;
    TnlModelSlot& slot = TnlModelMeshes[pick];
    if (slot.owner) ClearSlot(slot);
    slot.owner = &model;
    // These copies let ModelTnlSlot tell a different model at the same address from the owner.
    slot.faces = model.faces;
    slot.positions = model.positions;
    slot.faceCount = model.faceCount;
    slot.vertexCount = model.vertexCount;
    model.renderHandle = pick;
    return &slot;
}

// Only positions and normals take the given usage, being the streams UpdateAnimatedModelTNL
// rewrites; indices are always 16-bit.
bool CreateModelStreams(TnlMesh& mesh, uint32_t usage) {
    gfx::Device* device = DeviceState.device;
    MeshStreamSet& st = mesh.streams;
    const uint32_t n = uint32_t(mesh.vertexCount);
    return AllocVertexBuffer(st.positions, device, n, 12, 0, usage) &&
           AllocVertexBuffer(st.normals, device, n, 12, 0, usage) && AllocVertexBuffer(st.colours, device, n, 4, 0, 0) &&
           AllocVertexBuffer(st.texCoords[0], device, n, 8, 0, 0) &&
           AllocVertexBuffer(st.texCoords[1], device, n, 8, 0, 0) &&
           AllocIndexBuffer16(st.indices, device, uint32_t(mesh.indexCount));
}

// A model keeps the weld order, so vertex i goes to place i and the indices are the weld indices
// themselves.
bool FillModelStreams(const Model& m, TnlMesh& mesh) {
    Vec3* positions = LockAll<Vec3>(mesh.streams.positions);
    Vec3* normals = LockAll<Vec3>(mesh.streams.normals);
    uint32_t* colours = LockAll<uint32_t>(mesh.streams.colours);
    float* layer0 = LockAll<float>(mesh.streams.texCoords[0]);
    float* layer1 = LockAll<float>(mesh.streams.texCoords[1]);
    if (!positions || !normals || !colours || !layer0 || !layer1) return false;
    for (size_t i = 0; i < Work.vertices.size(); ++i) {
        const WeldVertex& w = Work.vertices[i];
        positions[i] = m.positions[w.source];
        normals[i] = m.vertexNormals ? m.vertexNormals[w.source] : Vec3{0.0f, 1.0f, 0.0f};
        colours[i] = w.colour;
        layer0[i * 2] = w.uv[0][0], layer0[i * 2 + 1] = w.uv[0][1];
        layer1[i * 2] = w.uv[1][0], layer1[i * 2 + 1] = w.uv[1][1];
    }
    for (BufferWrapper* w : {&mesh.streams.positions, &mesh.streams.normals, &mesh.streams.colours,
                             &mesh.streams.texCoords[0], &mesh.streams.texCoords[1]})
        d3dUnlockVertexBuffer(*w);
    void* data = nullptr;
    if (!d3dLockIndexBuffer(mesh.streams.indices, 0, 0, &data, 0)) return false;
    uint16_t* indices = static_cast<uint16_t*>(data);
    size_t at = 0;
    for (const WeldTriangle& t : Work.triangles)
        for (int32_t v : t.v) indices[at++] = uint16_t(v);
    d3dUnlockIndexBuffer(mesh.streams.indices);
    BufferRegistry.vertexUploadCount += mesh.vertexCount;
    return true;
}

// The material pass of a model: shader 0's list once, the groups split by texture.
bool BuildModelGroups(const Model& m, TnlMesh& mesh) {
    ScriptProcedure& record = Shaders.records[0];
    ResetStageKinds(false);
    TnlStages.lightmapFirst = 0;
    // The list's own effects are not collected here: sector material 0 keeps the ones its
    // upload gave it.
    const int32_t effects = record.effectCount;
    record.effectCount = 0;
    RecordMaterialStages(0);
    // The saved count is put back only when the run collected no effects.
    if (record.effectCount == 0) record.effectCount = effects;
    MaterialGroup* group = nullptr;
    mesh.groupCount = mesh.firstPassGroupCount = 0;
    for (const WeldTriangle& tri : Work.triangles) {
        uint16_t textures[kTnlStageSlots] = {};
        for (int st = 0; st < TnlStages.currentStage && st < kTnlStageSlots; ++st) {
            const int32_t recorded = st < TnlStages.textureCount ? TnlStages.textures[st] : -1;
            const uint32_t g = FaceTextureGroup(m, uint32_t(tri.face));
            // A light-map stage reads the base light-map id, as a model has no light-map numbers
            // of its own.
            textures[st] = uint16_t(recorded != -1                          ? recorded
                                    : TnlStages.kinds[st] == kStageLightmap ? kLightmapIdBase
                                                                            : int32_t(m.textureSlots[g]));
        }
        if (!GroupTriangle(mesh, group, false, textures, tri, 0, true)) return false;
    }
    return true;
}

} // namespace

TnlModelSlot* ModelTnlSlot(const Model& model) {
    const int32_t h = model.renderHandle;
    if (h < 0 || h >= kMaxTnlModels) return nullptr;
    // A model made anew where a released one stood must not take over its buffers.
    TnlModelSlot& slot = TnlModelMeshes[h];
    if (slot.owner != &model || slot.faces != model.faces || slot.positions != model.positions ||
        slot.faceCount != model.faceCount || slot.vertexCount != model.vertexCount)
        return nullptr;
    // Each successful lookup stamps the slot with a fresh clock value, which ModelSlotFor compares
    // to find the one used longest ago.
    slot.lastUse = ++SlotClock;
    return &slot;
}

bool UploadModelTNL(Model& m) {
    if (!DeviceState.device || !m.faces || !m.positions) return false;
    TnlModelSlot* slot = ModelSlotFor(m);
    if (!slot) return false;
    TnlMesh& mesh = slot->mesh;
    if (mesh.flags & kTnlUnloadable) return false;
    PrintToHud("Allocating model buffer 0x%x", unsigned(reinterpret_cast<uintptr_t>(&m)));
    Work.vertices.clear();
    Work.triangles.clear();
    Work.indexCount = 0;
    // Counts are clamped to the model's capacities before any corner is checked against them.
    const uint32_t vertices = m.vertexCount < m.vertexCapacity ? m.vertexCount : m.vertexCapacity;
    const uint32_t faces = m.faceCount < m.faceCapacity ? m.faceCount : m.faceCapacity;
    Work.slots.assign(vertices, -1);
    for (uint32_t f = 0; f < faces; ++f) {
        const ModelFace& face = m.faces[f];
        // Only three corners are read: model faces are triangles.
        if ((face.flags & kModelFaceSkipped) || face.corners[0] >= vertices || face.corners[1] >= vertices ||
            face.corners[2] >= vertices)
            continue;
        int32_t v[3];
        for (int k = 0; k < 3; ++k)
            if ((v[k] = WeldModelCorner(m, f, k)) < 0) return false;
        const char* text = "Model: Index buffer overflow";
        if (!StoreTriangle(v[0], v[1], v[2], int32_t(f), kModelIndexHalt, text)) return false;
        // Bit 0x1 adds the reversed triangle, as for sector faces.
        if ((face.flags & 0x1) && !StoreTriangle(v[0], v[2], v[1], int32_t(f), kModelIndexHalt, text)) return false;
    }
    if (Work.vertices.empty()) {
        mesh.flags |= kTnlUnloadable;
        printloge("TNL: Found unloadable model (vcnt = 0)");
        return false;
    }
    mesh.vertexCount = int32_t(Work.vertices.size());
    mesh.indexCount = Work.indexCount;
    // The old table and buffers go only once the weld has produced vertices.
    FreeOrigins(mesh);
    ReleaseMeshStreams(mesh.streams);
    mesh.vertexOrigins = static_cast<uint16_t*>(AllocOrHalt(EngineMemory, size_t(mesh.vertexCount) * 2));
    if (!mesh.vertexOrigins) return false;
    Work.order.resize(Work.vertices.size());
    for (size_t i = 0; i < Work.vertices.size(); ++i) {
        mesh.vertexOrigins[i] = uint16_t(Work.vertices[i].source);
        Work.order[i] = int32_t(i);  // a model keeps the weld order
    }
    // Positions and normals are created dynamic when objectCount is above 1.
    const uint32_t usage = m.objectCount > 1 ? gfx::kUsageDynamic : 0;
    if (!CreateModelStreams(mesh, usage) || !FillModelStreams(m, mesh)) return FailUpload();
    ShaderRunMode = kShaderRunUpload;
    const bool ok = BuildModelGroups(m, mesh);
    ShaderRunMode = kShaderRunImmediate;
    return ok;
}

bool UpdateAnimatedModelTNL(Model& m) {
    TnlModelSlot* slot = ModelTnlSlot(m);
    if (!slot || !TnlMeshUploaded(slot->mesh) || !slot->mesh.vertexOrigins || !m.positions) return false;
    TnlMesh& mesh = slot->mesh;
    void* p = nullptr;
    void* n = nullptr;
    // Both buffers are locked whole with discard, and every mesh vertex whose source is in range
    // is written again.
    if (!d3dLockVertexBuffer(mesh.streams.positions, 0, 0, &p, gfx::kLockDiscard)) return false;
    if (!d3dLockVertexBuffer(mesh.streams.normals, 0, 0, &n, gfx::kLockDiscard)) {
        // Positions are unlocked again when the normals will not lock.
        d3dUnlockVertexBuffer(mesh.streams.positions);
        return false;
    }
    const uint32_t vertices = m.vertexCount < m.vertexCapacity ? m.vertexCount : m.vertexCapacity;
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        const uint16_t source = mesh.vertexOrigins[i];
        if (source >= vertices) continue;
        static_cast<Vec3*>(p)[i] = m.positions[source];
        static_cast<Vec3*>(n)[i] = m.vertexNormals ? m.vertexNormals[source] : Vec3{0.0f, 1.0f, 0.0f};
    }
    d3dUnlockVertexBuffer(mesh.streams.positions);
    d3dUnlockVertexBuffer(mesh.streams.normals);
    return true;
}

void ForgetTnlModelMeshes() {
    // The device's buffers are gone already: only the tables are given back.
    for (TnlModelSlot& slot : TnlModelMeshes) {
        if (!slot.owner) continue;
        FreeOrigins(slot.mesh);
        std::memset(static_cast<void*>(&slot), 0, sizeof slot);
    }
}
