#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/Texture.h"

// PNG and JPEG bytes to RGBA8 textures (top row first, straight alpha) and textures to PNG bytes,
// over libpng and libjpeg-turbo. Any input is safe to hand in: bytes that are not a PNG or JPEG,
// truncated or corrupt pictures, and pictures over kMaxSide on a side or kMaxPixels in all are
// refused, never crash.
class ImageConversion {
public:
    static constexpr int kMaxSide = 16384;
    static constexpr long kMaxPixels = 64L << 20;

    // Replaces the texture's size and pixels with the picture. False, with the texture untouched,
    // when the bytes are not a decodable PNG/JPEG.
    static bool LoadImage(Texture2D& tex, std::string_view bytes);

    // A new texture, or null when the bytes do not decode.
    static std::shared_ptr<Texture2D> Decode(std::string_view bytes);

    // PNG bytes of the texture (8-bit RGBA); empty for an empty or inconsistent texture.
    static std::string EncodeToPNG(const Texture2D& tex);

    // True when the bytes start with a PNG or JPEG signature.
    static bool LooksLikeImage(std::string_view bytes);
};
