/*
 * Decides which sectors are seen through portals. BuildSRLFromCamera resets the clip-plane stack,
 * the SRL and the sound-environment record, lists the camera's piece and calls
 * ExtendSRLThroughPortals. That walk clips each facing portal in PortalPolygon against the near
 * plane and every stack level, then stores the portal's edge planes in the linked sector's
 * SectorViews entry, or in the terrain record for outdoor links. It recurses while the stack has
 * room. BuildRenderListThroughPortals fills RenderList in a second walk that tests portals only by
 * screen outcodes. The box tests check bounds against the screen or against a sector's stored
 * portal planes.
 */
#include "render/scene_local.h"

#include <cmath>
#include <cstdio>

#include "core/core.h"
#include "render/render_settings.h"
#include "sim/sim.h"
#include "world/world.h"

SectorListRecord SRL;
SectorListRecord RenderList;
SectorViewRecord SectorViews[kMaxSectors];
PortalPolygonRecord PortalPolygon;

namespace {

using namespace vec3;

// Portal corners are moved this far along -z before clipping, which is the same as clipping
// against a frustum whose apex sits 1.5 units behind the eye, so a portal the camera stands in is
// not cut away.
constexpr float kPortalNearShift = 1.5f;
// An edge gets a crossing point only when its inside end is more than this far inside; an inside
// corner at 0.005 next to an outside one adds no crossing, but it is still kept itself.
constexpr float kClipInside = 0.01f;
// The render-list walk stops outcode-testing at the first corner whose z is above this, that is,
// at or behind the eye.
constexpr float kListBehindZ = -0.1f;
// Box corners nearer than z = -32 (or behind the eye) are pulled to -32 before the divide, so the
// projection never divides by zero or flips sign.
constexpr float kBoxNearZ = -32.0f;

// The clip-plane stack of the SRL walk: level 0 is the view's four side planes.
struct ClipStack {
    Vec3 planes[kClipStackLevels][4];
    int32_t levels = 0;
};
ClipStack Stack;

// Checked against both the loaded count and the array size, so a large SectorCount cannot index
// past Sectors.
bool ValidSector(int32_t sector) { return sector >= 0 && sector < SectorCount && sector < kMaxSectors; }

// The piece `piece` of the file whose first sector is `first`, or -1 when the file has no
// such piece (a damaged link).
int32_t PieceSector(int32_t first, int32_t piece) {
    for (int32_t f = 0; f < SectorFiles.count && f < kMaxSectorFiles; ++f) {
        const SectorFileEntry& file = SectorFiles.files[f];
        if (file.firstSector != first) continue;
        if (piece < 0 || piece >= file.sectorCount) return -1;
        const int32_t sector = first + piece;
        return ValidSector(sector) ? sector : -1;
    }
    const int32_t sector = first + piece;
    return piece >= 0 && ValidSector(sector) ? sector : -1;
}

// The walks read the positions of each of a face's corners, so a face with any corner past
// vertexCount is skipped.
bool FaceCornersValid(const Sector& s, const SectorFace& face) {
    for (uint16_t c : face.corners)
        if (c >= s.vertexCount) return false;
    return true;
}

Vec3 ToCamera(const Vec3& relative) {
    Vec3 out;
    transformtocamera(out, relative);
    return out;
}

const char* SectorName(int32_t sector) { return ValidSector(sector) ? Sectors[sector].name : "?"; }

// A list would pass its 61 entries: the walk stops listing and says so once per area.
void ReportListFull() {
    // Set once, the flag keeps every later overflow of either list silent.
    if (SceneState.listOverflowReported) return;
    SceneState.listOverflowReported = true;
    printloge("Too many sectors in SRL.");
}

// The four edge planes through the eye and the camera-space corners.
void EdgePlanes(const Vec3 c[4], Vec3 out[4]) {
    // Each normal is the cross of two consecutive eye-relative corners, so the plane passes
    // through the eye and one portal edge. Its sign follows the corners' winding.
    for (int i = 0; i < 4; ++i) out[i] = Cross(c[i], c[(i + 1) & 3]);
}

// Per-frame projection factors kx = half width / projScale (the screen in units of z).
void ScreenFactors(float& kx, float& ky) {
    // For example, a 640-pixel width with projScaleX 320 gives kx = 1. A zero scale gives 0.
    const float halfW = float(VideoVars.sx) * 0.5f;
    const float halfH = float(VideoVars.sy) * 0.5f;
    kx = Camera.projScaleX != 0.0f ? halfW / std::fabs(Camera.projScaleX) : 0.0f;
    ky = Camera.projScaleY != 0.0f ? halfH / std::fabs(Camera.projScaleY) : 0.0f;
}

uint32_t CornerOutcode(const Vec3& c, float kx, float ky) {
    // Camera space looks along -z, so with kx = 1 and z = -10 a corner is right of the screen when
    // x >= 10 and left of it when x <= -10. y is tested the same way with ky.
    uint32_t code = 0;
    if (c.x >= -kx * c.z) code |= kOutRight;
    if (c.x <= kx * c.z) code |= kOutLeft;
    if (c.y <= ky * c.z) code |= kOutBottom;
    if (c.y >= -ky * c.z) code |= kOutTop;
    return code;
}

// Screen outcodes of eight box corners given relative to the camera (world orientation).
bool ScreenBoxVisible(const float box[6], const Vec3& relative, float width, float height) {
    // Bit i of the corner index chooses max over min on x, y and z in turn (box is minX, maxX,
    // minY, maxY, minZ, maxZ). The box is seen when at least one corner is in front and no single
    // screen edge has all eight corners beyond it.
    const float halfW = width * 0.5f, halfH = height * 0.5f;
    uint32_t all = 0xFF;
    bool inFront = false;
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner{relative.x + box[(i & 1) ? 1 : 0], relative.y + box[(i & 2) ? 3 : 2],
                          relative.z + box[(i & 4) ? 5 : 4]};
        Vec3 c = ToCamera(corner);
        if (c.z < 0.0f) inFront = true;
        if (c.z > kBoxNearZ) c.z = kBoxNearZ;
        // With width 640, projScaleX 320 and c = (5, 0, -10), sx = 320 + 160 = 480.
        const float sx = halfW - Camera.projScaleX * c.x / c.z;
        const float sy = halfH + Camera.projScaleY * c.y / c.z;
        uint32_t code = 0;
        if (sx > width) code |= 1;
        if (sx < 0.0f) code |= 2;
        if (sy < 0.0f) code |= 4;
        if (sy > height) code |= 8;
        all &= code;
    }
    return inFront && all == 0;
}

