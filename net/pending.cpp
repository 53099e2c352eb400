// Network play's and persistence's placeholders: every function and variable here has the
// least behaviour its callers need until the topic named in its marker is built. When that
// topic's file defines one of them, the stub here goes (the link fails while both exist).
#include <string>

#include "core/core.h"
#include "net/net.h"

// PENDING(saved_games): writing and reading the saved game.
void LoadSavedGame(const char*) {}
void SaveGame(const char*) {}

// PENDING(recording): recording files, the record channel and stream, and playback.
PlaybackSubjectRecord PlaybackSubject;
void PlaybackFrame() {}
void RecordFrame() {}
void StartRecording(const char*) {}
void StartPlayback(const char*, int32_t) {}
void ReadStreamData(float*, int32_t) {}
void WriteStreamData(const float*, int32_t) {}
