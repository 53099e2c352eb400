/*
 * Loads shared libraries by Windows-style names and keeps the last loading error for LibraryError.
 * A name ending in .dll becomes .so; a bare name is taken from the executable's folder, and a name
 * with a separator goes through ResolvePath. The error text is shared under a mutex.
 */
#include "platform/files.h"
#include "platform/system.h"

#include <dlfcn.h>
#include <limits.h>
#include <strings.h>
#include <unistd.h>

#include <mutex>

namespace platform {
namespace {

std::mutex gErrorMutex;
std::string gLastError;

void RememberError(std::string text) {
    std::lock_guard<std::mutex> lock(gErrorMutex);
    gLastError = std::move(text);
}

// "X.dll" (any case) becomes "X.so"; other names are kept.
std::string ToSharedObjectName(std::string_view name) {
    std::string out(name);
    // The size must exceed 4, so a name that is only ".dll" stays as it is, while "Foo.DLL"
    // becomes "Foo.so".
    if (out.size() > 4 && ::strcasecmp(out.c_str() + out.size() - 4, ".dll") == 0)
        out.replace(out.size() - 4, 4, ".so");
    return out;
}

} // namespace

std::string ExecutableFolder() {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the path is built from the returned length; an executable
    // directly under the root gives "." rather than an empty folder.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string(".") : path.substr(0, slash);
}

void* LoadLibrary(std::string_view name) {
    std::string soName = ToSharedObjectName(name);
    std::string path;
    if (soName.find_first_of("/\\") == std::string::npos) {
        path = ExecutableFolder() + "/" + soName;
    } else if (!ResolvePath(soName, path)) {
        RememberError("refused library name: " + soName);
        return nullptr;
    }
    // A path with a slash keeps the loader from searching the system folders.
    if (path.find('/') == std::string::npos) path = "./" + path;
    // RTLD_NOW resolves every symbol at load, so a missing one fails here, with its text
    // remembered, instead of at first call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* err = ::dlerror();
        RememberError(err ? err : "dlopen failed");
    }
    return handle;
}

void* FindSymbol(void* library, const char* symbol) {
    if (!library || !symbol) return nullptr;
    return ::dlsym(library, symbol);
}

void FreeLibrary(void* library) {
    if (library) ::dlclose(library);
}

std::string LibraryError() {
    std::lock_guard<std::mutex> lock(gErrorMutex);
    return gLastError;
}

} // namespace platform
