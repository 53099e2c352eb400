/*
 * Checks the renderer's batching, clear, 2D transform, stencil, texture-fill, stream, constant,
 * effect and depth-read paths, each test starting the renderer through the fixture and reading
 * back what the gfx recording layer saw. Draw tests fill DeviceState.batch by hand through
 * writeVertex and indices, then flush it. Calling Recording().calls.clear() before the step under
 * test means Named, Count and Draws see only the calls that step made. Recording().failures
 * injects lock errors.
 */
#include <cstring>

#include "render_fixture.h"

namespace {

using RenderDeviceTest = RenderTest;

// Writes `count` quads (4 vertices, 6 indices) into the open indexed batch.
void WriteQuads(int count) {
    VertexBatch& b = DeviceState.batch;
    for (int q = 0; q < count; ++q) {
        // base is read before vertexCount is raised, so the second quad's indices start at 4 and
        // the third's at 8.
        const uint16_t base = uint16_t(b.vertexCount);
        // writeVertex advances as it writes, while vertexCount and indexCount are raised
        // separately and must be kept in step by hand.
        for (int i = 0; i < 4; ++i) *b.writeVertex++ = BatchVertex{float(i), float(q), 0.5f, 0xFF102030u, 0, 0, 0};
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i) b.indices[b.indexCount + i] = uint16_t(base + quad[i]);
        b.indexCount += 6;
        b.vertexCount += 4;
    }
}

// Each vertex mode maps to one draw call, primitive type, stride and format. With 12 vertices and
// 18 indices this gives 12/3 = 4 triangles for modes 1 to 3, 18/3 = 6 for modes 4 to 6, 12/2 = 6
// lines for mode 7 and 18/2 = 9 for mode 8.
TEST_F(RenderDeviceTest, FlushDrawsEachModeWithItsPrimitiveStrideAndFormat) {
    Start();
    struct Case {
        uint32_t mode;
        const char* call;
        uint32_t type, primitives, stride, fvf;
    } cases[] = {
        {1, "DrawPrimitiveUP", gfx::kPrimTriangleList, 4, 28, 0x1C2},
        {2, "DrawPrimitiveUP", gfx::kPrimTriangleList, 4, 36, 0x2C2},
        {3, "DrawPrimitiveUP", gfx::kPrimTriangleList, 4, 52, 0x4C2},
        {4, "DrawIndexedPrimitiveUP", gfx::kPrimTriangleList, 6, 28, 0x1C2},
        {5, "DrawIndexedPrimitiveUP", gfx::kPrimTriangleList, 6, 36, 0x2C2},
        {6, "DrawIndexedPrimitiveUP", gfx::kPrimTriangleList, 6, 52, 0x4C2},
        {7, "DrawPrimitiveUP", gfx::kPrimLineList, 6, 28, 0x1C2},
        {8, "DrawIndexedPrimitiveUP", gfx::kPrimLineList, 9, 28, 0x1C2},
    };
    for (const Case& c : cases) {
        // Calls and counters are reset per case so each case sees only its own flush.
        gfx::Recording().calls.clear();
        DeviceState.polyCount = DeviceState.vertCount = 0;
        d3dSetVertexMode(c.mode);
        // Counts are set directly; the flush draws from them without the buffers being filled.
        DeviceState.batch.vertexCount = 12;
        DeviceState.batch.indexCount = 18;
        d3dFlushBatch();
        const auto draws = gfx::Recording().Draws();
        ASSERT_EQ(draws.size(), 1u) << c.mode;
        EXPECT_EQ(gfx::Recording().Count(c.call), 1u) << c.mode;
        EXPECT_EQ(draws[0]->type, c.type) << c.mode;
        EXPECT_EQ(draws[0]->primitives, c.primitives) << c.mode;
        EXPECT_EQ(draws[0]->stride, c.stride) << c.mode;
        EXPECT_EQ(draws[0]->state.fvf, c.fvf) << c.mode;
        // Line modes count polygons the same way as triangles.
        EXPECT_EQ(DeviceState.polyCount, 6u) << c.mode;
        EXPECT_EQ(DeviceState.vertCount, 12u) << c.mode;
        // drawCount stays 0 for these user-pointer draws, whereas the hardware indexed draw
        // further down raises it.
        EXPECT_EQ(DeviceState.drawCount, 0u) << c.mode;
        EXPECT_EQ(DeviceState.batch.vertexCount, 0);
    }
}

