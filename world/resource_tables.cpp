/*
 * Backs the name-keyed slot tables. Each Load operation scans slots in order: an in-use slot with
 * the same stored name is returned, and the first free slot reached is loaded into, so only
 * matches before that free slot are found. The Get lookups trust the caller's cached slot first,
 * fall back to a Load on a miss and publish the result in ResourceLookup. Releases empty records
 * but keep names, and a name counts only while its record is in use; ResetResourceTables also
 * clears names.
 */
#include "world/resource_tables.h"

#include <cstring>
#include <string>

#include "core/core.h"
#include "world/resource_services.h"
#include "world/resource_tables_local.h"

ExtModelSlot ExtModels[kResourceSlots];
ExtTextureSlot ExtTextures[kResourceSlots];
TrackSlot Tracks[kResourceSlots];
WavSlot Wavs[kResourceSlots];

ResourceLookupRecord ResourceLookup;

int32_t FirstAreaTextureSlot = 1;

namespace {

// A name in its stored form: cut to 63 characters.
struct StoredName {
    char text[kResourceNameSize];
    // strncpy copies at most 63 characters and pads shorter names with zeros; the last byte is
    // forced to 0, so a 70-character name is stored and compared as its first 63.
    explicit StoredName(const char* name) {
        std::strncpy(text, name, kResourceNameSize - 1);
        text[kResourceNameSize - 1] = 0;
    }
    bool Matches(const char* slotName) const { return std::strcmp(text, slotName) == 0; }
    // All 64 bytes are copied; the zero padding leaves no bytes of an older name in the slot.
    void StoreIn(char* slotName) const { std::memcpy(slotName, text, kResourceNameSize); }
};

// A slot is in use only by its record's pointer; the name is no guide, since releases keep names.
bool ModelInUse(const ExtModelSlot& s) { return s.set.models[0] != nullptr; }
bool TextureInUse(const ExtTextureSlot& s) { return s.image.pixels != nullptr; }
bool TrackInUse(const TrackSlot& s) { return s.track.keys != nullptr; }
bool WavInUse(const WavSlot& s) { return s.sample.data != nullptr; }

// `first` is 1 for models and textures, whose slot 0 means none, and 0 for tracks and sounds.
bool ValidSlot(int32_t slot, int32_t first) { return slot >= first && slot < kResourceSlots; }

// The texture's lower-cased name with ".bmp" appended when it names neither kind.
std::string NormaliseTextureName(const char* name) {
    std::string copy = name;
    LowerCase(copy);
    if (!Contains(copy, ".tga") && !Contains(copy, ".bmp")) copy += ".bmp";
    return copy;
}

// A name in which Contains finds "data\" is used as given; "stone.bmp" becomes
// "data\textures\stone.bmp".
std::string TexturePath(const std::string& name) {
    return Contains(name, "data\\") ? name : "data\\textures\\" + name;
}

} // namespace

void ResetResourceTables() {
    ReleaseExtModels();
    // The mark returns to 1 before ReleaseAreaTextures, so the start-up textures are freed too.
    FirstAreaTextureSlot = 1;
    ReleaseAreaTextures();
    ReleaseTracks();
    ReleaseWavs();
    for (auto& s : ExtModels) s.name[0] = 0;
    for (auto& s : ExtTextures) s.name[0] = 0;
    for (auto& s : Tracks) s.name[0] = 0;
    for (auto& s : Wavs) s.name[0] = 0;
    ResourceLookup.currentModel = nullptr;
    ResourceLookup.currentModelSet = nullptr;
}

void KeepStartupTextures() {
    // With no free slot the mark becomes kResourceSlots, and ReleaseAreaTextures then frees
    // nothing.
    FirstAreaTextureSlot = kResourceSlots;
    for (int32_t i = 1; i < kResourceSlots; ++i)
        if (!TextureInUse(ExtTextures[i])) {
            FirstAreaTextureSlot = i;
            break;
        }
}

int32_t LoadExtModel(char* name) {
    if (!name) return 0;
    LowerCase(name);
    StoredName key(name);
    for (int32_t i = 1; i < kResourceSlots; ++i) {
        ExtModelSlot& slot = ExtModels[i];
        if (ModelInUse(slot)) {
            if (key.Matches(slot.name)) return i;
            continue;
        }
        // A free slot flagged as loading belongs to a load still running further up the call
        // chain, so it is passed over, not reused.
        if (slot.flags & kModelSlotLoading) continue;
        printlogf("Loading EXT model: %s", name);
        slot.flags |= kModelSlotLoading;
        LoadModel(slot.set, name);
        slot.flags &= ~kModelSlotLoading;
        // The name is stored even after a failed load; the slot stays free because only the model
        // pointer marks use, and 0 is returned.
        key.StoreIn(slot.name);
        return ModelInUse(slot) ? i : 0;
    }
    // Reached when every slot from 1 is in use or loading without a match.
    return 0;
}

int32_t LoadExtTexture(const char* name) {
    if (!name) return 0;
    std::string copy = NormaliseTextureName(name);
    StoredName key(copy.c_str());
    for (int32_t i = 1; i < kResourceSlots; ++i) {
        ExtTextureSlot& slot = ExtTextures[i];
        if (TextureInUse(slot)) {
            if (key.Matches(slot.name)) return i;
            continue;
        }
        printlogf("Loading EXT texture: %s", copy.c_str());
        std::string path = TexturePath(copy);
        // A path containing ".bmp" goes to LoadBmp and any other to LoadTga.
        if (Contains(path, ".bmp")) LoadBmp(slot.image, path.c_str());
        else LoadTga(slot.image, path.c_str());
        key.StoreIn(slot.name);
        return TextureInUse(slot) ? i : 0;
    }
    return 0;
}

