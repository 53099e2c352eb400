// Recording and playback: a stretch of play captured into "data\save\<name>.rec" (a snapshot
// saved game beside it) and watched again, frame by frame, interpolated between the two
// frames around the play clock.
//
// A record file from outside is checked as it is read: a map name that is not a plain area
// name, a count or index outside its table, or a value that is not finite ends the playback
// with a message. The record channel of game events is net/game_events.h's. Main thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>

struct RecordStateRecord {
    int32_t recording = 0;
    int32_t playback = 0;  // 0 none, 1 playing back with "play", 2 with "play2"
};
extern RecordStateRecord RecordState;

struct Character;
struct CharacterType;
// The character and character type the playback code works on (also the triggers' current
// character).
struct PlaybackSubjectRecord {
    Character* playbackCharacter = nullptr;          // PlaybackCharacter
    CharacterType* playbackCharacterType = nullptr;  // PlaybackCharacterType
};
extern PlaybackSubjectRecord PlaybackSubject;

constexpr int kSaveNameSize = 61;        // a plain file name of at most 60 characters
constexpr size_t kRecordHeadBytes = 128;  // the map name, NUL-terminated
constexpr size_t kFrameBlockBytes = 76;
constexpr size_t kCharacterStateBytes = 208;
constexpr size_t kRecordBodyBytes = 324;
constexpr int kRecordCharacterSlots = 512;

// The status line the overlay shows while recording ("Recording: %dK  RChCount:%d").
constexpr int kRecordStatusSize = 128;
extern char RecordStatusText[kRecordStatusSize];

// SaveName: the recording's name, "default" when none is given.
extern char SaveName[kSaveNameSize];

// One frame of playback or recording; the frame calls each while its flag is set.
void PlaybackFrame();
void RecordFrame();

// "record": saves the snapshot and starts a recording (a name that is no plain file name of
// at most 60 characters, or a file that cannot be created: "Can't open record file: %s").
void StartRecording(const char* name);
// mode 0 "play", 1 "play2". A recording made on another area loads that area first and
// queues the same command for the next frame.
void StartPlayback(const char* name, int32_t mode);
void StopRecordAndPlayback();
// While recording, cuts the file back to the position the last loaded saved game stored.
void TruncateRecordFile();
// The file position after the last frame written (0 when no recording runs).
int64_t RecordPosition();

// Reads or writes `count` floats (0..48) between the recording and `values`
// ("getstreamdata", "setstreamdata"); a negative count does nothing, a read past the end of
// the file gives zeros.
void ReadStreamData(float* values, int32_t count);
void WriteStreamData(const float* values, int32_t count);

// The animation clocks of the character being replayed advance by `ms`.
void AdvancePlaybackAnimation(Character& c, int32_t ms);
