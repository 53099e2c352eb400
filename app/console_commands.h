// The built-in console commands of the engine core: map start and end, quitting, chat,
// procedure calls, key binding, shots, recording, the network commands' parsers, restarts
// and the camera attachment. Main thread only, like the whole console language.
#pragma once

#include <cstdint>
#include <string>

constexpr int kLoadingImagePathSize = 128;

// "data\areas\<map>\preview.bmp", set by "map" for the loading screen.
extern char LoadingImagePath[kLoadingImagePathSize];

// The camera commands; each sets its part of the camera's attachment (Camera.attachment).
enum CameraAttachMode : int {
    kAttachObject = 0,      // "c.camobj"
    kAttachTarget = 1,      // "c.camtgobj"
    kAttachTargetLerp = 2,  // "c.camtgobj_lerp"
    kAttachCharacter = 3,   // "c.camtgchar"
};

// Registers the commands with the console language; at start-up, before any script runs.
void RegisterCoreCommands();
// "v.restart": the renderer down and up again at "v.sx" x "v.sy", the images reloaded.
void RestartVideo();
// One of the four camera commands; a null value prints the current attachment.
void AttachCamera(const char* value, int mode);
// "g.start name:id": launches the first game action of that name on every character with
// that id (the id is an expression).
void StartGameAction(const char* text);
// Hands the game action to the character's AI (LaunchCharacterGameAction).
void LaunchGameAction(int32_t gameAction, int32_t character);
// "saveskybox": six cube faces from the camera position, each saved with the prefix "sbox".
void SaveSkybox(const char* size);

// The network commands' value parsers; false (nothing to send) when a piece is missing.
// "n.remotecommand": "\"command\"->host" (or "->?host"). "n.download": "host\\file".
bool ParseRemoteCommand(const char* value, std::string& command, std::string& host);
bool ParseDownload(const char* value, std::string& file, std::string& host);
