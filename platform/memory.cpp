#include "platform/system.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void KeepFreedMemory() {
#if defined(__GLIBC__)
    // Up to 64 MB of free memory at the top of the heap stays with the process. Fixing the trim
    // threshold also fixes the size from which blocks get pages of their own (otherwise it
    // adapts), so that is raised to the most the adaptive scheme would reach: blocks below 32 MB
    // come from the heap and are reused rather than mapped and unmapped on every allocation.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

} // namespace platform
