/*
 * Places the loaded sector files at the terrain markers that name them and merges consecutive
 * files whose names share the part up to the first underscore into one file. It also numbers all
 * groups of the area globally, links the portal faces of pieces within a file, and answers name
 * lookups for sectors, groups and actions. LinkSectors runs PlaceSectorsOnTerrain first, because
 * the merge offsets are differences of the placed origins. A merge rewrites SectorFiles, the
 * markers and the moved pieces together, so marker values keep naming the right file index. The
 * lookups only read Sectors, their groups and the action table.
 */
#include "world/sector_link.h"

#include <cstring>

#include "core/core.h"
#include "world/sector_build.h"
#include "world/sector_local.h"
#include "world/sector_services.h"
#include "world/terrain_layers.h"

// next starts at 1, the first number CreateGGroups gives out.
GGroupTable GGroups = {{}, 1};

namespace {

// Marker values from kMarkerFirstSectorFile to 511 name a sector file by their distance from
// kMarkerFirstSectorFile; the placement clears values 513 to 65533 and leaves 512, 65534 and 65535
// as they are.
constexpr uint16_t kMarkerLastSectorFile = 511;
constexpr uint16_t kMarkerLastValid = 512;
constexpr uint16_t kMarkerKeptHigh = 65534;
// Two portals pair when their four-corner sums differ by less than 1 unit and their normals add up
// to a vector shorter than 0.01, that is, they face opposite ways, as (0,0,1) and (0,0,-1) do.
constexpr float kPortalSumTolerance = 1.0f;
constexpr float kPortalNormalTolerance = 0.01f;
constexpr int kLookupNameSize = 256;

bool NamesSector(int32_t index, const char* name) {
    return std::strcmp(Sectors[index].name, name) == 0;
}

void AddToBox(SectorBox& box, float dx, float dy, float dz) {
    box.minX += dx, box.maxX += dx;
    box.minY += dy, box.maxY += dy;
    box.minZ += dz, box.maxZ += dz;
}

void AddTo(Vec3& v, float dx, float dy, float dz) {
    v.x += dx, v.y += dy, v.z += dz;
}

// Adds the positions of all four corner slots, so a triangle whose last slot repeats a corner
// counts that corner twice; the sum is compared directly, not divided into a centre.
Vec3 CornerSum(const Sector& s, const SectorFace& face) {
    Vec3 sum{0.0f, 0.0f, 0.0f};
    for (uint16_t corner : face.corners) Vec3Add(sum, sum, s.positions[corner]);
    return sum;
}

// Only the 8 bits at kFaceShaderShift are replaced; every other face flag stays.
void SetPortalLink(SectorFace& face, uint32_t link) {
    face.flags = (face.flags & ~(0xFFu << kFaceShaderShift)) | (link << kFaceShaderShift);
}

// Leading portal faces of a piece: the portals come first in its face list.
int32_t LeadingPortals(const Sector& s) {
    // Counting stops at the first face without kFacePortal, so a portal listed after any other
    // face is never linked.
    int32_t n = 0;
    while (n < s.faceCount && (s.faces[n].flags & kFacePortal)) ++n;
    return n;
}

// j's pieces must sit right after i's in Sectors, because i then covers them just by growing
// sectorCount. Each piece of j is shifted by the difference of the two placed origins and given
// i's origin, so its world position stays: with from.origin.x 1024 and into.origin.x 512, dx is
// 512 and a vertex at local x 10 becomes 522, still 1034 in the world. The old origin is kept in
// secondOrigin.
bool MergeFiles(int32_t i, int32_t j) {
    if (i < 0 || j < 0 || i >= SectorFiles.count || j >= SectorFiles.count || i == j) return false;
    SectorFileEntry& into = SectorFiles.files[i];
    const SectorFileEntry& from = SectorFiles.files[j];
    if (from.firstSector != into.firstSector + into.sectorCount) {
        printlogef("Sector file %s does not follow %s in the resource list: not merged\n",
                   from.name, into.name);
        return false;
    }
    const float dx = from.origin.x - into.origin.x;
    const float dy = from.origin.y - into.origin.y;
    const float dz = from.origin.z - into.origin.z;
    for (int32_t p = 0; p < from.sectorCount; ++p) {
        Sector& s = Sectors[from.firstSector + p];
        s.flags |= kSectorMerged;
        s.secondOrigin = s.origin;
        MoveSector(s, dx, dy, dz);
        // The piece now stands where its new file stands; the light-map pass samples the
        // terrain around this origin before the placement sets it again.
        s.origin = into.origin;
    }
    // Marker values index SectorFiles, so removing entry j clears the markers of j and moves those
    // of later files down by one; without this they would name the wrong file after the shift.
    for (uint16_t& marker : SectorMarkers) {
        if (marker < kMarkerFirstSectorFile || marker > kMarkerLastSectorFile) continue;
        const int32_t f = marker - kMarkerFirstSectorFile;
        if (f == j) marker = kMarkerEmpty;
        else if (f > j) marker = uint16_t(marker - 1);
    }
    // The entries after j slide down one place and the freed last entry is zeroed, keeping
    // SectorFiles packed from 0 to count-1.
    into.sectorCount += from.sectorCount;
    std::memmove(&SectorFiles.files[j], &SectorFiles.files[j + 1],
                 sizeof(SectorFileEntry) * size_t(SectorFiles.count - j - 1));
    SectorFiles.count -= 1;
    std::memset(&SectorFiles.files[SectorFiles.count], 0, sizeof(SectorFileEntry));
    return true;
}

} // namespace

