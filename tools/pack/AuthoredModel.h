#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/pack/ModuleScene.h"
#include "tools/pack/PackageSource.h"

// A kind's authored model: a glTF or GLB file in the source folder (its buffers and pictures beside
// it), named by the kind's "model", whose nodes are the kind's parts by name.
namespace AuthoredModel {

// More vertices than this in one part is an export mistake (a whole assembly at full CAD detail),
// not something a phone draws.
constexpr int kMaxPartVertices = 1'000'000;

// Puts every part of `parts` that names a node in its place: the node's subtree as one mesh in the
// model's space, centred on its bounds, which become the part's position and size. Each problem (the
// file unreadable or malformed, a missing node, a node without geometry or of zero size, too many
// vertices) is appended to `problems` with the place in the source and the file and node; a part
// with a problem keeps its unit box. A kind without a model changes nothing.
void Place(const package_source::Json& kind, const std::string& at, const std::filesystem::path& source,
           std::vector<MeshPart>& parts, std::vector<std::string>& problems);

}  // namespace AuthoredModel
