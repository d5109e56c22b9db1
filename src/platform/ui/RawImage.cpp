/*
 * Prefers the pixel size of the texture part under uvRect, or 0 without a texture.
 */
#include "ui/RawImage.h"

float RawImage::GetPreferredWidth() const {
    return texture ? static_cast<float>(texture->width()) * uvRect.width : 0;
}

float RawImage::GetPreferredHeight() const {
    return texture ? static_cast<float>(texture->height()) * uvRect.height : 0;
}
