// The procedure compiler: the input's first line is a "procedure" header's text (name and
// parameter list), the rest the block's body, run as a ".cfg" file would run it
// (fuzz::RunWrappedBlock).
#include "fuzz/fuzz_support.h"

FUZZ_TARGET(procedure_compiler) {
    fuzz::RunWrappedBlock("procedure", data, size, "procedure_compiler");
}
