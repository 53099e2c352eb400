// Closed box models for the shadow tests, wound as the model files are (each face clockwise
// seen from outside, so its computed normal points inwards), with their edges numbered as
// the model loader numbers them; and the camera at the origin looking along -z.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/core.h"
#include "render/model_mesh_fixture.h"
#include "world/world.h"

namespace test {

// Sides of a box in the order -x, +x, -y, +y, -z, +z, two triangles each.
struct BoxModel {
    MeshModel mesh;

    BoxModel(const Vec3& centre, float half) : mesh(Corners(centre, half), Faces(centre, half)) { NumberEdges(); }
    Model& model() { return mesh.model; }
    // Sets the flags of both triangles of side s.
    void FlagSide(int side, uint32_t flags) {
        mesh.faces[size_t(side * 2)].flags = flags;
        mesh.faces[size_t(side * 2 + 1)].flags = flags;
    }

private:
    static std::vector<Vec3> Corners(const Vec3& c, float h) {
        std::vector<Vec3> out;
        for (int i = 0; i < 8; ++i)
            out.push_back({c.x + (i & 1 ? h : -h), c.y + (i & 2 ? h : -h), c.z + (i & 4 ? h : -h)});
        return out;
    }
    static std::vector<std::array<uint16_t, 3>> Faces(const Vec3& c, float h) {
        const std::vector<Vec3> p = Corners(c, h);
        // Each side as a ring of corner numbers; wound so the normal points to the centre.
        const int sides[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
        std::vector<std::array<uint16_t, 3>> out;
        for (const auto& s : sides) {
            std::array<uint16_t, 3> t1{uint16_t(s[0]), uint16_t(s[1]), uint16_t(s[2])};
            std::array<uint16_t, 3> t2{uint16_t(s[0]), uint16_t(s[2]), uint16_t(s[3])};
            const Vec3 n = vec3::Cross(vec3::Sub(p[t1[1]], p[t1[0]]), vec3::Sub(p[t1[2]], p[t1[0]]));
            const Vec3 toCentre = vec3::Sub(c, p[t1[0]]);
            if (vec3::Dot(n, toCentre) < 0.0f) {
                std::swap(t1[1], t1[2]);
                std::swap(t2[1], t2[2]);
            }
            out.push_back(t1);
            out.push_back(t2);
        }
        return out;
    }
    void NumberEdges() {
        std::map<std::pair<int, int>, uint16_t> seen;
        for (ModelFace& f : mesh.faces)
            for (int k = 0; k < 3; ++k) {
                const int a = f.corners[k], b = f.corners[(k + 1) % 3];
                const auto key = std::make_pair(a < b ? a : b, a < b ? b : a);
                auto it = seen.find(key);
                if (it == seen.end()) it = seen.emplace(key, uint16_t(seen.size())).first;
                f.edges[k] = it->second;
            }
        mesh.model.edgeCount = uint32_t(seen.size());
    }
};

} // namespace test
