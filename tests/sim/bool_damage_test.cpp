#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "core/core.h"
#include "sim/sim.h"
#include "world/world.h"
#include "closed_model.h"

namespace {

// Corner lists of the six sides of a box, counter-clockwise seen from outside; bit 0 of a
// corner number is x, bit 1 y, bit 2 z.
constexpr int kBoxSides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};

// A closed box model of twelve triangles, one object, one texture, material `material`.
Model* BoxModel(const Vec3& lo, const Vec3& hi, uint8_t material = 6, uint32_t faceFlags = 0) {
    Model* m = CreateScratchModel(12, 8);
    m->uvs = static_cast<ModelUv*>(AllocCounted(36 * sizeof(ModelUv)));
    m->objectCount = 1;
    m->textureCount = 1;
    m->vertexCount = 8;
    m->uvCount = 36;
    for (int i = 0; i < 8; ++i) {
        const Vec3 p = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        m->restPositions[i] = m->positions[i] = p;
    }
    uint32_t f = 0;
    for (const auto& s : kBoxSides) {
        const int triangles[2][3] = {{s[0], s[2], s[1]}, {s[0], s[3], s[2]}};
        for (const auto& t : triangles) {
            ModelFace& face = m->faces[f];
            face = ModelFace{};
            for (int k = 0; k < 3; ++k) {
                face.corners[k] = static_cast<uint16_t>(t[k]);
                face.uvIndex[k] = static_cast<uint16_t>(f * 3 + k);
                m->uvs[f * 3 + k] = {m->restPositions[t[k]].x / 100.0f, m->restPositions[t[k]].y / 100.0f};
            }
            face.flags = faceFlags;
            face.tag = material;
            ++f;
        }
    }
    m->faceCount = m->activeFaceCount = 12;
    m->textureFaceCounts[0] = 12;
    float r = 0;
    for (int i = 0; i < 8; ++i) r = std::max(r, m->restPositions[i].x * m->restPositions[i].x +
                                                    m->restPositions[i].y * m->restPositions[i].y +
                                                    m->restPositions[i].z * m->restPositions[i].z);
    m->radiusSq = r;
    m->radius = std::sqrt(r);
    return m;
}

using test::IsClosed;
using test::Volume;

class BoolDamage : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareDamageMeshes();  // no knife file here: the work meshes only
        EXPECT_EQ(BoolKnife(), nullptr);
        knife = BoxModel({-30, -30, -30}, {30, 30, 30});
        target = BoxModel({0, 0, 0}, {100, 100, 100});
    }
    void TearDown() override {
        SetBoolKnife(nullptr);
        FreeDamageMeshes();
        ReleaseScratchModel(knife);
        ReleaseScratchModel(target);
        ReleaseScratchModel(own);
        DebugVars.boolMerge = 0;
    }
    Model* knife = nullptr;
    Model* target = nullptr;
    Model* own = nullptr;
};

TEST_F(BoolDamage, AKnifeCutsAClosedHoleIntoAPrivateCopyOnly) {
    const Vec3 hit = {50.3f, 100.0f, 40.7f};
    EXPECT_EQ(CutObjectModel(own, target, hit), 0);  // no knife: cutting is off
    EXPECT_EQ(own, nullptr);
    SetBoolKnife(knife);
    ASSERT_EQ(CutObjectModel(own, target, hit), 1);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->flags & kModelCutCopy, 0u);
    EXPECT_EQ(target->faceCount, 12u);  // the shared model stays whole
    EXPECT_TRUE(IsClosed(*own));
    // The knife (half size 30 x 0.6) takes an 18 deep pit of 36 x 36 out of the top.
    EXPECT_NEAR(Volume(*own), 1e6 - 36.0 * 36.0 * 18.0, 5.0);
    EXPECT_GT(own->faceCount, 12u + 5u);
    uint32_t facesByTexture = 0;
    for (uint32_t c : own->textureFaceCounts) facesByTexture += c;
    EXPECT_EQ(facesByTexture, own->faceCount);
    EXPECT_EQ(own->uvCount, own->faceCount * 3);
    for (uint32_t f = 0; f < own->faceCount; ++f) {
        EXPECT_EQ(own->faces[f].tag, 6) << f;  // the first cuttable face's material
        for (int k = 0; k < 3; ++k) {
            const uint16_t e = own->faces[f].edges[k];
            ASSERT_LT(e, own->edgeCount);
            EXPECT_TRUE(own->edges[e].face1 == int32_t(f) || own->edges[e].face2 == int32_t(f));
            EXPECT_GE(own->edges[e].face2, 0);  // closed: two faces an edge
        }
    }

    // A second cut changes the same copy.
    Model* first = own;
    const uint32_t faces = own->faceCount;
    ASSERT_EQ(CutObjectModel(own, own, {0.0f, 30.2f, 60.1f}), 1);  // the entity's own model now
    EXPECT_EQ(own, first);
    EXPECT_TRUE(IsClosed(*own));
    EXPECT_NE(own->faceCount, faces);
    EXPECT_NEAR(Volume(*own), 1e6 - 36.0 * 36.0 * 18.0 * 2.0, 10.0);
    EXPECT_EQ(target->faceCount, 12u);
}