// Placement must come first: MergeFiles takes its offsets from the origins it sets.
void LinkSectors() {
    PlaceSectorsOnTerrain();
    // The bound is read again on each pass because merging shrinks SectorFiles.count.
    for (int32_t i = 0; i < SectorFiles.count - 1; ++i) {
        char* name = SectorFiles.files[i].name;
        char* underscore = std::strchr(name, '_');
        if (!underscore) continue;
        // Cuts the file's own name in place after its first underscore, so "hall_0" stays "hall_"
        // from here on; a name without an underscore merges nothing.
        std::memset(underscore + 1, 0, size_t(name + kSectorFileNameSize - (underscore + 1)));
        // Each following file whose name contains that prefix anywhere is merged into i. After a
        // merge the next file moves up to i + 1, so the loop keeps testing the same slot until a
        // name does not match or a merge is refused.
        while (i + 1 < SectorFiles.count && std::strstr(SectorFiles.files[i + 1].name, name)) {
            if (!MergeFiles(i, i + 1)) break;
        }
    }
}

// Scans the marker grid row by row; when several markers name the same file, the last one scanned
// sets its origin.
void PlaceSectorsOnTerrain() {
    bool reported[kMaxSectorFiles + 1] = {};
    for (int32_t z = 0; z < kMarkerGridSide; ++z) {
        for (int32_t x = 0; x < kMarkerGridSide; ++x) {
            uint16_t& marker = SectorMarkers[z * kMarkerGridSide + x];
            if (marker > kMarkerLastValid && marker < kMarkerKeptHigh) {
                marker = kMarkerEmpty;
                continue;
            }
            if (marker < kMarkerFirstSectorFile || marker > kMarkerLastSectorFile) continue;
            const int32_t f = marker - kMarkerFirstSectorFile;
            // Each missing file is reported once per scan; all of its markers are cleared.
            if (f >= SectorFiles.count) {
                if (!reported[f]) {
                    printlogef("Sector marker names a sector file that is not loaded: %d\n", f);
                    reported[f] = true;
                }
                marker = kMarkerEmpty;
                continue;
            }
            SectorFileEntry& file = SectorFiles.files[f];
            // The origin is the marker cell's corner at the cell's recorded height: cell (3, 5)
            // gives x = 3 times kMarkerCellSize and z = 5 times kMarkerCellSize.
            const Vec3 origin{float(x) * kMarkerCellSize,
                              float(MarkerHeights[z * kMarkerGridSide + x]),
                              float(z) * kMarkerCellSize};
            file.origin = origin;
            for (int32_t p = 0; p < file.sectorCount; ++p) {
                Sector& s = Sectors[file.firstSector + p];
                s.origin = origin;
                // Merged pieces keep the second origin MergeFiles stored, which is where they
                // stood before the merge.
                if (!(s.flags & kSectorMerged)) s.secondOrigin = origin;
            }
        }
    }
}

void MergeSectorFile(int32_t i, int32_t j) { MergeFiles(i, j); }

