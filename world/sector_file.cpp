/*
 * Loads chunked sector files into the global Sectors table, one sector per piece chunk, and reads
 * the file's texture names and any light maps into SectorLightMaps. LoadSectorFile walks the
 * top-level chunks and hands each piece to ReadSectorChunk, which frees and zeroes the target
 * sector and runs a PieceReader. PieceReader sends each sub-chunk to a count reader, to the
 * table-driven array reader built on kArrayChunks, or to a special handler, then Finish checks the
 * result and fixes it up. Counts must come before the corners chunk, which allocates the arrays,
 * and array chunks must come after it. Once the file is read, each piece is built, texture slots
 * are filled in, and SectorCount and SectorFiles.count advance; the release and reset functions
 * below undo this state.
 */
#include "world/sector_file.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/core.h"
#include "world/resource_services.h"
#include "world/resource_tables.h"
#include "world/sector_build.h"
#include "world/sector_build_local.h"
#include "world/sector_file_local.h"
#include "world/sector_link.h"
#include "world/sector_local.h"
#include "world/texture_image_local.h"

// The file's texture-name records.
constexpr int kCsfTextureNameSize = 64;

// Reads one piece into `sector`, the header of its chunk having been read. `path` names the
// file in error messages.
static void ReadSectorChunk(Sector& sector, ChunkFile& file, const char* path);
// Allocates the arrays from the counts: lights and objects when their counts are not 0,
// emitters always, the vertex and face arrays when the vertex count is not 0. An array that
// exists is kept (never reallocated). A refused block halts with "Memory allocation error".
static void AllocSectorArrays(Sector& sector);
// Zeroes the record, counts included. The caller frees its arrays first.
static void ClearSector(Sector& sector);

// Each file's pieces take consecutive entries, starting at the SectorCount value from before the
// file was read.
Sector Sectors[kMaxSectors];
// Only advanced at the end of LoadSectorFile, after every piece of the file has been read and
// built.
int32_t SectorCount = 0;
SectorFileTable SectorFiles;
// Slot 0 holds the default light map and `next` starts at 1, so light maps read from files fill
// slots 1 and up.
SectorLightMapTable SectorLightMaps = {{}, 1};