// Step 2 of the walk: a portal into a piece of another sound environment, nearer than the
// best so far, becomes the listener's opening.
void NoteEnvironmentPortal(int32_t sector, int32_t linked, const Sector& s, int32_t face) {
    const int32_t camera = CameraLocation.sector;
    if (!ValidSector(camera) || !ValidSector(linked)) return;
    const bool reached = camera == sector || (SceneState.previousFrameMs != 0 &&
                                              Sectors[linked].lastDrawnMs == SceneState.previousFrameMs);
    if (!reached || Sectors[linked].soundEnvironment == Sectors[camera].soundEnvironment) return;
    if (!s.faceCenters) return;
    const Vec3 centre{s.origin.x + s.faceCenters[face][0], s.origin.y + s.faceCenters[face][1],
                      s.origin.z + s.faceCenters[face][2]};
    const Vec3 d = Sub(centre, Camera.position);
    const float d2 = Dot(d, d);
    if (SceneState.environmentPortalDistance < 0.0f || d2 < SceneState.environmentPortalDistance) {
        SceneState.environmentPortalDistance = d2;
        SceneState.environmentPortalSector = linked;
        SceneState.environmentPortalCentre = centre;
    }
}

// The SRL add: a piece already listed loses its mark; a full list says so and refuses.
// `stamp`: the piece gets r.portalclip as its mark, else 0.
int32_t AppendToSrl(int32_t first, int32_t piece, bool stamp) {
    const int32_t sector = PieceSector(first, piece);
    if (sector < 0) return 0;
    for (int32_t i = 0; i < SRL.count; ++i)
        if (SRL.entries[i] == piece) {
            if (stamp) SectorViews[sector].portalMark = 0;
            return 0;
        }
    if (SRL.count >= kMaxListedSectors) {
        ReportListFull();
        return 0;
    }
    SRL.entries[SRL.count++] = piece;
    SectorViews[sector].portalMark = stamp ? RenderVars.portalclip : 0;
    return 1;
}

} // namespace

