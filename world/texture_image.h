// Texture images: TGA and BMP files read into Direct3D 9 pixel formats with their whole mip
// chain, ready for the renderer to upload; and the simpler one-level interface images.
//
// Main thread only. Pixel blocks come from EngineMemory.
#pragma once

#include <cstdint>

// Direct3D 9 format codes kept in TextureImage::format.
constexpr uint32_t kFormatA8R8G8B8 = 21;
constexpr uint32_t kFormatA1R5G5B5 = 25;
constexpr uint32_t kFormatA4R4G4B4 = 26;

struct TextureImage {
    int32_t width = 0, height = 0;  // the full level, in texels
    uint32_t bytesPerPixel = 0;     // 2 or 4
    uint32_t format = 0;            // 21, 25 or 26
    uint32_t deviceSlot = 0;        // the renderer's slot once uploaded; 0 after every load
    // The full level, top row first, then each mip level right after the one above; null
    // while the image holds nothing.
    uint8_t* pixels = nullptr;
    uint32_t levelCount = 0;        // levels in `pixels`, the full level included
};

struct InterfaceImage {
    int32_t width = 0, height = 0;
    uint32_t word2 = 0, word3 = 0;  // not touched by the loaders
    uint8_t* pixels = nullptr;      // one level, top row first
};

// 16- or 32-bit uncompressed true-colour TGA (identification field and colour map skipped) /
// 24-bit BMP into the texture formats, with mips. A file that is missing, damaged or in a
// layout not read (run-length encoded, colour-mapped, grey, another depth) leaves the
// 32 x 32 placeholder and a line in "errors.log" naming the file and the reason.
void LoadTga(TextureImage& image, const char* path);
void LoadBmp(TextureImage& image, const char* path);
// Frees the pixels (through EngineMemory) and clears the pointer.
void ReleaseTextureImage(TextureImage& image);

// Interface images, one level (LoadTga16 reads 16-bit files only). A missing file stops the
// program with "Error opening file\n%s."; a file that opened but cannot be read with
// "Damaged image file\n%s (reason)." or "Unsupported image file\n%s (reason).". LoadBmp32
// writes these to "errors.log" instead and leaves the image unchanged.
void LoadBmpRgb555(InterfaceImage& image, const char* path);
void LoadBmp32(InterfaceImage& image, const char* path);
void LoadTga16(InterfaceImage& image, const char* path);
void ReleaseInterfaceImage(InterfaceImage& image);
