#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Mesh.h"

// Meshes from glTF 2.0 content (.gltf JSON or binary .glb), through tinygltf.
//
// Every glTF mesh becomes one Mesh; each of its triangle primitives becomes a sub-mesh (so a
// renderer's material i draws primitive i). Positions are required; normals and the first set of
// texture coordinates are taken when present (normals are computed when absent). Node transforms
// are not applied: a mesh is in its own coordinates, and the scene file places it.
//
// glTF is right-handed; the engine is left-handed. Like the common engine importers we mirror the
// x axis (positions and normals) and reverse each triangle's winding, which keeps front faces in
// front.
//
// External buffers and images are never read from the file system: `resolve` is asked for them by
// a path relative to the glTF document (already URI-decoded and normalised; a path that would leave
// the container is refused before it is asked). Data URIs are decoded by tinygltf itself. Images
// are not decoded: meshes need only geometry.
class GltfLoader {
public:
    // Returns the bytes of a file next to the document (a path like "meshes/part.bin"), or none.
    using Resolver = std::function<std::optional<std::string>(const std::string& path)>;

    // `documentPath` is where the document sits in its container ("meshes/part.gltf"); it gives the
    // base for relative URIs and, by its extension, whether the bytes are binary (.glb; binary
    // bytes are also recognised by their magic). None with `error` set for malformed content,
    // accessors that run outside their buffers, unsupported primitive modes or sparse accessors.
    static std::optional<std::vector<std::shared_ptr<Mesh>>> Load(std::string_view bytes,
                                                                  const std::string& documentPath,
                                                                  const Resolver& resolve,
                                                                  std::string* error = nullptr);

    // The folder part of a container path and a relative reference joined and normalised ("." and
    // ".." segments folded); none when the result would leave the container or is not a plain
    // relative path.
    static std::optional<std::string> JoinInside(std::string_view baseDir, std::string_view relative);
};