int32_t ClipPortalPolygon(const Vec3& normal) {
    // Clips the shared PortalPolygon in place against the plane through the eye with this normal,
    // keeping the side with a non-negative dot, and returns the corners left.
    PortalPolygonRecord& p = PortalPolygon;
    const int32_t n = p.count;
    if (n < 1) return 0;
    float d[kPortalPolygonRoom];
    bool anyOutside = false;
    for (int32_t i = 0; i < n; ++i) {
        d[i] = Dot(p.corners[i], normal);
        anyOutside = anyOutside || d[i] < 0.0f;
    }
    // With no corner outside, the polygon and its count are unchanged.
    if (!anyOutside) return n;
    Vec3 out[kPortalPolygonRoom];
    int32_t count = 0;
    auto cross = [&](int32_t a, int32_t b) {
        // d[a] = 2 and d[b] = -2 give t = 0.5, the midpoint of the edge.
        const float t = d[a] / (d[a] - d[b]);
        const Vec3& pa = p.corners[a];
        const Vec3& pb = p.corners[b];
        if (count < kPortalPolygonRoom)
            out[count++] = Vec3{pa.x + (pb.x - pa.x) * t, pa.y + (pb.y - pa.y) * t, pa.z + (pb.z - pa.z) * t};
    };
    // Each outside corner is replaced by the crossings with its inside neighbours, in order. One
    // corner of a square outside gives five corners, and an outside corner between two outside
    // ones adds nothing. Output stops at kPortalPolygonRoom.
    for (int32_t i = 0; i < n; ++i) {
        if (d[i] >= 0.0f) {
            if (count < kPortalPolygonRoom) out[count++] = p.corners[i];
            continue;
        }
        const int32_t prev = (i + n - 1) % n, next = (i + 1) % n;
        if (d[prev] > kClipInside) cross(prev, i);
        if (d[next] > kClipInside) cross(i, next);
    }
    for (int32_t i = 0; i < count; ++i) p.corners[i] = out[i];
    p.count = count;
    return count;
}

int32_t AddSectorToSRL(int32_t first, int32_t piece, uint32_t viewBits) {
    // A link to the outdoors lists nothing. It clears the portal's view bits from the locator mask
    // (bits 0x0004 make it AND 0xFFFB) and returns 0, so the walk never recurses into it.
    if (piece == int32_t(kPortalNoLink)) {
        SectorLocator.viewMask &= 0xFFFFu - viewBits;
        return 0;
    }
    return AppendToSrl(first, piece, true);
}

int32_t AddSectorToSRLNoStamp(int32_t first, int32_t piece) { return AppendToSrl(first, piece, false); }

// Unlike the SRL, RenderList holds sector indices. A sector listed a second time keeps its place
// but loses its mark.
int32_t AddSectorToRenderList(int32_t sector, int32_t mark) {
    if (!ValidSector(sector)) return 0;
    for (int32_t i = 0; i < RenderList.count; ++i)
        if (RenderList.entries[i] == sector) {
            SectorViews[sector].portalMark = 0;
            return 0;
        }
    if (RenderList.count >= kMaxListedSectors) {
        ReportListFull();
        return 0;
    }
    RenderList.entries[RenderList.count++] = sector;
    SectorViews[sector].portalMark = mark;
    return 1;
}

void BuildSRLFromCamera() {
    const int32_t file = CameraLocation.sectorFile;
    const int32_t camera = CameraLocation.sector;
    if (file < 0 || file >= SectorFiles.count || !ValidSector(camera)) return;
    const int32_t first = SectorFiles.files[file].firstSector;
    const Vec3 origin = Sub(Sectors[camera].origin, Camera.position);
    // The stack, the list and the environment record must be reset before the walk, which only
    // ever adds to them.
    Stack.levels = 1;
    for (int i = 0; i < 4; ++i) Stack.planes[0][i] = FrustumNormals[i];
    SRL.count = 0;
    // The camera's piece is listed directly with mark 0, so it never goes through the duplicate or
    // capacity check.
    SRL.entries[SRL.count++] = CameraLocation.piece;
    SectorViews[camera].portalMark = 0;
    // The walk adds one per visible outdoor portal on top of this.
    if (Sectors[camera].flags & kSectorSeesSky) SceneState.terrainPortalCount = 2;
    SceneState.environmentPortalDistance = -1.0f;
    SceneState.environmentPortalSector = -1;
    if (DebugVars.showportalproc) {
        char line[128];
        AddGreyMessage("=========");
        std::snprintf(line, sizeof line, "Starting from %s", Sectors[camera].name);
        AddGreyMessage(line);
    }
    // This same camera-relative origin is passed to every piece the recursion reaches.
    ExtendSRLThroughPortals(first, CameraLocation.piece, origin.x, origin.y, origin.z);
}

