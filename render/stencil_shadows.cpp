// Stencil shadow volumes of the sun. Everything is built in camera space and drawn with the
// identity world, so one static volume serves every caster without per-frame allocation.
#include "render/stencil_shadows_local.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "render/bitmap_font.h"
#include "render/camera_transforms_local.h"
#include "render/debug_drawing_local.h"
#include "render/device_state.h"
#include "render/device_state_local.h"
#include "render/model_drawing.h"
#include "render/model_drawing_local.h"
#include "render/model_mappings_local.h"
#include "render/render_presets_local.h"
#include "render/scene_local.h"
#include "render/screen_overlay_local.h"
#include "render/vertex_lighting_local.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

using namespace vec3;

// The one volume that every caster shares. Its meshes are allocated once, and only their counts
// are reset between casters.
ShadowVolume StencilShadowVolume;
// Set from the sun at the start of each pass by DrawStencilShadows, then read by every builder and
// by TestShadowVolumeVisible.
ShadowLightRecord ShadowLight;

namespace {

// Written and read only through SetNoTnlFlag and NoTnlFlag. EndShadowStencil puts it back to 0.
int32_t gNoTnlFlag = 0;
// Holds a model's posed vertices while CastModelShadow overwrites them with camera-space ones.
Vec3 gPosedCopy[kMaxModelVertices];

// Room for one more quad: four vertices and one face.
bool SideHasRoom(const Mesh& mesh) {
    // Both the fixed caps and the room the mesh itself reports must allow four more vertices and
    // one more face. For example, vertexCount 196,604 still fits under kShadowMeshVertices, but
    // 196,605 does not.
    return mesh.faceCount + 1 <= kShadowMeshFaces && mesh.vertexCount + 4 <= kShadowMeshVertices &&
           mesh.faceCount + 1 <= MeshFaceRoom(mesh) && mesh.vertexCount + 4 <= MeshVertexRoom(mesh);
}

// A, B, A + L, B + L and the quad (n, n + 1, n + 3, n + 2). False when the mesh is full.
bool AppendSideQuad(Mesh& mesh, const Vec3& a, const Vec3& b, const Vec3& l) {
    if (!SideHasRoom(mesh)) return false;
    const uint32_t n = mesh.vertexCount;
    MeshAddVertex(mesh, a);
    MeshAddVertex(mesh, b);
    MeshAddVertex(mesh, Add(a, l));
    MeshAddVertex(mesh, Add(b, l));
    // The index order n, n + 1, n + 3, n + 2 walks A, B, B + L, A + L around the quad, so the
    // corners form a loop rather than a crossed shape. The winding follows the edge direction
    // given by its claiming face.
    const uint32_t f = MeshAddFace(mesh, n, n + 1, n + 3, n + 2);
    mesh.faceFlags[f] = MeshFaceQuad;
    return true;
}

// Claims an edge for `face`, or cancels it when some face holds it already.
void ClaimEdge(ShadowVolume& v, uint32_t edge, uint32_t face, uint32_t first, uint32_t second) {
    // An edge index past the slot arrays is ignored, so that edge never contributes a side quad.
    if (edge >= uint32_t(kShadowEdgeSlots)) return;
    // The first lit face to reach an edge claims it, and a second face sharing it frees it again.
    // Only an edge held by an odd number of lit faces stays claimed: a silhouette edge when the
    // caster is closed.
    if (v.edgeOwner[edge] == kShadowEdgeFree) {
        v.edgeOwner[edge] = uint16_t(face);
        v.edgeFirst[edge] = uint16_t(first);
        v.edgeSecond[edge] = uint16_t(second);
    } else {
        v.edgeOwner[edge] = kShadowEdgeFree;
    }
}

void FreeEdges(ShadowVolume& v, int64_t count) {
    const int64_t n = count < 0 ? 0 : (count > kShadowEdgeSlots ? kShadowEdgeSlots : count);
    // Filling with 0xFF bytes makes each 16-bit slot 0xFFFF, which is kShadowEdgeFree. The clamp
    // above means a negative count frees nothing and a huge one stops at kShadowEdgeSlots.
    std::memset(v.edgeOwner, 0xFF, size_t(n) * sizeof(uint16_t));
}

Vec3 Extrusion(float length) {
    const Vec3& t = ShadowLight.travelView;
    // Rescales the camera-space light travel to `length`. The epsilon keeps a zero direction from
    // dividing by zero, giving a zero vector instead. With a unit travelView and length 1024, the
    // result is about 1024 units long.
    return Scale(t, length / (Length(t) + kLengthEpsilon));
}

Vec3 ToCamera(const Vec3& world) {
    Vec3 out;
    // The position is made relative to the camera before the rotation in transformtocamera, which
    // returns its `out` argument.
    return transformtocamera(out, Sub(world, Camera.position));
}

// A cap polygon of n corners; a triangle repeats its third index.
void AppendCap(Mesh& mesh, const Vec3* corners, int32_t n) {
    // Room is always checked for a full quad, even when only a triangle's three vertices will be
    // added.
    if (mesh.faceCount + 1 > MeshFaceRoom(mesh) || mesh.vertexCount + 4 > MeshVertexRoom(mesh)) return;
    uint32_t index[4];
    for (int32_t k = 0; k < n; ++k) index[k] = MeshAddVertex(mesh, corners[k]);
    // A triangle keeps the four-index face layout by repeating its last index. Flag 0 then marks
    // the face as not a quad.
    if (n == 3) index[3] = index[2];
    const uint32_t f = MeshAddFace(mesh, index[0], index[1], index[2], index[3]);
    mesh.faceFlags[f] = n == 4 ? MeshFaceQuad : 0u;
}

void EmptyMeshes(ShadowVolume& v) {
    MeshClearCounts(v.side);
    MeshClearCounts(v.frontCap);
    MeshClearCounts(v.backCap);
}

// The piece's vertices in camera space, for a piece standing at `origin`.
Vec3 gSectorView[kMaxSectorVertices];

int32_t SectorToCamera(const Sector& sector, const Vec3& origin) {
    // A sector without positions gives 0. Every face that uses a corner at or past the returned
    // count is then skipped by BuildSectorShadowVolume.
    const int32_t n = sector.positions ? (sector.vertexCount < kMaxSectorVertices ? sector.vertexCount : kMaxSectorVertices) : 0;
    for (int32_t i = 0; i < n; ++i) gSectorView[i] = ToCamera(Add(origin, sector.positions[i]));
    return n;
}

void DrawSectorGroupShadows(int32_t index, const Vec3& origin) {
    if (index < 0 || index >= SectorCount) return;
    const Sector& sector = Sectors[index];
    // A locked sector, or one without groups, casts nothing.
    if (sector.lockWord != 0 || sector.groupCount <= 0) return;
    // Groups run from 1 to `groups`, so slot 0 is never used. The cap at kSectorGroupSlots - 1
    // keeps g inside both `result` and sector.groups.
    const int32_t groups = sector.groupCount < kSectorGroupSlots - 1 ? sector.groupCount : kSectorGroupSlots - 1;
    uint32_t result[kSectorGroupSlots] = {};
    bool any = false;
    for (int32_t g = 1; g <= groups; ++g) {
        const SectorGroup& group = sector.groups[g];
        if (!(group.flags & kGroupCastsShadow)) continue;
        const Vec3 c = Add(origin, group.center);
        // Each shadow-casting group is tested once, and its flags are kept for both rounds below.
        result[g] = TestShadowVolumeVisible(c.x, c.y, c.z, group.extent);
        any = any || result[g] != 0;
    }
    // When no group's volume can be seen, the sector's vertices are never transformed.
    if (!any) return;
    const int32_t viewCount = SectorToCamera(sector, origin);
    ShadowVolume& v = StencilShadowVolume;
    // Two rounds run. Round 0 builds one volume from every group that allows depth pass, and round
    // 1 builds one from every group that needs depth fail. Each round starts from empty meshes and
    // freed edges, so claims from one round never reach the other.
    for (int32_t method = 0; method < 2; ++method) {
        v.method = method;
        AllocShadowVolume(v);
        ClearShadowVolume(v);
        FreeEdges(v, sector.edgeCount);
        const uint32_t wanted = method == 0 ? kVolumeDepthPass : kVolumeDepthFail;
        for (int32_t g = 1; g <= groups; ++g) {
            if (!(result[g] & wanted)) continue;
            // Caps are only asked for in the depth-fail round, and then only those
            // TestShadowVolumeVisible flagged for the group.
            BuildSectorShadowVolume(v, sector, g, method == 0 ? 0u : (result[g] & (kShadowFrontCap | kShadowBackCap)),
                                    gSectorView, viewCount);
            if (method == 0)
                ++v.depthPassCount;
            else
                ++v.depthFailCount;
        }
        // Extrusion runs after every group has claimed its edges. An edge shared by two groups
        // therefore cancels just like an edge inside one group.
        ExtrudeSectorSilhouette(v, sector, gSectorView, viewCount);
        // RenderVars.volumes picks which casters get outlined: 1 sectors, 2 characters, 3 placed
        // objects.
        DrawShadowVolume(v, RenderVars.volumes == 1);
    }
}

void DrawSectorShadows() {
    const int32_t camera = CameraLocation.sector;
    const int32_t file = CameraLocation.sectorFile;
    // The camera's sector is drawn at its own origin. The SRL entries from index 1 are offsets
    // from the sector file's first sector and are drawn at that same camera-sector origin.
    if (camera >= 0 && camera < SectorCount) {
        const Vec3 origin = Sectors[camera].origin;
        DrawSectorGroupShadows(camera, origin);
        if (file >= 0 && file < SectorFiles.count) {
            const int32_t first = SectorFiles.files[file].firstSector;
            for (int32_t i = 1; i < SRL.count && i < kMaxListedSectors; ++i) DrawSectorGroupShadows(first + SRL.entries[i], origin);
        }
    }
    // Every sector in the render list is then drawn at its own origin.
    for (int32_t i = 0; i < RenderList.count && i < kMaxListedSectors; ++i) {
        const int32_t s = RenderList.entries[i];
        if (s >= 0 && s < SectorCount) DrawSectorGroupShadows(s, Sectors[s].origin);
    }
}

void DrawCharacterShadowVolumes() {
    if (!GameVars.characters || !CharacterTypes) return;
    // This clamp writes back to the setting itself, so a shadowlods above 3 stays at 3 afterwards.
    if (RenderVars.shadowlods > 3) RenderVars.shadowlods = 3;
    StencilShadowVolume.method = 0;
    // Characters beyond view × 512 units cast nothing. For example, a view of 20 gives 10,240.
    const float range = float(RenderVars.view) * 512.0f;
    for (int32_t i = 0; i < CharacterCount && i < kMaxCharacters; ++i) {
        Character& ch = Characters[i];
        const CharacterType* type = ch.typeRecord;
        if (!type || type->modelSet.modelCount == 0 || !type->modelSet.models[0]) continue;
        const float distance = Length(Sub(ch.position, Camera.position));
        if (distance > range) continue;
        if (TestShadowVolumeVisible(ch.position.x, ch.position.y, ch.position.z, 512.0f) == 0) continue;
        int32_t level = 0;
        SelectLODPlain(type->modelSet, distance, (type->boundWidth + 512.0f) * 2.0f, level);
        const int32_t count = int32_t(type->modelSet.modelCount);
        const int32_t lods = RenderVars.shadowlods;
        Model* model = nullptr;
        // The shadow LOD shadowlods is used when the drawn level is finer than it and the set has
        // that many models. Otherwise the drawn level is used, and failing that, model 0. With 4
        // models and shadowlods 2, level 0 gives model 2 and level 3 gives model 3.
        if (level < lods && lods < count) model = type->modelSet.models[lods];
        if (!model && level >= 0 && level < count) model = type->modelSet.models[level];
        if (!model) model = type->modelSet.models[0];
        PoseCharacter(ch, model);
        // Faces whose flags share a bit with this mask are left out by BuildModelShadowVolume.
        // EndShadowStencil restores the default mask.
        ModelFaceMask = (MeshPartMask(ch.variantBits) + 1) | kDefaultModelFaceMask;
        CastModelShadow(model, ch.position, RenderVars.volumes == 2);
    }
}

// Placed objects use their type's model: a body's published pose, else the entity's place.
void CastObjectShadow(const MapEntityView& e) {
    if (e.sector >= 0) {
        // A placed entity in a sector casts only when that sector was flagged as drawn this frame.
        // An entity with no sector is skipped while view-mask bit 64 is set.
        if (e.sector >= kSectorDrawnFlagCount || !SectorDrawnFlags[e.sector]) return;
    } else if (SectorLocator.viewMask & 64) {
        return;
    }
    if (e.type <= 0 || e.type >= EntityTypeCount || e.type >= kEntityTypeSlots) return;
    EntityType& type = EntityTypes[e.type];
    if (type.modelName[0] == 0) return;
    // Cleared first so that a lookup that finds nothing leaves null, not the previous model.
    ResourceLookup.currentModel = nullptr;
    GetModel(type.modelName, &type.modelSlot);
    Model* model = ResourceLookup.currentModel;
    if (!model || !model->positions || !model->restPositions) return;
    Vec3 position = e.position;
    Mat3 rotation;
    if (e.physicsObject >= 0) {
        if (!PhysicsBodies.bodies || e.physicsObject >= PhysicsBodies.count) return;
        const PhysicsBodyState& b = PhysicsBodies.bodies[e.physicsObject];
        position = b.position;
        // The body's orientation is copied transposed, rows for columns, into `rotation`.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) rotation.m[r * 3 + c] = b.orientation.m[c * 3 + r];
    } else {
        SetViewRotation(e.yaw, e.angle2, e.angle3);
        rotation = ViewRotation;
    }
    if (TestShadowVolumeVisible(position.x, position.y, position.z, 256.0f) == 0) return;
    const uint32_t vertices = std::min(WorkVertexCount(*model), kMaxModelVertices);
    // The rest positions are only rotated here. The translation to `position` happens in
    // CastModelShadow.
    for (uint32_t v = 0; v < vertices; ++v) model->positions[v] = Mul(rotation, model->restPositions[v]);
    CastModelShadow(model, position, RenderVars.volumes == 3);
}

} // namespace

