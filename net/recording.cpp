#include "net/recording.h"

RecordStateRecord RecordState;

void StopRecordAndPlayback() {
    RecordState.recording = 0;
    RecordState.playback = 0;
}