void ExtendSRLThroughPortals(int32_t first, int32_t piece, float ox, float oy, float oz) {
    const int32_t sector = PieceSector(first, piece);
    if (sector < 0) return;
    const Sector& s = Sectors[sector];
    if (!s.faces || !s.positions) return;
    const Vec3 origin{ox, oy, oz};
    for (int32_t f = 0; f < s.faceCount; ++f) {
        const SectorFace& face = s.faces[f];
        // Portal faces come first in a sector's face array; the first face without kFacePortal
        // ends the scan.
        if (!(face.flags & kFacePortal)) break;
        if (face.flags & kFaceClosedPortal) continue;
        if (!FaceCornersValid(s, face)) continue;
        const int32_t linkedPiece = int32_t(FaceShaderBits(face.flags));
        const bool outdoors = linkedPiece == int32_t(kPortalNoLink);
        const int32_t linked = outdoors ? -1 : PieceSector(first, linkedPiece);
        if (!outdoors && linked < 0) continue;  // a link to a piece the file does not have
        // The sound-environment check runs before the facing and clipping tests, so a portal
        // behind the camera can still become the listener's opening.
        if (!outdoors) NoteEnvironmentPortal(sector, linked, s, f);
        const Vec3 p0 = Add(origin, s.positions[face.corners[0]]);
        // Skips portals whose normal points away from the eye.
        if (Dot(p0, face.normal) > 0.0f) continue;
        Vec3 c[4];
        bool near = false;
        for (int i = 0; i < 4; ++i) {
            c[i] = ToCamera(Add(origin, s.positions[face.corners[i]]));
            // A portal needs at least one corner with z below 1.5; one wholly further behind the
            // camera is skipped.
            near = near || c[i].z < kPortalNearShift;
        }
        if (!near) continue;
        PortalPolygon.count = 4;
        for (int i = 0; i < 4; ++i) PortalPolygon.corners[i] = Vec3{c[i].x, c[i].y, c[i].z - kPortalNearShift};
        // Normal (0, 0, -1) keeps the shifted z at or below 0. At least three corners must survive
        // this and every stack level.
        bool seen = ClipPortalPolygon(Vec3{0.0f, 0.0f, -1.0f}) >= 3;
        for (int32_t level = 0; seen && level < Stack.levels; ++level)
            for (int i = 0; seen && i < 4; ++i) seen = ClipPortalPolygon(Stack.planes[level][i]) >= 3;
        if (!seen) continue;
        Vec3 planes[4];
        // The edge planes come from the unclipped corners. When several portals reach the same
        // sector, the last one found overwrites the earlier planes.
        EdgePlanes(c, planes);
        if (outdoors) {
            ++SceneState.terrainPortalCount;
            for (int i = 0; i < 4; ++i) SceneState.terrainPortalPlanes[i] = planes[i];
        } else {
            for (int i = 0; i < 4; ++i) SectorViews[linked].portalPlanes[i] = planes[i];
        }
        const int32_t added = AddSectorToSRL(first, linkedPiece, face.flags & kFaceViewBits);
        // For an outdoor link, `linked` is -1, but `added` is 0 there, so Sectors[linked] is never
        // read.
        if (!added || !RenderVars.extendportals || !(Sectors[linked].flags & kSectorExtendsPortals)) continue;
        if (Stack.levels >= kClipStackLevels) continue;
        for (int i = 0; i < 4; ++i) Stack.planes[Stack.levels][i] = SectorViews[linked].portalPlanes[i];
        ++Stack.levels;
        if (DebugVars.showportalproc) {
            char line[160];
            std::snprintf(line, sizeof line, "Extend from %s to %s", s.name, SectorName(linked));
            AddGreyMessage(line);
        }
        // Recursion happens only while the pushed level leaves room, so the depth is bounded by
        // kClipStackLevels.
        if (Stack.levels < kClipStackLevels) ExtendSRLThroughPortals(first, linkedPiece, ox, oy, oz);
        --Stack.levels;
    }
}

