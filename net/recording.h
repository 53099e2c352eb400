// Recording and playback state of the game-event recorder.
#pragma once

#include <cstdint>

struct RecordStateRecord {
    int32_t recording = 0;
    int32_t playback = 0;  // 0 none, 1 playing back with "play", 2 with "play2"
};
extern RecordStateRecord RecordState;

struct Character;
struct CharacterType;
// The character and character type the playback code works on (also the triggers' current
// character); null until playback exists.
extern Character* PlaybackCharacter;
extern CharacterType* PlaybackCharacterType;

// One frame of playback or recording; the frame calls each while its flag is set.
void PlaybackFrame();
void RecordFrame();

// The console's recording commands. Recording files arrive with the persistence work: until
// then starting does nothing and stopping clears both states.
void StartRecording(const char* name);
// mode 0 "play", 1 "play2".
void StartPlayback(const char* name, int32_t mode);
void StopRecordAndPlayback();