namespace {

// Side and texel value of the default light map that CreateDefaultSectorLightMap builds in slot 0.
constexpr int32_t kDefaultLightMapSide = 16;
constexpr uint32_t kDefaultLightMapTexel = 0xFF808080u;
// Lights, objects, emitters and AI nodes a piece may hold; the format gives no limit, this
// one keeps a damaged count from asking for gigabytes.
constexpr int32_t kMaxSectorRecords = kMaxSectorElements;

// The texture names of the file being read and the corner indices of the piece being read.
char TextureNames[kSectorTextureSlots][kCsfTextureNameSize];
// Holds four corner indices per face, from the corners chunk until Finish copies them into the
// faces. It is a single shared buffer, so only one piece can be in the middle of being read.
uint32_t CornerScratch[kMaxSectorElements * 4];

// Stores a NUL in the last byte, so a fixed-width name copied raw from the file is a C string even
// when it fills the whole field; size must not be 0.
void Terminate(char* field, size_t size) { field[size - 1] = 0; }

void FreeBlock(void* pointer) { MemFree(EngineMemory, pointer); }

// Nulls the pointer after freeing, so a later AllocArray sees the array as missing and allocates
// it again.
template <typename T>
void FreeArray(T*& pointer) {
    FreeBlock(pointer);
    pointer = nullptr;
}

// Allocates only when the pointer is null. This keeps an existing array, so FreeSector must run
// before a sector is reused. The byte size is computed in size_t, so a count of 0 asks for 0
// bytes.
template <typename T>
void AllocArray(T*& pointer, size_t elementSize, int32_t count) {
    if (!pointer)
        pointer = static_cast<T*>(AllocOrHalt(EngineMemory, elementSize * size_t(count)));
}

// The arrays a fixed-size array sub-chunk can write into, with their element stride.
enum class ArrayKind {
    // FaceWords through ThirdUvs are separate parallel per-face arrays with raw strides; they are
    // not fields of SectorFace.
    Positions, Faces, FaceWords, CornerColors, TextureNumbers, LightMapNumbers, Uvs,
    LightMapUvs, ThirdUvs, Lights, Groups, Objects, Emitters, AiNodes,
};

// Chooses which of the sector's counts gives the number of elements an array chunk holds.
enum class CountKind { Vertices, Faces, Lights, Groups, Objects, Emitters, AiNodes };

// Each row maps a chunk id to a destination array, the count that sizes it, a field offset and a
// byte width. For example, the group pivot row reads groupCount × 12 bytes, writing each 12-byte
// group into basePosition of consecutive SectorGroup records starting at groups[1].
struct ArrayChunk {
    uint32_t id;
    ArrayKind array;
    CountKind count;
    size_t offset;   // of the field inside the element
    size_t element;  // bytes read per element
};

// offsetof is taken on the element type, so a row writes only its own field inside each element
// and steps by sizeof that type.
#define FACE(id, member, bytes) {id, ArrayKind::Faces, CountKind::Faces, offsetof(SectorFace, member), bytes}
#define LIGHT(id, member, bytes) {id, ArrayKind::Lights, CountKind::Lights, offsetof(SectorLight, member), bytes}
#define GROUP(id, member, bytes) {id, ArrayKind::Groups, CountKind::Groups, offsetof(SectorGroup, member), bytes}
#define OBJECT(id, member, bytes) {id, ArrayKind::Objects, CountKind::Objects, offsetof(SectorObject, member), bytes}
#define EMITTER(id, member, bytes) {id, ArrayKind::Emitters, CountKind::Emitters, offsetof(Emitter, member), bytes}
#define AINODE(id, member, bytes) {id, ArrayKind::AiNodes, CountKind::AiNodes, offsetof(SectorAiNode, member), bytes}

// Each row's byte width must fit inside its field, because ReadElements copies exactly that many
// bytes into every element at the given offset. The lookup is linear, and the first row with a
// matching id wins.
const ArrayChunk kArrayChunks[] = {
    {kCsfPositions, ArrayKind::Positions, CountKind::Vertices, 0, 12},
    FACE(kCsfFaceFlags, flags, 4),
    FACE(kCsfShaderWords, shaderWord, 4),
    {kCsfFaceWords, ArrayKind::FaceWords, CountKind::Faces, 0, 4},
    {kCsfCornerColors, ArrayKind::CornerColors, CountKind::Faces, 0, 16},
    {kCsfTextureNumbers, ArrayKind::TextureNumbers, CountKind::Faces, 0, 4},
    {kCsfLightMapNumbers, ArrayKind::LightMapNumbers, CountKind::Faces, 0, 4},
    {kCsfUvs, ArrayKind::Uvs, CountKind::Faces, 0, 32},
    {kCsfLightMapUvs, ArrayKind::LightMapUvs, CountKind::Faces, 0, 32},
    {kCsfThirdUvs, ArrayKind::ThirdUvs, CountKind::Faces, 0, 32},
    LIGHT(kCsfLightField1, field1, 12),
    LIGHT(kCsfLightField2, field2, 4),
    LIGHT(kCsfLightField3, field3, 4),
    LIGHT(kCsfLightField4, field4, 12),
    LIGHT(kCsfLightField5, field5, 2),
    LIGHT(kCsfLightField6, field6, 1),
    LIGHT(kCsfLightField7, field7, 1),
    GROUP(kCsfGroupName, name, 64),
    GROUP(kCsfGroupFlags, flags, 4),
    GROUP(kCsfGroupPivot, basePosition, 12),
    GROUP(kCsfGroupMatrix, baseMatrix, 36),
    GROUP(kCsfGroupWord1, words[0], 4),
    GROUP(kCsfGroupWord2, words[1], 4),
    GROUP(kCsfGroupWord3, words[2], 4),
    OBJECT(kCsfObjectType, typeName, 32),
    OBJECT(kCsfObjectWord1, word1, 4),
    OBJECT(kCsfObjectPosition, position, 12),
    OBJECT(kCsfObjectMatrix, matrix, 36),
    OBJECT(kCsfObjectFlags, flags, 4),
    OBJECT(kCsfObjectYaw, yaw, 4),
    OBJECT(kCsfObjectParam1, param1, 4),
    OBJECT(kCsfObjectParam2, param2, 4),
    OBJECT(kCsfObjectGroupId, groupId, 4),
    OBJECT(kCsfObjectGameMode, gameMode, 4),
    OBJECT(kCsfObjectSkillMask, skillMask, 4),
    OBJECT(kCsfObjectAngle2, angle2, 4),
    OBJECT(kCsfObjectAngle3, angle3, 4),
    OBJECT(kCsfObjectVariant, variantBits, 4),
    OBJECT(kCsfObjectAnimSlot, animationSlot, 4),
    OBJECT(kCsfObjectValue, value, 4),
    OBJECT(kCsfObjectText, text, 32),
    OBJECT(kCsfObjectItem, itemName, 32),
    EMITTER(kCsfEmitterRotation, rotation, 36),
    EMITTER(kCsfEmitterPosition, position, 12),
    EMITTER(kCsfEmitterFlags, flags, 4),
    EMITTER(kCsfEmitterName, name, 32),
    EMITTER(kCsfEmitterText1, texts[0], 64),
    EMITTER(kCsfEmitterText2, texts[1], 64),
    EMITTER(kCsfEmitterText3, texts[2], 64),
    EMITTER(kCsfEmitterText4, texts[3], 64),
    EMITTER(kCsfEmitterText5, texts[4], 64),
    EMITTER(kCsfEmitterText6, texts[5], 64),
    EMITTER(kCsfEmitterText7, texts[6], 64),
    EMITTER(kCsfEmitterText8, texts[7], 64),
    EMITTER(kCsfEmitterWord1, word1, 4),
    EMITTER(kCsfEmitterWord2, nearDistance, 4),
    EMITTER(kCsfEmitterWord3, farDistance, 4),
    EMITTER(kCsfEmitterWord4, onTime, 4),
    EMITTER(kCsfEmitterWord5, onTimeRandom, 4),
    EMITTER(kCsfEmitterWord6, period, 4),
    EMITTER(kCsfEmitterWord7, pauseRandom, 4),
    EMITTER(kCsfEmitterWord8, frequency, 4),
    EMITTER(kCsfEmitterWord9, count, 4),
    EMITTER(kCsfEmitterWord10, spread, 4),
    EMITTER(kCsfEmitterWord11, speed, 4),
    EMITTER(kCsfEmitterBox, boxSize, 12),
    EMITTER(kCsfEmitterLightValues, lightValues, 32),
    AINODE(kCsfAiNames, name, 64),
    AINODE(kCsfAiWord1, words[0], 4),
    AINODE(kCsfAiWord2, words[1], 4),
    AINODE(kCsfAiWord3, words[2], 4),
    AINODE(kCsfAiWord4, words[3], 4),
    AINODE(kCsfAiWord5, words[4], 4),
    AINODE(kCsfAiWord6, words[5], 4),
    AINODE(kCsfAiText, text, 32),
    AINODE(kCsfAiWord7, word7, 4),
};

#undef FACE
#undef LIGHT
#undef GROUP
#undef OBJECT
#undef EMITTER
#undef AINODE

// A null result sends Dispatch on to its switch of special chunks.
const ArrayChunk* FindArrayChunk(uint32_t id) {
    for (const ArrayChunk& chunk : kArrayChunks)
        if (chunk.id == id) return &chunk;
    return nullptr;
}

// Dispatch accepts these ids without reading or skipping anything, so reading goes straight on to
// the next header.
bool IsSectionHeader(uint32_t id) {
    return id == kCsfSectionHeader || id == kCsfSectionLights || id == kCsfSectionObjects ||
           id == kCsfSectionEmitters || id == kCsfSectionGeometry || id == kCsfSectionFaces;
}

// First element of an array, or null while it is not allocated; and its stride.
uint8_t* ArrayBase(Sector& s, ArrayKind kind, size_t& stride) {
    switch (kind) {
    case ArrayKind::Positions: stride = sizeof(Vec3); return reinterpret_cast<uint8_t*>(s.positions);
    case ArrayKind::Faces: stride = sizeof(SectorFace); return reinterpret_cast<uint8_t*>(s.faces);
    case ArrayKind::FaceWords: stride = 4; return reinterpret_cast<uint8_t*>(s.faceWords);
    case ArrayKind::CornerColors: stride = 16; return reinterpret_cast<uint8_t*>(s.cornerColors);
    case ArrayKind::TextureNumbers: stride = 4; return reinterpret_cast<uint8_t*>(s.textureNumbers);
    case ArrayKind::LightMapNumbers: stride = 4; return reinterpret_cast<uint8_t*>(s.lightMapNumbers);
    case ArrayKind::Uvs: stride = 32; return reinterpret_cast<uint8_t*>(s.uvs);
    case ArrayKind::LightMapUvs: stride = 32; return reinterpret_cast<uint8_t*>(s.lightMapUvs);
    case ArrayKind::ThirdUvs: stride = 32; return reinterpret_cast<uint8_t*>(s.thirdUvs);
    case ArrayKind::Lights: stride = sizeof(SectorLight); return reinterpret_cast<uint8_t*>(s.lights);
    // Groups are written starting at index 1, which leaves slot 0 untouched; Finish likewise
    // terminates names only for groups 1..groupCount.
    case ArrayKind::Groups: stride = sizeof(SectorGroup); return reinterpret_cast<uint8_t*>(&s.groups[1]);
    case ArrayKind::Objects: stride = sizeof(SectorObject); return reinterpret_cast<uint8_t*>(s.objects);
    case ArrayKind::Emitters: stride = sizeof(Emitter); return reinterpret_cast<uint8_t*>(s.emitters);
    case ArrayKind::AiNodes: stride = sizeof(SectorAiNode); return reinterpret_cast<uint8_t*>(s.aiNodes);
    }
    // For a value outside the enum this gives a null base, which ReadElements reports as an error
    // when the count is positive.
    stride = 0;
    return nullptr;
}

// Returns the count as it stands when the array chunk arrives; after the corners chunk that value
// is locked.
int32_t CountOf(const Sector& s, CountKind kind) {
    switch (kind) {
    case CountKind::Vertices: return s.vertexCount;
    case CountKind::Faces: return s.faceCount;
    case CountKind::Lights: return s.lightCount;
    case CountKind::Groups: return s.groupCount;
    case CountKind::Objects: return s.objectCount;
    case CountKind::Emitters: return s.emitterCount;
    case CountKind::AiNodes: return s.aiNodeCount;
    }
    return 0;
}

// Reads one piece. Every handler returns false once the file is known to be bad; the halt
// has then been requested.
class PieceReader {
public:
    // Holds references only, so the sector and the chunk file must outlive the reader.
    PieceReader(Sector& sector, ChunkFile& file, const char* path)
        : s_(sector), cf_(file), path_(path) {}