// Each array is skipped while its pointer is null, and only the first three faceCenters values are
// moved, because the fourth is not a coordinate. Groups 0 to groupCount are moved, capped at
// kSectorGroupSlots.
void MoveSector(Sector& s, float dx, float dy, float dz) {
    for (int32_t v = 0; v < s.vertexCount && s.positions; ++v) AddTo(s.positions[v], dx, dy, dz);
    for (int32_t f = 0; f < s.faceCount && s.faceCenters; ++f) {
        s.faceCenters[f][0] += dx;
        s.faceCenters[f][1] += dy;
        s.faceCenters[f][2] += dz;
    }
    for (int32_t i = 0; i < s.objectCount && s.objects; ++i) AddTo(s.objects[i].position, dx, dy, dz);
    for (int32_t i = 0; i < s.lightCount && s.lights; ++i) AddTo(s.lights[i].field1, dx, dy, dz);
    for (int32_t i = 0; i < s.emitterCount && s.emitters; ++i)
        AddTo(s.emitters[i].position, dx, dy, dz);
    for (int32_t g = 0; g <= s.groupCount && g < kSectorGroupSlots; ++g) {
        AddTo(s.groups[g].basePosition, dx, dy, dz);
        AddTo(s.groups[g].position, dx, dy, dz);
        AddToBox(s.groups[g].box, dx, dy, dz);
    }
    AddTo(s.origin, dx, dy, dz);
    AddTo(s.center, dx, dy, dz);
    AddToBox(s.rawBox, dx, dy, dz);
    AddToBox(s.box, dx, dy, dz);
    for (int32_t i = 0; i < s.aiNodeCount && s.aiNodes; ++i)
        AddTo(s.aiNodes[i].position, dx, dy, dz);
    CalcSectorBounds(s);
    for (int32_t i = 0; i < s.subsectorCount && i < kMaxSubsectors; ++i) {
        AddTo(s.subsectors[i].center, dx, dy, dz);
        AddToBox(s.subsectors[i].box, dx, dy, dz);
    }
}

// Gives out numbers in sector order, groups 1 to groupCount of each sector, and writes each number
// back into the group's globalNumber. Group names are lower-cased in place, so the sector's own
// group names change too. When the counter reaches 1024, next is stored before the halt, recording
// how far the numbering got.
void CreateGGroups() {
    int32_t counter = 1;
    for (int32_t index = 0; index < SectorCount; ++index) {
        Sector& s = Sectors[index];
        for (int32_t g = 1; g <= s.groupCount && g < kSectorGroupSlots; ++g) {
            if (counter >= kGGroupSlots) {
                GGroups.next = counter;
                AbnormalHalt("GGroups counter exceeds 1024");
                return;
            }
            SectorGroup& group = s.groups[g];
            LowerCase(group.name);
            GGroup& entry = GGroups.groups[counter];
            std::memcpy(entry.name, group.name, sizeof entry.name);
            group.globalNumber = counter;
            entry.sector = index;
            entry.group = g;
            entry.trigger = group.trigger;
            entry.flags = group.flags;
            ++counter;
        }
    }
    GGroups.next = counter;
}

// Only pieces of the same file are compared, and the stored link is the partner's piece number
// within that file (q), not its index in Sectors. Each face starts unlinked, and when several
// partners match, the last one found wins. Each pair is tested from both sides, so the work grows
// with the square of the file's portal count.
void RefreshPortalLinks() {
    for (int32_t f = 0; f < SectorFiles.count; ++f) {
        const SectorFileEntry& file = SectorFiles.files[f];
        for (int32_t p = 0; p < file.sectorCount; ++p) {
            Sector& s = Sectors[file.firstSector + p];
            const int32_t portals = LeadingPortals(s);
            for (int32_t i = 0; i < portals; ++i) {
                SectorFace& face = s.faces[i];
                SetPortalLink(face, kPortalNoLink);
                const Vec3 sum = CornerSum(s, face);
                for (int32_t q = 0; q < file.sectorCount; ++q) {
                    if (q == p) continue;
                    const Sector& other = Sectors[file.firstSector + q];
                    const int32_t otherPortals = LeadingPortals(other);
                    for (int32_t k = 0; k < otherPortals; ++k) {
                        const SectorFace& partner = other.faces[k];
                        Vec3 d, n;
                        const Vec3 otherSum = CornerSum(other, partner);
                        Vec3Sub(sum, d, otherSum);
                        Vec3Add(face.normal, n, partner.normal);
                        if (Vec3Length(d) < kPortalSumTolerance &&
                            Vec3Length(n) < kPortalNormalTolerance)
                            SetPortalLink(face, uint32_t(q));
                    }
                }
            }
        }
    }
}

