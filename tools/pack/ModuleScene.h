#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Mesh.h"

#include "tools/pack/PackageSource.h"

// One part of a model (metres): the cover, a screw, the system board. A box of `size` at
// `position`, or, in a kind with an authored model, the geometry of a node of that model: `node`
// names it, `mesh` holds it centred on `position` (the centre of its bounds, `size` their extent).
struct MeshPart {
    std::string name;
    float size[3];
    float position[3];
    float color[3];
    bool inModel = true;   // placed in the standing model; false for markers used only by steps
    std::string node;      // empty for a box
    bool ownColor = true;  // false: the standing model shows the node's authored materials
    std::shared_ptr<Mesh> mesh;
};

// A clip the module data names, with what it shows: steps `first` to `first + count` of a
// sequence's removal or installation list (`steps`, pointing into the kind), or, with no steps, a
// title card.
struct ClipNeed {
    std::string title;
    std::string caption;
    const package_source::Json* steps = nullptr;
    std::size_t first = 0, count = 0;
    bool install = false;
};

// Builds the module scene of a package kind: the standing model, one model-target object per data
// set (named "<base>_<set>", the data set's file name), and the player's two data sources with one
// sequence record per direction of every sequence of the kind. Each step record points at a content
// object made for it (copies of the parts it shows, drawn brighter), and the records point at
// their outline, depth mask and model-target objects, all by scene id. Texts are the English ones,
// so a language block that leaves a sequence out shows English. A fault in the kind throws
// package_source::SourceFault with its place.
class ModuleScene {
public:
    // The kind's parts. In a kind with a "model", a part without a "size" is the model's node of its
    // "node" (its own name when none is given), placed later (AuthoredModel::Place).
    static std::vector<MeshPart> Parts(const package_source::Json& kind, const std::string& at);

    // The scene file's document. `dataSets` are the kind's set names, in order.
    static package_source::Json Build(const package_source::Json& kind, const std::string& at,
                                      const std::string& base, const std::vector<MeshPart>& parts,
                                      const std::vector<std::string>& dataSets);

    // Every clip the kind's sequences and steps name, by clip name (steps with no clip name play
    // "vorn", which is included).
    static std::map<std::string, ClipNeed> Clips(const package_source::Json& kind, const std::string& at);
};
