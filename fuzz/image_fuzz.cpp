// Catalogue and position pictures and bundle textures: PNG and JPEG decoding.
#include "FuzzSupport.h"
#include "codec/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    auto pixels = ImageCodec::Decode(fuzzing::AsText(data, size));
    if (pixels) {
        std::size_t expected = static_cast<std::size_t>(pixels->width) * pixels->height * 4;
        if (pixels->width <= 0 || pixels->height <= 0 || pixels->rgba.size() != expected)
            fuzzing::Violated("decoded pixels do not match the picture's size");
    }
    return 0;
}
