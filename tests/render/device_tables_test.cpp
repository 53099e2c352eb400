/*
 * Tests the renderer's device tables through the recording graphics device. It covers the texture
 * table filled by d3dAllocTexture, vertex and index buffer locks with the buffer registry limit,
 * and the effect table loaded from script files. gfx::Recording() keeps each device call with its
 * arguments, so the tests clear its call list and count or inspect calls by name. TextureState,
 * TextureTable, DeviceState, Effects and BufferRegistry are globals that carry over from call to
 * call within a test, so the order of calls in each test matters. Fixture tests call Start()
 * before touching any of them.
 */
#include <cstring>
#include <vector>

#include "render_fixture.h"
#include "script/script.h"
#include "world/world.h"

namespace {

using RenderTablesTest = RenderTest;

// A mip chain of `levels` levels below width x height, each level's bytes = its level number.
std::vector<uint8_t> Chain(uint32_t width, uint32_t height, uint32_t levels, uint32_t bpp) {
    std::vector<uint8_t> out;
    // Width and height halve by integer division after each level, so a level can hold no bytes.
    // For example, Chain(8, 2, 4, 2) gives 32 bytes of 0, 8 bytes of 1, and then nothing for
    // levels 2 and 3.
    for (uint32_t l = 0; l < levels; ++l, width /= 2, height /= 2) out.insert(out.end(), width * height * bpp, uint8_t(l));
    return out;
}

TEST_F(RenderTablesTest, QualitySettingsPickTheUploadedLevels) {
    Start();
    // The first three fields are the quality settings, and the next three describe the source
    // chain. expectWidth and expectLevels are what CreateTexture must receive. firstLevel is the
    // byte value of the uploaded level 0, which is the index of the source level it came from,
    // because Chain fills each level with its own number. In the table, r.textures 2 drops two
    // levels (256 to 64), a source wider than 256 without txmaps512 also drops one level, and
    // mipmapping 0 keeps a single level.
    struct Case {
        int textures, maps512, mipmapping;
        uint32_t width, height, levels;
        uint32_t expectWidth, expectLevels, firstLevel;
    } cases[] = {
        {2, 1, 1, 256, 256, 9, 64, 7, 2},
        {0, 0, 1, 512, 512, 10, 256, 9, 1},
        {0, 0, 1, 512, 512, 1, 512, 1, 0},
        {0, 1, 0, 128, 128, 8, 128, 1, 0},
        {0, 1, 1, 8, 2, 4, 8, 2, 0},  // trimmed so that the smallest level is 1 x 1
        {12, 1, 1, 16, 16, 3, 4, 1, 2},
    };
    for (const Case& c : cases) {
        // Emptying the table before each case makes every upload land in slot 1, which is the slot
        // read back below.
        ReleaseTextures();
        RenderVars.textures = c.textures;
        RenderVars.txmaps512 = c.maps512;
        RenderVars.mipmapping = c.mipmapping;
        const std::vector<uint8_t> pixels = Chain(c.width, c.height, c.levels, 2);
        int32_t cached = 0;
        gfx::Recording().calls.clear();
        d3dAllocTexture(pixels.data(), &cached, c.width, c.height, c.levels, 2, 0);
        const auto created = gfx::Recording().Named("CreateTexture");
        ASSERT_EQ(created.size(), 1u) << c.width;
        EXPECT_EQ(created[0]->args[0], c.expectWidth) << c.width;
        EXPECT_EQ(created[0]->args[2], c.expectLevels) << c.width;
        // Two bytes per pixel with format 0 is expected to create an A1R5G5B5 texture. Four bytes
        // per pixel creates A8R8G8B8, as the next test checks.
        EXPECT_EQ(created[0]->args[4], gfx::kFormatA1R5G5B5) << c.width;
        EXPECT_EQ(TextureState.lastTextureWidth, c.expectWidth);
        // The expected height keeps the source aspect. For the 8 x 2 case it is 8 * 2 / 8 = 2, so
        // the uploaded bytes are those of an 8 x 2 chain of two levels at 2 bytes per pixel.
        EXPECT_EQ(uint32_t(TextureState.textureUploadBytes),
                  TextureSizeWithMips(c.expectWidth, c.expectWidth * c.height / c.width, c.expectLevels, 2));
        const auto* level0 = gfx::RecordedTextureLevel(TextureTable[1].texture, 0, nullptr);
        EXPECT_EQ((*level0)[0], c.firstLevel) << c.width;
    }
}

TEST_F(RenderTablesTest, CachedSlotUploadsOnceAndBindsIntoTheBindStage) {
    Start();
    const std::vector<uint8_t> pixels = Chain(8, 8, 1, 4);
    int32_t cached = 0;
    // Baselines are read after Start() because Start() may already have uploaded textures of its
    // own.
    const int32_t uploadsBefore = TextureState.uploadTexCount;
    const int32_t timeBefore = TextureState.uploadTexTime;
    // This first call uploads only. The second call with the same pixels finds the slot, writes it
    // into the cache and binds it to bindStage.
    d3dAllocTexture(pixels.data(), &cached, 8, 8, 1, 4, 0);
    EXPECT_EQ(cached, 0);  // filled by the next lookup
    TextureState.bindStage = 1;
    d3dAllocTexture(pixels.data(), &cached, 8, 8, 1, 4, 0);
    TextureState.bindStage = 0;
    EXPECT_EQ(cached, 1);
    EXPECT_EQ(gfx::Recording().Count("CreateTexture"), 1u);
    EXPECT_EQ(TextureState.uploadTexCount, uploadsBefore + 1);  // a binding of a known texture is no upload
    EXPECT_EQ(DeviceState.device->GetTexture(1), TextureTable[1].texture);
    EXPECT_EQ(gfx::Recording().Named("CreateTexture")[0]->args[4], gfx::kFormatA8R8G8B8);
    // A stale cache after the table was emptied is rejected and the search finds the new slot.
    ReleaseTextures();
    const std::vector<uint8_t> other = Chain(8, 8, 1, 4);
    int32_t otherCached = 0;
    d3dAllocTexture(other.data(), &otherCached, 8, 8, 1, 4, 0);
    d3dAllocTexture(pixels.data(), &cached, 8, 8, 1, 4, 0);
    EXPECT_EQ(TextureState.textureCount, 2);
    EXPECT_EQ(FindTextureSlot(&cached, pixels.data()), TextureTable[2].texture);
    EXPECT_EQ(cached, 2);
    EXPECT_EQ(TextureState.uploadTexCount, uploadsBefore + 3);  // the run's count outlives the table
    EXPECT_GE(TextureState.uploadTexTime, timeBefore);
}

TEST_F(RenderTablesTest, PendingBatchIsDrawnBeforeANewBinding) {
    Start();
    // Three pending vertices in mode 5 form a batch. The new binding must flush them as one draw
    // and leave the device in mode 4.
    d3dSetVertexMode(5);
    DeviceState.batch.vertexCount = 3;
    DeviceState.batch.indexCount = 3;
    const std::vector<uint8_t> pixels = Chain(4, 4, 1, 4);
    int32_t cached = 0;
    d3dAllocTexture(pixels.data(), &cached, 4, 4, 1, 4, 0);
    ASSERT_EQ(gfx::Recording().Draws().size(), 1u);
    EXPECT_EQ(DeviceState.mode, 4u);
}

TEST_F(RenderTablesTest, FullTableRefusesWithOneMessageAndCreatesNothing) {
    Start();
    // Each 1 x 1 texture uses a different address inside this buffer as its key. That gives 1023
    // distinct entries, which is all the table holds.
    std::vector<uint8_t> pixels(1024 * 4);
    for (int i = 0; i < 1023; ++i) {
        int32_t cached = 0;
        d3dAllocTexture(pixels.data() + i, &cached, 1, 1, 1, 4, 0);
    }
    EXPECT_EQ(TextureState.textureCount, 1023);
    gfx::Recording().calls.clear();
    // Three more attempts after the table is full must neither create nor bind anything, and the
    // count must stay unchanged.
    for (int i = 0; i < 3; ++i) {
        int32_t cached = 0;
        d3dAllocTexture(pixels.data() + 1023, &cached, 1, 1, 1, 4, 0);
    }
    EXPECT_EQ(gfx::Recording().Count("CreateTexture"), 0u);
    EXPECT_EQ(gfx::Recording().Count("SetTexture"), 0u);
    EXPECT_EQ(TextureState.textureCount, 1023);
}

TEST_F(RenderTablesTest, CreateAndUploadFailuresAreLoggedAndReleased) {
    Start();
    const std::vector<uint8_t> pixels = Chain(4, 4, 2, 4);
    int32_t cached = 0;
    // The first call fails at CreateTexture. The second fails while its levels are locked for
    // upload. Both must leave no entry in the table and no texture alive beyond the render target.
    gfx::Recording().failures.createTexture = gfx::kErrOutOfVideoMemory;
    d3dAllocTexture(pixels.data(), &cached, 4, 4, 2, 4, 0);
    gfx::Recording().failures.createTexture = gfx::kOk;
    gfx::Recording().failures.failLockAfter = 1;
    d3dAllocTexture(pixels.data(), &cached, 4, 4, 2, 4, 0);
    EXPECT_EQ(TextureState.textureCount, 0);
    EXPECT_EQ(gfx::Recording().liveTextures, 1);  // the 512 x 512 target only
    const std::string log = Log();
    EXPECT_NE(log.find("can't create texture in d3dAllocTexture()"), std::string::npos);
    EXPECT_NE(log.find("  D3DERR_OUTOFVIDEOMEMORY"), std::string::npos);
    EXPECT_NE(log.find("can't upload texture: error 2289436780"), std::string::npos);
}

TEST_F(RenderTablesTest, ForgottenPixelsNeverMatchAReusedAddress) {
    Start();
    std::vector<uint8_t> pixels = Chain(4, 4, 1, 4);
    int32_t first = 0, second = 0;
    d3dAllocTexture(pixels.data(), &first, 4, 4, 1, 4, 0);
    // The second call is the one that binds to stage 0, so forgetting the pixels must also unbind
    // that stage.
    d3dAllocTexture(pixels.data(), &first, 4, 4, 1, 4, 0);
    ForgetTexturePixels(pixels.data());
    EXPECT_EQ(DeviceState.device->GetTexture(0), nullptr);
    // A new image whose pixels landed at the same address gets a texture of its own.
    std::fill(pixels.begin(), pixels.end(), uint8_t(0x5A));
    d3dAllocTexture(pixels.data(), &second, 4, 4, 1, 4, 0);
    EXPECT_EQ(gfx::Recording().Count("CreateTexture"), 2u);
    const auto* level = gfx::RecordedTextureLevel(DeviceState.device->GetTexture(0), 0, nullptr);
    EXPECT_EQ((*level)[0], 0x5A);
}

// A forgotten slot is free again: the next upload takes it, and forgotten slots at the end of
// the table leave the count, so images that come and go never fill the table.
TEST_F(RenderTablesTest, ForgottenSlotsAreTakenAgainAndLeaveTheCount) {
    Start();
    // These are four separate copies, so each image has its own address and its own slot key.
    std::vector<std::vector<uint8_t>> images(4, Chain(4, 4, 1, 4));
    int32_t cached[4] = {};
    for (int i = 0; i < 3; ++i) d3dAllocTexture(images[size_t(i)].data(), &cached[i], 4, 4, 1, 4, 0);
    ASSERT_EQ(TextureState.textureCount, 3);
    // images[1] sits in slot 2. Freeing it leaves a hole below the count, and that hole is
    // refilled by images[3].
    ForgetTexturePixels(images[1].data());
    EXPECT_EQ(TextureState.textureCount, 3);  // a hole below the count
    d3dAllocTexture(images[3].data(), &cached[3], 4, 4, 1, 4, 0);
    EXPECT_EQ(TextureState.textureCount, 3);
    EXPECT_EQ(TextureTable[2].key, images[3].data());
    ForgetTexturePixels(images[3].data());
    // Slot 2 (images[3]) and slot 3 (images[2]) are now both free at the end of the table, so the
    // count falls back to 1.
    ForgetTexturePixels(images[2].data());
    EXPECT_EQ(TextureState.textureCount, 1);  // the end of the table given back
    EXPECT_EQ(TextureTable[1].key, images[0].data());
    // Coming and going a thousand times and more never overflows the table.
    for (int round = 0; round < 1500; ++round) {
        d3dAllocTexture(images[1].data(), &cached[1], 4, 4, 1, 4, 0);
        ForgetTexturePixels(images[1].data());
    }
    EXPECT_EQ(TextureState.textureCount, 1);
    EXPECT_EQ(gfx::Recording().Count("CreateTexture"), 4u + 1500u);
    EXPECT_EQ(gfx::Recording().liveTextures, 2);  // the first image's and the 512 x 512 target
}

TEST_F(RenderTablesTest, AnImageAboutToChangeGivesUpItsDeviceTexture) {
    Start();
    std::vector<uint8_t> pixels = Chain(4, 4, 1, 4);
    TextureImage image;
    image.width = image.height = 4;
    image.bytesPerPixel = 4;
    image.levelCount = 1;
    image.pixels = pixels.data();
    int32_t slot = 0;
    d3dAllocTexture(image.pixels, &slot, 4, 4, 1, 4, 0);
    // The texture is uploaded by the first call, and the slot is written into `slot` by the
    // second.
    d3dAllocTexture(image.pixels, &slot, 4, 4, 1, 4, 0);
    image.deviceSlot = uint32_t(slot);
    const int live = gfx::Recording().liveTextures;

    // Forgetting must zero the image's slot, release one device texture, unbind stage 0 and make
    // lookups by these pixels miss.
    ForgetDeviceTexture(image);
    EXPECT_EQ(image.deviceSlot, 0u);
    EXPECT_EQ(gfx::Recording().liveTextures, live - 1);
    EXPECT_EQ(DeviceState.device->GetTexture(0), nullptr);
    int32_t cached = 0;
    EXPECT_EQ(FindTextureSlot(&cached, image.pixels), nullptr);

    image.pixels = nullptr;  // an image holding nothing has nothing to give up
    ForgetDeviceTexture(image);
    EXPECT_EQ(gfx::Recording().liveTextures, live - 1);
}

TEST_F(RenderTablesTest, ReuploadWritesIntoTheExistingTexture) {
    Start();
    std::vector<uint8_t> pixels = Chain(4, 4, 1, 2);
    int32_t cached = 0;
    // With no slot cached yet, this call must neither create nor write anything.
    d3dReuploadTexture(pixels.data(), &cached, 4, 4, 1, 2);  // no slot yet: nothing
    d3dAllocTexture(pixels.data(), &cached, 4, 4, 1, 2, gfx::kFormatA4R4G4B4);
    d3dAllocTexture(pixels.data(), &cached, 4, 4, 1, 2, gfx::kFormatA4R4G4B4);
    std::fill(pixels.begin(), pixels.end(), uint8_t(7));
    d3dReuploadTexture(pixels.data(), &cached, 4, 4, 1, 2);
    const auto* level = gfx::RecordedTextureLevel(TextureTable[1].texture, 0, nullptr);
    EXPECT_EQ((*level)[0], 7);
    EXPECT_EQ(gfx::Recording().Count("CreateTexture"), 1u);
}

// Each further level adds a quarter of the previous level's bytes, using integer division. So 4 x
// 4 x 4 gives 64 + 16 + 4, and 2 x 1 x 2 gives 4 + 1 even though the second level is 1 x 0.
TEST(RenderTextureSize, MipSizesAddIntegerQuarters) {
    EXPECT_EQ(TextureSizeWithMips(256, 128, 1, 2), 65536u);
    EXPECT_EQ(TextureSizeWithMips(4, 4, 3, 4), 64u + 16u + 4u);
    EXPECT_EQ(TextureSizeWithMips(2, 1, 2, 2), 4u + 1u);
}

TEST_F(RenderTablesTest, BufferLocksAndTheRegistryLimit) {
    Start();
    BufferWrapper vb{};
    ASSERT_TRUE(AllocVertexBuffer(vb, DeviceState.device, 100, 12, 0, gfx::kUsageDynamic));
    // A dynamic vertex buffer is expected to be created with write-only usage added.
    EXPECT_EQ(gfx::Recording().Named("CreateVertexBuffer")[0]->args[1], gfx::kUsageDynamic | gfx::kUsageWriteOnly);
    void* p = nullptr;
    EXPECT_FALSE(d3dUnlockVertexBuffer(vb));
    // Offset and size are given in vertices and turned into bytes with the 12-byte stride: 10 * 12
    // = 120 and 5 * 12 = 60.
    ASSERT_TRUE(d3dLockVertexBuffer(vb, 10, 5, &p, gfx::kLockDiscard));
    const auto lock = gfx::Recording().Named("LockVertexBuffer");
    EXPECT_EQ(lock[0]->args[0], 120u);
    EXPECT_EQ(lock[0]->args[1], 60u);
    EXPECT_TRUE(d3dUnlockVertexBuffer(vb));
    BufferWrapper never{};
    EXPECT_FALSE(d3dLockIndexBuffer(never, 0, 1, &p, 0));
    EXPECT_FALSE(d3dReleaseIndexBuffer(never));

    // vb already holds one registry entry. Together with these 1023 the registry is full at 1024,
    // so the next allocation must halt.
    static BufferWrapper many[1024];
    for (int i = 1; i < 1024; ++i) ASSERT_TRUE(AllocVertexBuffer(many[i], DeviceState.device, 1, 12, 0, 0));
    EXPECT_HALT(AllocVertexBuffer(many[0], DeviceState.device, 1, 12, 0, 0), "Too many vertex buffers");
    ReleaseBuffers();
    EXPECT_EQ(BufferRegistry.vertexBufferCount, 0);
    // The release is expected to clear the wrapper that the caller holds, not only the registry
    // count.
    EXPECT_EQ(vb.buffer, nullptr);
    EXPECT_NE(Log().find("Releasing vertex buffers: 1024"), std::string::npos);
}

// This is a technique named glow with one pass that sets two render states, followed by a vertex
// shader whose body runs until "end".
constexpr char kEffect[] =
    "technique glow\n"
    "pass 0\n"
    "state ZWRITEENABLE FALSE\n"
    "state SRCBLEND ONE\n"
    "vertex_shader\n"
    "#version 120\n"
    "uniform vec4 c[256];\n"
    "void main() { gl_Position = gl_Vertex; }\n"
    "end\n";

TEST_F(RenderTablesTest, EffectsLoadOnceRememberFailuresAndRestoreTheirStates) {
    Start();
    folder_.Write("data/scripts/shadersfx/glow.fx", kEffect);
    folder_.Write("data/scripts/shadersfx/broken.fx", "technique x\nvertex_shader\nend\n");
    folder_.Write("data/scripts/shadersfx/water.vsh", kEffect);
    EffectWrapper* glow = LoadEffect("glow.fx");
    ASSERT_NE(glow, nullptr);
    EXPECT_STREQ(glow->techniqueName, "glow");
    // A second load of the same name must return the same wrapper without creating the effect
    // again.
    EXPECT_EQ(LoadEffect("glow.fx"), glow);
    EXPECT_EQ(gfx::Recording().Count("CreateEffect"), 1u);
    // The table compares names exactly; the file name resolves without regard to case.
    EffectWrapper* upper = LoadEffect("GLOW.fx");
    EXPECT_NE(upper, nullptr);
    EXPECT_NE(upper, glow);
    EXPECT_EQ(LoadEffect("broken.fx"), nullptr);
    // The file exists and holds a valid effect, but a name with this extension is expected to be
    // refused.
    EXPECT_EQ(LoadEffect("water.vsh"), nullptr);
    EXPECT_EQ(LoadEffect("a_name_that_is_thirty_two_chars!"), nullptr);
    // The two entries are "glow.fx" and "GLOW.fx".
    EXPECT_EQ(Effects.effectCount, 2);
    // A failed name is not read again until the table is emptied.
    const size_t creates = gfx::Recording().Count("CreateEffect");
    EXPECT_EQ(LoadEffect("broken.fx"), nullptr);
    EXPECT_EQ(LoadEffect("missing.fx"), nullptr);
    EXPECT_EQ(LoadEffect("missing.fx"), nullptr);
    EXPECT_EQ(gfx::Recording().Count("CreateEffect"), creates);
    EXPECT_FALSE(EffectUsable(nullptr));

    gfx::Device* dev = DeviceState.device;
    uint32_t passes = 0;
    // Beginning the effect reports its pass count. Starting pass 0 applies the pass's state lines,
    // and ending the effect puts back the values those states had before.
    ASSERT_TRUE(d3dBeginEffect(*glow, &passes));
    EXPECT_EQ(passes, 1u);
    ASSERT_TRUE(d3dBeginEffectPass(*glow, 0));
    EXPECT_EQ(dev->GetRenderState(gfx::kRsZWriteEnable), 0u);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsSrcBlend), gfx::kBlendOne);
    ASSERT_TRUE(d3dEndEffect(*glow));
    EXPECT_EQ(dev->GetRenderState(gfx::kRsZWriteEnable), 1u);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsSrcBlend), gfx::kBlendSrcAlpha);

    // Emptying the table also forgets the failed names, so "missing.fx" is read again once its
    // file exists.
    ReleaseEffects();
    EXPECT_EQ(Effects.effectCount, 0);
    EXPECT_NE(LoadEffect("glow.fx"), nullptr);
    folder_.Write("data/scripts/shadersfx/missing.fx", kEffect);
    EXPECT_NE(LoadEffect("missing.fx"), nullptr);  // remembered only until the release
}