TEST_F(BoolDamage, ThePlainMergeIsADebugSwitchAndBadCutsChangeNothing) {
    SetBoolKnife(knife);
    DebugVars.boolMerge = 1;
    ASSERT_EQ(CutObjectModel(own, target, {50.3f, 100.0f, 40.7f}), 1);
    EXPECT_EQ(own->faceCount, 24u);  // both meshes, nothing cut
    DebugVars.boolMerge = 0;

    Model* none = nullptr;
    EXPECT_EQ(CutObjectModel(none, nullptr, {0, 0, 0}), 0);
    Model* empty = CreateScratchModel(1, 1);
    EXPECT_EQ(CutObjectModel(none, empty, {0, 0, 0}), 0);
    EXPECT_EQ(none, nullptr);
    ReleaseScratchModel(empty);
}

// Shots along the top's diagonal (where its two triangles meet) and along the other diagonal
// line (knife corners in line with the triangles' corners) each leave a closed pit.
TEST_F(BoolDamage, ShotsAlongTheTopsDiagonalsLeaveClosedPits) {
    SetBoolKnife(knife);
    for (int i = 0; i < 40; ++i) {
        const float u = 20.0f + 3.0137f * float(i / 2);
        const Vec3 hit = i % 2 ? Vec3{u, 100.0f, 100.0f - u} : Vec3{u, 100.0f, u};
        Model* cut = nullptr;
        ASSERT_EQ(CutObjectModel(cut, target, hit), 1) << hit.x << " " << hit.z;
        EXPECT_TRUE(IsClosed(*cut)) << hit.x << " " << hit.z;
        EXPECT_NEAR(Volume(*cut), 1e6 - 36.0 * 36.0 * 18.0, 5.0) << hit.x << " " << hit.z;
        ReleaseScratchModel(cut);
    }
}

TEST_F(BoolDamage, TheCutPointOfACharacterIsTheHitInItsBindPose) {
    SetBoolKnife(knife);
    auto type = std::make_unique<CharacterType>();
    type->modelSet.modelCount = 1;
    type->modelSet.models[0] = target;
    Character c{};
    c.typeRecord = type.get();
    c.aiState = 1;
    c.scale = 1.0f;
    c.spawnScale = 1.0f;
    c.yaw = 1.1f;
    c.position = {5000, 40, 7000};
    Vec3 point = {5000, 100, 7000};
    EXPECT_EQ(ComputeCharacterCutPoint(c, point, 0), 0);  // the type is not cut-ready
    type->faceLinkResult = 1;
    EXPECT_EQ(ComputeCharacterCutPoint(c, point, 12), 0);  // no such face
    EXPECT_EQ(ComputeCharacterCutPoint(c, point, -1), 0);

    // The face frames carry the hit from the posed face to the same face at rest: a point on
    // face 3 stays on that face's plane in the bind pose.
    ASSERT_EQ(ComputeCharacterCutPoint(c, point, 3), 1);
    EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z));

    // The cut gives the character its own model; the type's stays whole.
    ASSERT_EQ(CutCharacterModel(c, target, {50.3f, 100.0f, 40.7f}), 1);
    Model* cut = c.privateModels.models[0];
    ASSERT_NE(cut, nullptr);
    EXPECT_NE(cut, target);
    EXPECT_TRUE(IsClosed(*cut));
    EXPECT_EQ(target->faceCount, 12u);
    ReleaseScratchModel(c.privateModels.models[0]);
    type->modelSet.models[0] = nullptr;
}

} // namespace