void SetNoTnlFlag(int32_t flag) { gNoTnlFlag = flag; }
int32_t NoTnlFlag() { return gNoTnlFlag; }

void SetShadowLight(ShadowLightRecord& light, float x, float y, float z) {
    light.raw = {x, y, z};
    // The epsilon sits inside the root, so a zero direction does not divide by zero.
    const float inverse = 1.0f / std::sqrt(x * x + y * y + z * z + kLengthEpsilon);
    // `travel` points away from the light, opposite to the given direction. For example, (0, 2, 0)
    // gives roughly (0, -1, 0).
    light.travel = {-x * inverse, -y * inverse, -z * inverse};
    transformtocamera(light.travelView, light.travel);
    light.set = 1;
}

void AllocShadowVolume(ShadowVolume& volume) {
    Mesh* meshes[3] = {&volume.side, &volume.frontCap, &volume.backCap};
    for (Mesh* m : meshes) {
        // A mesh that already has faces keeps its storage and its current counts.
        if (m->faces) continue;
        // Setting the counts to the caps before MeshAlloc sizes the storage for the maximum.
        // MeshClearCounts then empties the mesh again.
        m->faceCount = kShadowMeshFaces;
        m->vertexCount = kShadowMeshVertices;
        m->edgeCount = 0;
        MeshAlloc(*m, EngineMemory, MeshAllocFaces | MeshAllocPositions | MeshAllocFaceFlags);
        MeshClearCounts(*m);
    }
}