int32_t LoadExtTrack(const char* name) {
    if (!name) return kNoResource;
    StoredName key(name);
    for (int32_t i = 0; i < kResourceSlots; ++i) {
        TrackSlot& slot = Tracks[i];
        if (TrackInUse(slot)) {
            if (key.Matches(slot.name)) return i;
            continue;
        }
        printlogf("Loading EXT trk: %s", name);
        // Here the name is stored before the load; the track is loaded against
        // ResourceLookup.currentModel, so the model found by the last GetModel matters.
        key.StoreIn(slot.name);
        LoadTrack(slot.track, ResourceLookup.currentModel, name);
        return TrackInUse(slot) ? i : kNoResource;
    }
    return kNoResource;
}

int32_t LoadExtWav(const char* name) {
    if (!name) return kNoResource;
    StoredName key(name);
    for (int32_t i = 0; i < kResourceSlots; ++i) {
        WavSlot& slot = Wavs[i];
        if (WavInUse(slot)) {
            if (key.Matches(slot.name)) return i;
            continue;
        }
        printlogf("Loading EXT wav: %s", name);
        key.StoreIn(slot.name);
        // Names are taken under DATA\SOUNDS\; a name containing ".ogg" goes to LoadOgg, every
        // other to LoadWav.
        std::string path = std::string("DATA\\SOUNDS\\") + name;
        if (std::strstr(name, ".ogg")) LoadOgg(path.c_str(), &slot.sample);
        else LoadWav(path.c_str(), &slot.sample);
        return WavInUse(slot) ? i : kNoResource;
    }
    return kNoResource;
}

void GetModelPtr(char* name, int32_t* cachedSlot, Model** out) {
    *out = nullptr;
    // A null or empty name leaves `out` null and the cache untouched.
    if (!name || !*name) return;
    LowerCase(name);
    int32_t slot = *cachedSlot;
    // The cached slot is trusted only while in range, loaded and holding the same stored name;
    // otherwise LoadExtModel answers and the cache is rewritten, to 0 on failure.
    if (!(ValidSlot(slot, 1) && ModelInUse(ExtModels[slot]) && StoredName(name).Matches(ExtModels[slot].name)))
        slot = *cachedSlot = LoadExtModel(name);
    if (slot > 0) *out = ExtModels[slot].set.models[0];
}

void GetModel(char* name, int32_t* cachedSlot) {
    ResourceLookup.currentModel = nullptr;
    ResourceLookup.currentModelSet = nullptr;
    Model* model = nullptr;
    GetModelPtr(name, cachedSlot, &model);
    if (model) {
        ResourceLookup.currentModel = model;
        // A non-null model came only from the slot now in *cachedSlot, so the index is valid here.
        ResourceLookup.currentModelSet = &ExtModels[*cachedSlot].set;
    }
}

void GetTrack(const char* name, int32_t* cachedSlot) {
    ResourceLookup.currentTrack = kNoResource;
    ResourceLookup.currentTrackData = nullptr;
    if (!name || !*name) return;
    int32_t slot = *cachedSlot;
    if (!(ValidSlot(slot, 0) && TrackInUse(Tracks[slot]) && StoredName(name).Matches(Tracks[slot].name)))
        slot = *cachedSlot = LoadExtTrack(name);
    // After a failed load the cache holds kNoResource, which ValidSlot rejects, so the next call
    // tries the load again.
    if (slot == kNoResource) return;
    ResourceLookup.currentTrack = slot;
    ResourceLookup.currentTrackData = &Tracks[slot].track;
}

void GetWav(const char* name, int32_t* cachedSlot) {
    ResourceLookup.currentWav = kNoResource;
    if (!name || !*name) return;
    int32_t slot = *cachedSlot;
    if (!(ValidSlot(slot, 0) && WavInUse(Wavs[slot]) && StoredName(name).Matches(Wavs[slot].name)))
        slot = *cachedSlot = LoadExtWav(name);
    // Unlike GetTrack, this stores kNoResource too, so currentWav always reflects this call.
    ResourceLookup.currentWav = slot;
}

void ReloadExtTextures() {
    for (int32_t i = 1; i < kResourceSlots; ++i) {
        ExtTextureSlot& slot = ExtTextures[i];
        if (!TextureInUse(slot)) continue;
        printlogf("Loading EXT texture: %s", slot.name);
        std::string path = TexturePath(slot.name);
        // The device texture is dropped first so the reloaded pixels are uploaded on next use;
        // start-up textures from slot 1 are reloaded too, and a stored name with neither extension
        // keeps its old image.
        ForgetDeviceTexture(slot.image);
        if (Contains(path, ".bmp")) LoadBmp(slot.image, path.c_str());
        else if (Contains(path, ".tga")) LoadTga(slot.image, path.c_str());
    }
}

// Every slot is visited: a slot left free by a failed load never hides the ones after it.
void ReleaseExtModels() {
    for (int32_t i = 1; i < kResourceSlots; ++i) {
        ReleaseModelSet(ExtModels[i].set);
        ExtModels[i].flags &= ~kModelSlotLoading;
    }
}

void ReleaseAreaTextures() {
    // Starting at the mark keeps the start-up textures for the run.
    for (int32_t i = FirstAreaTextureSlot; i < kResourceSlots; ++i) {
        if (!TextureInUse(ExtTextures[i])) continue;
        ForgetDeviceTexture(ExtTextures[i].image);
        ReleaseTextureImage(ExtTextures[i].image);
    }
}

void ReleaseTracks() {
    // Every slot, slot 0 included, since tracks and sounds use slot 0.
    for (TrackSlot& slot : Tracks) ReleaseTrack(slot.track);
}

void ReleaseWavs() {
    for (WavSlot& slot : Wavs) ReleaseSample(slot.sample);
}
