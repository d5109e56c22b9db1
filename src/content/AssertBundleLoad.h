#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Task.h"
#include "kit/Singleton.h"

class AssetBundle;

// Loads content bundles from disk.
class AssertBundleLoad : public Singleton<AssertBundleLoad> {
    FX_COMPONENT(AssertBundleLoad)
public:
    // Maps the file at `path` read-only as the bundle's memory image, loads a bundle from it on a
    // later frame and passes it to `callback`; none when the file cannot be read or is not a bundle.
    Task FetchFileFromLocal_Stream(std::string path,
                                   std::function<void(std::shared_ptr<AssetBundle>)> callback);

    template <class V>
    void Fields(V&) {}
};
