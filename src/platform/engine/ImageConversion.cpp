/*
 * Moves decoded pixels from ImageCodec into a Texture2D and passes a texture's pixels back out as
 * PNG.
 */
#include "engine/ImageConversion.h"

#include <utility>

#include "codec/Image.h"

bool ImageConversion::LoadImage(Texture2D& tex, std::string_view bytes) {
    auto picture = ImageCodec::Decode(bytes);
    if (!picture) return false;
    tex.SetPixels(picture->width, picture->height, std::move(picture->rgba));
    return true;
}

std::shared_ptr<Texture2D> ImageConversion::Decode(std::string_view bytes) {
    auto tex = std::make_shared<Texture2D>();
    // The new texture is dropped on failure, so callers get null and not a blank picture.
    if (!LoadImage(*tex, bytes)) return nullptr;
    return tex;
}

std::string ImageConversion::EncodeToPNG(const Texture2D& tex) {
    return ImageCodec::EncodePng(tex.width(), tex.height(), tex.pixels());
}