    void Read() {
        uint32_t id = 0, size = 0;
        // Stops at the piece-end chunk or at the first header read that does not return 4. A
        // handler that fails stops reading without running Finish.
        while (ChunkFileReadHeader(cf_, id, size) == 4) {
            if (id == kCsfPieceEnd) break;
            if (!Dispatch(id)) return;
        }
        // A header read that ends without the file being marked failed still reaches Finish, so
        // the piece is checked with whatever it has read so far.
        if (ChunkFileFailed(cf_)) {
            Fail("cut short or a chunk runs past the end of the file");
            return;
        }
        Finish();
    }

private:
    // Returns false so that handlers can write `return Fail(...)`. If AbnormalHalt returns, the
    // false value travels up and stops Read.
    bool Fail(const char* what) {
        AbnormalHalt("Incorrect sector file: %s (%s)", path_, what);
        return false;
    }
    bool Truncated() { return Fail("cut short or a chunk runs past the end of the file"); }

    // Section headers are checked first, then the array table, then the special ids; any other id
    // is skipped.
    bool Dispatch(uint32_t id) {
        if (IsSectionHeader(id)) return true;
        if (const ArrayChunk* chunk = FindArrayChunk(id)) return ReadArray(*chunk);
        switch (id) {
        case kCsfName: return ReadText(s_.name, sizeof s_.name, "sector name too long");
        case kCsfAmbientName:
            return ReadText(s_.ambientName, sizeof s_.ambientName, "ambient name too long");
        case kCsfProperties: return ReadProperties();
        case kCsfSoundEnvironment:
            return ReadField(&s_.soundEnvironment, 4, "sound environment too long");
        // Light, object, emitter, face and vertex counts are locked once the corners chunk has
        // allocated their arrays. The group count is never locked, because groups live in a fixed
        // array bounded by kMaxSectorGroups. Faces and vertices are allowed up to INT32_MAX here;
        // ReadCorners applies the real cap.
        case kCsfLightCount:
            return ReadCount(s_.lightCount, kMaxSectorRecords, "light count", arraysAllocated_);
        case kCsfObjectCount:
            return ReadCount(s_.objectCount, kMaxSectorRecords, "object count", arraysAllocated_);
        case kCsfGroupCount:
            return ReadCount(s_.groupCount, kMaxSectorGroups, "group count", false);
        case kCsfEmitterCount:
            return ReadCount(s_.emitterCount, kMaxSectorRecords, "emitter count",
                             arraysAllocated_);
        case kCsfFaceCount:
            return ReadCount(s_.faceCount, INT32_MAX, "face count", arraysAllocated_);
        case kCsfVertexCount:
            return ReadCount(s_.vertexCount, INT32_MAX, "vertex count", arraysAllocated_);
        case kCsfCorners: return ReadCorners();
        // The AI node count is locked once aiNodes exists; that array is allocated by the AI
        // positions chunk, not by the corners chunk.
        case kCsfAiNodeCount:
            return ReadCount(s_.aiNodeCount, kMaxSectorRecords, "AI node count",
                             s_.aiNodes != nullptr);
        case kCsfAiPositions: return ReadAiPositions();
        case kCsfLightMap: return ReadLightMap();
        default: return Skip();
        }
    }

