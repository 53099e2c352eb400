// The record an area's game library ("level.so" in the area's scripts/bin folder) receives
// from the engine, shared by the engine and the library; it depends on nothing else.
//
// The engine fills a DllModule, loads the library and calls its export "Register" once with
// the record's address (the result is ignored). The library may then read engine data through
// the data slots and call the engine through the function slots, on the main thread only. It
// must not keep any of it after the area is released, when the library is freed.
//
// Slots keep a fixed order; every address slot is pointer-sized (natural 64-bit layout, the
// offsets are pinned below). Data slots hold addresses that stay valid for the whole process,
// except slots 10 and 11, which are values copied when the record was filled.
#pragma once

#include <cstddef>
#include <cstdint>

struct Character;      // a record of the engine's character table
struct CharacterType;  // a record of the engine's character-type table (core/character_type.h)
struct PathNet;        // a sector's network of AI path nodes
struct Sample;         // a sound record (audio/driver.h)
struct DllModule;

extern "C" {
// The library's "Register" export.
using GameRegisterFn = void (*)(DllModule* module);

// Function slots. Points are three floats (x, y, z) in world units.
using PrintLogFn = void (*)(const char* text);
// Finds or loads the named sound; *cachedSlot is the slot remembered between calls.
using GetWavFn = void (*)(const char* name, int32_t* cachedSlot);
// Starts a voice as the engine does: sample, position, volume 0..255, key, minimum and maximum
// distance, trace flag, room.
using AddVoiceFn = void (*)(const Sample* sample, float x, float y, float z, int32_t volume,
                            int32_t key, float minDistance, float maxDistance, int32_t trace,
                            int32_t room);
using AddMessageFn = void (*)(const char* text, uint32_t argb);
// The next node from `from` toward `to`, or -1.
using FindRouteInNetFn = int32_t (*)(const PathNet* net, int32_t from, int32_t to);
// Squared x-z distance to the nearest node, written to *node; -1 and node -1 when none.
using FindNearestNodeInNetFn = float (*)(const PathNet* net, const float* point, int32_t* node);
using FindRouteFn = int32_t (*)(int32_t from, int32_t to);
using FindNearestNodeFn = float (*)(const float* point, int32_t* node);
using CanSeePlayerFn = int32_t (*)(Character* character);
using FindNodeInSightOfPlayerFn = void (*)(Character* character, int32_t* node);
using FindNearestVisibleNodeFn = void (*)(Character* character, int32_t* node, float* distance);
using HasLineToPlayerFn = int32_t (*)(Character* character);
using FindEvadePointFn = int32_t (*)(Character* character, float* point);
using IsTargetInAttackRangeFn = int32_t (*)(Character* character);
// Keeps *node when it already names `name` (exact); otherwise the first node of that name or -1.
using FindPathNodeByNameFn = void (*)(const PathNet* net, const char* name, int32_t* node);
using PickAnimationVariantFn = int32_t (*)(Character* character, int32_t slot);
}

struct EngineInterface {
    // Data slots 0-15.
    int32_t* characterCount;             // 0
    float* frameSeconds;                 // 1 dt of the current frame
    float* tick200;                      // 2 1.0 on frames that complete a 0.2 s period
    float* tick1;                        // 3 1.0 on frames that complete a 1 s period
    float* clockSeconds;                 // 4 the clock that stops while the game pauses
    float* cameraPosition;               // 5 three floats
    void* cameraLocation;                // 6 the camera's place in the sector model
    void* waypointGraph;                 // 7
    int32_t* spareWord;                  // 8 an engine word the engine never uses (0)
    CharacterType* characterTypes;       // 9
    CharacterType* currentCharacterType; // 10 value at fill time
    Character* currentCharacter;         // 11 value at fill time
    Character* characters;               // 12
    void* clientPlayers;                 // 13
    void* serverPlayers;                 // 14
    float* playerViewOrigin;             // 15 three floats
    void* unset[2];                      // never written by the engine
    // Function slots 0-15.
    PrintLogFn printlog;                               // 0
    GetWavFn getWav;                                   // 1
    AddVoiceFn addVoice;                               // 2
    AddMessageFn addmessage;                           // 3
    FindRouteInNetFn findRouteInNet;                   // 4
    FindNearestNodeInNetFn findNearestNodeInNet;       // 5
    FindRouteFn findRoute;                             // 6
    FindNearestNodeFn findNearestNode;                 // 7
    CanSeePlayerFn canSeePlayer;                       // 8
    FindNodeInSightOfPlayerFn findNodeInSightOfPlayer; // 9
    FindNearestVisibleNodeFn findNearestVisibleNode;   // 10
    HasLineToPlayerFn hasLineToPlayer;                 // 11
    FindEvadePointFn findEvadePoint;                   // 12
    IsTargetInAttackRangeFn isTargetInAttackRange;     // 13
    FindPathNodeByNameFn findPathNodeByName;           // 14
    PickAnimationVariantFn pickAnimationVariant;       // 15
};

constexpr size_t kGameLibraryNameBytes = 256;

struct DllModule {
    char fileName[kGameLibraryNameBytes];  // NUL-terminated
    void* handle;                          // null when no library is loaded
    GameRegisterFn registerProc;           // the "Register" export, null when none
    EngineInterface engine;
    void* extModels;  // the engine's model table
    void* wavs;       // the engine's sound table
};

static_assert(offsetof(DllModule, handle) == 256 && offsetof(DllModule, registerProc) == 264);
static_assert(offsetof(DllModule, engine) == 272);
static_assert(offsetof(EngineInterface, unset) == 128 && offsetof(EngineInterface, printlog) == 144);
static_assert(offsetof(EngineInterface, pickAnimationVariant) == 264);
static_assert(offsetof(DllModule, extModels) == 544 && offsetof(DllModule, wavs) == 552);
static_assert(sizeof(DllModule) == 560);
