// Files under the working folder, named the way the engine and its data name them.
//
// Every name is relative to the working folder (or to the folder set by SetRootFolder).
// Backslashes become slashes and each component is matched case-insensitively against
// what exists, so "DATA\history.bin" and "data\history.bin" are one file. Names that are
// absolute, carry a drive letter or a ".." component are refused: such a name behaves as a
// file that does not exist, whoever supplied it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Folder that relative names resolve under; empty means the process's working folder.
// Tests point it at a temporary folder. Not thread-safe against concurrent file access.
void SetRootFolder(std::string_view folder);
const std::string& RootFolder();

// True when the name may be resolved at all: relative, no drive letter, no "..".
bool IsSafeName(std::string_view name);

// Resolves a name to an operating-system path. Existing components are matched
// case-insensitively (an exact match is preferred); a component that does not exist is
// kept as spelled, so new files are created with the name given. Returns false for a
// refused name.
bool ResolvePath(std::string_view name, std::string& osPath);

// fopen through the resolver; null when refused or when the file does not open.
std::FILE* OpenFile(std::string_view name, const char* mode);

bool FileExists(std::string_view name);  // opens for reading
// Opens an existing regular file for reading only when, with every link followed, it lies
// inside `folder` (both names resolved as above); null otherwise. For names from other machines.
std::FILE* OpenFileInside(std::string_view folder, std::string_view name);
// Renames a file, replacing `to` when it exists.
bool RenameFile(std::string_view from, std::string_view to);
bool DeleteFile(std::string_view name);
bool MakeFolder(std::string_view name);  // creates missing folders along the way
int64_t FileSize(std::string_view name); // -1 when it cannot be opened
// Cuts an open file (flushed first) to `size` bytes and moves its position there.
bool TruncateOpenFile(std::FILE* file, int64_t size);

// Whole-file helpers. ReadWholeFile clears `out` on failure.
bool ReadWholeFile(std::string_view name, std::vector<uint8_t>& out);
bool WriteWholeFile(std::string_view name, const void* data, size_t size);
// Replaces `name` whole: the bytes go to "<name>.tmp" beside it, which is flushed to the disk
// before it is renamed over `name` (and the folder after), so a crash or a power cut leaves
// the old file or the new one, never an empty or partial one. On any failure the temporary
// is removed and `name` is left as it was.
bool ReplaceWholeFile(std::string_view name, const void* data, size_t size);
// Removes the regular files of `folder` whose names end in `suffix` and that were last written
// more than `ageSeconds` ago (temporaries a killed writer left behind; a younger one may be
// another program's write in progress). Returns how many went.
int RemoveStaleFiles(std::string_view folder, std::string_view suffix, int ageSeconds);
// Appends bytes in one write. With `create` false a missing file loses the bytes.
bool AppendToFile(std::string_view name, const void* data, size_t size, bool create);

// Data files get the hidden attribute before they are opened while a setting asks for it;
// there is no such attribute here, so this does nothing and reports success.
inline bool SetHiddenAttribute(std::string_view) { return true; }

// Reads a text file the way the engine's scripts are read: at most `maxChars` characters a
// read (a longer line arrives in pieces), CR LF read as LF.
class TextFileReader {
public:
    TextFileReader() = default;
    ~TextFileReader();
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    bool Open(std::string_view name);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    // Fills `buffer` (at least maxChars + 1 bytes) with the next piece, NUL-terminated, the
    // line feed kept when it was read. Returns false at the end of the file.
    bool ReadLine(char* buffer, int maxChars = 254);
    // Bytes read from the start of the file so far; 0 when none is open.
    int64_t Position() const;

private:
    std::FILE* file_ = nullptr;
};

} // namespace platform
