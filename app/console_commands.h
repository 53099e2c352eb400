// The built-in console commands of the engine core: map start and end, quitting, chat,
// procedure calls, key binding, shots, recording, the network commands' parsers, restarts
// and the camera attachment. Main thread only, like the whole console language.
#pragma once

#include <cstdint>
#include <string>

constexpr int kLoadingImagePathSize = 128;
constexpr int kAttachNameSize = 64;

// "data\areas\<map>\preview.bmp", set by "map" for the loading screen.
extern char LoadingImagePath[kLoadingImagePathSize];

// What the camera is attached to; read by the camera update. Indexes -1 (sector) and 0
// (group) mean none, a target character id of -1 none.
struct CameraAttachmentRecord {
    char objectSector[kAttachNameSize];
    char objectGroup[kAttachNameSize];
    int32_t objectSectorIndex = -1;
    int32_t objectGroupIndex = 0;
    uint32_t targetFlags = 0;  // bit 0: move toward the target smoothly
    char targetSector[kAttachNameSize];
    char targetGroup[kAttachNameSize];
    int32_t targetSectorIndex = -1;
    int32_t targetGroupIndex = 0;
    int32_t targetCharacter = -1;
};
extern CameraAttachmentRecord CameraAttachment;
constexpr uint32_t kCameraTargetLerp = 1;

enum CameraAttachMode : int {
    kAttachObject = 0,      // "c.camobj"
    kAttachTarget = 1,      // "c.camtgobj"
    kAttachTargetLerp = 2,  // "c.camtgobj_lerp"
    kAttachCharacter = 3,   // "c.camtgchar"
};

// Registers the commands with the console language; at start-up, before any script runs.
void RegisterCoreCommands();
// One of the four camera commands; a null value prints the current attachment.
void AttachCamera(const char* value, int mode);
// Game-action flag: launched on a character at least once.
constexpr uint32_t kGameActionLaunched = 0x40;
// "g.start name:id": launches the first game action of that name on every character with
// that id (the id is an expression).
void StartGameAction(const char* text);
// Nothing for a dead character (health exactly 0); otherwise marks the game action launched
// and hands it to the character's AI (LaunchCharacterGameAction).
void LaunchGameAction(int32_t gameAction, int32_t character);
// "saveskybox": six cube faces from the camera position, each saved with the prefix "sbox".
void SaveSkybox(const char* size);

// The network commands' value parsers; false (nothing to send) when a piece is missing.
// "n.remotecommand": "\"command\"->?host". "n.download": "host\\file".
bool ParseRemoteCommand(const char* value, std::string& command, std::string& host);
bool ParseDownload(const char* value, std::string& file, std::string& host);
