/*
 * Computes boxes, normals and index ranges from a mesh's public arrays, and checks that those
 * arrays agree. Nothing is updated by itself: after vertices or triangles change, the caller runs
 * RecalculateBounds and RecalculateNormals again. Validate only reports, while the other methods
 * skip or return nothing for bad indices and ranges.
 */
#include "engine/Mesh.h"

#include <algorithm>
#include <cstddef>

bool Bounds::Contains(Vector3 p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// A default box is the single point at the origin, so growing one from it keeps the origin inside;
// start from a first point instead.
void Bounds::Encapsulate(Vector3 p) {
    Vector3 lo = min(), hi = max();
    *this = MinMax({std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)},
                   {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)});
}

// Corners (0,0,0) and (4,2,0) give centre (2,1,0) and half size (2,1,0).
Bounds Bounds::MinMax(Vector3 min, Vector3 max) {
    return {(min + max) * 0.5f, (max - min) * 0.5f};
}

std::vector<int> Mesh::GetTriangles(int subMesh) const {
    if (subMeshes.empty()) return subMesh == 0 ? triangles : std::vector<int>{};
    if (subMesh < 0 || subMesh >= static_cast<int>(subMeshes.size())) return {};
    const SubMesh& s = subMeshes[static_cast<std::size_t>(subMesh)];
    // Both values are known to be non-negative before the casts, and the sum is made in size_t so
    // that it can't overflow int.
    if (s.indexStart < 0 || s.indexCount < 0 ||
        static_cast<std::size_t>(s.indexStart) + static_cast<std::size_t>(s.indexCount) > triangles.size())
        return {};
    return {triangles.begin() + s.indexStart, triangles.begin() + s.indexStart + s.indexCount};
}

void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        bounds = {};
        return;
    }
    // Starting from a real vertex keeps the origin out of a mesh that lies away from it.
    Vector3 lo = vertices.front(), hi = vertices.front();
    for (const Vector3& v : vertices) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    bounds = Bounds::MinMax(lo, hi);
}

void Mesh::RecalculateNormals() {
    std::vector<Vector3> sum(vertices.size());
    const auto n = static_cast<int>(vertices.size());
    // The t + 2 test leaves out an incomplete last triangle: with 7 indices, only t = 0 and t = 3
    // run.
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        int a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
        // The cross product's length is twice the area, which weights large faces more.
        Vector3 face = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        sum[a] = sum[a] + face;
        sum[b] = sum[b] + face;
        sum[c] = sum[c] + face;
    }
    // Normalizing waits until all faces are added, or the area weights would be lost.
    for (auto& s : sum) s = s.Normalized();
    normals = std::move(sum);
}

std::string Mesh::Validate() const {
    if (!normals.empty() && normals.size() != vertices.size())
        return "mesh '" + name + "' has " + std::to_string(normals.size()) + " normals for " +
               std::to_string(vertices.size()) + " vertices";
    if (!uv.empty() && uv.size() != vertices.size())
        return "mesh '" + name + "' has " + std::to_string(uv.size()) + " texture coordinates for " +
               std::to_string(vertices.size()) + " vertices";
    if (triangles.size() % 3 != 0)
        return "mesh '" + name + "' has " + std::to_string(triangles.size()) +
               " triangle indices, not a multiple of 3";
    for (int i : triangles)
        if (i < 0 || i >= vertexCount())
            return "mesh '" + name + "' has triangle index " + std::to_string(i) + " outside its " +
                   std::to_string(vertices.size()) + " vertices";
    // Starts and counts must be multiples of 3, so a range can't begin or end inside a triangle.
    for (const SubMesh& s : subMeshes)
        if (s.indexStart < 0 || s.indexCount < 0 || s.indexStart % 3 != 0 || s.indexCount % 3 != 0 ||
            static_cast<std::size_t>(s.indexStart) + static_cast<std::size_t>(s.indexCount) >
                triangles.size())
            return "mesh '" + name + "' has a sub-mesh range [" + std::to_string(s.indexStart) + ", +" +
                   std::to_string(s.indexCount) + ") outside its triangles";
    return {};
}