// An empty batch in mode 4 and a 9-vertex batch in mode 0 both produce no draw and no polygon
// count.
TEST_F(RenderDeviceTest, EmptyBatchOrModeZeroDrawsNothing) {
    Start();
    d3dSetVertexMode(4);
    d3dFlushBatch();
    d3dSetVertexMode(0);
    DeviceState.batch.vertexCount = 9;
    d3dFlushBatch();
    EXPECT_TRUE(gfx::Recording().Draws().empty());
    EXPECT_EQ(DeviceState.polyCount, 0u);
}

// Switching from mode 8 to mode 4 flushes the 100 pending indices as 50 lines in the old mode's
// format, then rewinds writeVertex and indices to the start of their buffers.
TEST_F(RenderDeviceTest, ModeSwitchFlushesInTheOldModeAndRewinds) {
    Start();
    d3dSetVertexMode(8);
    VertexBatch& b = DeviceState.batch;
    for (int i = 0; i < 100; ++i) {
        *b.writeVertex++ = BatchVertex{float(i), 0, 0, 0xFFFFFFFFu, 0, 0, 0};
        b.indices[b.indexCount++] = uint16_t(i);
    }
    b.vertexCount = 100;
    d3dSetVertexMode(4);
    const auto draws = gfx::Recording().Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->type, gfx::kPrimLineList);
    EXPECT_EQ(draws[0]->primitives, 50u);
    EXPECT_EQ(draws[0]->state.fvf, 0x1C2u);
    EXPECT_EQ(b.vertexCount, 0);
    EXPECT_EQ(b.indexCount, 0);
    EXPECT_EQ(b.writeVertex, b.vertices);
    EXPECT_EQ(b.indices, b.indexData);
}

// Three quads give indices offset by 4 per quad. Vertex 5, quad 1 corner 1, sits at byte 5*28 of
// the 28-byte stride, so x and y are both 1.
TEST_F(RenderDeviceTest, QuadsKeepTheirIndexOffsetsAcrossPrimitives) {
    Start();
    d3dSetVertexMode(4);
    WriteQuads(3);
    d3dFlushBatch();
    const auto draws = gfx::Recording().Draws();
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
    EXPECT_EQ(draws[0]->indices, expected);
    BatchVertex v;
    std::memcpy(&v, draws[0]->vertices.data() + 5 * 28, 28);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.diffuse, 0xFF102030u);
    // The flush leaves the write pointer where it was.
    EXPECT_EQ(DeviceState.batch.writeVertex, DeviceState.batch.vertices + 12);
}

// A flush happens only once a count passes 65502. At 65502 nothing is drawn, and 65503 vertices
// draw and reopen the batch in mode 4. 65503 indices alone are enough as well.
TEST_F(RenderDeviceTest, FlushIfFullReopensAtTheLimitOnly) {
    Start();
    d3dSetVertexMode(4);
    VertexBatch& b = DeviceState.batch;
    b.vertexCount = 65502;
    b.indexCount = 65502;
    d3dFlushIfFull();
    EXPECT_TRUE(gfx::Recording().Draws().empty());
    EXPECT_EQ(b.vertexCount, 65502);
    b.vertexCount = 65503;
    d3dFlushIfFull();
    ASSERT_EQ(gfx::Recording().Draws().size(), 1u);
    EXPECT_EQ(b.vertexCount, 0);
    EXPECT_EQ(DeviceState.mode, 4u);
    b.vertexCount = 3;
    b.indexCount = 65503;
    d3dFlushIfFull();
    EXPECT_EQ(gfx::Recording().Draws().size(), 2u);
}