    bool Skip() { return ChunkFileSkipPayload(cf_) ? true : Truncated(); }

    // Reads the payload into a field of `width` bytes; a larger payload is an error.
    bool ReadField(void* field, size_t width, const char* tooLarge) {
        // A negative result is a failure: if the file is marked failed it counts as truncation,
        // otherwise the payload was wider than the field. For example, an 8-byte sound-environment
        // payload gives "sound environment too long".
        if (ChunkFileReadPayload(cf_, field, width) >= 0) return true;
        return ChunkFileFailed(cf_) ? Truncated() : Fail(tooLarge);
    }
    bool ReadText(char* field, size_t width, const char* tooLarge) {
        // Zeroing first means any bytes the payload does not write stay 0.
        std::memset(field, 0, width);
        if (!ReadField(field, width, tooLarge)) return false;
        Terminate(field, width);
        return true;
    }
    // Word 0 becomes flags and word 1 becomes the signed waterScale. properties is filled from
    // word 2 onward, so it may be at most six words long.
    bool ReadProperties() {
        uint32_t block[8] = {};
        if (!ReadField(block, sizeof block, "property block too long")) return false;
        s_.flags = block[0];
        s_.waterScale = static_cast<int32_t>(block[1]);
        std::memcpy(s_.properties, block + 2, sizeof s_.properties);
        return true;
    }

    // A count may not change once the arrays it sizes exist.
    bool ReadCount(int32_t& count, int32_t limit, const char* what, bool fixed) {
        int32_t value = 0;
        if (!ReadField(&value, 4, what)) return false;
        // A negative count or one above the limit halts. With `fixed` set, any change halts too:
        // for example, a face count of 10 arriving after the arrays were sized for 8 faces.
        if (value < 0 || value > limit) return Fail(what);
        if (fixed && value != count) return Fail("a count changes after its arrays");
        count = value;
        return true;
    }

