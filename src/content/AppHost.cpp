/*
 * Turns a stored picture file into a sprite by reading it whole and decoding it, with null from
 * whichever step fails.
 */
#include "content/AppHost.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/Debug.h"
#include "engine/ImageConversion.h"

std::shared_ptr<Sprite> AppHost::LoadImage_FromLocal(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports a filesystem error as false instead of throwing.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The decoder gives the texture the picture's own size.
    auto texture = std::make_shared<Texture2D>(64, 64);
    if (!ImageConversion::LoadImage(*texture, bytes)) {
        Debug::LogError("LoadImage_FromLocal: not a PNG or JPEG picture: " + path);
        return nullptr;
    }
    // Comes after decoding, so the rectangle has the picture's size rather than 64 by 64.
    return Sprite::Create(
        texture, Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
        Vector2{0.5f, 0.5f}, 100.0f);
}