void ClearShadowVolume(ShadowVolume& volume) { EmptyMeshes(volume); }

void ReleaseShadowVolume() {
    for (Mesh* m : {&StencilShadowVolume.side, &StencilShadowVolume.frontCap, &StencilShadowVolume.backCap}) {
        MeshFree(*m);
        // After MeshInit, `faces` is null again, so the next AllocShadowVolume allocates anew.
        MeshInit(*m);
    }
}

bool BuildModelShadowVolume(ShadowVolume& volume, const Model* model) {
    if (!model || !model->faces || !model->positions) return false;
    AllocShadowVolume(volume);
    if (!SideHasRoom(volume.side)) return false;
    // The face normals land in NormalBuffer, indexed by face, and are read below.
    const uint32_t faces = CalcModelFaceNormals(*model, model->positions);
    const uint32_t vertices = WorkVertexCount(*model);
    EmptyMeshes(volume);
    const int64_t edges = model->edgeCount < uint32_t(kShadowEdgeSlots) ? model->edgeCount : kShadowEdgeSlots;
    FreeEdges(volume, edges);
    const Vec3 t = ShadowLight.travelView;
    for (uint32_t f = 0; f < faces; ++f) {
        const ModelFace& face = model->faces[f];
        if (face.flags & ModelFaceMask) continue;
        // Only faces whose normal points along the light's travel, away from the sun, claim their
        // edges here.
        if (Dot(t, NormalBuffer[f]) < 0.0f) continue;
        for (int k = 0; k < 3; ++k) {
            if (face.edges[k] >= edges) continue;
            ClaimEdge(volume, face.edges[k], f, face.corners[k], face.corners[(k + 1) % 3]);
        }
    }
    const Vec3 l = Extrusion(kModelExtrusion);
    for (int64_t e = 0; e < edges; ++e) {
        if (volume.edgeOwner[e] == kShadowEdgeFree) continue;
        const uint32_t a = volume.edgeFirst[e], b = volume.edgeSecond[e];
        if (a >= vertices || b >= vertices) continue;
        // Once the side mesh is full, the remaining edges are dropped, yet the build still reports
        // success.
        if (!AppendSideQuad(volume.side, model->positions[a], model->positions[b], l)) break;
    }
    return true;
}

