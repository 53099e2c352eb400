// A started renderer on the recording device for the 2D layer, with helpers that read the
// recorded quads back: their corners, colours and the font characters their texture
// coordinates select.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "app/app.h"
#include "render_fixture.h"
#include "script/script.h"
#include "world/world.h"

struct RecordedQuad {
    float x0, y0, x1, y1, z;
    uint32_t colour;
    float u0, v0, u1, v1;
};

inline std::vector<RecordedQuad> QuadsOf(const gfx::DrawSnapshot& draw) {
    std::vector<BatchVertex> v(draw.vertices.size() / sizeof(BatchVertex));
    std::memcpy(v.data(), draw.vertices.data(), v.size() * sizeof(BatchVertex));
    std::vector<RecordedQuad> quads;
    for (size_t q = 0; q + 3 < v.size(); q += 4)
        quads.push_back({v[q].x, v[q].y, v[q + 2].x, v[q + 2].y, v[q].z, v[q].diffuse, v[q].u, v[q].v, v[q + 2].u,
                         v[q + 2].v});
    return quads;
}

// The characters of a font text draw, from each quad's cell in the 16 x 16 grid.
inline std::string TextOf(const gfx::DrawSnapshot& draw) {
    std::string text;
    for (const RecordedQuad& q : QuadsOf(draw)) {
        const int column = int(std::lround((q.u0 * 256.0f - 0.5f) / 16.0f));
        const int row = int(std::lround((q.v0 * 256.0f - 0.5f) / 16.0f));
        text += char(row * 16 + column);
    }
    return text;
}

class Screen2DTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ResetScriptVars();
        FrameTime = FrameTimeRecord{};
        HudMessages = HudMessageList{};
        ConsoleState = ConsoleStateRecord{};
        std::memset(ConsoleLines, 0, sizeof ConsoleLines);
        std::memset(ConsoleInputLine, 0, sizeof ConsoleInputLine);
        VideoVars.fontsizex = 8;
        VideoVars.fontsizey = 12;
        Start();
    }
    void TearDown() override {
        for (int32_t i = 1; i < kResourceSlots; ++i) ReleaseImage(i);
        ResetScriptVars();
        RenderTest::TearDown();
    }
    static std::vector<const gfx::DrawSnapshot*> Draws() { return gfx::Recording().Draws(); }
    static void Clear() { gfx::Recording().calls.clear(); }
};