// Without a stencil buffer, clear flags 7 become 3 and the stencil value 128 is sent as 0. A later
// clear with flag 2 passes through unchanged.
TEST_F(RenderDeviceTest, ClearWithoutStencilBufferDropsTheStencilFlag) {
    RenderVars.stencil = 0;
    Start();
    d3dSetClearColor(0xFF112233);
    d3dSetClearStencil(128);
    d3dSetClearDepth(1.7f);
    d3dClear(7);
    d3dClear(2);
    const auto clears = gfx::Recording().Named("Clear");
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0]->args[0], 3u);
    EXPECT_EQ(clears[0]->args[1], 0xFF112233u);
    EXPECT_EQ(clears[0]->args[2], 0u);
    EXPECT_EQ(clears[0]->z, 1.0f);  // the depth value is kept truncated
    EXPECT_EQ(clears[1]->args[0], 2u);
    EXPECT_EQ(clears[1]->args[2], 0u);
}

// With a stencil buffer in 32-bit mode, flags 7 are kept and the stencil is cleared to the set
// 128.
TEST_F(RenderDeviceTest, ClearWithStencilBufferClearsItToTheStencilValue) {
    RenderVars.stencil = 1;
    RenderVars.bits32mode = 1;
    Start();
    d3dSetClearStencil(128);
    d3dClear(7);
    const auto clears = gfx::Recording().Named("Clear");
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0]->args[0], 7u);
    EXPECT_EQ(clears[0]->args[2], 128u);
}

// Nested d3dBegin2D calls keep the outer transforms once. The first d3dEnd2D restores view and
// projection byte for byte and clears kDeviceIn2D; the second issues no SetTransform.
TEST_F(RenderDeviceTest, NestedTwoDModeRestoresTheOuterTransformsOnce) {
    Start();
    Mat4 world, view, projection;
    // Distinct values per matrix make any mix-up between world, view and projection show in the
    // byte comparison.
    for (int i = 0; i < 16; ++i) {
        world.m[i] = float(i);
        view.m[i] = float(i + 100);
        projection.m[i] = float(i + 200);
    }
    d3dSetWorld(world);
    d3dSetView(view);
    d3dSetProjection(projection);
    d3dBegin2D();
    d3dBegin2D();
    gfx::Matrix m;
    DeviceState.device->GetTransform(gfx::kTransformView, m);
    EXPECT_FLOAT_EQ(m.m[0], 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(m.m[5], -1.0f / 24.0f);
    EXPECT_FLOAT_EQ(m.m[12], -1.0f);
    EXPECT_FLOAT_EQ(m.m[13], 1.0f);
    d3dEnd2D();
    EXPECT_FALSE(DeviceState.flags & kDeviceIn2D);
    DeviceState.device->GetTransform(gfx::kTransformView, m);
    EXPECT_EQ(0, std::memcmp(m.m, view.m, sizeof m.m));
    DeviceState.device->GetTransform(gfx::kTransformProjection, m);
    EXPECT_EQ(0, std::memcmp(m.m, projection.m, sizeof m.m));
    const size_t transforms = gfx::Recording().Count("SetTransform");
    d3dEnd2D();
    EXPECT_EQ(gfx::Recording().Count("SetTransform"), transforms);
}

// Each method and step must set exactly this ordered list of render-state id and value pairs.
// Every listed method 1 step begins by setting state 55 to 1, an unlisted step sets nothing
// further, and method 2 sets nothing.
TEST_F(RenderDeviceTest, StencilStepsSetTheirStatesInOrder) {
    Start();
    using P = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case {
        uint32_t method, step;
        P states;
    } cases[] = {
        {0, 1, {{57, 0}, {56, gfx::kCmpNotEqual}, {54, gfx::kStencilKeep}, {55, gfx::kStencilIncr}}},
        {0, 2, {{55, gfx::kStencilDecr}}},
        {0, 3, {{57, 128}, {55, gfx::kStencilKeep}, {56, gfx::kCmpLess}}},
        {0, 0, {{55, gfx::kStencilKeep}, {56, gfx::kCmpAlways}}},
        {0, 9, {}},
        {1, 1, {{55, 1}, {57, 0}, {55, 1}, {56, gfx::kCmpNotEqual}, {54, gfx::kStencilDecr}}},
        {1, 2, {{55, 1}, {54, gfx::kStencilIncr}}},
        {1, 3, {{55, 1}, {57, 128}, {54, gfx::kStencilKeep}, {56, gfx::kCmpLess}}},
        {1, 0, {{55, 1}, {54, gfx::kStencilKeep}, {56, gfx::kCmpAlways}}},
        {1, 7, {{55, 1}}},
        {2, 1, {}},
    };
    for (const Case& c : cases) {
        gfx::Recording().calls.clear();
        d3dSetStencilMode(c.method, c.step);
        P got;
        // Only SetRenderState calls are kept, in call order, as id and value pairs.
        for (const auto* call : gfx::Recording().Named("SetRenderState")) got.push_back({call->args[0], call->args[1]});
        EXPECT_EQ(got, c.states) << c.method << "/" << c.step;
    }
}

// Cull mode 2 maps to counter-clockwise, a disabled z test to compare-always, and colour write to
// mask 15. After stencil pass 1 then 5 the state is Replace, and the stage 1 clamp call leaves
// both U and V at clamp.
TEST_F(RenderDeviceTest, StateSettersMapTheirArguments) {
    Start();
    d3dSetCullMode(2);
    d3dSetZTest(false);
    d3dSetColorWrite(true);
    d3dSetStencilPass(1);
    d3dSetStencilPass(5);
    d3dSetTextureClamp(1, false);
    const gfx::Device* dev = DeviceState.device;
    EXPECT_EQ(dev->GetRenderState(gfx::kRsCullMode), gfx::kCullCcw);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsZFunc), gfx::kCmpAlways);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsColorWriteEnable), 15u);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsStencilPass), gfx::kStencilReplace);
    EXPECT_EQ(dev->GetSamplerState(1, gfx::kSampAddressU), gfx::kAddressClamp);
    EXPECT_EQ(dev->GetSamplerState(1, gfx::kSampAddressV), gfx::kAddressClamp);
    // The fog colour is only sent when it changes.
    gfx::Recording().calls.clear();
    d3dSetFogColor(0xFF010203);
    d3dSetFogColor(0xFF010203);
    EXPECT_EQ(gfx::Recording().Count("SetRenderState"), 1u);
}