void BuildSectorShadowVolume(ShadowVolume& volume, const Sector& sector, int32_t group, uint32_t caps,
                             const Vec3* view, int32_t viewCount) {
    if (group < 0 || group >= kSectorGroupSlots || !sector.faces) return;
    const SectorGroup& g = sector.groups[group];
    if (!g.faces) return;
    // The face normals are in world space and the corners in camera space. That is why the facing
    // test uses `travel` and the back cap uses `travelView`.
    const Vec3 t = ShadowLight.travel;
    const Vec3 back = Scale(ShadowLight.travelView, kSectorExtrusion);
    for (int32_t i = 0; i < g.faceCount; ++i) {
        const int32_t f = g.faces[i];
        if (f < 0 || f >= sector.faceCount) continue;
        const SectorFace& face = sector.faces[f];
        // Faces whose normal points along the travel, away from the sun, are skipped. Sun-facing
        // and edge-on faces claim.
        if (Dot(t, face.normal) > 0.0f) continue;
        const int32_t n = face.corners[2] == face.corners[3] ? 3 : 4;
        bool inside = true;
        // Every corner of the face must lie within the transformed vertices, otherwise the whole
        // face is skipped.
        for (int32_t k = 0; k < n; ++k) inside = inside && face.corners[k] < viewCount;
        if (!inside) continue;
        for (int32_t k = 0; k < n; ++k)
            if (face.sideEdges[k] < uint32_t(sector.edgeCount))
                ClaimEdge(volume, face.sideEdges[k], uint32_t(f), face.corners[k], face.corners[(k + 1) % n]);
        Vec3 corners[4];
        if (caps & kShadowFrontCap) {
            // The front cap takes the corners in reverse order, so it winds opposite to the back
            // cap below.
            for (int32_t k = 0; k < n; ++k) corners[n - 1 - k] = view[face.corners[k]];
            AppendCap(volume.frontCap, corners, n);
        }
        if (caps & kShadowBackCap) {
            // The back cap is the same face pushed kSectorExtrusion along the light, matching the
            // far ends of the side quads.
            for (int32_t k = 0; k < n; ++k) corners[k] = Add(view[face.corners[k]], back);
            AppendCap(volume.backCap, corners, n);
        }
    }
}

