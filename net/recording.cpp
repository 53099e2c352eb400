#include "net/recording.h"

RecordStateRecord RecordState;