// A 256 by 128, 8-level 16-bit texture whose levels halve down to 2 by 1. Source data is packed
// level after level, and each byte carries level*16 so that levels filled from the wrong place
// show up.
TEST_F(RenderDeviceTest, FillWalksTheLevelsAtTheLockedPitch) {
    Start();
    gfx::Texture* texture = d3dCreateTexture(256, 128, 8, gfx::kFormatA1R5G5B5, 0);
    ASSERT_NE(texture, nullptr);
    std::vector<uint8_t> pixels;
    for (uint32_t w = 256, h = 128, level = 0; level < 8; ++level, w /= 2, h /= 2)
        for (uint32_t i = 0; i < w * h * 2; ++i) pixels.push_back(uint8_t(level * 16 + i % 7));
    gfx::Recording().calls.clear();
    ASSERT_TRUE(d3dFillTexture(texture, 256, 128, 8, 2, pixels.data(), 0));
    const auto locks = gfx::Recording().Named("LockTexture");
    const auto unlocks = gfx::Recording().Named("UnlockTexture");
    ASSERT_EQ(locks.size(), 8u);
    ASSERT_EQ(unlocks.size(), 8u);
    size_t offset = 0;
    for (uint32_t level = 0, w = 256, h = 128; level < 8; ++level, w /= 2, h /= 2) {
        EXPECT_EQ(locks[level]->args[0], level);
        int32_t pitch = 0;
        const std::vector<uint8_t>* data = gfx::RecordedTextureLevel(texture, level, &pitch);
        ASSERT_NE(data, nullptr);
        // The locked pitch is wider than a row, so rows are compared one at a time at that pitch;
        // one block copy would shear them.
        EXPECT_GT(pitch, int32_t(w * 2));
        for (uint32_t y = 0; y < h; ++y)
            ASSERT_EQ(0, std::memcmp(data->data() + y * pitch, pixels.data() + offset + y * w * 2, w * 2))
                << level << "/" << y;
        // Level 0 takes 256*128*2 = 65536 bytes, level 1 takes 16384, and so on.
        offset += w * h * 2;
    }
    d3dReleaseTexture(&texture);
    EXPECT_EQ(texture, nullptr);
}

