// The action compiler: the input's first line is an "action" header's text, the rest the
// block's sections and lines, run as a ".cfg" file would run it (see procedure_compiler).
#include "fuzz/fuzz_support.h"

FUZZ_TARGET(action_compiler) { fuzz::RunWrappedBlock("action", data, size, "action_compiler"); }
