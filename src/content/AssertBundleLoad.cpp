#include "content/AssertBundleLoad.h"

#include "core/Debug.h"
#include "engine/AssetBundle.h"
#include "storage/FileSystem.h"

Task AssertBundleLoad::FetchFileFromLocal_Stream(std::string path,
                                                 std::function<void(std::shared_ptr<AssetBundle>)> callback) {
    std::shared_ptr<AssetBundle> result;
    if (!FileSystem::FileExists(path)) {
        Debug::LogError("Bundle loader: cannot open " + path);
    } else {
        // The memory image is the file mapped read-only: no copy, however large the bundle, and no
        // frames spent reading it. Entries are read from the file's pages when a scene needs them.
        co_await NextFrame{};
        std::string error;
        std::unique_ptr<AssetBundle> bundle = AssetBundle::LoadFromFile(path, &error);
        if (!bundle)
            Debug::LogError("Bundle loader: " + path + " is not a content bundle: " + error);
        else
            result = std::move(bundle);
    }
    if (callback) callback(std::move(result));
}
