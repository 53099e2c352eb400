// Small in-memory models for the model-path tests: a unit octahedron (a coarse sphere whose
// vertex normals point along its vertices), a cube with four vertices per side, and a strip of
// many tiny triangles. The struct owns the arrays the Model record points at.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/core.h"
#include "world/world.h"

namespace test {

struct MeshModel {
    std::vector<Vec3> positions;
    std::vector<ModelFace> faces;
    std::vector<ModelUv> uvs;
    std::vector<uint32_t> light[4];
    Model model{};

    MeshModel(std::vector<Vec3> p, const std::vector<std::array<uint16_t, 3>>& tris) : positions(std::move(p)) {
        for (const auto& t : tris) {
            ModelFace f{};
            for (int k = 0; k < 3; ++k) f.corners[k] = f.uvIndex[k] = t[size_t(k)];
            faces.push_back(f);
        }
        for (size_t i = 0; i < positions.size(); ++i) uvs.push_back({float(i) * 0.125f, 1.0f - float(i) * 0.125f});
        for (auto& table : light) table.assign(positions.size(), 0u);
        Bind();
    }
    // Reverses every face's winding: the drawer takes faces clockwise on screen as the front,
    // so an outward counter-clockwise mesh must be flipped to be seen from outside.
    MeshModel& Flip() {
        for (ModelFace& f : faces) {
            std::swap(f.corners[1], f.corners[2]);
            std::swap(f.uvIndex[1], f.uvIndex[2]);
        }
        return *this;
    }
    // Points the record at the arrays again (after they grew).
    void Bind() {
        model.vertexCount = uint32_t(positions.size());
        model.faceCount = uint32_t(faces.size());
        model.uvCount = uint32_t(uvs.size());
        model.objectCount = 1;
        model.textureCount = 1;
        model.textureFaceCounts[0] = model.faceCount;
        model.positions = positions.data();
        model.restPositions = positions.data();
        model.faces = faces.data();
        model.uvs = uvs.data();
        model.vertexWordsA = light[0].data();
        model.vertexWordsB = light[1].data();
        model.vertexWordsC = light[2].data();
        model.vertexWordsD = light[3].data();
        model.faceCapacity = model.faceCount;
        model.vertexCapacity = model.vertexCount;
        model.radius = 0.0f;
        for (const Vec3& v : positions) model.radius = std::max(model.radius, vec3::Length(v));
    }
};

// Vertices 0..5: +x, -x, +y, -y, +z, -z, scaled by r; eight outward faces.
inline MeshModel Octahedron(float r = 1.0f) {
    std::vector<Vec3> p{{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}};
    std::vector<std::array<uint16_t, 3>> t;
    for (uint16_t x : {uint16_t(0), uint16_t(1)})
        for (uint16_t y : {uint16_t(2), uint16_t(3)})
            for (uint16_t z : {uint16_t(4), uint16_t(5)}) {
                // Outward when the signs multiply to +1 in this order, reversed otherwise.
                const int sign = (x == 0 ? 1 : -1) * (y == 2 ? 1 : -1) * (z == 4 ? 1 : -1);
                if (sign > 0) t.push_back({x, y, z});
                else t.push_back({x, z, y});
            }
    return MeshModel(std::move(p), t);
}

// Side s (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z) has vertices 4s..4s+3 and faces 2s, 2s+1.
inline MeshModel Cube(float h = 1.0f) {
    std::vector<Vec3> p;
    std::vector<std::array<uint16_t, 3>> t;
    for (int s = 0; s < 6; ++s) {
        const int axis = s / 2;
        const float n = (s % 2 == 0) ? h : -h;
        const int a = (axis + 1) % 3, b = (axis + 2) % 3;
        const float ua[4] = {-h, h, h, -h}, ub[4] = {-h, -h, h, h};
        for (int k = 0; k < 4; ++k) {
            float c[3];
            c[axis] = n;
            c[a] = ua[k];
            c[b] = ub[k];
            p.push_back({c[0], c[1], c[2]});
        }
        const uint16_t f = uint16_t(4 * s);
        // Counter-clockwise about the outward normal.
        if (s % 2 == 0) {
            t.push_back({f, uint16_t(f + 1), uint16_t(f + 2)});
            t.push_back({f, uint16_t(f + 2), uint16_t(f + 3)});
        } else {
            t.push_back({f, uint16_t(f + 2), uint16_t(f + 1)});
            t.push_back({f, uint16_t(f + 3), uint16_t(f + 2)});
        }
    }
    return MeshModel(std::move(p), t);
}

// `count` triangles in the y = 0 plane facing up, each with its own three vertices.
inline MeshModel FlatStrip(uint32_t count) {
    std::vector<Vec3> p;
    std::vector<std::array<uint16_t, 3>> t;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = float(i % 100), z = float(i / 100);
        const uint16_t f = uint16_t(p.size());
        p.push_back({x, 0, z});
        p.push_back({x, 0, z + 1});
        p.push_back({x + 1, 0, z});
        t.push_back({f, uint16_t(f + 1), uint16_t(f + 2)});
    }
    return MeshModel(std::move(p), t);
}

} // namespace test
