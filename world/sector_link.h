// Linking the sector files of an area (placement at their terrain markers, merging numbered
// parts of one room, global group numbers, portal links) and the name lookups of sectors,
// groups and actions. Main thread only: the linking steps run during the area load, the
// lookups from console commands, scripts and the frame's world logic.
#pragma once

#include <cstdint>

#include "world/sector.h"

constexpr int kGGroupSlots = 1024;  // numbers 1 to 1023; 0 is never given out

struct GGroup {
    char name[kSectorNameSize];  // lower case
    int32_t sector;
    int32_t group;     // number within the sector
    int32_t trigger;   // the group's trigger index at numbering time
    uint32_t flags;    // the group's flags at numbering time
};
struct GGroupTable {
    GGroup groups[kGGroupSlots];
    int32_t next;  // the next number to give out; the game reset sets it to 1
};
extern GGroupTable GGroups;

// Places every sector file at its marker, then merges files that are numbered parts of one
// room ("hall_0", "hall_1", ... following each other in SectorFiles).
void LinkSectors();
// The marker scan: invalid markers and markers naming a file that does not exist are cleared.
void PlaceSectorsOnTerrain();
// Merges file j into file i and removes j from SectorFiles. The pieces of j must follow
// those of i in Sectors; otherwise nothing is merged and "errors.log" says so.
void MergeSectorFile(int32_t i, int32_t j);
// Moves a piece by d: its geometry, objects, lights, emitters, groups, AI nodes, origin,
// boxes and subsectors. The initial box, group matrices and centres and light maps stay.
void MoveSector(Sector& sector, float dx, float dy, float dz);
// Numbers every group of the area from 1 in sector order. More than 1023 groups halt with
// "GGroups counter exceeds 1024".
void CreateGGroups();
// Links the leading portal faces of each piece to the portal of another piece of the same
// file with the same corner sum and the opposite normal (255: no partner).
void RefreshPortalLinks();

// The first sector named exactly `name`; `sector` is tried first and kept when it still
// names it (a cached index is used only when it lies in 0..SectorCount-1). Writes and
// returns the index, -1 when none.
int32_t FindSector(const char* name, int32_t& sector);
// The same for the lower-cased name (at most 255 characters); a null name changes nothing
// and returns the index passed in.
int32_t FindSectorNoCase(const char* name, int32_t& sector);
// Lenient: the first group (from 1) named `group` of a sector named `sector` (both
// lower-cased); without such a group the last sector of that name and group 0; without
// either name or a matching sector, -1 and 0.
void FindSectorGroup(const char* sectorName, const char* groupName, int32_t& sector,
                     int32_t& group);
// Strict, for linking actions and triggers: exactly one result (an empty group name means
// the sector itself, group 0). A second result halts with "Multiple link results for
// sector: %s[%s]", none with "Sector[Group]: %s[%s] not found.". A null name gives -1 and
// 0.
void ResolveSectorGroup(const char* sectorName, const char* groupName, int32_t& sector,
                        int32_t& group);
// The group (from 1) named exactly `name`, or 0; 0 for a null name.
int32_t FindGroupInSector(const Sector& sector, const char* name);
int32_t FindGroupInSectorIndex(int32_t sector, const char* name);

// The first action named exactly `name`, or -1.
int32_t FindAction(const char* name);
// The first action whose default target (its first thread slot) is that sector and group,
// or -1.
int32_t FindActionByGroup(int32_t sector, int32_t group);