// With a source pitch of 16 pixels at 4 bytes each, texture row 1 comes from atlas byte 64.
TEST_F(RenderDeviceTest, FillFromAWiderSourceAndStopAtAFailedLock) {
    Start();
    gfx::Texture* texture = d3dCreateTexture(4, 2, 1, gfx::kFormatA8R8G8B8, 0);
    std::vector<uint8_t> atlas(16 * 2 * 4);
    for (size_t i = 0; i < atlas.size(); ++i) atlas[i] = uint8_t(i);
    ASSERT_TRUE(d3dFillTexture(texture, 4, 2, 1, 4, atlas.data(), 16));
    int32_t pitch = 0;
    const auto* data = gfx::RecordedTextureLevel(texture, 0, &pitch);
    EXPECT_EQ(0, std::memcmp(data->data() + pitch, atlas.data() + 64, 16));

    gfx::Texture* chain = d3dCreateTexture(8, 8, 4, gfx::kFormatA8R8G8B8, 0);
    std::vector<uint8_t> pixels(8 * 8 * 4 * 2);
    // The third lock fails. The fill stops there, having unlocked the two levels it filled,
    // returns false and leaves the error in lastResult.
    gfx::Recording().failures.failLockAfter = 2;
    gfx::Recording().calls.clear();
    EXPECT_FALSE(d3dFillTexture(chain, 8, 8, 4, 4, pixels.data(), 0));
    EXPECT_EQ(gfx::Recording().Count("LockTexture"), 3u);
    EXPECT_EQ(gfx::Recording().Count("UnlockTexture"), 2u);
    EXPECT_EQ(DeviceState.lastResult, gfx::kErrInvalidCall);
    d3dReleaseTexture(&texture);
    d3dReleaseTexture(&chain);
}

// Binding a mesh with positions and texture layer 2 sets four streams, with layer 2 on stream 5 at
// its 8-byte stride.
TEST_F(RenderDeviceTest, IndexedHardwareDrawsCountAndBindTheMeshStreams) {
    Start();
    MeshStreamSet mesh{};
    gfx::Device* dev = DeviceState.device;
    ASSERT_TRUE(AllocVertexBuffer(mesh.positions, dev, 10, 12, 0, 0));
    ASSERT_TRUE(AllocVertexBuffer(mesh.texCoords[2], dev, 10, 8, 0, 0));
    ASSERT_TRUE(AllocIndexBuffer16(mesh.indices, dev, 30));
    gfx::Recording().calls.clear();
    d3dBindMesh(&mesh);
    const auto streams = gfx::Recording().Named("SetStreamSource");
    ASSERT_EQ(streams.size(), 4u);  // positions, colours, normals, layer 2
    EXPECT_EQ(streams[0]->args[0], 0u);
    EXPECT_EQ(streams[0]->object, mesh.positions.buffer);
    EXPECT_EQ(streams[3]->args[0], 5u);
    EXPECT_EQ(streams[3]->args[2], 8u);
    // Recorded as min index 1, 10 vertices, start index 3 and 4 primitives. A hardware draw raises
    // drawCount and adds its primitives to polyCount.
    d3dDrawIndexed(10, 3, 4, 0, 1);
    const auto draw = gfx::Recording().Named("DrawIndexedPrimitive");
    ASSERT_EQ(draw.size(), 1u);
    EXPECT_EQ(draw[0]->args[2], 1u);  // min index
    EXPECT_EQ(draw[0]->args[3], 10u);
    EXPECT_EQ(draw[0]->args[4], 3u);
    EXPECT_EQ(draw[0]->args[5], 4u);
    EXPECT_EQ(DeviceState.drawCount, 1u);
    EXPECT_EQ(DeviceState.polyCount, 4u);
    // indexUploadCount equals the 30 indices allocated above.
    EXPECT_EQ(BufferRegistry.indexUploadCount, 30);
    ReleaseBuffers();  // the registry points at this mesh's wrappers
}

