/*
 * Reads a bundle file chunk by chunk in a coroutine, giving way to other frames as it goes, then
 * builds the bundle from the complete image and ends every outcome in the same callback.
 */
#include "content/AssertBundleLoad.h"

#include <cstdio>
#include <vector>

#include "core/Debug.h"
#include "engine/AssetBundle.h"
#include "storage/FileSystem.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Task AssertBundleLoad::FetchFileFromLocal_Stream(std::string path,
                                                 std::function<void(std::shared_ptr<AssetBundle>)> callback) {
    std::shared_ptr<AssetBundle> result;
    {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
        if (!file || !FileSystem::FileExists(path)) {
            Debug::LogError("Bundle loader: cannot open " + path);
        } else {
            std::string image;
            std::error_code ec;
            auto size = std::filesystem::file_size(path, ec);
            // Reserving only avoids regrowing the buffer; if the size cannot be read, the loop
            // still collects the whole file.
            if (!ec) image.reserve(size);
            std::vector<char> chunk(kChunkBytes);
            std::size_t sinceYield = 0;
            bool readError = false;
            while (true) {
                std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
                image.append(chunk.data(), n);
                // A short read means the end or an error, and ferror tells which. A 25000-byte
                // file takes reads of 10000, 10000 and 5000; a 20000-byte one ends with a read of
                // 0.
                if (n < chunk.size()) {
                    readError = std::ferror(file.get()) != 0;
                    break;
                }
                sinceYield += n;
                // With 10000-byte chunks the limit of 8388608 bytes is reached after 839 full
                // reads, and the count then starts again.
                if (sinceYield >= kBytesPerFrame) {
                    sinceYield = 0;
                    co_await NextFrame{};
                }
            }
            file.reset();
            if (readError) {
                Debug::LogError("Bundle loader: cannot read " + path);
            } else {
                co_await NextFrame{};
                std::string error;
                std::unique_ptr<AssetBundle> bundle = AssetBundle::LoadFromMemory(std::move(image), &error);
                if (!bundle)
                    Debug::LogError("Bundle loader: " + path + " is not a content bundle: " + error);
                else
                    result = std::move(bundle);
            }
        }
    }
    if (callback) callback(std::move(result));
}
