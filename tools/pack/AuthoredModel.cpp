/*
 * Loads the one model file a kind names and cuts it into the kind's parts. The file name is
 * checked and the file read and parsed first, and a failure there ends the call with one problem.
 * After that each part is looked up by its node and fails on its own, so one call can report
 * several bad parts. A part is written to only after its mesh has passed the checks.
 */
#include "tools/pack/AuthoredModel.h"

#include <algorithm>
#include <cmath>

#include "engine/GltfLoader.h"
#include "tools/pack/PackOutput.h"

using namespace package_source;
namespace fs = std::filesystem;

namespace AuthoredModel {

void Place(const Json& kind, const std::string& at, const fs::path& source, std::vector<MeshPart>& parts,
           std::vector<std::string>& problems) {
    if (!kind.contains("model")) return;
    const std::string mat = at + ".model";
    std::string file;
    try {
        file = Plain(kind, "model", at);
    } catch (const SourceFault& fault) {
        problems.push_back(fault.what());
        return;
    }
    const auto inside = GltfLoader::JoinInside("", file);
    // Only a name that JoinInside hands back unchanged is taken: one it refuses or rewrites is
    // reported instead of being corrected quietly.
    if (!inside || *inside != file) {
        problems.push_back(mat + " \"" + file + "\" must be a plain path inside the source folder");
        return;
    }
    std::error_code ec;
    // is_symlink comes first because is_regular_file follows links. With the error code neither
    // call throws, and a missing file ends up here as well.
    if (fs::is_symlink(source / file, ec) || !fs::is_regular_file(source / file, ec)) {
        problems.push_back(mat + ": " + file + " is not a file of the source folder");
        return;
    }
    auto bytes = ReadWholeFile(source / file);
    if (!bytes) {
        problems.push_back(mat + ": " + file + " cannot be read");
        return;
    }
    // Buffers and pictures come from beside the model, never from outside the source folder.
    auto resolve = [&source](const std::string& path) -> std::optional<std::string> {
        std::error_code e;
        if (fs::is_symlink(source / path, e) || !fs::is_regular_file(source / path, e)) return std::nullopt;
        return ReadWholeFile(source / path);
    };
    std::string why;
    auto doc = GltfLoader::LoadDocument(*bytes, file, resolve, &why);
    if (!doc) {
        problems.push_back(mat + ": " + why);
        return;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        MeshPart& part = parts[i];
        if (part.node.empty()) continue;
        const std::string where = at + ".parts[" + std::to_string(i) + "] (" + part.name + "): " + file;
        const int index = doc->FindNode(part.node);
        if (index < 0) {
            problems.push_back(where + " has no node \"" + part.node + "\"");
            continue;
        }
        auto placed = doc->Placed(index);
        if (!placed) {
            problems.push_back(where + ": node \"" + part.node + "\" holds no mesh");
            continue;
        }
        if (placed->vertexCount() > kMaxPartVertices) {
            problems.push_back(where + ": node \"" + part.node + "\" has " +
                               std::to_string(placed->vertexCount()) + " vertices, more than " +
                               std::to_string(kMaxPartVertices));
            continue;
        }
        const Vector3 size = placed->bounds.size();
        // Tested before the zero-size check: a NaN compares false with 0 and would be reported
        // there as zero size, while an infinite extent would pass it.
        if (!std::isfinite(size.x) || !std::isfinite(size.y) || !std::isfinite(size.z)) {
            problems.push_back(where + ": node \"" + part.node +
                               "\" has a position that is not a finite number");
            continue;
        }
        // One positive extent is enough, so a flat part of 2 x 0 x 1 passes and a single point
        // does not.
        if (!(size.x > 0 || size.y > 0 || size.z > 0)) {
            problems.push_back(where + ": node \"" + part.node + "\" is of zero size");
            continue;
        }
        // The centre is copied before the vertices move, since RecalculateBounds replaces the
        // bounds. A part spanning x 2 to 6 has size 4 and centre 4: its vertices end up at -2 to
        // 2, and position 4 puts them back where the model had them.
        const Vector3 centre = placed->bounds.center;
        for (Vector3& v : placed->vertices) v = v - centre;
        placed->RecalculateBounds();
        placed->name = part.name;
        part.mesh = placed;
        const float s[3] = {size.x, size.y, size.z}, c[3] = {centre.x, centre.y, centre.z};
        for (int k = 0; k < 3; ++k) {
            // A flat part (a label) still gets a box a marker can sit on.
            part.size[k] = std::max(s[k], 1e-4f);
            part.position[k] = c[k];
        }
    }
}

}  // namespace AuthoredModel
