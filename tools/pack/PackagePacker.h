#pragma once

#include "tools/pack/ContentPacker.h"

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
};
