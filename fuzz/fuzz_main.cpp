// The libFuzzer entry of one target executable: each links exactly one file of
// fuzz/targets/, which registers itself.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (fuzz::TargetCount() != 1) {
        std::fprintf(stderr, "a fuzz executable holds exactly one target, found %d\n",
                     fuzz::TargetCount());
        std::abort();
    }
    fuzz::InstallHaltHandler();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TargetAt(0).body(data, size);
    return 0;
}