void ExtrudeSectorSilhouette(ShadowVolume& volume, const Sector& sector, const Vec3* view, int32_t viewCount) {
    // The same clamp applies as in DrawSectorGroupShadows' FreeEdges, so only slots that were
    // freed are read.
    const int32_t edges = sector.edgeCount < kShadowEdgeSlots ? sector.edgeCount : kShadowEdgeSlots;
    const Vec3 l = Extrusion(kSectorExtrusion);
    for (int32_t e = 0; e < edges; ++e) {
        if (volume.edgeOwner[e] == kShadowEdgeFree) continue;
        const int32_t a = volume.edgeFirst[e], b = volume.edgeSecond[e];
        if (a >= viewCount || b >= viewCount) continue;
        if (!AppendSideQuad(volume.side, view[a], view[b], l)) break;
    }
}

uint32_t TestShadowVolumeVisible(float x, float y, float z, float r) {
    const Vec3 p{x, y, z};
    const Vec3 pc = ToCamera(p);
    // `ec` is the far end of a sector-length volume starting at the sphere's centre.
    const Vec3 ec = ToCamera(Add(p, Scale(ShadowLight.travel, kSectorExtrusion)));
    bool reaches = false, wholly = true;
    int both = 15;
    for (const Vec3& q : {pc, ec}) {
        // The camera looks down −z. The volume `reaches` the view when either end lies in front of
        // z = r − 8. It lies `wholly` in front when both spheres sit beyond the near plane at z =
        // −8.
        reaches = reaches || q.z < r - 8.0f;
        wholly = wholly && q.z < -r - 8.0f;
        // The z is clamped to −8 so an end behind the camera still gives an outcode. A bit shared
        // by both ends means the whole volume is off that side of the screen.
        both &= ScreenRectSphereOutcode(ViewportRect, q.x, q.y, q.z < -8.0f ? q.z : -8.0f, r);
    }
    if (!reaches || both != 0) return 0;
    if (wholly) return kVolumeDepthPass;
    // dp and de are each end's distance past the near plane z = −8, positive in front of it.
    const float dp = -(pc.z + 8.0f), de = -(ec.z + 8.0f);
    uint32_t flags = 0;
    if (ScreenRectSphereOutcode(ViewportRect, pc.x, pc.y, pc.z, r) == 0) flags |= kShadowFrontCap;
    if (ScreenRectSphereOutcode(ViewportRect, ec.x, ec.y, ec.z, r) == 0) flags |= kShadowBackCap;
    // When either end's sphere touches the near plane, depth fail is chosen.
    if (std::fabs(dp) < r || std::fabs(de) < r) return flags | kVolumeDepthFail;
    // Both ends on the same side of the near plane means the volume never cuts it, so depth pass
    // holds.
    if (dp * de >= 0.0f) return kVolumeDepthPass;
    // The point where the segment crosses the near plane, found by linear interpolation. With dp =
    // 100 and de = −300, t = 100 / 400 = 0.25.
    const Vec3 cross = Add(pc, Scale(Sub(ec, pc), dp / (dp - de)));
    const Vec3 far = de >= 0.0f ? ec : pc;
    const float span = std::fabs(far.z) - 8.0f;
    if (span <= 0.0f) return flags | kVolumeDepthFail;
    // The test radius grows with the distance from the crossing to the in-front end, relative to
    // that end's depth. Depth fail is needed when this crossing region shows on the viewport.
    const float radius = 2.0f * r * Length(Sub(far, cross)) / span;
    return flags | (ScreenRectSphereOutcode(ViewportRect, cross.x, cross.y, cross.z, radius) == 0 ? kVolumeDepthFail
                                                                                                  : kVolumeDepthPass);
}

