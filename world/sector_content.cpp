/*
 * Places the content of loaded sector pieces in the world. PlaceSectorFile gives every piece of a
 * sector file the file's origin; PlaceSectorObjects and AddSectorWaterBodies add that origin to
 * piece-local positions, so they give world positions only after it has run. Each placed object is
 * looked up by name as an item type, then an entity type, then a character type, and handed to the
 * matching spawner. Water faces become water bodies, one per whole-number level, and their corners
 * mark cells of WaterIndex.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/placed_content.h"
#include "world/placed_content_local.h"
#include "world/resource_list.h"
#include "world/resource_list_local.h"
#include "world/sector.h"
#include "world/sector_local.h"
#include "world/terrain_layers.h"

namespace {

// A piece creates at most 8 new water levels; faces at further new levels mark their cells with
// kNoWaterBody.
constexpr int kNewWaterLevelsPerPiece = 8;

// A fixed text field as a terminated string.
template <size_t N>
void FieldText(const char (&field)[N], char (&out)[N + 1]) {
    std::memcpy(out, field, N);
    out[N] = '\0';
}

void PlaceSectorCharacter(const SectorObject& object, int32_t type, const Vec3& at) {
    CharacterSpawn spawn{};
    spawn.position = at;
    spawn.type = type;
    spawn.aiState = object.param1;
    spawn.mode = 1;
    // Characters face the negated yaw converted by kPlacementDegreeRadians; items in
    // PlacePieceObjects take it unnegated.
    spawn.yaw = -(static_cast<float>(object.yaw) * kPlacementDegreeRadians);
    spawn.id = object.param2;
    spawn.variantBits = object.variantBits;
    spawn.animationSlot = object.animationSlot;
    spawn.value = object.value;
    spawn.group = static_cast<int32_t>(object.groupId);
    // Only the kObjectSpawnFlag bit of the object flags passes to the spawn.
    spawn.flags = object.flags & kObjectSpawnFlag;
    const int32_t character = SpawnCharacter(spawn);
    if (character < 0) {
        // The logged position is the piece-local one, not the world position.
        printlogef("Error: Can't place sector character at %d,%d\n", TruncToInt(object.position.x),
                   TruncToInt(object.position.z));
        ErrorBeep();
        return;
    }
    char handler[sizeof object.text + 1];
    FieldText(object.text, handler);
    // The object's text field names the handler bound to the new character.
    BindCharacterHandler(character, handler);
    if (object.flags & kObjectFullHealth) Characters[character].health = 65000.0f;
}

void PlacePieceObjects(int32_t pieceIndex) {
    const Sector& piece = Sectors[pieceIndex];
    // Cells under the piece are marked even when none of its objects passes the filters.
    MarkCellsUnderObject(piece);
    for (int32_t i = 0; piece.objects && i < piece.objectCount; ++i) {
        SectorObject object;
        CopyPlacedObject(object, piece.objects[i]);
        // Objects outside the current game mode or skill mask are skipped.
        if (!PassesPlacementFilters(object.gameMode, object.skillMask)) continue;
        const Vec3 at{object.position.x + piece.origin.x, object.position.y + piece.origin.y,
                      object.position.z + piece.origin.z};
        // The item lookup lower-cases the name; the exact entity lookup sees that copy too.
        char name[sizeof object.typeName + 1];
        FieldText(object.typeName, name);
        LowerCase(name);
        // A lookup result of 0 means not found, so item, entity and character types are tried in
        // that order and the first match wins.
        if (int32_t item = FindItemType(name)) {
            AddMapSectorObject(kSlotItem, static_cast<uint16_t>(item), at.x, at.y, at.z,
                               static_cast<uint16_t>(pieceIndex),
                               static_cast<float>(object.yaw) * kPlacementDegreeRadians,
                               static_cast<uint16_t>(object.param1), static_cast<uint16_t>(object.param2));
        } else if (int32_t entity = FindEntityType(name)) {
            char text[sizeof object.text + 1], itemName[sizeof object.itemName + 1];
            FieldText(object.text, text);
            FieldText(object.itemName, itemName);
            const EntityPlacement placement{object.yaw, object.angle2, object.angle3, object.param2,
                                            text, itemName};
            AddEntity(placement, entity, at.x, at.y, at.z, pieceIndex);
        } else if (int32_t character = FindCharacterType(name)) {
            PlaceSectorCharacter(object, character, at);
        } else {
            printlogef("Error: Unknown item: %s\n", name);
            ErrorBeep();
        }
    }
}

void MarkWaterCorner(float x, float z, uint8_t body) {
    // The negated test also rejects NaN. Example: x 1300, z 600 marks column 2, row 1 of the
    // 512-unit cells.
    if (!(x >= 0.0f && z >= 0.0f && x < 262144.0f && z < 262144.0f)) return;
    WaterIndex[TruncToInt(z / 512.0f) * kTerrainGridSide + TruncToInt(x / 512.0f)] = body;
}

int32_t FindWaterBody(int32_t level) {
    // Scans from the newest body, so the latest body at a level wins; -1 when none matches.
    for (int32_t b = WaterBodyCount - 1; b >= 0; --b)
        if (WaterBodies[b].level == level) return b;
    return -1;
}

void AddPieceWater(const Sector& piece) {
    int32_t added = 0;
    for (int32_t f = 0; piece.faces && piece.positions && f < piece.faceCount; ++f) {
        const SectorFace& face = piece.faces[f];
        if (FaceKind(face.flags) != kFaceKindWater) continue;
        bool cornersOk = true;
        for (uint16_t c : face.corners) cornersOk = cornersOk && c < piece.vertexCount;
        if (!cornersOk) continue;
        const Vec3& c0 = piece.positions[face.corners[0]];
        const Vec3& c2 = piece.positions[face.corners[2]];
        // Faces whose corners 0 and 2 differ by more than 4 in height are not level and are
        // skipped.
        if (std::fabs(c0.y - c2.y) > 4.0f) continue;
        const float level = piece.origin.y + c0.y;
        // Bodies are matched by the truncated level, so 100.2 and 100.9 share one.
        const int32_t whole = TruncToInt(level);
        int32_t body = FindWaterBody(whole);
        if (body < 0 && added < kNewWaterLevelsPerPiece && WaterBodyCount < kMaxWaterBodies) {
            printlogf("Add water in sector (%s), level %d", piece.name, whole);
            WaterBody& water = WaterBodies[WaterBodyCount];
            water = WaterBody{};
            water.level = whole;
            water.levelF = level;
            water.surface1 = static_cast<float>(piece.waterScale) / 1024.0f;
            const int32_t number = piece.textureNumbers ? piece.textureNumbers[f] : 0;
            const int32_t slot =
                number >= 0 && number < kSectorTextureSlots ? piece.textureSlots[number] : 0;
            water.color = TextureAverageColor(slot);
            // The bottom is the world height of the piece's raw box floor.
            water.bottom = piece.origin.y + piece.rawBox.minY;
            body = WaterBodyCount++;
            ++added;
        }
        const uint8_t mark = body < 0 ? kNoWaterBody : static_cast<uint8_t>(body);
        // Only the cells under the face's corners are marked, not the cells inside a large face.
        for (uint16_t c : face.corners) {
            const Vec3& p = piece.positions[c];
            MarkWaterCorner(p.x + piece.origin.x, p.z + piece.origin.z, mark);
        }
    }
}

} // namespace

bool PlaceSectorFile(int32_t file, float x, float y, float z) {
    if (file < 0 || file >= SectorFiles.count) return false;
    SectorFileEntry& entry = SectorFiles.files[file];
    entry.origin = Vec3{x, y, z};
    // The piece range is clipped to 0..SectorCount - 1.
    const int32_t last = std::min(entry.firstSector + entry.sectorCount, SectorCount);
    for (int32_t s = std::max(entry.firstSector, 0); s < last; ++s) {
        Sectors[s].origin = Vec3{x, y, z};
        // Pieces flagged kSectorMerged keep their second origin.
        if (!(Sectors[s].flags & kSectorMerged)) Sectors[s].secondOrigin = Vec3{x, y, z};
    }
    return true;
}

void PlaceSectorObjects() {
    for (int32_t cell = 0; cell < kMapSectorCellCount; ++cell) {
        for (int32_t slot = 0; slot < MapSectorCells[cell].objectCount; ++slot) {
            const MapSectorSlot& s = MapSectorCells[cell].slots[slot];
            // Sector-file slots must come first in a cell: the first slot of another kind ends
            // that cell.
            if (s.kind != kSlotSectorFile) break;
            if (s.index >= SectorFiles.count) continue;
            const SectorFileEntry& entry = SectorFiles.files[s.index];
            const int32_t last = std::min(entry.firstSector + entry.sectorCount, SectorCount);
            for (int32_t piece = std::max(entry.firstSector, 0); piece < last; ++piece)
                PlacePieceObjects(piece);
        }
    }
}

void AddSectorWaterBodies() {
    for (int32_t s = 0; s < SectorCount; ++s)
        if (Sectors[s].flags & kSectorHasWater) AddPieceWater(Sectors[s]);
}

void MarkCellsUnderObject(const Sector& piece) {
    auto bound = [](float v, int32_t widen) {
        // Marker cells are 256 units wide, widened by one cell on each side and clamped to the
        // grid; e.g. a box from 1000 to 1800 marks columns 2 to 8.
        return std::clamp(TruncToInt(v) / 256 + widen, 0, kMarkerGridSide - 1);
    };
    const int32_t x0 = bound(piece.box.minX + piece.origin.x, -1);
    const int32_t x1 = bound(piece.box.maxX + piece.origin.x, 1);
    const int32_t z0 = bound(piece.box.minZ + piece.origin.z, -1);
    const int32_t z1 = bound(piece.box.maxZ + piece.origin.z, 1);
    for (int32_t z = z0; z <= z1; ++z)
        for (int32_t x = x0; x <= x1; ++x) TerrainCellFlags[z * kMarkerGridSide + x] |= kCellUnderSector;
}

// A byte copy of the whole record.
void CopyPlacedObject(SectorObject& to, const SectorObject& from) { std::memcpy(&to, &from, sizeof to); }