// Constants, texture matrices, stage and render states set before a draw must all appear in that
// draw's snapshot.
TEST_F(RenderDeviceTest, RecordingKeepsConstantsTextureMatricesAndStreamDraws) {
    Start();
    gfx::Device* dev = DeviceState.device;
    const int32_t ints[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float floats[4] = {0.5f, 1.5f, 2.5f, 3.5f};
    d3dSetVSConstantI(14, ints, 2);
    d3dSetPSConstantF(31, floats, 1);
    d3dSetPSConstantI(0, ints + 4, 1);
    // Ranges past the register files are refused and change nothing.
    EXPECT_EQ(dev->SetVertexShaderConstantI(15, ints, 2), gfx::kErrInvalidCall);
    EXPECT_EQ(dev->SetPixelShaderConstantF(32, floats, 1), gfx::kErrInvalidCall);
    EXPECT_EQ(dev->SetPixelShaderConstantI(0, nullptr, 1), gfx::kErrInvalidCall);
    EXPECT_EQ(dev->SetVertexShaderConstantF(255, floats, 2), gfx::kErrInvalidCall);
    gfx::Matrix m = gfx::IdentityMatrix();
    m.m[8] = 0.25f;
    EXPECT_EQ(dev->SetTransform(gfx::kTransformTexture0 + 7, m), gfx::kOk);
    // Texture matrices 0 to 7 are accepted; index 8 is refused.
    EXPECT_EQ(dev->SetTransform(gfx::kTransformTexture0 + 8, m), gfx::kErrInvalidCall);
    dev->SetTextureStageState(7, gfx::kTssTextureTransformFlags, gfx::kTtffCount3 | gfx::kTtffProjected);
    dev->SetRenderState(gfx::kRsBlendOp, gfx::kBlendOpRevSubtract);
    dev->SetRenderState(gfx::kRsSpecularEnable, 1);
    gfx::Recording().calls.clear();
    EXPECT_EQ(dev->DrawPrimitive(gfx::kPrimLineList, 3, 5), gfx::kOk);
    const auto draws = gfx::Recording().Named("DrawPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->args[1], 3u);
    const gfx::DrawSnapshot& d = *draws[0]->draw;
    // A line list of 5 primitives from vertex 3 covers 10 vertices.
    EXPECT_EQ(d.vertexCount, 10u);
    // Register 15 is the second of the two written from 14, so its fourth entry is ints[7], which
    // is 8.
    EXPECT_EQ(d.state.vsConstantsI[15][3], 8);
    EXPECT_EQ(d.state.psConstants[31][2], 2.5f);
    EXPECT_EQ(d.state.psConstantsI[0][0], 5);
    EXPECT_EQ(d.state.texture[7].m[8], 0.25f);
    EXPECT_EQ(d.state.texture[0].m[8], 0.0f);
    EXPECT_EQ(d.state.stage[7][gfx::kTssTextureTransformFlags], gfx::kTtffCount3 | gfx::kTtffProjected);
    EXPECT_EQ(d.state.render[gfx::kRsBlendOp], gfx::kBlendOpRevSubtract);
    EXPECT_EQ(d.state.render[gfx::kRsSpecularEnable], 1u);
}

// Named states in a pass are applied on BeginEffectPass. DEPTHBIAS takes raw bits that read back
// as FloatBits(0.125f), and EndEffect puts blend op back to add and depth bias to 0.
TEST_F(RenderDeviceTest, EffectPassesNameTheLightingBlendAndBiasStates) {
    Start();
    constexpr char kText[] =
        "technique lit\npass 0\n"
        "state LIGHTING TRUE\nstate AMBIENTMATERIALSOURCE COLOR1\nstate EMISSIVEMATERIALSOURCE COLOR2\n"
        "state SPECULARENABLE TRUE\nstate BLENDOP REVSUBTRACT\nstate DEPTHBIAS 0x3E000000\n"
        "vertex_shader\nvoid main() { gl_Position = gl_Vertex; }\nend\n";
    gfx::Device* dev = DeviceState.device;
    gfx::Effect* effect = nullptr;
    char log[128] = {};
    ASSERT_EQ(dev->CreateEffect(kText, sizeof kText - 1, &effect, log, sizeof log), gfx::kOk) << log;
    uint32_t passes = 0;
    ASSERT_EQ(dev->BeginEffect(effect, &passes), gfx::kOk);
    ASSERT_EQ(dev->BeginEffectPass(effect, 0), gfx::kOk);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsLighting), 1u);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsAmbientMaterialSource), gfx::kMcsColor1);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsEmissiveMaterialSource), gfx::kMcsColor2);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsSpecularEnable), 1u);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsBlendOp), gfx::kBlendOpRevSubtract);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsDepthBias), gfx::FloatBits(0.125f));
    ASSERT_EQ(dev->EndEffect(effect), gfx::kOk);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsBlendOp), gfx::kBlendOpAdd);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsDepthBias), 0u);
    dev->ReleaseEffect(effect);
}

