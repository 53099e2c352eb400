#include "platform/system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {
namespace {
int gLockFd = -1;
}

bool AcquireInstanceLock(std::string_view name) {
    if (gLockFd >= 0) return true;
    const char* tmp = std::getenv("TMPDIR");
    std::string path = (tmp && *tmp) ? tmp : "/tmp";
    path += "/";
    path += name;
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
