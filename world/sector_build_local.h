// What only the world folder itself uses of the sector build: its steps and the sorted edge
// table.
#pragma once

#include <cstdint>

#include "world/sector_build.h"

// The post-load build of Sectors[index], in the order the steps depend on each other.
void BuildSector(int32_t index);

// Normal = normalise((c2 - c0) x (c1 - c0)) with components near 0 or 1 snapped; centre =
// mean of the corners (three for a triangle).
void CalcFaceNormals(Sector& sector);
// Only while "r.realshadows" is not 0: the sorted edge table and every face's side edges.
void BuildSectorEdges(Sector& sector);
// Local centre, centre and extent of group g from its vertices.
void CalcGroupBounds(Sector& sector, int32_t group);
// The subsector grid (at most 8 x 2 x 8 cells) and the face and vertex lists of each cell.
void CreateSubsectors(Sector& sector);
void SplitSubsectors(Sector& sector, int32_t subsector);
// Gives faces without a light map the reference face's map with a constant UV.
void CheckSectorShadowMap(int32_t index);

// Adds face `face` to the edge of side a-b: completes the reversed edge b-a when it exists,
// otherwise inserts a new edge at its sorted place.
void InsertEdge(Sector& sector, const Vec3& normal, uint32_t a, uint32_t b, int32_t face);
// Three-probe binary search for `key` in edges low..high (inclusive) starting at middle:
// the 1-based edge index, or 0 when the key is not there.
int32_t SearchEdge(const Sector& sector, int32_t middle, int32_t low, int32_t high,
                   uint32_t key);
// The position before which `key` belongs in edges low..high (0 for an empty table).
int32_t SearchEdgeInsertPos(const Sector& sector, int32_t middle, int32_t low, int32_t high,
                            uint32_t key);
// The edge a-b or b-a, or -1.
int32_t FindEdge(const Sector& sector, uint32_t a, uint32_t b);

inline uint32_t EdgeKey(uint32_t a, uint32_t b) { return (a << 16) | b; }
