#include "net/recording.h"

RecordStateRecord RecordState;
Character* PlaybackCharacter = nullptr;
CharacterType* PlaybackCharacterType = nullptr;

// Recording files arrive with the persistence work.
void PlaybackFrame() {}
void RecordFrame() {}
