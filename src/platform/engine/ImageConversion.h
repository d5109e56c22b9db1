#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/Texture.h"

// Textures from picture bytes and back, in the engine's usual spelling. The decoding itself is
// codec's (ImageCodec, plain pixels); this wraps the pixels into Texture2D so renderers see a new
// version.
class ImageConversion {
public:
    // Replaces the texture's size and pixels with the picture. False, with the texture untouched,
    // when the bytes are not a decodable PNG/JPEG.
    static bool LoadImage(Texture2D& tex, std::string_view bytes);

    // A new texture, or null when the bytes do not decode.
    static std::shared_ptr<Texture2D> Decode(std::string_view bytes);

    // PNG bytes of the texture (8-bit RGBA); empty for an empty or inconsistent texture.
    static std::string EncodeToPNG(const Texture2D& tex);
};