// An in-range index that still names the sector is returned without a scan; otherwise the first
// match from 0 wins and is cached in sector.
int32_t FindSector(const char* name, int32_t& sector) {
    if (!name) return sector = -1;
    if (sector >= 0 && sector < SectorCount && NamesSector(sector, name)) return sector;
    for (int32_t i = 0; i < SectorCount; ++i)
        if (NamesSector(i, name)) return sector = i;
    return sector = -1;
}

int32_t FindSectorNoCase(const char* name, int32_t& sector) {
    // Unlike FindSector, a null name leaves sector untouched and returns it.
    if (!name) return sector;
    char lower[kLookupNameSize];
    CopyLower(lower, sizeof lower, name);
    return FindSector(lower, sector);
}

void FindSectorGroup(const char* sectorName, const char* groupName, int32_t& sector,
                     int32_t& group) {
    sector = -1;
    group = 0;
    if (!sectorName || !groupName) return;
    char sectorLower[kLookupNameSize], groupLower[kLookupNameSize];
    CopyLower(sectorLower, sizeof sectorLower, sectorName);
    CopyLower(groupLower, sizeof groupLower, groupName);
    // The scan goes on past sectors of that name that lack the group, so without a group match
    // sector ends as the last sector of that name and group stays 0.
    for (int32_t i = 0; i < SectorCount; ++i) {
        if (!NamesSector(i, sectorLower)) continue;
        sector = i;
        const int32_t g = FindGroupInSector(Sectors[i], groupLower);
        if (g > 0) {
            group = g;
            return;
        }
    }
}

void ResolveSectorGroup(const char* sectorName, const char* groupName, int32_t& sector,
                        int32_t& group) {
    sector = -1;
    group = 0;
    if (!sectorName || !groupName) return;
    char sectorLower[kLookupNameSize], groupLower[kLookupNameSize];
    CopyLower(sectorLower, sizeof sectorLower, sectorName);
    CopyLower(groupLower, sizeof groupLower, groupName);
    int32_t results = 0;
    // take counts every match; the second one halts and returns false so that the scan stops at
    // once.
    auto take = [&](int32_t s, int32_t g) {
        if (++results > 1) {
            AbnormalHalt("Multiple link results for sector: %s[%s]", sectorLower, groupLower);
            return false;
        }
        sector = s;
        group = g;
        return true;
    };
    for (int32_t i = 0; i < SectorCount; ++i) {
        if (!NamesSector(i, sectorLower)) continue;
        const Sector& s = Sectors[i];
        // An empty group name matches the sector itself as group 0, so two sectors of one name are
        // already ambiguous.
        if (groupLower[0] == 0) {
            if (!take(i, 0)) return;
            continue;
        }
        for (int32_t g = 1; g <= s.groupCount && g < kSectorGroupSlots; ++g)
            if (std::strcmp(s.groups[g].name, groupLower) == 0 && !take(i, g)) return;
    }
    if (results == 0) AbnormalHalt("Sector[Group]: %s[%s] not found.", sectorLower, groupLower);
}

int32_t FindGroupInSector(const Sector& sector, const char* name) {
    if (!name) return 0;
    for (int32_t g = 1; g <= sector.groupCount && g < kSectorGroupSlots; ++g)
        if (std::strcmp(sector.groups[g].name, name) == 0) return g;
    return 0;
}

int32_t FindGroupInSectorIndex(int32_t sector, const char* name) {
    if (sector < 0 || sector >= SectorCount) return 0;
    return FindGroupInSector(Sectors[sector], name);
}

int32_t FindAction(const char* name) {
    if (!name) return -1;
    const int32_t count = ActionLookupCount();
    for (int32_t i = 0; i < count; ++i) {
        // Actions without a name are skipped.
        const char* actionName = ActionLookupName(i);
        if (actionName && std::strcmp(actionName, name) == 0) return i;
    }
    return -1;
}

int32_t FindActionByGroup(int32_t sector, int32_t group) {
    const int32_t count = ActionLookupCount();
    for (int32_t i = 0; i < count; ++i) {
        int32_t s = -1, g = -1;
        // Only entries for which ActionLookupTarget succeeds are compared.
        if (ActionLookupTarget(i, s, g) && s == sector && g == group) return i;
    }
    return -1;
}
