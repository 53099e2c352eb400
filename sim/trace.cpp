#include "sim/trace.h"

TraceRecord SharedTrace;