// Texts are copied into the caller's buffer, and an unknown code falls back to "Unknown Error. ".
TEST(RenderDeviceText, ErrorTextsEndWithOneSpaceExceptTheConflictingStateText) {
    char text[256];
    d3dErrorText(gfx::kErrInvalidCall, text);
    EXPECT_STREQ(text, "The method call is invalid. Probably your hardware don't support T&L ");
    d3dErrorText(gfx::kErrConflictingRenderState, text);
    EXPECT_STREQ(text, "The currently set render states cannot be used together.");
    d3dErrorText(gfx::kErrOutOfVideoMemory, text);
    EXPECT_STREQ(text, "Direct3D does not have enough display memory to perform the operation. ");
    d3dErrorText(0x12345, text);
    EXPECT_STREQ(text, "Unknown Error. ");
}

// Depth reads only succeed between a successful lock and unlock, and return the stored depth times
// 65535. Coordinates outside width and height, or a null output, are refused without touching the
// output.
TEST_F(RenderDeviceTest, DepthReadsInSixteenBitStepsOnlyWhileLocked) {
    Start();
    float value = 0.25f;
    EXPECT_FALSE(d3dReadDepth(3, 4, &value));  // no lock yet
    EXPECT_FALSE(d3dUnlockDepthBuffer(0));
    d3dSetClearDepth(1.0f);
    d3dClear(gfx::kClearDepth);
    gfx::RecordedDepthBuffer()[4 * DeviceState.width + 3] = 0.5f;
    ASSERT_TRUE(d3dLockDepthBuffer(0));
    EXPECT_FALSE(d3dLockDepthBuffer(0));  // one lock at a time
    gfx::RecordedDepthBuffer()[4 * DeviceState.width + 3] = 0.0f;  // the lock holds a copy
    ASSERT_TRUE(d3dReadDepth(3, 4, &value));
    EXPECT_FLOAT_EQ(value, 0.5f * 65535.0f);
    // Pixel 0,0 still holds the cleared 1.0, giving 65535.
    ASSERT_TRUE(d3dReadDepth(0, 0, &value));
    EXPECT_FLOAT_EQ(value, 65535.0f);
    struct Case {
        int x, y;
    } outside[] = {{-1, 0}, {0, -1}, {int(DeviceState.width), 0}, {0, int(DeviceState.height)}};
    for (const Case& c : outside) {
        value = 7.0f;
        EXPECT_FALSE(d3dReadDepth(c.x, c.y, &value)) << c.x << "," << c.y;
        EXPECT_EQ(value, 7.0f);
    }
    EXPECT_FALSE(d3dReadDepth(0, 0, nullptr));
    EXPECT_TRUE(d3dUnlockDepthBuffer(0));
    EXPECT_FALSE(d3dReadDepth(3, 4, &value));
    // A failing lock returns false and stores the device's error in lastResult.
    gfx::Recording().failures.lockDepth = gfx::kErrNotAvailable;
    EXPECT_FALSE(d3dLockDepthBuffer(0));
    EXPECT_EQ(DeviceState.lastResult, gfx::kErrNotAvailable);
}

} // namespace
