/*
 * Reads a path file into a PathRecord. LoadPathFile clears the record, opens the file, looks at
 * its first word to choose the layout, and hands the open file to one of the two key readers. Both
 * readers share ReadKeys, which fills each key's 26 words in the order a layout table gives,
 * converts its angles and copies the words over the PathKey. After the file is closed, an empty
 * result fails; otherwise the times are summed and CalcPathLengths runs on the filled record.
 */
#include "world/path_file.h"

#include <cctype>
#include <cstring>

#include "core/core.h"
#include "platform/platform.h"

namespace {

constexpr int kKeyWords = 26;
static_assert(sizeof(PathKey) == kKeyWords * sizeof(float));

// Key word for each number of a plain-layout key, in file order: the first number goes to word 5,
// the second to word 0, and so on.
constexpr int kWords11[] = {5, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10};
// The same for the 25-number layout; word 24 is never named, so it stays 0 in every key.
constexpr int kWords25[] = {5,  6,  0,  1,  2,  15, 16, 17, 18, 19, 20, 21, 22,
                            23, 12, 13, 14, 3,  4,  11, 7,  9,  8,  10, 25};

// Reads one key's numbers into their words; false when the key is incomplete.
template <size_t N>
bool ReadKeyWords(std::FILE* file, const int (&order)[N], float (&words)[kKeyWords]) {
    for (const int word : order) {
        // Stops at the first number that fails to parse or at the end of the file.
        if (std::fscanf(file, "%f", &words[word]) != 1) return false;
    }
    return true;
}

template <size_t N, typename Convert>
void ReadKeys(PathRecord& path, std::FILE* file, const int (&order)[N], Convert convert) {
    uint32_t count = 0;
    while (count < kPathMaxKeys) {
        // Zeroed for each key, so the words a layout does not name are 0 in the stored key.
        float words[kKeyWords] = {};
        if (!ReadKeyWords(file, order, words)) break;
        convert(words);
        // The static_assert makes the 26 words exactly one PathKey, so this copy fills the key
        // word for word.
        std::memcpy(&path.keys[count], words, sizeof(PathKey));
        ++count;
    }
    path.keyCount = count;
}

// True when the first white-space-delimited word of the file contains "PATHFILE". The
// whole word is consumed; only its first 255 characters are examined.
bool FirstWordIsPathFile(std::FILE* file) {
    char word[256];
    if (std::fscanf(file, "%255s", word) != 1) return false;
    int c;
    // Skips whatever %255s left of a longer word, so the 25-number reader starts after the whole
    // first word.
    while ((c = std::fgetc(file)) != EOF && !std::isspace(static_cast<unsigned char>(c))) {
    }
    return std::strstr(word, "PATHFILE") != nullptr;
}

void ClearKeys(PathRecord& path) {
    path.keyCount = 0;
    path.keyFormat = 0;
    std::memset(path.keys, 0, sizeof(path.keys));
    path.totalTime = 0.0f;
    path.totalLength = 0.0f;
}

} // namespace

void ReadPathKeys25(PathRecord& path, std::FILE* file) {
    ReadKeys(path, file, kWords25, [](float (&words)[kKeyWords]) {
        for (const int angle : {3, 4, 11}) {
            words[angle] *= kDegreesToRadians;
            WrapAngle2Pi(&words[angle]);
        }
    });
    path.keyFormat = 2;
}

void ReadPathKeys11(PathRecord& path, std::FILE* file) {
    // The first word was already a number of the plain layout, so reading starts over from the
    // beginning.
    std::rewind(file);
    ReadKeys(path, file, kWords11, [](float (&words)[kKeyWords]) {
        words[3] *= kDegreesToRadians;
        words[4] *= kDegreesToRadians;
    });
    path.keyFormat = 1;
}

bool LoadPathFile(PathRecord& path, const char* fileName) {
    ClearKeys(path);
    if (!fileName) return false;
    if (DebugVars.checkfiles) platform::SetHiddenAttribute(fileName);
    std::FILE* file = platform::OpenFile(fileName, "r");
    if (!file) {
        ConsolePrintf("Can't open path file: %s", fileName);
        return false;
    }
    if (FirstWordIsPathFile(file)) {
        ReadPathKeys25(path, file);
    } else {
        ReadPathKeys11(path, file);
    }
    std::fclose(file);

    if (path.keyCount == 0) {
        ConsolePrintf("Empty path file: %s", fileName);
        return false;
    }
    // Example: three keys with times 2, 3 and 4 give totalTime 5, because the last key's time is
    // not added.
    for (uint32_t k = 0; k + 1 < path.keyCount; ++k) path.totalTime += path.keys[k].time;
    CalcPathLengths(path);
    return true;
}
