// Recording and playback: the game events and data stream of each frame written to a file
// and played back.
//
// Recording files arrive with the persistence work: until then starting does nothing,
// stopping clears both states, stream writes are dropped and stream reads leave the values.
// The record channel of game events is net/game_events.h's. Main thread only.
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
struct PlaybackSubjectRecord {
    Character* playbackCharacter = nullptr;          // PlaybackCharacter
    CharacterType* playbackCharacterType = nullptr;  // PlaybackCharacterType
};
extern PlaybackSubjectRecord PlaybackSubject;

// One frame of playback or recording; the frame calls each while its flag is set.
void PlaybackFrame();
void RecordFrame();

// The console's recording commands.
void StartRecording(const char* name);
// mode 0 "play", 1 "play2".
void StartPlayback(const char* name, int32_t mode);
void StopRecordAndPlayback();

// Reads or writes `count` floats (0..48) between the recording and `values`
// ("getstreamdata", "setstreamdata").
void ReadStreamData(float* values, int32_t count);
void WriteStreamData(const float* values, int32_t count);
