#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A decoded picture: RGBA8, top row first, straight (not premultiplied) alpha. `rgba` holds
// width * height * 4 bytes.
struct ImagePixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// PNG and JPEG bytes to plain pixels and pixels to PNG bytes, over libpng and libjpeg-turbo. The
// engine wraps these into textures (engine/ImageConversion.h); this layer knows no engine types.
// Any input is safe to hand in: bytes that are not a PNG or JPEG, truncated or corrupt pictures,
// pictures over kMaxSide on a side or kMaxPixels in all, and JPEGs of more than kMaxJpegScans scans
// (which would take minutes to decode) are refused, never crash.
class ImageCodec {
public:
    static constexpr int kMaxSide = 16384;
    static constexpr long kMaxPixels = 64L << 20;
    static constexpr int kMaxJpegScans = 100;

    // The picture, or none when the bytes are not a decodable PNG/JPEG.
    static std::optional<ImagePixels> Decode(std::string_view bytes);

    // PNG bytes (8-bit RGBA); empty for an empty picture or one whose pixel count disagrees with
    // its size.
    static std::string EncodePng(const ImagePixels& picture);
    static std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba);

    // True when the bytes start with a PNG or JPEG signature.
    static bool LooksLikeImage(std::string_view bytes);
};
