// BMP images: as 16- and 32-bit textures and as both kinds of interface image.
#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "world/world.h"

// Loads one BMP four ways: as a 16-bit dithered texture, as a 32-bit texture, and as both
// interface image kinds. Each image is released right after its load, and engine memory is then
// checked against the level taken before.
FUZZ_TARGET(texture_bmp) {
    fuzz::ResetResources();
    fuzz::WriteScratchFile("data/textures/fuzz.bmp", data, size);
    const uint32_t baseline = MemoryInUse(EngineMemory);
    const char* path = "data\\textures\\fuzz.bmp";
    bool returned = true;
    for (int bits32 = 0; bits32 < 2; ++bits32) {
        RenderVars.bits32textures = bits32;
        // Dithering is always the opposite of bits32textures: bits32 0 loads 16-bit dithered, 1
        // loads 32-bit undithered.
        RenderVars.loadwithdither = 1 - bits32;
        TextureImage image;
        returned &= fuzz::Guarded([&] { LoadBmp(image, path); });
        ReleaseTextureImage(image);
    }
    InterfaceImage icon;
    returned &= fuzz::Guarded([&] { LoadBmp32(icon, path); });
    ReleaseInterfaceImage(icon);
    // The same InterfaceImage is loaded again after its release, now in the 555 form.
    returned &= fuzz::Guarded([&] { LoadBmpRgb555(icon, path); });
    ReleaseInterfaceImage(icon);
    fuzz::ResetResources();
    // Memory is compared only when every Guarded call reported true.
    if (returned) fuzz::CheckMemoryBalance(baseline, "texture_bmp");
}