void DrawShadowMeshPasses(const Mesh& mesh, int32_t method) {
    if (mesh.faceCount == 0) return;
    // Cull mode 1 with stencil mode 1, then cull mode 2 with mode 2. The two facings of the volume
    // are drawn in separate passes, each with its own stencil operation.
    d3dSetStencilMode(uint32_t(method), 1);
    d3dSetCullMode(1);
    DrawMeshFaces(mesh);
    d3dSetStencilMode(uint32_t(method), 2);
    d3dSetCullMode(2);
    DrawMeshFaces(mesh);
}

void DrawShadowVolume(ShadowVolume& volume, bool visible) {
    if (volume.side.faceCount == 0) return;
    Transforms.resetIdentityWorld = 0;
    if (volume.method == 0) ++volume.depthPassCount;
    if (volume.method == 1) ++volume.depthFailCount;
    DrawShadowMeshPasses(volume.side, volume.method);
    DrawShadowMeshPasses(volume.frontCap, volume.method);
    DrawShadowMeshPasses(volume.backCap, volume.method);
    // The outline is drawn red with colour and depth writes on and the stencil off, then the
    // stencil-only state is restored.
    if (!visible) return;
    SetDrawColor(0xFFFF0000u);
    d3dSetCullMode(0);
    d3dSetColorWrite(true);
    d3dSetZWrite(true);
    d3dSetStencil(false);
    d3dSetStencilMode(0, 0);
    DrawConvexShape(volume.side);
    d3dSetZWrite(false);
    d3dSetColorWrite(false);
    d3dSetStencil(true);
}

