// Hardware-path tests on the recording device: shader lists compiled from text, sector
// pieces built face by face, and the contents of a mesh's buffers read back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/recording_device.h"
#include "render/render.h"
#include "render/shader_commands_local.h"
#include "render/tnl_drawing_local.h"
#include "render_fixture.h"
#include "script/procedure_fixture.h"
#include "sector_fixture.h"
#include "support/engine_state.h"
#include "tools/kdata/effect_writer.h"
#include "world/world.h"

namespace test {

// The arrays of one piece beyond PieceStore's: light-map coordinates and numbers.
struct TnlPieceStore : PieceStore {
    std::vector<std::array<float, 8>> lightUvs;
    std::vector<int32_t> lightMaps;
};

// A face over the given corners (a triangle repeats its third), with texture coordinates
// (u0..u3, v0..v3), one colour, flags and material.
inline void AddFace(TnlPieceStore& store, std::array<uint16_t, 4> corners, uint32_t flags, int32_t material = 0,
                    std::array<float, 8> uv = {}, uint32_t colour = 0xFF406080u, int32_t texture = 0) {
    SectorFace f{};
    for (int k = 0; k < 4; ++k) f.corners[k] = corners[size_t(k)];
    f.flags = flags;
    f.shaderWord = uint32_t(material);
    f.normal = {0, 0, 1};
    store.faces.push_back(f);
    store.colours.push_back({colour, colour, colour, colour});
    store.uvs.push_back(uv);
    store.textures.push_back(texture);
    store.lightUvs.push_back({});
    store.lightMaps.push_back(0);
}

// Points piece `index` at the store, with light-map coordinates when asked.
inline void FillTnlPiece(int index, TnlPieceStore& store, bool lightmapped) {
    FillPiece(index, store, {-2048, 2048, -2048, 2048, -2048, 2048}, 0x102);
    Sector& s = Sectors[index];
    s.box = s.rawBox;
    s.lightMapNumbers = store.lightMaps.data();
    s.lightMapUvs = lightmapped ? reinterpret_cast<float(*)[8]>(store.lightUvs.data()) : nullptr;
    for (uint16_t i = 0; i < 64; ++i) s.textureSlots[i] = i;
}

inline std::vector<uint8_t> ReadBuffer(BufferWrapper& w, bool index) {
    void* data = nullptr;
    const bool ok = index ? d3dLockIndexBuffer(w, 0, 0, &data, 0) : d3dLockVertexBuffer(w, 0, 0, &data, 0);
    if (!ok) return {};
    std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size_t(w.count) * w.elementSize);
    if (index) d3dUnlockIndexBuffer(w);
    else d3dUnlockVertexBuffer(w);
    return out;
}
template <class T>
std::vector<T> Stream(BufferWrapper& w) {
    const std::vector<uint8_t> bytes = ReadBuffer(w, false);
    std::vector<T> out(bytes.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}
// The mesh's indices, whatever their width.
inline std::vector<uint32_t> Indices(BufferWrapper& w) {
    const std::vector<uint8_t> bytes = ReadBuffer(w, true);
    std::vector<uint32_t> out;
    for (size_t at = 0; at + w.elementSize <= bytes.size(); at += w.elementSize) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, w.elementSize);
        out.push_back(v);
    }
    return out;
}

} // namespace test

class TnlTest : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        previous_ = test::UseRecordingRenderer(folder);
        kdata::WriteEngineEffects(folder.path() + "/data/scripts/shadersfx");
        StartRenderer();
        test::ClearSectorRecords();
        TnlStages = TnlStageRecord{};
        RenderVars.fx = 1;
        gfx::Recording().calls.clear();
    }
    void TearDown() override {
        test::ClearSectorRecords();
        TnlStages = TnlStageRecord{};
        ShaderRunMode = kShaderRunImmediate;
        DynamicLights.count = 0;
        test::ResetResourceState();
        test::StopRecordingRenderer(previous_);
        EXPECT_EQ(gfx::Recording().liveBuffers, 0);
        gfx::ResetRecording();
        ProcedureTest::TearDown();
    }
    // Shader lists 0 .. from the given bodies (label words such as "$postrender" included).
    void Lists(const std::vector<std::string>& bodies) {
        std::string text;
        for (size_t i = 0; i < bodies.size(); ++i)
            text += "shader m" + std::to_string(i) + "\n{\n" + bodies[i] + "}\n";
        RunCfg(text);
        ASSERT_EQ(Shaders.count, int32_t(bodies.size()));
    }
    std::string Errors() const { return folder.Read("errors.log"); }

    gfx::DriverFactory previous_ = nullptr;
};
