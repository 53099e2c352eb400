/*
 * Maps the game's relative names onto the disk below one root folder. Names may use either slash
 * but must not be absolute, carry a drive letter or climb with "..", and a component whose exact
 * spelling is missing is matched ignoring case. Each path-taking call goes through ResolvePath, so
 * SetRootFolder comes first. The other functions are file helpers built on it. ReplaceWholeFile
 * writes a synced temporary file and renames it over the target, and TextFileReader reads lines
 * with CR LF turned into LF.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace platform {
namespace {

std::string gRoot;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Splits a name at either separator, dropping empty components and ".".
std::vector<std::string_view> SplitComponents(std::string_view name) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // The loop runs one step past the end so the last component is cut. For example, "a//./b/"
    // gives "a" and "b"; ".." is kept so that IsSafeName can reject it.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || IsSeparator(name[i])) {
            std::string_view part = name.substr(start, i - start);
            if (!part.empty() && part != ".") parts.push_back(part);
            start = i + 1;
        }
    }
    return parts;
}

bool PathExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Finds `component` in `folder` ignoring ASCII case; leaves `match` untouched when absent.
bool FindCaseInsensitive(const std::string& folder, std::string_view component, std::string& match) {
    // An empty folder means the current working folder.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    bool found = false;
    std::string wanted(component);
    while (dirent* entry = ::readdir(dir)) {
        // The first entry in directory order wins when several names differ only in case.
        if (::strcasecmp(entry->d_name, wanted.c_str()) == 0) {
            match = entry->d_name;
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

void SetRootFolder(std::string_view folder) { gRoot.assign(folder); }
const std::string& RootFolder() { return gRoot; }

bool IsSafeName(std::string_view name) {
    if (name.empty()) return false;
    if (IsSeparator(name[0])) return false;
    // A second character ':' marks a drive-letter name such as "C:x", which is refused.
    if (name.size() >= 2 && name[1] == ':') return false;
    for (std::string_view part : SplitComponents(name))
        if (part == "..") return false;
    // Also refused when the name holds a NUL, since the C calls would see a shorter name.
    return name.find('\0') == std::string_view::npos;
}

bool ResolvePath(std::string_view name, std::string& osPath) {
    if (!IsSafeName(name)) return false;
    std::string path = gRoot;
    bool exists = true; // once a component is missing, the rest cannot exist either
    for (std::string_view part : SplitComponents(name)) {
        std::string next = path.empty() ? std::string(part) : path + "/" + std::string(part);
        // The exact spelling is tried before the folder scan. With root "data" and
        // "Maps\Level1.map" on a disk holding "maps/level1.map", this gives
        // "data/maps/level1.map".
        if (exists && !PathExists(next)) {
            std::string match;
            if (FindCaseInsensitive(path, part, match))
                next = path.empty() ? match : path + "/" + match;
            else
                exists = false;
        }
        path = std::move(next);
    }
    // An empty root and name resolve to the current folder.
    if (path.empty()) path = ".";
    osPath = std::move(path);
    return true;
}

std::FILE* OpenFile(std::string_view name, const char* mode) {
    std::string path;
    if (!ResolvePath(name, path)) return nullptr;
    struct stat st;
    // Folders are refused even for reading, so every open yields a plain file or nullptr.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
    return std::fopen(path.c_str(), mode);
}

std::FILE* OpenFileInside(std::string_view folder, std::string_view name) {
    std::string folderPath, filePath;
    if (!ResolvePath(folder, folderPath) || !IsSafeName(name)) return nullptr;
    if (!ResolvePath(std::string(folder) + "/" + std::string(name), filePath)) return nullptr;
    // realpath follows links and removes "..", so the comparison below sees where the file really
    // lies.
    char* realFolder = ::realpath(folderPath.c_str(), nullptr);
    char* realFile = ::realpath(filePath.c_str(), nullptr);
    std::FILE* f = nullptr;
    // Opens only a regular file whose real path starts with the folder's real path followed by
    // '/'. That keeps "data2/x" from passing as inside "data".
    if (realFolder && realFile) {
        const size_t n = std::strlen(realFolder);
        struct stat st;
        if (std::strncmp(realFile, realFolder, n) == 0 && realFile[n] == '/' && ::stat(realFile, &st) == 0 &&
            S_ISREG(st.st_mode))
            f = std::fopen(realFile, "rb");
    }
    std::free(realFolder);
    std::free(realFile);
    return f;
}

bool RenameFile(std::string_view from, std::string_view to) {
    std::string a, b;
    return ResolvePath(from, a) && ResolvePath(to, b) && std::rename(a.c_str(), b.c_str()) == 0;
}

bool FileExists(std::string_view name) {
    std::FILE* f = OpenFile(name, "rb");
    // Folders and unreadable files count as absent, since OpenFile refuses them.
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool DeleteFile(std::string_view name) {
    std::string path;
    return ResolvePath(name, path) && ::unlink(path.c_str()) == 0;
}

bool MakeFolder(std::string_view name) {
    if (!IsSafeName(name)) return false;
    std::string built;
    for (std::string_view part : SplitComponents(name)) {
        built += built.empty() ? std::string(part) : "/" + std::string(part);
        std::string path;
        if (!ResolvePath(built, path)) return false;
        // EEXIST is tolerated in case the folder appeared between the check and mkdir. Resolving
        // each prefix reuses a folder that exists in another case.
        if (!PathExists(path) && ::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

int64_t FileSize(std::string_view name) {
    std::FILE* f = OpenFile(name, "rb");
    if (!f) return -1;
    struct stat st;
    // -1 when the name cannot be opened or fstat fails.
    int64_t size = ::fstat(::fileno(f), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    std::fclose(f);
    return size;
}

bool TruncateOpenFile(std::FILE* file, int64_t size) {
    // Buffered writes are flushed first so they cannot land past the new end after truncation.
    if (!file || size < 0 || std::fflush(file) != 0) return false;
    if (::ftruncate(::fileno(file), static_cast<off_t>(size)) != 0) return false;
    // Leaves the stream positioned at the new end.
    return std::fseek(file, static_cast<long>(size), SEEK_SET) == 0;
}

bool ReadWholeFile(std::string_view name, std::vector<uint8_t>& out) {
    out.clear();
    std::FILE* f = OpenFile(name, "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + got);
    bool ok = !std::ferror(f);
    std::fclose(f);
    // A read error leaves `out` empty rather than partly filled.
    if (!ok) out.clear();
    return ok;
}

bool WriteWholeFile(std::string_view name, const void* data, size_t size) {
    std::FILE* f = OpenFile(name, "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // fclose's result counts too, because buffered data may fail to reach the file only at close.
    return std::fclose(f) == 0 && ok;
}

namespace {

// Loops until every byte is written, retrying on signals; any other error stops with false.
bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The rename is only lasting once the folder's entry is on the disk too.
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool ReplaceWholeFile(std::string_view name, const void* data, size_t size) {
    std::string path, temporary;
    // The temporary file is the target's name plus ".tmp", in the same folder, so the rename stays
    // within one file system.
    if (!ResolvePath(name, path) || !ResolvePath(std::string(name) + ".tmp", temporary)) return false;
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // fsync before the rename makes sure the data is on disk before the target's name points at
    // it.
    bool ok = (size == 0 || WriteAll(fd, data, size)) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    // On any failure the temporary file is removed and the target keeps its old contents.
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolderOf(path);
    return true;
}

int RemoveStaleFiles(std::string_view folder, std::string_view suffix, int ageSeconds) {
    std::string path;
    if (!ResolvePath(folder, path)) return 0;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return 0;
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view entryName(entry->d_name);
        // Names no longer than the suffix are skipped, so a file named exactly the suffix is never
        // removed.
        if (entryName.size() <= suffix.size() || entryName.substr(entryName.size() - suffix.size()) != suffix) continue;
        const std::string file = path + "/" + entry->d_name;
        struct stat st;
        // lstat does not follow links, so links and folders are skipped, and only regular files
        // are removed.
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Only files older than ageSeconds are removed; a file exactly that old stays.
        if (now - st.st_mtime <= ageSeconds) continue;
        if (::unlink(file.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool AppendToFile(std::string_view name, const void* data, size_t size, bool create) {
    std::string path;
    if (!ResolvePath(name, path)) return false;
    // Without `create`, a missing file fails the open instead of being made.
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
    // True only when every byte was written. A write error after a partial write still leaves
    // those bytes appended.
    return left == 0;
}

TextFileReader::~TextFileReader() { Close(); }

bool TextFileReader::Open(std::string_view name) {
    // Any file already open is closed first, so a failed Open leaves the reader closed.
    Close();
    file_ = OpenFile(name, "rb");
    return file_ != nullptr;
}

void TextFileReader::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

// A closed reader reports position 0.
int64_t TextFileReader::Position() const { return file_ ? static_cast<int64_t>(std::ftell(file_)) : 0; }

// Reads at most maxChars characters and adds a NUL, so buffer needs maxChars + 1 bytes. With
// maxChars 4 and the line "abcdef\n", the first call gives "abcd" and the next gives "ef\n".
bool TextFileReader::ReadLine(char* buffer, int maxChars) {
    buffer[0] = '\0';
    if (!file_ || maxChars <= 0) return false;
    int n = 0;
    while (n < maxChars) {
        int c = std::fgetc(file_);
        if (c == EOF) break;
        if (c == '\r') {
            // CR LF reads as LF; a lone CR stays.
            int next = std::fgetc(file_);
            if (next == '\n') c = '\n';
            else if (next != EOF) std::ungetc(next, file_);
        }
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    // False only when nothing was read, that is, at end of file, on a closed reader or with
    // maxChars <= 0.
    return n > 0;
}

} // namespace platform
