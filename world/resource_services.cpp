#include "world/resource_services.h"

#include "core/halt.h"
#include "core/memory.h"
#include "platform/files.h"
#include "world/texture_image.h"

int32_t Textures32Bit = 0;
int32_t LoadWithDither = 0;
int32_t CheckFiles = 0;

void MarkDataFile(const char* path) {
    if (CheckFiles && path) platform::SetHiddenAttribute(path);
}

void* AllocCounted(size_t size) {
    void* block = MemAlloc(EngineMemory, size);
    if (!block) AbnormalHalt("Memory allocation error");
    return block;
}

void FreeCounted(void* block) { MemFree(EngineMemory, block); }

uint32_t FindProcedureQuietly(const char*) { return 0; }

void StopSampleUse(const Sample&) {}

void ForgetDeviceTexture(TextureImage& image) { image.deviceSlot = 0; }
