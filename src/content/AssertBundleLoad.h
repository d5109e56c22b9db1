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
    // Bytes copied per read.
    static constexpr std::size_t kChunkBytes = 10000;
    // Bytes read in one frame before the task yields, so opening a large bundle keeps frames coming.
    static constexpr std::size_t kBytesPerFrame = 8u << 20;

    // Reads the file at `path` into memory, exactly its bytes, loads a bundle from them on a later
    // frame and passes it to `callback`; none when the file cannot be read or is not a bundle.
    Task FetchFileFromLocal_Stream(std::string path,
                                   std::function<void(std::shared_ptr<AssetBundle>)> callback);

    template <class V>
    void Fields(V&) {}
};