    // Reads count x element bytes into the array's field; the rest of the chunk is skipped.
    bool ReadElements(uint8_t* base, size_t stride, size_t offset, size_t element,
                      int32_t count) {
        // A count of 0 skips the whole chunk, even when its array was never allocated.
        if (count <= 0) return Skip();
        if (!base) return Fail("an array comes before the chunk that allocates it");
        // The product is computed in 64 bits, so a large count × width cannot wrap.
        const uint64_t bytes = uint64_t(element) * uint64_t(count);
        // The two failures are told apart. Too few bytes left in the whole file means truncation;
        // enough in the file but too few in this chunk means the chunk is malformed. For example,
        // 100 faces × 32 UV bytes need 3200 bytes, so a 3000-byte payload fails.
        if (uint64_t(ChunkFilePayloadRemaining(cf_)) < bytes) {
            return uint64_t(ChunkFileRemaining(cf_)) < bytes ? Truncated()
                                                              : Fail("an array is larger than its chunk");
        }
        // Element i is written at base + offset + i × stride, with `element` bytes per element.
        if (!ChunkFileReadStrided(cf_, base + offset, element, size_t(count), stride))
            return Truncated();
        // Payload bytes beyond count × element are skipped.
        return Skip();
    }
    bool ReadArray(const ArrayChunk& chunk) {
        size_t stride = 0;
        uint8_t* base = ArrayBase(s_, chunk.array, stride);
        return ReadElements(base, stride, chunk.offset, chunk.element, CountOf(s_, chunk.count));
    }

    bool ReadCorners() {
        // The cap applies because CornerScratch holds four entries for at most kMaxSectorElements
        // faces.
        if (s_.vertexCount > kMaxSectorElements || s_.faceCount > kMaxSectorElements) {
            AbnormalHalt("Sector resources is more than 40 K");
            return false;
        }
        // Faces need vertices because AllocSectorArrays allocates the face arrays only when
        // vertexCount is above 0.
        if (s_.faceCount > 0 && s_.vertexCount == 0) return Fail("faces without vertices");
        // The arrays are sized by the counts read so far. From this point those counts are locked,
        // and array chunks can be read.
        AllocSectorArrays(s_);
        arraysAllocated_ = true;
        // Only the entries for this piece's faces are cleared; Finish range-checks every one of
        // them.
        std::memset(CornerScratch, 0, sizeof(uint32_t) * 4 * size_t(s_.faceCount));
        return ReadElements(reinterpret_cast<uint8_t*>(CornerScratch), 16, 0, 16, s_.faceCount);
    }

    // aiLinks is allocated alongside the nodes with the same count but is not read here. With a
    // count of 0 nothing is allocated and the chunk is skipped.
    bool ReadAiPositions() {
        if (s_.aiNodeCount > 0) {
            AllocArray(s_.aiNodes, sizeof(SectorAiNode), s_.aiNodeCount);
            AllocArray(s_.aiLinks, sizeof(SectorAiLink), s_.aiNodeCount);
        }
        return ReadElements(reinterpret_cast<uint8_t*>(s_.aiNodes), sizeof(SectorAiNode),
                            offsetof(SectorAiNode, position), 12, s_.aiNodeCount);
    }

    // The children 0x1603, 0x1604 and 0x1605 follow in any order, the size before the
    // texels; the first other header ends the light map and is read again by the piece.
    bool ReadLightMap() {
        // Takes the next global slot. Slot 0 belongs to the default map, so a `next` below 1 or
        // past the table fails. Any image already in the slot is released before it is reused.
        const int32_t c = SectorLightMaps.next;
        if (c < 1 || c >= kSectorLightMapSlots) return Fail("too many light maps");
        TextureImage& map = SectorLightMaps.maps[c];
        ReleaseTextureImage(map);
        map = TextureImage{};
        int32_t width = 0, height = 0;
        uint32_t id = 0, size = 0;
        while (ChunkFileReadHeader(cf_, id, size) == 4) {
            if (id == kCsfLightMapWidth || id == kCsfLightMapHeight) {
                int32_t value = 0;
                if (!ReadField(&value, 4, "light-map size too long")) return false;
                // Size chunks are rejected once the texels have been read, so the stored width and
                // height always describe the pixels.
                if (map.pixels) return Fail("light-map size after its texels");
                (id == kCsfLightMapWidth ? width : height) = value;
            } else if (id == kCsfLightMapTexels) {
                if (map.pixels) return Fail("light-map texels twice");
                // The size is checked before anything is allocated. For example, 64 × 32 texels
                // take 8192 bytes.
                if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
                    return Fail("light-map texels without a valid size before them");
                const size_t bytes = size_t(width) * size_t(height) * 4;
                // The whole-file check comes first, so a short file is reported as truncated
                // rather than as an oversized chunk.
                if (uint64_t(ChunkFileRemaining(cf_)) < bytes) return Truncated();
                if (uint64_t(ChunkFilePayloadRemaining(cf_)) < bytes)
                    return Fail("light-map texels larger than their chunk");
                map.pixels = static_cast<uint8_t*>(AllocOrHalt(EngineMemory, bytes));
                map.width = width;
                map.height = height;
                map.bytesPerPixel = 4;
                map.format = kFormatA8R8G8B8;
                map.levelCount = 1;
                if (!ChunkFileRead(cf_, map.pixels, bytes) || !ChunkFileSkipPayload(cf_))
                    return Truncated();
            } else {
                // The header that ended the light map is pushed back, so the piece loop reads it
                // next; this may be the piece-end chunk.
                if (!ChunkFileUnreadHeader(cf_)) return Truncated();
                break;
            }
        }
        if (ChunkFileFailed(cf_)) return Truncated();
        if (!map.pixels) return Fail("light map without texels");
        // Only local light-map number 1 is ever set, to the slot of the latest light map in this
        // piece. Every other entry stays 0, the default map's slot. `next` advances only after a
        // complete map has been read.
        lightMapTable_[1] = c;
        SectorLightMaps.next = c + 1;
        return true;
    }

