/*
 * Round-trips small textures through PNG and checks that refused input changes nothing. Gradient
 * supplies the pixels, EncodeToPNG turns them into bytes, and LoadImage or Decode reads those back
 * for comparison.
 */
#include "engine/ImageConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Four bytes go in per pixel, and the first two follow the index, so swapped or shifted pixels
// show up in a comparison. For 5 by 3 the last index is 14, giving 126 and 14.
Texture2D Gradient(int w, int h) {
    std::vector<std::uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {std::uint8_t(i * 9), std::uint8_t(i), 7, 200});
    Texture2D t;
    t.SetPixels(w, h, px);
    return t;
}

TEST(ImageConversionTest, LoadImageReplacesPixelsAndBumpsTheVersion) {
    const Texture2D original = Gradient(5, 3);
    const std::string png = ImageConversion::EncodeToPNG(original);
    ASSERT_FALSE(png.empty());

    Texture2D target(1, 1);
    const auto before = target.version();
    ASSERT_TRUE(ImageConversion::LoadImage(target, png));
    EXPECT_EQ(target.width(), 5);
    EXPECT_EQ(target.height(), 3);
    EXPECT_EQ(target.pixels(), original.pixels());
    EXPECT_NE(target.version(), before);  // renderers must upload again

    auto shared = ImageConversion::Decode(png);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->pixels(), original.pixels());
}

TEST(ImageConversionTest, RefusedBytesLeaveTheTextureUntouched) {
    const std::string png = ImageConversion::EncodeToPNG(Gradient(4, 4));
    // The last input is a real PNG cut in half, so a valid start alone must not be accepted.
    for (const std::string& bytes :
         {std::string(), std::string("not a picture"), png.substr(0, png.size() / 2)}) {
        SCOPED_TRACE(bytes.size());
        Texture2D t = Gradient(2, 2);
        const auto version = t.version();
        const auto pixels = t.pixels();
        EXPECT_FALSE(ImageConversion::LoadImage(t, bytes));
        EXPECT_EQ(t.width(), 2);
        EXPECT_EQ(t.version(), version);
        EXPECT_EQ(t.pixels(), pixels);
        EXPECT_EQ(ImageConversion::Decode(bytes), nullptr);
    }
}

TEST(ImageConversionTest, EncodeRefusesEmptyOrInconsistentTexture) {
    EXPECT_EQ(ImageConversion::EncodeToPNG(Texture2D()), "");
    Texture2D broken;
    // A 4 by 4 texture needs 64 bytes at four per pixel; 10 contradict the stated size.
    broken.SetPixels(4, 4, std::vector<std::uint8_t>(10, 0));
    EXPECT_EQ(ImageConversion::EncodeToPNG(broken), "");
}

}  // namespace
