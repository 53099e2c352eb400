// A saved game's character block read into a small running area, as the game load reads it,
// then written and read again: every record kept must fit the tables and come back the same.
#include <cstdio>
#include <vector>

#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/save_context.h"
#include "sim/sim.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "character_block: %s\n", what);
    __builtin_trap();
}

} // namespace

FUZZ_TARGET(character_block) {
    fuzz::EnterSaveContext();
    const uint32_t baseline = MemoryInUse(EngineMemory);
    const bool returned = fuzz::Guarded([&] {
        ReleaseCharacterModels();
        const size_t covered = ReadCharacters(data, size);
        if (covered > size) Finding("the block covers more bytes than it was given");
        if (covered == 0 && CharacterCount != 0) Finding("a refused block left characters");
        if (CharacterCount < 0 || CharacterCount > kMaxCharacters) Finding("count outside the table");
        float view[kCharacterViewSize];
        for (int32_t i = 0; i < CharacterCount; ++i) {
            if (!ValidCharacterRecord(Characters[i]) || !Characters[i].typeRecord) Finding("a kept record does not fit");
            if (!GetCharacterView(i, view)) Finding("a kept record has no script view");
        }
        // What was kept is a block the reader takes whole, and reads back unchanged.
        const int32_t kept = CharacterCount;
        std::vector<uint8_t> first;
        WriteCharacters(first);
        ReleaseCharacterModels();
        if (ReadCharacters(first.data(), first.size()) != first.size()) Finding("its own block is refused");
        if (CharacterCount != kept) Finding("records lost on the second read");
        std::vector<uint8_t> second;
        WriteCharacters(second);
        if (second != first) Finding("the block changes on a second round");
        ReleaseCharacterModels();
    });
    fuzz::LeaveSaveContext();
    if (returned) fuzz::CheckMemoryBalance(baseline, "character_block");
}
