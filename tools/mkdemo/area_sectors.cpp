// The demo area's sector files. "house" holds two rooms joined by a portal: the hall, whose
// doorway is a portal to the outdoors closed by the door group, and the workshop with the
// lift platform and the lever. "tower" is one tall room with a pool of water and its own
// doorway to the outdoors. Both have outside walls and roofs as well, so that they are solid
// from outside. Coordinates are relative to the file's origin (its marker).
#include <array>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kdata/byte_writer.h"
#include "tools/kdata/sector_writer.h"
#include "tools/mkdemo/demo_area.h"

namespace mkdemo {
namespace {

using kdata::CsfVec3;

enum Texture : int32_t {
    kPlaster = 0, kPlanks = 1, kMetal = 2, kStone = 3, kPool = 4, kFlame = 5, kMirrorGlass = 6, kGlass = 7, kTorchWood = 8
};
const std::vector<std::string> kTextures = {"demo\\plaster.bmp", "demo\\planks.bmp", "demo\\metal.bmp",
                                            "demo\\stone.bmp",   "demo\\pool.bmp",   "demo\\flame.bmp",
                                            "demo\\mirror.tga",  "demo\\glass.bmp",  "demo\\torch_wood.bmp"};
constexpr uint32_t kKindPlain = 0, kKindWater = 7, kKindGroupMark = 10;
// Face flags: a face that players and physics bodies pass through, and one that characters
// pass through (the collision gathering of each leaves such faces out).
constexpr uint32_t kPassedByPlayersAndBodies = 0x4, kPassedByCharacters = 0x8;
// Emitter texts as the file numbers them from 0: the path, the group it rides on, the
// procedure that makes its sound.
constexpr int kEmitterPathText = 3, kEmitterGroupText = 4, kEmitterSoundText = 7;
constexpr int kEmitterEffectText = 0, kEmitterLightText = 1;
// Emitter flags: what it makes, and that it runs while its piece is not drawn.
constexpr uint32_t kEmitterSoundFlag = 0x1, kEmitterEffectsFlag = 0x2, kEmitterLightFlag = 0x4;
constexpr uint32_t kEmitterUndrawnFlag = 0x4000;

// Adds a quad of four corners in order; its normal is (c2 - c0) x (c1 - c0).
void Quad(kdata::CsfPiece& p, const std::array<CsfVec3, 4>& corners, int32_t texture, uint32_t group = 0,
          uint32_t kind = kKindPlain, uint32_t extraFlags = 0, uint32_t shader = 0) {
    const uint32_t first = uint32_t(p.vertices.size());
    for (const CsfVec3& c : corners) p.vertices.push_back(c);
    kdata::CsfFace f;
    f.corners = {first, first + 1, first + 2, first + 3};
    f.flags = kdata::CsfStoredFaceFlags(kdata::CsfFaceFlags(kind, shader, group, extraFlags));
    f.texture = texture;
    f.colors = {kdata::CsfStoredColor(0xFFFFFFFF), kdata::CsfStoredColor(0xFFFFFFFF),
                kdata::CsfStoredColor(0xFFFFFFFF), kdata::CsfStoredColor(0xFFFFFFFF)};
    f.uvs = {0, 1, 1, 0, 0, 0, 1, 1};
    p.faces.push_back(f);
}

// A portal: the same quad written with opposite corner order by the two pieces it joins; a
// portal no other piece shares leads outdoors. Portals lead a piece's face list. Seen from
// inside, the outdoors stays hidden (terrain, water, sky, the outdoor pieces) until a portal
// whose view bits name them is in sight, so a doorway to the outdoors carries both.
constexpr uint32_t kPortalFlag = 0x20, kOutdoorViewBits = 0x40 | 0x80;
void Portal(kdata::CsfPiece& p, const std::array<CsfVec3, 4>& corners, bool outdoors = false) {
    Quad(p, corners, kPlaster, 0, kKindPlain, kPortalFlag | (outdoors ? kOutdoorViewBits : 0));
}
std::array<CsfVec3, 4> Reversed(const std::array<CsfVec3, 4>& c) { return {c[3], c[2], c[1], c[0]}; }

// A piece the portal walk may go on through: from the workshop, the hall's doorway to the
// outdoors is followed through the inner doorway, and opens the outdoors to the view.
constexpr uint32_t kPieceWalkedThrough = 0x2;

// A closed box whose faces all belong to `group`: doors, platforms, levers.
void Box(kdata::CsfPiece& p, CsfVec3 lo, CsfVec3 hi, int32_t texture, uint32_t group) {
    auto v = [&](int i) { return CsfVec3{i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]}; };
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& q : quads) Quad(p, {v(q[0]), v(q[1]), v(q[2]), v(q[3])}, texture, group);
}