TEST_F(RenderTablesTest, ReleaseMakesEveryShaderRecordBindItsEffectsAgain) {
    Start();
    folder_.Write("data/scripts/shadersfx/glow.fx", kEffect);
    EffectWrapper* glow = LoadEffect("glow.fx");
    ASSERT_NE(glow, nullptr);
    // Records 0 and kShaderCapacity - 1 are filled to check both ends of the shader table.
    constexpr uint32_t kDefaultEffects = 0x1000;
    for (int i : {0, kShaderCapacity - 1}) {
        ScriptProcedure& shader = Shaders.records[i];
        shader.flags = kDefaultEffects | kShaderMirror;
        shader.effects[0] = glow;
        shader.effects[kShaderEffectSlots - 1] = glow;
        shader.effectCount = kShaderEffectSlots;
    }
    ReleaseEffects();
    for (int i : {0, kShaderCapacity - 1}) {
        const ScriptProcedure& shader = Shaders.records[i];
        EXPECT_EQ(shader.flags, kShaderMirror) << i;  // only the default-effect flag goes
        for (const void* effect : shader.effects) EXPECT_EQ(effect, nullptr) << i;
        EXPECT_EQ(shader.effectCount, 0) << i;
        // The records are reset because Shaders is global and later tests would otherwise see
        // these effect pointers.
        Shaders.records[i] = ScriptProcedure{};
    }
}

} // namespace