    void Finish() {
        // Positive counts with no corners chunk mean their arrays were never allocated.
        if (!arraysAllocated_ && (s_.vertexCount > 0 || s_.faceCount > 0 || s_.lightCount > 0 ||
                                  s_.objectCount > 0 || s_.emitterCount > 0)) {
            Fail("counts without the chunk that allocates their arrays");
            return;
        }
        if (s_.aiNodeCount > 0 && !s_.aiNodes) {
            Fail("AI node count without node positions");
            return;
        }
        s_.fallback = s_.flags & kSectorLightMapFallback;
        for (int32_t f = 0; f < s_.faceCount; ++f) {
            const uint32_t* corners = CornerScratch + 4 * f;
            for (int k = 0; k < 4; ++k) {
                // Corners are unsigned, so one check rejects every index at or past vertexCount.
                // For example, with 4 vertices a corner of 4 halts.
                if (corners[k] >= uint32_t(s_.vertexCount)) {
                    Fail("a face corner names a vertex that does not exist");
                    return;
                }
                s_.faces[f].corners[k] = uint16_t(corners[k]);
            }
            // Turns local light-map numbers into global slots. For example, if the piece's light
            // map went to slot 5, a face number of 1 becomes 5; 2 or -1 becomes 0, the default
            // map.
            const int32_t n = s_.lightMapNumbers[f];
            s_.lightMapNumbers[f] = (n >= 0 && n < kSectorLightMapSlots) ? lightMapTable_[n] : 0;
        }
        Mat3 identity;
        Mat3SetIdentity(identity);
        for (int32_t i = 0; i < s_.objectCount; ++i) {
            SectorObject& o = s_.objects[i];
            // A matrix that IsRotationMatrix rejects is replaced by the identity.
            if (!IsRotationMatrix(o.matrix)) o.matrix = identity;
            Terminate(o.typeName, sizeof o.typeName);
            Terminate(o.text, sizeof o.text);
            Terminate(o.itemName, sizeof o.itemName);
        }
        // Runs from 1 to groupCount inclusive, matching the groups[1] base that array chunks write
        // to.
        for (int32_t g = 1; g <= s_.groupCount; ++g)
            Terminate(s_.groups[g].name, sizeof s_.groups[g].name);
        for (int32_t i = 0; i < s_.emitterCount; ++i) {
            Emitter& e = s_.emitters[i];
            Terminate(e.name, sizeof e.name);
            for (char* text : e.texts) Terminate(text, kEmitterTextSize);
        }
        for (int32_t i = 0; i < s_.aiNodeCount; ++i) {
            Terminate(s_.aiNodes[i].name, sizeof s_.aiNodes[i].name);
            Terminate(s_.aiNodes[i].text, sizeof s_.aiNodes[i].text);
        }
    }

    Sector& s_;
    ChunkFile& cf_;
    const char* path_;
    // Maps a light-map number local to this piece to a global SectorLightMaps slot; entries
    // default to 0.
    int32_t lightMapTable_[kSectorLightMapSlots] = {};
    // Set by ReadCorners; it locks the counts and lets Finish see that the arrays exist.
    bool arraysAllocated_ = false;
};

// The file's name without folder and extension, at most 15 characters.
void StoreFileName(char (&out)[kSectorFileNameSize], const char* path) {
    // Starts after the last '\\' or '/', stops at the first '.' and keeps at most
    // kSectorFileNameSize - 1 characters. For example, "maps\\town.part.csf" gives "town". The
    // rest of the field is zeroed.
    const char* start = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') start = p + 1;
    size_t n = 0;
    while (start[n] && start[n] != '.' && n < kSectorFileNameSize - 1) {
        out[n] = start[n];
        ++n;
    }
    std::memset(out + n, 0, kSectorFileNameSize - n);
}

} // namespace

// Returns null for a record outside the table or for a slot that holds no pixels.
TextureImage* SectorLightMapImage(int32_t record) {
    if (record < 0 || record >= kSectorLightMapSlots) return nullptr;
    TextureImage& image = SectorLightMaps.maps[record];
    return image.pixels ? &image : nullptr;
}