// The inside of a room: floor, ceiling and four walls facing inwards. A wall named in
// `openingWall` (0: z = lo, 1: x = hi, 2: z = hi, 3: x = lo) gets a doorway from `a` to `b`
// along the wall, `height` high.
struct Opening {
    int wall;
    float a, b, height;
};

// A point of a room's wall from (along, up, out): `along` runs so that the wall's inside looks
// into the room, `out` leads away from the room.
CsfVec3 WallPoint(const CsfVec3& lo, const CsfVec3& hi, int wall, float s, float y, float out = 0.0f) {
    switch (wall) {
    case 0: return {s, y, lo[2] - out};
    case 1: return {hi[0] + out, y, s};
    case 2: return {hi[0] - (s - lo[0]), y, hi[2] + out};
    default: return {lo[0] - out, y, hi[2] - (s - lo[2])};
    }
}

// Calls `panel`(a, b, ya, yb) for the panels of wall `wall` from s0 to s1 along and y0 to y1
// up, around the wall's opening in `openings` if it has one; returns that opening.
template <typename Panel>
const Opening* WallPanels(const std::vector<Opening>& openings, int wall, float s0, float s1, float y0, float y1,
                          Panel panel) {
    const Opening* hole = nullptr;
    for (const Opening& o : openings)
        if (o.wall == wall) hole = &o;
    if (!hole) {
        panel(s0, s1, y0, y1);
        return nullptr;
    }
    panel(s0, hole->a, y0, y1);
    panel(hole->b, s1, y0, y1);
    panel(hole->a, hole->b, y0 + hole->height, y1);
    return hole;
}

void Room(kdata::CsfPiece& p, CsfVec3 lo, CsfVec3 hi, const std::vector<Opening>& openings, int32_t floorTexture) {
    const float x0 = lo[0], x1 = hi[0], y0 = lo[1], y1 = hi[1], z0 = lo[2], z1 = hi[2];
    Quad(p, {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}}, floorTexture);
    Quad(p, {{{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}}, kPlaster);
    for (int wall = 0; wall < 4; ++wall) {
        auto at = [&](float s, float y) { return WallPoint(lo, hi, wall, s, y); };
        WallPanels(openings, wall, wall % 2 == 0 ? x0 : z0, wall % 2 == 0 ? x1 : z1, y0, y1,
                   [&](float a, float b, float ya, float yb) {
                       Quad(p, {at(a, ya), at(a, yb), at(b, yb), at(b, ya)}, kPlaster);
                   });
    }
}

