// Sector materials on the OpenGL device: a wall whose material list scrolls, scales, turns or
// shades its faces, drawn on the processor path and (where the list says how) on the
// hardware path; a light-mapped material face; the mirror surface laid over its reflection.
// Pictures are read back through screenshot files and checked region by region.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/buffer_registry.h"
#include "render/camera_transforms_local.h"
#include "render/device_state_local.h"
#include "render/gl_fixture.h"
#include "render/mirrors_local.h"
#include "render/sector_fixture.h"
#include "render/shader_commands_local.h"
#include "render/tnl_drawing_local.h"
#include "script/procedure_fixture.h"
#include "sim/sim.h"
#include "tools/kdata/effect_writer.h"
#include "tools/kdata/image_writer.h"
#include "world/world.h"

namespace {

constexpr uint32_t kWarm = 0xFFE0A060u, kCool = 0xFF60A0E0u;

class SectorMaterialsGlTest : public GlRenderOn<test::ProcedureTest> {
protected:
    void BeforeStart() override {
        // Warm left half, cool right half.
        std::vector<uint32_t> texels(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) texels[size_t(y) * 16 + x] = x < 8 ? kWarm : kCool;
        folder.Write("data/textures/wall.tga", kdata::TgaFile32(16, 16, 8, texels));
        // A blue glass of alpha 96.
        folder.Write("data/textures/glass.tga", kdata::TgaFile32(4, 4, 8, std::vector<uint32_t>(16, 0x600000FFu)));
        kdata::WriteEngineEffects(folder.path() + "/data/scripts/shadersfx");
    }
    void SetUp() override {
        GlRenderOn::SetUp();
        if (!started_) return;
        RenderVars.showsectors = 1;
        RenderVars.seffects = 1;
        RenderVars.fx = 1;
        test::ClearSectorRecords();
        ReleaseBuffers();  // no piece's hardware mesh is left from before
        CreateDefaultSectorLightMap();
        LookAlongMinusZ();
        // The scroll reads the frame's start, the turn the game clock.
        FrameTime.frameStartMs = 2048;
        FrameTime.gameMs = 3142;
    }
    void TearDown() override {
        if (started_) ReleaseBuffers();
        test::ClearSectorRecords();
        ReleaseSectorLightMaps();
        ReleaseDefaultSectorLightMap();
        ShaderCommands = ShaderCommandsRecord{};
        Shaders.count = 0;
        MirrorState = MirrorStateRecord{};
        FrameTime = FrameTimeRecord{};
        Camera = CameraRecord{};
        GlRenderOn::TearDown();
    }
    // List 0 (faces without a list) and list 1, the wall's material.
    void WallMaterial(const std::string& body) {
        Shaders.count = 0;
        RunCfg("shader none\n{\ntexture wall.tga\n}\nshader wall\n{\n" + body + "}\n");
        ASSERT_EQ(Shaders.count, 2);
    }
    // One quad at z = -400 just larger than the view: u runs 0 to 1 from left to right, v 1 to
    // 0 from bottom to top; corner colour 0x808080, so modulate 2x shows the texture as it is.
    // Like every loaded piece it has light-map coordinates, the face no light map of its own:
    // the hardware path puts the neutral light map first and the texture in stage 1.
    void Wall(int32_t material) {
        const float w = 420.0f, z = -400.0f;
        test::AddQuad(wall_, {{{-w, -w, z}, {-w, w, z}, {w, w, z}, {w, -w, z}}}, {0, 0, 1}, 0, 0x808080u);
        wall_.faces[0].shaderWord = uint32_t(material);
        wall_.uvs[0] = {0, 0, 1, 1, 1, 0, 0, 1};
        test::FillPiece(0, wall_, {-w, w, -w, w, z, 10}, 0x102);
        Sector& s = Sectors[0];
        s.box = s.rawBox;
        s.firstFaceByShader[material] = 0;
        lightUvs_.assign(1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
        lightMaps_.assign(1, 0);
        s.lightMapUvs = reinterpret_cast<float(*)[8]>(lightUvs_.data());
        s.lightMapNumbers = lightMaps_.data();
        int32_t texture = 0;
        GetTexture("wall.tga", &texture);
        s.textureSlots[0] = uint16_t(texture);
        test::OneFileWithCameraInPieceZero(1);
    }
    // The scene drawn with "r.tnl" as given; the screenshot file read back. Shots are never
    // overwritten, so each gets a name of its own.
    std::string Shot(int tnl, const std::string& prefix) {
        const std::string name = prefix + std::to_string(++shots_);
        RenderVars.tnl = tnl;
        d3dSetClearColor(0xFF000000u);
        d3dClear(gfx::kClearTarget | gfx::kClearDepth);
        SetupCamera();
        BuildSRLFromCamera();
        RenderVisibleSectors();
        Screenshots.screenshotCounter = 0;
        EXPECT_TRUE(TakeScreenshot(name.c_str()));
        return ReadShot(name + "0001.BMP");
    }
    // 'W' warm, 'C' cool, '?' neither, at four points across the middle row.
    static std::string Bands(const std::string& bmp) {
        std::string out;
        for (int x : {8, 24, 40, 56}) {
            const uint32_t p = Pixel(bmp, x, 24);
            const int r = int(p >> 16 & 0xFF), b = int(p & 0xFF);
            out += r > b + 40 ? 'W' : b > r + 40 ? 'C' : '?';
        }
        return out;
    }
    static void ExpectAlike(const std::string& a, const std::string& b, int tolerance) {
        for (int y = 2; y < kH - 2; y += 4)
            for (int x = 2; x < kW - 2; x += 4) {
                if ((x >= 14 && x <= 17) || (x >= 30 && x <= 33) || (x >= 46 && x <= 49)) continue;  // band edges
                const uint32_t p = Pixel(a, x, y), q = Pixel(b, x, y);
                for (int shift = 0; shift < 24; shift += 8)
                    EXPECT_NEAR(int((p >> shift) & 0xFF), int((q >> shift) & 0xFF), tolerance)
                        << x << "," << y << std::hex << " processor " << p << " hardware " << q;
            }
    }
    test::PieceStore wall_;
    std::vector<std::array<float, 8>> lightUvs_;
    std::vector<int32_t> lightMaps_;
    int shots_ = 0;
};

// The hardware path has no processor mappings: a list that moves its coordinates there says
// so through an effect ("vs_param_scroll" feeding scroll.fx); such rows are drawn on both.
TEST_F(SectorMaterialsGlTest, MappingLinesMoveTheFacesTexture) {
    const std::string scrollEffect = "effect scroll.fx\nvs_param_worldviewproj\nvs_param_scroll 1, 0\n";
    const struct Row {
        const char* name;
        std::string body;
        const char* bands;
        bool hardwareToo;
    } rows[] = {
        {"plain", "texture wall.tga\nrender_effects\n", "WWCC", true},
        {"own texture", "render_effects\n", "WWCC", true},
        // 2048 ms x 1 = 2048 of 4096: half the texture.
        {"scroll", "texture wall.tga\ndup_mapping 0\ntc_scroll 1, 0\nrender_effects\n" + scrollEffect, "CCWW", true},
        {"scale", "texture wall.tga\ndup_mapping 0\ntc_scale 2, 1\nrender_effects\n", "WCWC", false},
        // 3142 ms of the game clock at 1 radian a second: half a turn about the middle.
        {"turn", "texture wall.tga\ndup_mapping 0\ntc_rotate 1, 0.5, 0.5\nrender_effects\n", "CCWW", false},
        // Without "dup_mapping" the face keeps its own coordinates.
        {"scroll alone", "texture wall.tga\ntc_scroll 1, 0\nrender_effects\n", "WWCC", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ClearSectorRecords();
        wall_ = test::PieceStore{};
        WallMaterial(row.body);
        Wall(1);
        const std::string processor = Shot(0, "cpu");
        ASSERT_FALSE(processor.empty());
        EXPECT_EQ(Bands(processor), row.bands);
        if (!row.hardwareToo) continue;
        const std::string hardware = Shot(1, "tnl");
        ASSERT_FALSE(hardware.empty());
        EXPECT_EQ(Bands(hardware), row.bands);
        ExpectAlike(processor, hardware, 6);
        ReleaseBuffers();  // the next row uploads its mesh anew
    }
}

// "calc_reflection": grey 250 where the wall is seen head-on, falling towards the sides; the
// colour ("color") replaces the corner colours; "max_z" leaves out the faces beyond it.
TEST_F(SectorMaterialsGlTest, ColourLinesAndTheDepthCutOffReachTheFaces) {
    WallMaterial("texture wall.tga\nrender_effects\n");
    Wall(1);
    const std::string plain = Shot(0, "plain");
    ASSERT_FALSE(plain.empty());
    auto green = [](const std::string& bmp, int x, int y) { return int(Pixel(bmp, x, y) >> 8 & 0xFF); };

    // The wall's corners are seen at c = 400 / 714 = 0.56 of head-on: grey 3 for k = 250 and
    // 52 for k = 200, in place of the corner colour 128.
    for (const auto& [line, grey] : {std::pair{"calc_reflection\n", 3}, std::pair{"calc_reflection2\n", 52}}) {
        SCOPED_TRACE(line);
        test::ClearSectorRecords();
        wall_ = test::PieceStore{};
        WallMaterial(std::string("texture wall.tga\n") + line + "render_effects\n");
        Wall(1);
        const std::string reflected = Shot(0, "refl");
        ASSERT_FALSE(reflected.empty());
        for (int x : {8, 56}) EXPECT_NEAR(green(reflected, x, 24), green(plain, x, 24) * grey / 128, 4) << x;
    }

    test::ClearSectorRecords();
    wall_ = test::PieceStore{};
    WallMaterial("texture wall.tga\ncolor 64, 128, 0\nrender_effects\n");
    Wall(1);
    const std::string coloured = Shot(0, "col");
    ASSERT_FALSE(coloured.empty());
    // The run colour (64, 128, 0) in place of the corners' 0x808080: red halved, no blue.
    for (int x : {8, 56}) {
        const uint32_t was = Pixel(plain, x, 24), now = Pixel(coloured, x, 24);
        EXPECT_NEAR(int(now >> 16 & 0xFF), int(was >> 16 & 0xFF) / 2, 4) << x;
        EXPECT_NEAR(int(now >> 8 & 0xFF), int(was >> 8 & 0xFF), 4) << x;
        EXPECT_LE(int(now & 0xFF), 2) << x;
    }

    // "mdl_dist" (the piece's distance less its radius) stays below 500; the wall lies 400 deep.
    for (const auto& [cut, drawn] : {std::pair{"max_z 500\n", true}, std::pair{"max_z 300\n", false}}) {
        SCOPED_TRACE(cut);
        test::ClearSectorRecords();
        wall_ = test::PieceStore{};
        WallMaterial(std::string("texture wall.tga\n") + cut + "render_effects\n");
        Wall(1);
        const std::string shot = Shot(0, "cut");
        ASSERT_FALSE(shot.empty());
        EXPECT_EQ(Bands(shot), drawn ? "WWCC" : "????");
    }
}

// A deferred ($postrender) material of the wall's piece runs after a second piece was drawn:
// its cut-off is judged on the wall's own vertices (400 deep), not on those of the piece
// drawn last (a small quad 100 deep in the corner of the view).
TEST_F(SectorMaterialsGlTest, DeferredMaterialsReadTheirOwnPiecesVertices) {
    for (const auto& [cut, drawn] : {std::pair{"max_z 500\n", true}, std::pair{"max_z 300\n", false}}) {
        SCOPED_TRACE(cut);
        test::ClearSectorRecords();
        wall_ = test::PieceStore{};
        WallMaterial(std::string("$postrender\ntexture wall.tga\n") + cut + "render_effects\n");
        Wall(1);
        test::PieceStore corner;
        test::AddQuad(corner, {{{-100, -75, -100}, {-100, -60, -100}, {-85, -60, -100}, {-85, -75, -100}}}, {0, 0, 1},
                      0, 0x808080u);
        test::FillPiece(1, corner, {-100, -85, -75, -60, -100, -99}, 0x102);
        Sectors[1].box = Sectors[1].rawBox;
        RenderVars.tnl = 0;
        d3dSetClearColor(0xFF000000u);
        d3dClear(gfx::kClearTarget | gfx::kClearDepth);
        SetupCamera();
        std::memset(SectorDrawnFlags, 0, sizeof SectorDrawnFlags);
        VisibleSectorList.count = 0;
        DrawSector(0, 0, 0, 0, 0);
        DrawSector(1, 0, 0, 0, 0);
        ASSERT_EQ(VisibleSectorList.count, 1);
        DrawSectorEffectsPass();
        const std::string name = std::string("deferred") + (drawn ? "a" : "b");
        Screenshots.screenshotCounter = 0;
        ASSERT_TRUE(TakeScreenshot(name.c_str()));
        const std::string shot = ReadShot(name + "0001.BMP");
        ASSERT_FALSE(shot.empty());
        EXPECT_EQ(Bands(shot), drawn ? "WWCC" : "????");
    }
}

// A light-mapped material face: the light map (dark top, bright bottom) read with the light-map
// coordinates in stage 0, the list's texture with the face's coordinates in stage 1.
TEST_F(SectorMaterialsGlTest, LightMappedMaterialFaceHasTextureAndLightMapInTheirPlaces) {
    WallMaterial("texture wall.tga\nrender_effects\n");
    Wall(1);
    lightUvs_[0] = {0.25f, 0.25f, 0.25f, 0.25f, 1, 0, 0, 1};
    lightMaps_[0] = 1;
    TextureImage& map = SectorLightMaps.maps[1];
    auto* texels = static_cast<uint32_t*>(AllocOrHalt(EngineMemory, 16 * 4));
    for (int i = 0; i < 16; ++i) texels[i] = i < 8 ? 0xFF404040u : 0xFF808080u;  // rows 0-1 dark
    map = TextureImage{};
    map.width = map.height = 4;
    map.bytesPerPixel = 4;
    map.format = kFormatA8R8G8B8;
    map.levelCount = 1;
    map.pixels = reinterpret_cast<uint8_t*>(texels);

    for (int tnl : {0, 1}) {
        SCOPED_TRACE(tnl ? "hardware" : "processor");
        const std::string shot = Shot(tnl, tnl ? "tnl" : "cpu");
        ASSERT_FALSE(shot.empty());
        // Texture across, light map down: warm/cool halves, half as bright at the top (the
        // texels keep 4 bits a channel in a 16-bit texture: 0xE0A060 shows as 0xF0AB66).
        ExpectPixels(shot, {{8, 40, 0xF0AB66}, {56, 40, 0x66ABF0}, {8, 6, 0x785533}, {56, 6, 0x335578}}, 6);
    }
}

// The hall mirror in small: the camera's piece has a glass face (the mirror material, blue of
// alpha 96) over the left half of the view and a green wall over the right; a red wall behind
// the camera is what the mirror shows.
TEST_F(SectorMaterialsGlTest, MirrorSurfaceIsLaidOverTheReflection) {
    Shaders.count = 0;
    RunCfg("shader none\n{\n}\nshader glass\n{\n$mirror\n}\n");
    ASSERT_EQ(Shaders.count, 2);
    const float w = 420.0f, z = -400.0f, far = 4000.0f;
    test::AddQuad(wall_, {{{-w, -w, z}, {-w, w, z}, {0, w, z}, {0, -w, z}}}, {0, 0, 1}, 0, 0x808080u);
    test::AddQuad(wall_, {{{0, -w, z}, {0, w, z}, {w, w, z}, {w, -w, z}}}, {0, 0, 1}, 0, 0x007F00u);
    test::AddQuad(wall_, {{{far, -far, 200}, {far, far, 200}, {-far, far, 200}, {-far, -far, 200}}}, {0, 0, -1}, 0,
                  0x7F0000u);
    wall_.faces[0].shaderWord = 1;
    wall_.textures = {1, 0, 0};
    test::FillPiece(0, wall_, {-far, far, -far, far, z, 200}, 0x102);
    Sector& s = Sectors[0];
    s.box = s.rawBox;
    s.firstFaceByShader[1] = 0;
    s.usesMirrorShader = 1;
    s.firstMirrorShader = 1;
    int32_t glass = 0;
    GetTexture("glass.tga", &glass);
    ASSERT_GT(glass, 0);
    s.textureSlots[1] = uint16_t(glass);
    test::OneFileWithCameraInPieceZero(1);

    // The hardware path draws the glass as a material group with its own texture; in the
    // mirrored view it turns the faces' winding round, or the room would be culled away.
    for (int tnl : {0, 1}) {
        SCOPED_TRACE(tnl ? "hardware" : "processor");
        RenderVars.tnl = tnl;
        d3dSetClearColor(0xFF000000u);
        d3dClear(gfx::kClearTarget | gfx::kClearDepth);
        SetupCamera();
        BuildSRLFromCamera();
        RenderMirror();
        ASSERT_EQ(SceneState.inMirrorPass, 1);
        SetupCamera();
        RenderVisibleSectors();
        const std::string name = tnl ? "mirrortnl" : "mirror";
        Screenshots.screenshotCounter = 0;
        ASSERT_TRUE(TakeScreenshot(name.c_str()));
        const std::string shot = ReadShot(name + "0001.BMP");
        ASSERT_FALSE(shot.empty());
        // Red reflected, blue glass over it at 96/255: (0xFE x 159/255, 0, 0xFF x 96/255).
        ExpectPixels(shot, {{8, 24, 0x9E0060}, {24, 8, 0x9E0060}, {24, 40, 0x9E0060},  // the mirror
                            {40, 24, 0x00FE00}, {56, 8, 0x00FE00}},                    // the wall
                     8);
    }

    // Without the mirrored view (the mirror's piece seen from another, or from behind it) the
    // glass is its plain face, opaque, over whatever was drawn before it (here grey); the
    // blending of the faces drawn after it is as before.
    for (int tnl : {0, 1}) {
        SCOPED_TRACE(tnl ? "hardware, no reflection" : "processor, no reflection");
        RenderVars.tnl = tnl;
        d3dSetClearColor(0xFF808080u);
        d3dClear(gfx::kClearTarget | gfx::kClearDepth);
        SetupCamera();
        BuildSRLFromCamera();
        SceneState.inMirrorPass = 0;  // as the frame's visibility leaves it without a mirror pass
        const uint32_t src = DeviceState.device->GetRenderState(gfx::kRsSrcBlend);
        const uint32_t dst = DeviceState.device->GetRenderState(gfx::kRsDestBlend);
        RenderVisibleSectors();
        EXPECT_EQ(DeviceState.device->GetRenderState(gfx::kRsSrcBlend), src);
        EXPECT_EQ(DeviceState.device->GetRenderState(gfx::kRsDestBlend), dst);
        const std::string name = tnl ? "plaintnl" : "plain";
        Screenshots.screenshotCounter = 0;
        ASSERT_TRUE(TakeScreenshot(name.c_str()));
        const std::string shot = ReadShot(name + "0001.BMP");
        ASSERT_FALSE(shot.empty());
        ExpectPixels(shot, {{8, 24, 0x0000FE}, {24, 40, 0x0000FE}, {40, 24, 0x00FE00}}, 8);
    }
}

} // namespace
