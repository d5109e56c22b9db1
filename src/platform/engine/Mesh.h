#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Math.h"

class Material;

// An axis-aligned box: a centre and the half size in each axis.
struct Bounds {
    Vector3 center;
    Vector3 extents;

    Vector3 size() const { return extents * 2.0f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    bool Contains(Vector3 p) const;
    // Grows the box to hold `p`.
    void Encapsulate(Vector3 p);
    static Bounds MinMax(Vector3 min, Vector3 max);
};

// Triangle geometry in the engine's space: left-handed, y up, +z forward. A triangle's front face
// is the side Vector3::Cross(b - a, c - a) points to (clockwise winding seen from the front), and
// vertex normals point to that side. Triangles are kept as one index list; sub-meshes are ranges of
// it, each drawn with the renderer's material of the same index.
class Mesh {
public:
    struct SubMesh {
        int indexStart = 0;
        int indexCount = 0;
    };

    std::string name;
    std::vector<Vector3> vertices;
    // Empty, or one per vertex.
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    // Three indices into `vertices` per triangle.
    std::vector<int> triangles;
    // When empty, all of `triangles` is one sub-mesh.
    std::vector<SubMesh> subMeshes;
    // The materials the mesh was authored with, one per sub-mesh (null where none was given), or
    // empty. A renderer without a material of its own for a sub-mesh draws it with this one.
    std::vector<std::shared_ptr<Material>> materials;
    Bounds bounds;

    int vertexCount() const { return static_cast<int>(vertices.size()); }
    int triangleCount() const { return static_cast<int>(triangles.size() / 3); }
    int subMeshCount() const { return subMeshes.empty() ? 1 : static_cast<int>(subMeshes.size()); }
    // The indices of one sub-mesh; empty for an index out of range.
    std::vector<int> GetTriangles(int subMesh) const;

    // Bounds of all vertices (an empty box at the origin when there are none).
    void RecalculateBounds();
    // Area-weighted face normals averaged per vertex.
    void RecalculateNormals();

    // Why the mesh cannot be drawn (attribute counts, indices out of range, ranges outside the
    // index list), or empty when it is consistent.
    std::string Validate() const;
};
