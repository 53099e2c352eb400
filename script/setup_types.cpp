#include "script/setup_types.h"

#include <cctype>
#include <cstring>

namespace {

struct NameTable {
    char names[256][kSetupTypeNameSize];
    int32_t count = 1;
};
NameTable ItemTypes;
NameTable CharacterTypes;
NameTable PhysItemTypes;

void CopyName(char* out, const char* name, bool lower) {
    size_t i = 0;
    for (; name && name[i] && i + 1 < kSetupTypeNameSize; ++i)
        out[i] = lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])))
                       : name[i];
    out[i] = '\0';
}

int32_t Add(NameTable& table, int32_t limit, const char* name, bool lower) {
    if (!name || table.count > limit) return 0;
    CopyName(table.names[table.count], name, lower);
    return table.count++;
}

int32_t Find(const NameTable& table, const char* name, bool lower) {
    if (!name) return 0;
    char key[kSetupTypeNameSize];
    CopyName(key, name, lower);
    for (int32_t i = 1; i < table.count; ++i)
        if (std::strcmp(table.names[i], key) == 0) return i;
    return 0;
}

} // namespace

EntityType EntityTypes[kMaxEntityTypes + 1];
int32_t EntityTypeCount = 1;

void ResetSetupTypes() {
    ItemTypes.count = CharacterTypes.count = PhysItemTypes.count = 1;
    EntityTypeCount = 1;
}

int32_t AddItemType(const char* name) { return Add(ItemTypes, kMaxItemTypes, name, true); }
int32_t AddCharacterType(const char* name) {
    return Add(CharacterTypes, kMaxCharacterTypes, name, true);
}
int32_t AddPhysItemType(const char* name) {
    return Add(PhysItemTypes, kMaxPhysItemTypes, name, false);
}
int32_t AddEntityType(const char* name, const char* physItemName) {
    if (!name || EntityTypeCount > kMaxEntityTypes) return 0;
    EntityType& type = EntityTypes[EntityTypeCount];
    type = EntityType{};
    CopyName(type.name, name, false);
    CopyName(type.physItemName, physItemName ? physItemName : "", false);
    return EntityTypeCount++;
}

int32_t FindItemType(const char* name) { return Find(ItemTypes, name, true); }
int32_t FindCharacterType(const char* name) { return Find(CharacterTypes, name, true); }
int32_t FindPhysItemType(const char* name) {
    if (!name || !*name) return 0;
    return Find(PhysItemTypes, name, false);
}
int32_t FindEntityType(const char* name) {
    if (!name) return 0;
    for (int32_t i = 1; i < EntityTypeCount; ++i)
        if (std::strcmp(EntityTypes[i].name, name) == 0) return i;
    return 0;
}
