#pragma once

#include <optional>
#include <vector>

#include "tools/pack/ContentPacker.h"
#include "tools/pack/ModuleScene.h"

// Builds the content package of every downloadable model (a model without types, or each type of
// a model with types, in an active product and an active model) from packages.json, under the
// remote names the app asks the token service for, numbered by the model's version file:
//
//   content/<key>_<jsonVersion>.json            module data: one block per language of the model
//   content/<key>_<databaseVersion>.zip         AR target data sets in "<base>/"
//   content/A-<key>_<androidBundleVersion>.corvex   content bundle with the module scene "<base>"
//
// <base> is the model's (or type's) name without white space. samples/README.md describes the
// source format. Runs after the versions step, whose files it reads.
class PackagePacker {
public:
    static constexpr const char* kSource = "packages.json";
    static bool Pack(PackContext& ctx, PackError* error);

    // Every problem of packages.json at once, each with its path: a procedure, option or variant
    // naming a sequence the kind lacks, a sequence no procedure reaches (with its variants), an
    // option without sequences or choosing what another option of its entry chooses, a step
    // without text in a language its model claims, a sequence without its clips, a part mapped to
    // no node of the kind's model, and whatever else packing would refuse. Needs the catalogue in
    // `ctx` (an empty list when it is missing) and writes nothing.
    static std::vector<PackError> Check(PackContext& ctx);

    // The parts of the machine packages.json gives the model of that key (placed, with its
    // authored model), or none when there is no such source or it does not read; packing the
    // packages reports why.
    static std::optional<std::vector<MeshPart>> MachineOf(const PackContext& ctx,
                                                          const std::string& modelKey);
};
