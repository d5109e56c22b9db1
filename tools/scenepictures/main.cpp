// fixlane-scene-pictures ASSET_DIR: draws the catalogue panels' scene pictures named in
// ASSET_DIR/catalogue/ProductRefData.json ("pictures": name -> recipe) with the packer's painter,
// and writes them beside it as <name>.png. Run it after changing a recipe; the pictures are kept
// in the repository with the app's assets.
//
// A recipe has "shape" (tower, compact, laptop, convertible, server), optional "title" and
// "caption", "tile": true for a tile picture (the machine on white, without the title band) and
// "grey": true for the faded picture of something that cannot be chosen.
#include <cstdio>
#include <filesystem>
#include <string>

#include "codec/Image.h"
#include "codec/Json.h"
#include "storage/FileSystem.h"
#include "tools/pack/PicturePainter.h"
#include "tools/pack/ToolPicturePainter.h"

namespace {

// The white part of the painter's card above the title band.
constexpr int kTileX = 24, kTileY = 24, kTileW = 592, kTileH = 320;

ImagePixels Crop(const ImagePixels& src, int x0, int y0, int w, int h) {
    ImagePixels out;
    out.width = w;
    out.height = h;
    out.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                out.rgba[(static_cast<std::size_t>(y) * w + x) * 4 + c] =
                    src.rgba[(static_cast<std::size_t>(y + y0) * src.width + (x + x0)) * 4 + c];
    return out;
}

// Grey, and lighter, so the picture reads as unavailable.
void Fade(ImagePixels& picture) {
    auto& px = picture.rgba;
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        const int grey = (px[i] * 30 + px[i + 1] * 59 + px[i + 2] * 11) / 100;
        const int light = grey + (255 - grey) * 2 / 5;
        px[i] = px[i + 1] = px[i + 2] = static_cast<std::uint8_t>(light);
    }
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "fixlane-scene-pictures: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fixlane-scene-pictures ASSET_DIR\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "catalogue";
    std::string error;
    auto text = FileSystem::ReadAllBytes(folder / "ProductRefData.json", &error);
    if (!text) return Fail(error);
    auto json = JsonUtility::Parse(*text, &error);
    if (!json) return Fail(error);
    if (!json->contains("pictures") || !(*json)["pictures"].is_object())
        return Fail("ProductRefData.json has no \"pictures\" object");

    int written = 0;
    for (const auto& [name, r] : (*json)["pictures"].items()) {
        if (!FileSystem::IsPlainName(name + ".png")) return Fail("\"" + name + "\" is not a plain file name");
        PictureRecipe recipe;
        recipe.shape = r.value("shape", recipe.shape);
        recipe.title = r.value("title", std::string());
        recipe.caption = r.value("caption", std::string());
        auto png = PicturePainter::Paint(recipe, &error);
        if (!png) return Fail(name + ": " + error);
        auto picture = ImageCodec::Decode(*png);
        if (!picture) return Fail(name + ": the painter's picture does not decode");
        if (r.value("tile", false)) *picture = Crop(*picture, kTileX, kTileY, kTileW, kTileH);
        if (r.value("grey", false)) Fade(*picture);
        if (!FileSystem::WriteAllBytes(folder / (name + ".png"), ImageCodec::EncodePng(*picture), &error))
            return Fail(name + ": " + error);
        ++written;
    }
    if (!ToolPicturePainter::WriteAll(argv[1], &error)) return Fail("tool pictures: " + error);
    std::printf("fixlane-scene-pictures: %d pictures written in %s\n", written, folder.string().c_str());
    return 0;
}
