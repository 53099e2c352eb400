#include "net/recording.h"

RecordStateRecord RecordState;

// Recording files arrive with the persistence work.
void PlaybackFrame() {}
void RecordFrame() {}