// The outside of a room: walls `kWallThickness` beyond its own, looking out, so that whatever
// comes from outside meets a face it can see (a face seen from behind stops nothing), and a
// roof. `walls` names the walls with an outside (numbered as in Room); a wall's outside runs
// past the room's corners where its neighbour has one too, so that the corners close. Each
// doorway in `doorways` goes through the thickness, with its jambs and lintel. The ground
// under the buildings sinks below their floors, and a little beside them too: each outside
// wall, under its doorway as well, reaches `kWallFooting` below the floor, so that no gap
// shows between it and the ground.
constexpr float kWallThickness = 16.0f;
constexpr float kWallFooting = 32.0f;
CsfVec3 Sub(const CsfVec3& a, const CsfVec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
CsfVec3 Cross(const CsfVec3& u, const CsfVec3& v) {
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}
float Dot(const CsfVec3& a, const CsfVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A quad looking toward `facing`, whichever way round its corners are given.
void QuadFacing(kdata::CsfPiece& p, const std::array<CsfVec3, 4>& c, const CsfVec3& facing, int32_t texture) {
    const bool ahead = Dot(Cross(Sub(c[2], c[0]), Sub(c[1], c[0])), facing) > 0.0f;
    Quad(p, ahead ? c : Reversed(c), texture);
}
void Outside(kdata::CsfPiece& p, CsfVec3 lo, CsfVec3 hi, const std::vector<int>& walls,
             const std::vector<Opening>& doorways, int32_t wallTexture, int32_t roofTexture) {
    const float x0 = lo[0], x1 = hi[0], y0 = lo[1], y1 = hi[1], z0 = lo[2], z1 = hi[2];
    auto has = [&](int wall) { return std::find(walls.begin(), walls.end(), wall) != walls.end(); };
    const float t = kWallThickness;
    for (const int wall : walls) {
        auto at = [&](float s, float y, float out) { return WallPoint(lo, hi, wall, s, y, out); };
        const float s0 = (wall % 2 == 0 ? x0 : z0) - (has((wall + 3) % 4) ? t : 0.0f);
        const float s1 = (wall % 2 == 0 ? x1 : z1) + (has((wall + 1) % 4) ? t : 0.0f);
        const CsfVec3 out = Sub(at(s0, y0, 1.0f), at(s0, y0, 0.0f));
        const Opening* hole = WallPanels(doorways, wall, s0, s1, y0, y1, [&](float a, float b, float ya, float yb) {
            QuadFacing(p, {at(a, ya, t), at(a, yb, t), at(b, yb, t), at(b, ya, t)}, out, wallTexture);
        });
        QuadFacing(p, {at(s0, y0 - kWallFooting, t), at(s0, y0, t), at(s1, y0, t), at(s1, y0 - kWallFooting, t)}, out,
                   wallTexture);
        if (!hole) continue;
        // The doorway's jambs, looking into it from either side, and its lintel's underside.
        const float top = y0 + hole->height;
        const CsfVec3 along = Sub(at(1.0f, y0, 0.0f), at(0.0f, y0, 0.0f));
        const CsfVec3 back = {-along[0], -along[1], -along[2]};
        QuadFacing(p, {at(hole->a, y0, 0), at(hole->a, top, 0), at(hole->a, top, t), at(hole->a, y0, t)}, along,
                   wallTexture);
        QuadFacing(p, {at(hole->b, y0, 0), at(hole->b, top, 0), at(hole->b, top, t), at(hole->b, y0, t)}, back,
                   wallTexture);
        QuadFacing(p, {at(hole->a, top, 0), at(hole->b, top, 0), at(hole->b, top, t), at(hole->a, top, t)},
                   {0, -1, 0}, wallTexture);
    }
    const float rx0 = x0 - (has(3) ? t : 0.0f), rx1 = x1 + (has(1) ? t : 0.0f);
    const float rz0 = z0 - (has(0) ? t : 0.0f), rz1 = z1 + (has(2) ? t : 0.0f);
    QuadFacing(p, {{{rx0, y1, rz0}, {rx1, y1, rz0}, {rx1, y1, rz1}, {rx0, y1, rz1}}}, {0, 1, 0}, roofTexture);
}

// The corner colours of the faces from `first` on, lit by the sky and the sun alone: outside
// walls and roofs. Faces toward the sun show their texture about as painted, the others a
// little darker, east a shade lighter than north, so that every side of a building reads
// apart from its neighbours.
void SunlitCorners(kdata::CsfPiece& p, size_t first) {
    const CsfVec3 sun = {-0.5f, 0.70710678f, -0.5f};  // toward the sun ("sunDirection"), south-west
    for (size_t i = first; i < p.faces.size(); ++i) {
        kdata::CsfFace& f = p.faces[i];
        const CsfVec3& c0 = p.vertices[f.corners[0]];
        CsfVec3 n = Cross(Sub(p.vertices[f.corners[2]], c0), Sub(p.vertices[f.corners[1]], c0));
        const float length = std::sqrt(Dot(n, n));
        if (length > 0.0f)
            for (float& x : n) x /= length;
        const float lit = 0.75f + 0.35f * std::max(Dot(n, sun), 0.0f) + 0.08f * n[0];
        const uint32_t level = uint32_t(std::clamp(128.0f * lit, 0.0f, 150.0f));
        f.colors.fill(kdata::CsfStoredColor(level << 24 | level << 16 | level << 8 | 0xFFu));
    }
}

kdata::CsfLight Lamp(CsfVec3 at) {
    kdata::CsfLight light;
    light.field1 = at;
    light.field2 = 0xFFE0C080;
    light.field4 = {1024.0f, 0.0f, 0.0f};
    return light;
}

// A lamp with a lens flare: its colour (0..255 a channel), flare size and flare intensity.
kdata::CsfLight FlareLamp(CsfVec3 at) {
    kdata::CsfLight light = Lamp(at);
    light.field4 = {255.0f, 224.0f, 160.0f};
    light.field6 = 6;
    light.field7 = 12;
    return light;
}

// The corner colours of a piece's faces, lit by its lamps. The sector drawer doubles texture
// times colour, so 0x80 a channel shows a texture as painted and white would show it twice
// as bright: every corner gets a dim ambient and each lamp's colour by distance and by how
// squarely the face looks at it, held below 1.25 times the painted brightness.
void LightCorners(kdata::CsfPiece& p) {
    constexpr float kAmbient = 72.0f, kLampReach = 1536.0f, kLampStrength = 0.6f, kBrightest = 160.0f;
    for (kdata::CsfFace& f : p.faces) {
        const CsfVec3 &c0 = p.vertices[f.corners[0]], &c1 = p.vertices[f.corners[1]], &c2 = p.vertices[f.corners[2]];
        CsfVec3 n = Cross(Sub(c2, c0), Sub(c1, c0));
        const float length = std::sqrt(Dot(n, n));
        if (length > 0.0f)
            for (float& x : n) x /= length;
        for (size_t k = 0; k < 4; ++k) {
            float rgb[3] = {kAmbient, kAmbient, kAmbient};
            for (const kdata::CsfLight& light : p.lights) {
                const CsfVec3 d = Sub(light.field1, p.vertices[f.corners[k]]);
                const float distance = std::sqrt(Dot(d, d));
                if (!(distance < kLampReach) || distance <= 0.0f) continue;
                const float facing = std::max(Dot(n, d) / distance, 0.25f);
                const float w = (1.0f - distance / kLampReach) * facing * kLampStrength;
                for (int c = 0; c < 3; ++c) rgb[c] += w * float((light.field2 >> (16 - 8 * c)) & 0xFF);
            }
            // The loaded corner colour is red, green, blue, alpha from the top byte down.
            uint32_t colour = 0xFFu;
            for (int c = 0; c < 3; ++c) colour |= uint32_t(std::min(rgb[c], kBrightest)) << (24 - 8 * c);
            f.colors[k] = kdata::CsfStoredColor(colour);
        }
    }
}

kdata::CsfGroup Group(const std::string& name, CsfVec3 pivot) {
    kdata::CsfGroup g;
    g.name = name;
    g.pivot = pivot;
    return g;
}

kdata::CsfObject Placed(const std::string& type, CsfVec3 at, const std::string& text = "") {
    kdata::CsfObject o;
    o.type = type;
    o.position = at;
    o.text = text;
    return o;
}

// The outdoor crate stack, in the hall's coordinates.
constexpr float kStackX = 880, kStackZ = -400;

// The doorway of the hall, shared by the outdoor portal and the door group.
const std::array<CsfVec3, 4> kHallDoorway = {{{384, 0, 0}, {384, 256, 0}, {640, 256, 0}, {640, 0, 0}}};
// The mirror in the hall's north wall (z = 1024), facing into the room; it fills an opening of
// the wall so that nothing of the wall is drawn over what it shows.
constexpr float kMirrorFrom = 300.0f, kMirrorTo = 700.0f, kMirrorTop = 400.0f;
const std::array<CsfVec3, 4> kHallMirror = {{{724, 0, 1024}, {724, 400, 1024}, {324, 400, 1024}, {324, 0, 1024}}};
// The mirror's shader: the third of the area's shader lists ("hall_mirror" in shader.cfg).
constexpr uint32_t kMirrorShader = 2;
// The shader of the water running down the tower's wall: the fourth of the area's shader
// lists ("water_fall" in shader.cfg).
constexpr uint32_t kFallShader = 3;
// The opening between the hall and the workshop.
const std::array<CsfVec3, 4> kInnerDoorway = {{{1024, 0, 384}, {1024, 256, 384}, {1024, 256, 640}, {1024, 0, 640}}};

kdata::CsfPiece Hall() {
    kdata::CsfPiece p;
    p.name = "hall";
    p.flags = kPieceWalkedThrough;
    p.ambientName = "demo\\room.wav";
    Portal(p, kHallDoorway, true);  // to the outdoors: no piece shares it
    Portal(p, kInnerDoorway);  // to the workshop
    Room(p, {0, 0, 0}, {1024, 512, 1024},
         {{0, 384, 640, 256}, {1, 384, 640, 256}, {2, kMirrorFrom, kMirrorTo, kMirrorTop}}, kPlanks);
    Quad(p, kHallMirror, kMirrorGlass, 0, kKindPlain, 0, kMirrorShader);
    p.groups = {Group("door", {512, 0, 0})};
    Box(p, {392, 0, -8}, {632, 248, 8}, kPlanks, 1);
    p.lights = {FlareLamp({512, 448, 512})};
    kdata::CsfObject guard = Placed("guard", {768, 0, 768}, "level_idle_handler");
    guard.param1 = 1;  // stands idle until it notices the player
    // The torch on the west wall, where its emitter burns (below): a bracket out of the wall,
    // a wooden handle and the flame over it, all part of the room and lit by the torch's own
    // flickering light. A placed object would cast the sun's shadow across the hall's floor
    // (the house's roof casts none), and would stand in the shadow it casts itself.
    p.objects = {Placed("medkit", {256, 16, 768}), guard};
    Box(p, {0, 250, 506}, {60, 262, 518}, kTorchWood, 0);
    Box(p, {54, 224, 502}, {74, 320, 522}, kTorchWood, 0);
    Box(p, {48, 320, 496}, {80, 366, 528}, kFlame, 0);
    // A stack of three crates on the ground outside, east of the door: set down a hair apart,
    // so that they settle without bouncing.
    for (int k = 0; k < 3; ++k)
        p.objects.push_back(Placed("crate", {kStackX, 64.5f + 128.5f * float(k), kStackZ}));
    kdata::CsfEmitter torch;
    torch.name = "torch";
    torch.position = {64, 320, 512};
    torch.texts[kEmitterSoundText] = "torch_sound";
    // Sparks (20 a second, thrown up) and a flickering light, also while the hall is not drawn.
    torch.flags = kEmitterSoundFlag | kEmitterEffectsFlag | kEmitterLightFlag | kEmitterUndrawnFlag;
    torch.texts[kEmitterEffectText] = "torch_spark";
    torch.texts[kEmitterLightText] = "torch_light";
    torch.words = {0, 4096, 1, 0, 2, 0, 20, 1, 0, 120};
    kdata::CsfEmitter drift;
    drift.name = "drift";
    drift.position = {512, 384, 512};
    drift.texts[kEmitterPathText] = "drift.pth";
    drift.words = {0, 4096, 1, 0, 4, 0, 0, 0, 0, 0};
    drift.box = {256, 64, 256};
    p.emitters = {torch, drift};
    return p;
}

kdata::CsfPiece Workshop() {
    kdata::CsfPiece p;
    p.name = "workshop";
    p.flags = kPieceWalkedThrough;
    p.ambientName = "demo\\room.wav";
    Portal(p, Reversed(kInnerDoorway));
    Room(p, {1024, 0, 0}, {2048, 768, 1024}, {{3, 384, 640, 256}}, kStone);
    p.groups = {Group("lift", {1750, 0, 750}), Group("lever", {1115, 128, 115})};
    Box(p, {1600, 0, 600}, {1900, 32, 900}, kMetal, 1);
    Box(p, {1100, 128, 100}, {1130, 256, 130}, kMetal, 2);
    p.lights = {Lamp({1536, 700, 512})};
    // Crates dropped a little above the floor (their models are centred, 128 units a side).
    // Bodies out of sight stand still until their room is drawn, so they start close to the
    // floor and settle within the tour's short look into the workshop.
    p.objects = {Placed("crate", {1300, 72, 800}), Placed("crate", {1160, 80, 860}),
                 Placed("crate", {1460, 90, 800})};
    // Along the south wall, in view from the middle of the room: a steel ball that shines where
    // the light catches it and a chrome vase that mirrors its surroundings.
    p.objects.push_back(Placed("steel_ball", {1190, kSteelBallRadius, 200}));
    p.objects.push_back(Placed("chrome_vase", {1400, 0, 200}));
    // In the south-east corner, away from the crates' way and the lift: a stone grown over
    // with moss (fur shells).
    p.objects.push_back(Placed("mossy_stone", {1760, 0, 240}));
    kdata::CsfEmitter hum;
    hum.name = "hum";
    hum.position = {1750, 64, 750};
    hum.texts[kEmitterGroupText] = "lift";
    hum.words = {0, 2048, 1, 0, 1, 0, 0, 0, 0, 0};
    p.emitters = {hum};
    return p;
}

// The tower's pool, its basin's rim and the glass pane behind it, in the tower's coordinates.
constexpr float kPoolFrom = 256.0f, kPoolTo = 768.0f, kPoolLevel = 48.0f, kRimTop = 56.0f, kRimWidth = 16.0f;
constexpr float kPaneZ = 832.0f, kPaneFrom = 320.0f, kPaneTo = 704.0f, kPaneTop = 320.0f;
// The pane's shader: the fifth of the area's shader lists ("glass_pane" in shader.cfg).
constexpr uint32_t kGlassShader = 4;

// The pool's basin: a rim of stone round the water, its outside down to the floor, its top and
// a lip over the water inside.
void PoolRim(kdata::CsfPiece& p) {
    const float a = kPoolFrom, b = kPoolTo, o = kRimWidth;
    const float box[4][4] = {{a - o, a - o, b + o, a}, {b, a - o, b + o, b + o}, {a - o, b, b + o, b + o},
                             {a - o, a - o, a, b + o}};
    for (const auto& r : box)
        QuadFacing(p, {{{r[0], kRimTop, r[1]}, {r[2], kRimTop, r[1]}, {r[2], kRimTop, r[3]}, {r[0], kRimTop, r[3]}}},
                   {0, 1, 0}, kStone);
    // Outside, facing away from the water: south, east, north, west.
    QuadFacing(p, {{{a - o, 0, a - o}, {b + o, 0, a - o}, {b + o, kRimTop, a - o}, {a - o, kRimTop, a - o}}}, {0, 0, -1},
               kStone);
    QuadFacing(p, {{{b + o, 0, a - o}, {b + o, 0, b + o}, {b + o, kRimTop, b + o}, {b + o, kRimTop, a - o}}}, {1, 0, 0},
               kStone);
    QuadFacing(p, {{{a - o, 0, b + o}, {b + o, 0, b + o}, {b + o, kRimTop, b + o}, {a - o, kRimTop, b + o}}}, {0, 0, 1},
               kStone);
    QuadFacing(p, {{{a - o, 0, a - o}, {a - o, 0, b + o}, {a - o, kRimTop, b + o}, {a - o, kRimTop, a - o}}}, {-1, 0, 0},
               kStone);
    // The lip above the water, facing it.
    QuadFacing(p, {{{a, kPoolLevel, a}, {b, kPoolLevel, a}, {b, kRimTop, a}, {a, kRimTop, a}}}, {0, 0, 1}, kStone);
    QuadFacing(p, {{{b, kPoolLevel, a}, {b, kPoolLevel, b}, {b, kRimTop, b}, {b, kRimTop, a}}}, {-1, 0, 0}, kStone);
    QuadFacing(p, {{{a, kPoolLevel, b}, {b, kPoolLevel, b}, {b, kRimTop, b}, {a, kRimTop, b}}}, {0, 0, -1}, kStone);
    QuadFacing(p, {{{a, kPoolLevel, a}, {a, kPoolLevel, b}, {a, kRimTop, b}, {a, kRimTop, a}}}, {1, 0, 0}, kStone);
}

kdata::CsfPiece Tower() {
    kdata::CsfPiece p;
    p.name = "tower";
    p.ambientName = "demo\\drip.wav";
    Portal(p, {{{384, 0, 0}, {384, 320, 0}, {640, 320, 0}, {640, 0, 0}}}, true);
    Room(p, {0, 0, 0}, {1024, 1536, 1024}, {{0, 384, 640, 320}}, kStone);
    // The pool: a water surface in a basin a little above the floor, looking up. Like the
    // lake's surface it stops nobody: players, thrown bodies and characters pass through it and
    // wade in the basin (the water body the area load makes of it tells them they are in water).
    Quad(p, {{{kPoolFrom, kPoolLevel, kPoolFrom}, {kPoolTo, kPoolLevel, kPoolFrom}, {kPoolTo, kPoolLevel, kPoolTo},
              {kPoolFrom, kPoolLevel, kPoolTo}}},
         kPool, 0, kKindWater, kPassedByPlayersAndBodies | kPassedByCharacters);
    PoolRim(p);
    // Water running down the east wall, just in front of it, from high up to the floor: its
    // material ("water_fall", the fourth of shader.cfg) scrolls its ripples down.
    Quad(p, {{{1022, 0, 320}, {1022, 600, 320}, {1022, 600, 704}, {1022, 0, 704}}}, kPool, 0, kKindPlain, 0,
         kFallShader);
    p.waterScale = 2048;
    // A glass pane standing on the floor behind the pool, facing the doorway, in a metal frame:
    // group 1, marked as glass by the kind of its first face, with its glass value (word 1) and
    // shard size (word 2, a float). Its material ("glass_pane") lets the room show through.
    kdata::CsfGroup glass = Group("glass", {(kPaneFrom + kPaneTo) / 2, kPaneTop / 2, kPaneZ});
    glass.words = {1, std::bit_cast<uint32_t>(48.0f), 0};
    p.groups = {glass};
    Quad(p, {{{kPaneFrom, 0, kPaneZ}, {kPaneTo, 0, kPaneZ}, {kPaneTo, kPaneTop, kPaneZ}, {kPaneFrom, kPaneTop, kPaneZ}}},
         kGlass, 1, kKindGroupMark, 0, kGlassShader);
    Box(p, {kPaneFrom - 16, 0, kPaneZ - 8}, {kPaneFrom, kPaneTop + 16, kPaneZ + 8}, kMetal, 0);
    Box(p, {kPaneTo, 0, kPaneZ - 8}, {kPaneTo + 16, kPaneTop + 16, kPaneZ + 8}, kMetal, 0);
    Box(p, {kPaneFrom, kPaneTop, kPaneZ - 8}, {kPaneTo, kPaneTop + 16, kPaneZ + 8}, kMetal, 0);
    p.lights = {Lamp({512, 1400, 512})};
    // Two light crates by the doorway, either side of the way in, to throw at the pane.
    p.objects = {Placed("light_crate", {160, 72, 200}), Placed("light_crate", {864, 72, 200})};
    // Drops falling from high up into the pool, a few a second ("pool_drop" in demo.cfg).
    kdata::CsfEmitter drops;
    drops.name = "drops";
    drops.position = {512, 1100, 512};
    drops.flags = kEmitterEffectsFlag;
    drops.texts[kEmitterEffectText] = "pool_drop";
    drops.words = {0, 2048, 1, 0, 0, 0, 4, 1, 0, 0};
    drops.box = {440, 0, 440};
    p.emitters = {drops};
    return p;
}

// The house seen from outside: plastered walls round the hall and the workshop, the hall's
// doorway through them, and plank roofs. The two rooms share the wall at x = 1024; above the
// hall's roof the workshop's west wall has an outside of its own, in the plane of the room's.
void HouseOutside(kdata::CsfPiece& hall, kdata::CsfPiece& workshop) {
    size_t first = hall.faces.size();
    Outside(hall, {0, 0, 0}, {1024, 512, 1024}, {0, 2, 3}, {{0, 384, 640, 256}}, kPlaster, kPlanks);
    SunlitCorners(hall, first);
    first = workshop.faces.size();
    Outside(workshop, {1024, 0, 0}, {2048, 768, 1024}, {0, 1, 2}, {}, kPlaster, kPlanks);
    const float t = kWallThickness;
    QuadFacing(workshop, {{{1024, 512, -t}, {1024, 768, -t}, {1024, 768, 1024 + t}, {1024, 512, 1024 + t}}},
               {-1, 0, 0}, kPlaster);
    SunlitCorners(workshop, first);
}

void TowerOutside(kdata::CsfPiece& tower) {
    const size_t first = tower.faces.size();
    Outside(tower, {0, 0, 0}, {1024, 1536, 1024}, {0, 1, 2, 3}, {{0, 384, 640, 320}}, kStone, kStone);
    SunlitCorners(tower, first);
}

} // namespace

bool WriteDemoSectors(const std::string& root) {
    const std::string sectors = root + "/data/areas/demo/sectors/";
    kdata::CsfFile house;
    house.pieces = {Hall(), Workshop()};
    for (kdata::CsfPiece& piece : house.pieces) LightCorners(piece);
    HouseOutside(house.pieces[0], house.pieces[1]);
    house.textures = kTextures;
    kdata::CsfFile tower;
    tower.pieces = {Tower()};
    LightCorners(tower.pieces[0]);
    TowerOutside(tower.pieces[0]);
    tower.textures = kTextures;
    return kdata::WriteFile(sectors + "house.csf", kdata::WriteCsfFile(house)) &&
           kdata::WriteFile(sectors + "tower.csf", kdata::WriteCsfFile(tower));
}

} // namespace mkdemo
