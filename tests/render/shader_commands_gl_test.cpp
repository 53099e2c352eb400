// Command lists on the OpenGL device: the engine's own effect files compile, and a quad drawn
// after a list shows the list's texture and blend, read back from a screenshot by region.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "render/device_state_local.h"
#include "render/effect_table_local.h"
#include "render/gl_fixture.h"
#include "render/render.h"
#include "render/screenshots_local.h"
#include "render/shader_commands_local.h"
#include "script/procedure_fixture.h"
#include "tools/kdata/effect_writer.h"
#include "tools/kdata/image_writer.h"

namespace {

class ShaderCommandsGlTest : public GlRenderOn<test::ProcedureTest> {
protected:
    void BeforeStart() override {
        // A red texture with an opaque left half and a transparent right half.
        std::vector<uint32_t> texels(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) texels[size_t(y) * 16 + x] = x < 8 ? 0xFFFF0000u : 0x00FF0000u;
        folder.Write("data/textures/red.tga", kdata::TgaFile32(16, 16, 8, texels));
    }
    void TearDown() override {
        ShaderCommands = ShaderCommandsRecord{};
        GlRenderOn::TearDown();
    }
};

TEST_F(ShaderCommandsGlTest, EngineEffectsCompile) {
    kdata::WriteEngineEffects(folder.path() + "/data/scripts/shadersfx");
    for (const char* name : {"default.fx", "default_1.fx", "default_2.fx", "default_4.fx", "default_8.fx",
                             "default_16.fx", "flora.fx", "scroll.fx"})
        EXPECT_TRUE(EffectUsable(LoadEffect(name))) << name << "\n" << folder.Read("render.log");
}

TEST_F(ShaderCommandsGlTest, AQuadAfterAListShowsItsTextureAndBlend) {
    RunCfg("shader glow\n{\ntexture red.tga\nblend_add\n}\nshader solid\n{\ntexture red.tga\nblend_none\n}\n");
    ShaderCommands.keepStates = 1;
    d3dSetClearColor(0xFF0000FFu);
    d3dClear(gfx::kClearTarget | gfx::kClearDepth);
    // Added where the texture is opaque, nothing where it is transparent.
    RunShaderCommands(0, &Shaders.records[0]);
    DrawImage(0.0f, 0.0f, 32.0f, 24.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0xFF808080u);
    // Replaced whatever the texture's alpha.
    RunShaderCommands(0, &Shaders.records[1]);
    DrawImage(0.0f, 24.0f, 32.0f, 24.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0xFF808080u);
    ASSERT_TRUE(TakeScreenshot("sc"));
    const std::string bmp = ReadShot("sc0001.BMP");
    ASSERT_FALSE(bmp.empty());
    struct Region {
        int x0, y0, x1, y1;
        uint32_t rgb;
    } regions[] = {
        {2, 2, 13, 21, 0xFF00FF},   // red added to the blue
        {18, 2, 29, 21, 0x0000FF},  // transparent half: blue stays
        {2, 26, 29, 45, 0xFF0000},  // replaced by red
        {36, 2, 62, 45, 0x0000FF},  // outside both quads
    };
    for (const Region& r : regions)
        for (int y = r.y0; y <= r.y1; y += 3)
            for (int x = r.x0; x <= r.x1; x += 3) {
                const uint32_t got = Pixel(bmp, x, y);
                for (int shift = 0; shift < 24; shift += 8)
                    ASSERT_NEAR(int((got >> shift) & 0xFF), int((r.rgb >> shift) & 0xFF), 2)
                        << x << "," << y << std::hex << " got " << got;
            }
}

} // namespace