void CastModelShadow(Model* model, const Vec3& position, bool visible) {
    if (!model || !model->positions) return;
    // The volume is built from camera-space vertices; the posed ones are put back afterwards
    // for whoever reads the model's current vertices later in the frame.
    const uint32_t vertices = std::min(WorkVertexCount(*model), kMaxModelVertices);
    std::memcpy(gPosedCopy, model->positions, sizeof(Vec3) * vertices);
    // Moves the working vertices, posed around the origin, into camera space for a model standing
    // at `position`.
    TransformToCameraSpace(model, position.x, position.y, position.z);
    if (BuildModelShadowVolume(StencilShadowVolume, model)) DrawShadowVolume(StencilShadowVolume, visible);
    std::memcpy(model->positions, gPosedCopy, sizeof(Vec3) * vertices);
}

void BeginShadowStencil() {
    // The stencil-only state: no texture, no depth bias, and neither depth nor colour writes, so
    // the volumes touch only the stencil.
    SetRenderMode(kBlendReplace);
    d3dSetTexture(0, nullptr);
    d3dSetDepthBias(0);
    d3dSetZWrite(false);
    d3dSetColorWrite(false);
    d3dSetStencil(true);
    SetDrawColor(0x01000000u);
    Transforms.resetIdentityWorld = 1;
    ApplyWorldMatrix();
}

void EndShadowStencil() {
    Transforms.resetIdentityWorld = 1;
    ApplyWorldMatrix();
    // Empties the counts so the next pass starts from an empty volume, while the storage stays
    // allocated.
    EmptyMeshes(StencilShadowVolume);
    d3dSetDepthBias(0);
    d3dSetCullMode(0);
    d3dSetColorWrite(true);
    // Without a stencil buffer the test below always passes: the quad would darken the whole
    // picture.
    if (DeviceState.stencilBits != 0) {
        d3dSetStencilMode(0, 3);
        // A full-screen quad in 1024 × 768 units, scaled to the screen, drawn with
        // kShadowDarkening wherever stencil mode 3 lets it through.
        Draw2DQuad(0.0f, 0.0f, ScaleX1024(1024.0f), ScaleY768(768.0f), kShadowDarkening);
    }
    d3dSetStencil(false);
    d3dSetCullMode(0);
    d3dSetStencilMode(0, 0);
    SetDrawColor(0xFFFFFFFFu);
    d3dSetZWrite(true);
    d3dSetZTest(true);
    SetNoTnlFlag(0);
    // Undoes the part mask that DrawCharacterShadowVolumes sets for each character.
    ModelFaceMask = kDefaultModelFaceMask;
}

void DrawObjectShadowVolumes() {
    StencilShadowVolume.method = 0;
    // The camera's cell divided by 32 gives the map cell. The 3 × 3 cells around it are searched.
    const int32_t cx = SceneState.cameraCellX / 32, cz = SceneState.cameraCellZ / 32;
    for (int32_t row = cz - 1; row <= cz + 1; ++row)
        for (int32_t col = cx - 1; col <= cx + 1; ++col) {
            const int32_t count = MapSectorCellEntityCount(col, row);
            for (int32_t k = 0; k < count; ++k) {
                MapEntityView e{};
                if (FindMapCellEntity(col, row, k, e)) CastObjectShadow(e);
            }
        }
}

void DrawStencilShadows() {
    SetRenderMode(kBlendReplace);
    ShadowVolume& v = StencilShadowVolume;
    // The counters start at 0 for each pass and are published to the overlay at its end.
    v.depthPassCount = v.depthFailCount = 0;
    v.extrusion = kSectorExtrusion;
    SetShadowLight(ShadowLight, Sun.sunDirection[0], Sun.sunDirection[1], Sun.sunDirection[2]);
    if (RenderVars.wireframe != 0) {
        // In wireframe nothing is drawn; the volume is only emptied.
        EmptyMeshes(v);
        return;
    }
    BeginShadowStencil();
    if (RenderVars.realshadows & 1) DrawSectorShadows();
    if (RenderVars.realshadows & 2) DrawObjectShadowVolumes();
    if (RenderVars.realshadows & 4) DrawCharacterShadowVolumes();
    EndShadowStencil();
    OverlayCounts.volumeDp = v.depthPassCount;
    OverlayCounts.volumeDf = v.depthFailCount;
}
