// Glass panes breaking into shards. A pane is a quad face of a glass group of a sector piece;
// the break fractures it around the impact into a small triangle at the impact and strips
// growing outward to the frame, and every shard flies off as a two-sided model carried by an
// effect object of the type "gfx_glasspart". A break always comes from the glass game event,
// so every peer breaks the same pane. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct Model;

// At most this many shard faces a break; a fracture that would make more is refused whole.
constexpr uint32_t kGlassShardLimit = 4095;
// The shard size of a glass group that gives none.
constexpr float kGlassDefaultShardSize = 64.0f;
// A shard value that keeps the piece waiting longest (start delay 10000 x 90 ms).
constexpr int32_t kGlassKeptShardValue = 10000;
constexpr int32_t kGlassDelayPerValueMs = 90;
// Within this distance an explosion throws the pieces.
constexpr float kGlassBlastReach = 768.0f;

// The state of one fracture. `mesh` is the work mesh being filled: its face layer 0 holds the
// corner texture coordinates (four u, then four v) and layerValues[0] the material,
// faceWordD the shard value (an integer), faceNormals the normal.
struct GlassFracturer {
    float shardSize;
    uint16_t material;
    Vec3 normal;
    UvMapper mapper;
    Mesh* mesh;
    // Set when a shard did not fit the mesh (faces, or four vertices a face) or passed
    // kGlassShardLimit: the fracture is then incomplete and the break must be refused.
    bool overflow;
};

// Breaks pane `face` of sector `sector` (the glass game event): (x, y, z) is the impact (the
// group centre), (ex, ey, ez) the explosion and `power` its strength. Nothing happens for a
// sector or face outside the tables, a face that is locked or of no group, or a break that
// would make too many shards; otherwise the pieces are spawned and the group is locked.
void SpawnGlassParticles(float x, float y, float z, float ex, float ey, float ez, float power, int32_t sector,
                         int32_t face);

// Fractures the single quad of `mesh` around `impact` (the quad's frame). False, the mesh
// untouched, when there is no mesh or it does not hold exactly one quad. Check
// fracturer.overflow afterwards.
bool FractureGlassQuad(GlassFracturer& fracturer, Mesh* mesh, const Vec3& impact);
// Cuts the region between the edge a-b and the edge q-r (q == r: the impact point) into an
// inner piece and strips outward, ring number `ring` first. `last` marks the band of a
// corner, whose last strip is never kept.
void SplitStrip(GlassFracturer& fracturer, Vec3 a, Vec3 b, Vec3 q, Vec3 r, int32_t ring, bool last);
// Appends one shard (a triangle when p2 == p3, else a quad) with its corners as new vertices;
// its shard value is kGlassKeptShardValue when `keep` is set, else trunc(value). False (and
// the overflow flag set) when it does not fit.
bool EmitShard(GlassFracturer& fracturer, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3,
               float value, bool keep);
// Turns shard `shard` of `mesh` into a flying piece: a two-sided model on a "gfx_glasspart"
// effect object at origin + the shard's centre. `texture` is the texture table slot the
// piece is drawn with. The object's index, or -1 when none was made (the model is then freed).
int32_t ShatterGlass(const Mesh& mesh, uint32_t shard, const Vec3& origin, const Vec3& blast, float power,
                     int32_t sector, int32_t glassValue, uint32_t faceValue, uint32_t texture);

// Gives a one-sided model its back: every vertex again, moved by -4 x (dx, dy, dz), and every
// face again with the corners reversed and the normal negated. The model's arrays need room
// for twice its vertex, face and texture-coordinate counts; false (nothing changed) when its
// capacities are too small.
bool BuildGlassPieceMesh(Model& model, float dx, float dy, float dz);