void BuildRenderListThroughPortals(int32_t first, int32_t piece, int32_t clip) {
    const int32_t sector = PieceSector(first, piece);
    // Sectors already drawn are skipped, and a failed add (already listed or list full) stops the
    // recursion. This breaks portal cycles and bounds the depth by the list capacity.
    if (sector < 0 || SectorDrawnFlags[sector]) return;
    if (!AddSectorToRenderList(sector, clip ? RenderVars.portalclip : 0)) return;
    const Sector& s = Sectors[sector];
    if (!s.faces || !s.positions) return;
    const Vec3 origin = Sub(s.origin, Camera.position);
    float kx, ky;
    ScreenFactors(kx, ky);
    for (int32_t f = 0; f < s.faceCount; ++f) {
        const SectorFace& face = s.faces[f];
        if (!(face.flags & kFacePortal)) break;
        if (face.flags & kFaceClosedPortal) continue;
        const int32_t linkedPiece = int32_t(FaceShaderBits(face.flags));
        if (linkedPiece == int32_t(kPortalNoLink) || !FaceCornersValid(s, face)) continue;
        const int32_t linked = PieceSector(first, linkedPiece);
        if (linked < 0) continue;
        if (Dot(Add(origin, s.positions[face.corners[0]]), face.normal) > 0.0f) continue;
        Vec3 c[4];
        uint32_t all = 0xFF;
        int corners = 0;
        // Corners are outcode-tested up to the first one at or behind z = -0.1. For z = -5, -5,
        // 0.2 only the first two count, and a first corner already behind skips the portal.
        for (; corners < 4; ++corners) {
            c[corners] = ToCamera(Add(origin, s.positions[face.corners[corners]]));
            if (c[corners].z > kListBehindZ) break;
            all &= CornerOutcode(c[corners], kx, ky);
        }
        if (corners == 0 || all != 0) continue;
        // The corners not yet transformed are completed so the edge planes use all four. No
        // clipping against the parent portal happens here.
        for (int i = corners; i < 4; ++i) c[i] = ToCamera(Add(origin, s.positions[face.corners[i]]));
        EdgePlanes(c, SectorViews[linked].portalPlanes);
        BuildRenderListThroughPortals(first, linkedPiece, 1);
    }
}

bool TestSectorBoxVisible() {
    // False when there is no current sector. The raw box is taken relative to the sector's origin.
    const int32_t sector = CurrentSectorIndex();
    if (sector < 0) return false;
    const Sector& s = Sectors[sector];
    const float box[6] = {s.rawBox.minX, s.rawBox.maxX, s.rawBox.minY, s.rawBox.maxY, s.rawBox.minZ, s.rawBox.maxZ};
    return ScreenBoxVisible(box, Sub(s.origin, Camera.position), float(VideoVars.sx), float(VideoVars.sy));
}

bool TestBoxInFrustum(const float box[6], const Vec3& position) {
    return ScreenBoxVisible(box, Sub(position, Camera.position), float(VideoVars.sx), float(VideoVars.sy));
}

bool TestBoxVisibleWithHints(float x0, float x1, float y0, float y1, float z0, float z1, float px,
                             float py, float pz, int32_t sector) {
    // An unknown sector counts as visible.
    if (!ValidSector(sector)) return true;
    // These are the planes the last walk stored for the sector, through the eye, so the box is
    // tested in the same camera-relative space.
    const Vec3* planes = SectorViews[sector].portalPlanes;
    if (PointInsideFourPlanes(planes, px, py, pz)) return true;
    // The box is rejected only when all eight corners lie behind the same plane. A box straddling
    // two planes' outsides still counts as visible.
    uint32_t all = 0xF;
    for (int i = 0; i < 8; ++i) {
        const Vec3 c{px + ((i & 1) ? x1 : x0), py + ((i & 2) ? y1 : y0), pz + ((i & 4) ? z1 : z0)};
        uint32_t code = 0;
        for (int k = 0; k < 4; ++k)
            if (Dot(c, planes[k]) < 0.0f) code |= 1u << k;
        all &= code;
    }
    return all == 0;
}