// Rebuilds slot 0 and sets `next` back to 1, so later light-map reads reuse slots 1 and up, and
// ReadLightMap releases whatever those slots held.
void CreateDefaultSectorLightMap() {
    TextureImage& map = SectorLightMaps.maps[0];
    ReleaseTextureImage(map);
    const size_t texels = size_t(kDefaultLightMapSide) * kDefaultLightMapSide;
    auto* pixels = static_cast<uint32_t*>(AllocOrHalt(EngineMemory, texels * 4));
    for (size_t i = 0; i < texels; ++i) pixels[i] = kDefaultLightMapTexel;
    map = TextureImage{};
    map.width = kDefaultLightMapSide;
    map.height = kDefaultLightMapSide;
    map.bytesPerPixel = 4;
    map.format = kFormatA8R8G8B8;
    map.levelCount = 1;
    map.pixels = reinterpret_cast<uint8_t*>(pixels);
    SectorLightMaps.next = 1;
}

void ReleaseDefaultSectorLightMap() { ReleaseTextureImage(SectorLightMaps.maps[0]); }

// Releases every file light map but leaves the default in slot 0.
void ReleaseSectorLightMaps() {
    SectorLightMaps.next = 1;
    for (int i = 1; i < kSectorLightMapSlots; ++i) ReleaseTextureImage(SectorLightMaps.maps[i]);
}

void ClearSectorFiles() { std::memset(&SectorFiles, 0, sizeof SectorFiles); }

namespace {

// One past the highest sector a sector file has been read into since the last release: the
// release stops there, so the table's untouched tail (most of its 8 MB) is never faulted in.
int32_t SectorsReadEnd = 0;

// Zeroes aiNodeCount and aiWord before FreeSector, which frees the arrays and nulls their pointers
// but leaves the other counts as they are.
void ReleaseSectorsBelow(int32_t end) {
    for (int32_t i = 0; i < end && i < kMaxSectors; ++i) {
        Sector& s = Sectors[i];
        s.aiNodeCount = 0;
        s.aiWord = 0;
        FreeSector(s);
    }
}

} // namespace

void ReleaseAllSectors() {
    // The larger bound covers both sectors written by a file that halted before being committed
    // and committed sectors beyond the last read.
    ReleaseSectorsBelow(std::max(SectorsReadEnd, SectorCount));
    SectorsReadEnd = 0;
}

void ResetSectorTables() {
    // Tests fill sectors directly too: every one is released.
    ReleaseSectorsBelow(kMaxSectors);
    SectorsReadEnd = 0;
    ReleaseSectorLightMaps();
    for (Sector& s : Sectors) ClearSector(s);
    SectorCount = 0;
    ClearSectorFiles();
    GGroups.next = 1;
}

void LoadSectorFile(const char* path) {
    MarkDataFile(path);
    ChunkFile cf;
    // A null path, a file that will not open, or a first chunk other than UBFC returns without
    // reading anything and without an error.
    if (!path || !ChunkFileOpen(cf, path, "rb")) return;
    uint32_t id = 0, size = 0;
    if (ChunkFileReadHeader(cf, id, size) != 4 || id != ChunkIdUbfc) return;
    if (SectorFiles.count < 0 || SectorFiles.count >= kMaxSectorFiles) {
        AbnormalHalt("Incorrect sector file: %s (%s)", path, "more than 255 sector files");
        return;
    }
    // Pieces are written starting at this index. SectorCount is not advanced until the end, so
    // SectorsReadEnd is what records them for release if reading halts partway.
    const int32_t first = SectorCount;
    int32_t pieces = 0;
    uint32_t textureCount = 0;
    std::memset(TextureNames, 0, sizeof TextureNames);
    auto bad = [path](const char* what) { AbnormalHalt("Incorrect sector file: %s (%s)", path, what); };

    while (ChunkFileReadHeader(cf, id, size) == 4) {
        if (id == kCsfPiece) {
            if (first + pieces >= kMaxSectors) return bad("more than 255 sectors");
            SectorsReadEnd = std::max(SectorsReadEnd, first + pieces + 1);
            ReadSectorChunk(Sectors[first + pieces], cf, path);
            ++pieces;
        } else if (id == kCsfTextureCount) {
            uint32_t n = 0;
            if (ChunkFileReadPayload(cf, &n, 4) < 0) {
                return bad(ChunkFileFailed(cf) ? "cut short" : "texture count too long");
            }
            if (n > uint32_t(kSectorTextureSlots)) return bad("more than 256 texture names");
            textureCount = n;
        } else if (id == kCsfTextureNames) {
            const size_t bytes = size_t(textureCount) * kCsfTextureNameSize;
            if (uint64_t(ChunkFilePayloadRemaining(cf)) < bytes) {
                return bad(uint64_t(ChunkFileRemaining(cf)) < bytes
                               ? "cut short"
                               : "texture names larger than their chunk");
            }
            if (!ChunkFileRead(cf, TextureNames, bytes) || !ChunkFileSkipPayload(cf))
                return bad("cut short");
            // Terminates every slot, including the zeroed ones past textureCount.
            for (auto& name : TextureNames) Terminate(name, sizeof name);
        } else if (!ChunkFileSkipPayload(cf)) {
            break;
        }
    }
    if (ChunkFileFailed(cf)) return bad("cut short or a chunk runs past the end of the file");
    ChunkFileClose(cf);

    SectorFileEntry& entry = SectorFiles.files[SectorFiles.count];
    StoreFileName(entry.name, path);
    entry.firstSector = first;
    entry.sectorCount = pieces;
    entry.origin = Vec3{0.0f, 0.0f, 0.0f};
    entry.lastDrawnMs = 0;

    // Pieces are built only once the whole file has been read, and before texture slots are
    // assigned.
    for (int32_t p = 0; p < pieces; ++p) BuildSector(first + p);
    // Each name is loaded once, and its slot is stored at index t in every piece of the file, so
    // texture number t means the same texture across the file. The LoadExtTexture result is
    // narrowed to 16 bits.
    for (uint32_t t = 0; t < textureCount; ++t) {
        const uint16_t slot = uint16_t(LoadExtTexture(TextureNames[t]));
        for (int32_t p = 0; p < pieces; ++p) Sectors[first + p].textureSlots[t] = slot;
    }
    SectorCount += pieces;
    SectorFiles.count += 1;
}

