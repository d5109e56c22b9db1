#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Camera.h"
#include "engine/Mesh.h"

class Material;

// A glTF 2.0 document (.gltf JSON or binary .glb) as authored, read through tinygltf.
//
// Every glTF mesh becomes one Mesh in its own coordinates; each of its triangle primitives becomes
// a sub-mesh (so a renderer's material i draws primitive i) and carries the primitive's authored
// material in `Mesh::materials` (base colour factor as `_Color`, base colour texture as `_MainTex`).
// Positions are required; normals and the first set of texture coordinates are taken when present
// (normals are computed when absent).
//
// The node trees of the default scene are kept with their transforms (translation, rotation, scale
// or matrix). Placed() bakes a node's subtree into one mesh in the document's space: what an
// authoring tool shows for that node, ready for a scene object at the origin. A part of a model
// is addressed by its node's name, so moving that object moves the part and everything under it.
//
// glTF is right-handed; the engine is left-handed. Like the common engine importers we mirror the
// x axis (positions, normals and node transforms) and reverse each triangle's winding, which keeps
// front faces in front. A node transform that mirrors (negative determinant) turns the winding
// back again.
//
// External buffers and images are never read from the file system: `resolve` is asked for them by
// a path relative to the glTF document (already URI-decoded and normalised; a path that would leave
// the container is refused before it is asked). Data URIs are decoded by tinygltf itself. Images
// are decoded (PNG or JPEG) only when a material uses them as its base colour texture.
class GltfDocument {
public:
    struct Node {
        std::string name;  // as authored; "node<index>" when it has none
        int parent = -1;
        int mesh = -1;
        std::vector<int> children;
        Matrix4x4 local;  // in the engine's space (the mirror applied on both sides)
        Matrix4x4 world;  // the product of the ancestors' transforms and its own
    };

    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<Node> nodes;
    // The default scene's root nodes (the first scene, or every parentless node without scenes).
    std::vector<int> roots;

    // The first node of that name in document order, or -1.
    int FindNode(std::string_view name) const;
    // The meshes of node `index` and every node below it, each placed by its node's world
    // transform, as one mesh named after the node (sub-meshes and materials in tree order); null
    // for an index out of range or a subtree without geometry.
    std::shared_ptr<Mesh> Placed(int index) const;
    // Every mesh of the default scene placed as authored; null when the scene holds no geometry.
    std::shared_ptr<Mesh> PlacedScene() const;

private:
    void AppendSubtree(int index, Mesh& into, std::vector<int>& stack) const;
};

class GltfLoader {
public:
    // Returns the bytes of a file next to the document (a path like "meshes/part.bin"), or none.
    using Resolver = std::function<std::optional<std::string>(const std::string& path)>;

    // `documentPath` is where the document sits in its container ("meshes/part.gltf"); it gives the
    // base for relative URIs. Binary bytes are recognised by their magic. None with `error` set
    // (starting with the document path) for malformed content, accessors that run outside their
    // buffers, unsupported primitive modes or sparse accessors, non-finite positions or transforms
    // (naming the node), a node reached twice (a cycle or two parents), or a base colour texture
    // that does not decode.
    static std::optional<GltfDocument> LoadDocument(std::string_view bytes, const std::string& documentPath,
                                                    const Resolver& resolve, std::string* error = nullptr);

    // The document's meshes only, in their own coordinates.
    static std::optional<std::vector<std::shared_ptr<Mesh>>> Load(std::string_view bytes,
                                                                  const std::string& documentPath,
                                                                  const Resolver& resolve,
                                                                  std::string* error = nullptr);

    // The folder part of a container path and a relative reference joined and normalised ("." and
    // ".." segments folded); none when the result would leave the container or is not a plain
    // relative path.
    static std::optional<std::string> JoinInside(std::string_view baseDir, std::string_view relative);
};
