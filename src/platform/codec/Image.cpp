#include "codec/Image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr unsigned char kJpeg[] = {0xFF, 0xD8, 0xFF};

bool StartsWith(std::string_view bytes, const unsigned char* sig, std::size_t n) {
    return bytes.size() >= n && std::memcmp(bytes.data(), sig, n) == 0;
}

struct StbFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

void AppendToString(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

}  // namespace

bool ImageConversion::LooksLikeImage(std::string_view bytes) {
    return StartsWith(bytes, kPng, sizeof kPng) || StartsWith(bytes, kJpeg, sizeof kJpeg);
}

bool ImageConversion::LoadImage(Texture2D& tex, std::string_view bytes) {
    // stb_image also reads GIF, BMP, PSD and more; only the two formats the content uses get past
    // here, which keeps the decoder surface small.
    if (!LooksLikeImage(bytes) || bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int len = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // Check the header's size before decoding so a hostile picture cannot ask for gigabytes.
    if (!stbi_info_from_memory(data, len, &w, &h, &channels)) return false;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_memory(data, len, &w, &h, &channels, 4));
    if (!pixels || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    tex.SetPixels(w, h, std::vector<std::uint8_t>(pixels.get(), pixels.get() + size));
    return true;
}

std::shared_ptr<Texture2D> ImageConversion::Decode(std::string_view bytes) {
    auto tex = std::make_shared<Texture2D>();
    if (!LoadImage(*tex, bytes)) return nullptr;
    return tex;
}

std::string ImageConversion::EncodeToPNG(const Texture2D& tex) {
    const int w = tex.width(), h = tex.height();
    if (w <= 0 || h <= 0 || w > INT_MAX / 4) return {};
    if (tex.pixels().size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) return {};
    std::string out;
    if (!stbi_write_png_to_func(&AppendToString, &out, w, h, 4, tex.pixels().data(), w * 4)) return {};
    return out;
}