// Replaces the last three characters with "csf" and loads the result only if it contains ".csf".
// For example, "maps/a.exp" loads "maps/a.csf". Paths under 3 characters or of 512 and more are
// ignored.
void LoadSectorExp(const char* path) {
    if (!path) return;
    char name[512];
    const size_t length = std::strlen(path);
    if (length < 3 || length >= sizeof name) return;
    std::memcpy(name, path, length + 1);
    std::memcpy(name + length - 3, "csf", 3);
    if (std::strstr(name, ".csf")) LoadSectorFile(name);
}

// Frees before zeroing, because ClearSector would otherwise drop pointers that are still
// allocated. A null path becomes "" for error messages.
void ReadSectorChunk(Sector& sector, ChunkFile& file, const char* path) {
    FreeSector(sector);
    ClearSector(sector);
    PieceReader(sector, file, path ? path : "").Read();
}

void ClearSector(Sector& sector) { std::memset(&sector, 0, sizeof sector); }

void AllocSectorArrays(Sector& s) {
    if (s.lightCount > 0) AllocArray(s.lights, sizeof(SectorLight), s.lightCount);
    if (s.objectCount > 0) AllocArray(s.objects, sizeof(SectorObject), s.objectCount);
    AllocArray(s.emitters, sizeof(Emitter), s.emitterCount);
    // With faceCount 0 but vertices present, each face array is requested with 0 bytes.
    if (s.vertexCount <= 0) return;
    const int32_t v = s.vertexCount, f = s.faceCount;
    AllocArray(s.vertexColors, 4, v);
    AllocArray(s.positions, sizeof(Vec3), v);
    AllocArray(s.secondPositions, sizeof(Vec3), v);
    // Each face gets four SectorEdge records, and 16 bytes each for centers, corner colors and
    // saved colors.
    AllocArray(s.edges, 4 * sizeof(SectorEdge), f);
    AllocArray(s.faceCenters, 16, f);
    AllocArray(s.cornerColors, 16, f);
    AllocArray(s.faces, sizeof(SectorFace), f);
    AllocArray(s.faceWords, 4, f);
    AllocArray(s.textureNumbers, 4, f);
    AllocArray(s.lightMapNumbers, 4, f);
    AllocArray(s.savedColors, 16, f);
    AllocArray(s.uvs, 32, f);
    AllocArray(s.lightMapUvs, 32, f);
    AllocArray(s.thirdUvs, 32, f);
}

// Also frees the render blocks and the subsector and group arrays, which this file's reader never
// allocates. Every pointer is nulled, so a later AllocSectorArrays allocates fresh arrays; the
// counts are left unchanged.
void FreeSector(Sector& s) {
    FreeArray(s.vertexColors);
    FreeArray(s.positions);
    FreeArray(s.secondPositions);
    FreeArray(s.faces);
    FreeArray(s.faceWords);
    FreeArray(s.edges);
    FreeArray(s.textureNumbers);
    FreeArray(s.lightMapNumbers);
    FreeArray(s.savedColors);
    FreeArray(s.uvs);
    FreeArray(s.lightMapUvs);
    FreeArray(s.thirdUvs);
    FreeArray(s.lights);
    FreeArray(s.faceCenters);
    FreeArray(s.objects);
    FreeArray(s.emitters);
    FreeArray(s.cornerColors);
    FreeArray(s.restPositions);
    for (void*& block : s.renderBlocks) {
        FreeBlock(block);
        block = nullptr;
    }
    for (Subsector& sub : s.subsectors) {
        FreeArray(sub.faces);
        FreeArray(sub.vertices);
    }
    // Covers every group slot, including slot 0, which array chunks never write.
    for (SectorGroup& g : s.groups) {
        FreeArray(g.vertices);
        FreeArray(g.faces);
    }
    FreeArray(s.aiNodes);
    FreeArray(s.aiLinks);
}
