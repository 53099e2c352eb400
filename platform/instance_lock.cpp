#include "platform/system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {
namespace {
int gLockFd = -1;

// The working folder (the data folder) as a short name: FNV-1a of its absolute path.
std::string FolderTag() {
    char* folder = ::realpath(".", nullptr);
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char* c = folder ? folder : ""; *c; ++c) hash = (hash ^ uint8_t(*c)) * 0x100000001B3ull;
    std::free(folder);
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
    return tag;
}
} // namespace

bool AcquireInstanceLock(std::string_view name) {
    if (gLockFd >= 0) return true;
    const char* tmp = std::getenv("TMPDIR");
    std::string path = (tmp && *tmp) ? tmp : "/tmp";
    path += "/";
    path += name;
    path += "-";
    path += FolderTag();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;  // no temp folder to lock in: do not keep the program from running
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    gLockFd = fd;
    return true;
}

void ReleaseInstanceLock() {
    if (gLockFd < 0) return;
    ::flock(gLockFd, LOCK_UN);
    ::close(gLockFd);
    gLockFd = -1;
}

} // namespace platform
