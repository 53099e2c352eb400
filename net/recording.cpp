#include "net/recording.h"

RecordStateRecord RecordState;
Character* PlaybackCharacter = nullptr;
CharacterType* PlaybackCharacterType = nullptr;

// Recording files arrive with the persistence work.
void PlaybackFrame() {}
void RecordFrame() {}

void StartRecording(const char*) {}
void StartPlayback(const char*, int32_t) {}
void StopRecordAndPlayback() {
    RecordState.recording = 0;
    RecordState.playback = 0;
}
