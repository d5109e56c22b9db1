/*
 * Makes test clips with ffmpeg in which brightness carries the frame number, and reads that number
 * back from decoded pixels. MakeClip and FrameShown are two halves of one formula, so the 23 and 7
 * in one and the step in the other must change together.
 */
#include "support/VideoTestClips.h"

#include <gtest/gtest.h>

#include <cmath>

namespace videotest {

std::filesystem::path MakeClip(const std::filesystem::path& dir, const std::string& name, int seconds,
                               bool large) {
    const std::filesystem::path out = dir / name;
    const std::string ext = out.extension().string();
    // Luma 23 + 7n for frame n: full-range RGB then steps by about 8 per frame, and frame 0 is
    // not black, so a cleared texture never reads as a frame.
    const std::string size = large ? "320x240" : std::to_string(kWidth) + "x" + std::to_string(kHeight);
    // N is the frame number. At 3 seconds the last frame is 29 with luma 226, still under the
    // video-range white of 235. The noise ends at a quarter of the width, clear of the centre
    // pixel FrameShown reads.
    const std::string lum = large ? "if(lt(X,W/4),random(1)*255,23+7*N)" : "23+7*N";
    const std::string source = "color=c=black:s=" + size + ":r=" + std::to_string(kRate) +
                               ":d=" + std::to_string(seconds) + ",format=yuv420p,geq=lum='" + lum +
                               "':cb=128:cr=128";
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f",
                                     "lavfi",           "-i",           source};
    if (ext == ".webm") {
        argv.insert(argv.end(), {"-c:v", "libvpx", "-b:v", "1M"});
    } else if (ext == ".avi") {
        argv.insert(argv.end(), {"-c:v", "mpeg4", "-q:v", "2"});
    } else {
        // Serves .mp4 and .mkv alike; -qp 0 makes x264 lossless, so the grey levels arrive
        // unchanged.
        argv.insert(argv.end(), {"-c:v", "libx264", "-qp", "0"});
    }
    argv.insert(argv.end(), {"-pix_fmt", "yuv420p", out.string()});
    std::string log;
    const int rc = testsupport::Run(argv, &log);
    // An ASSERT cannot be used in a function that returns a value, so the path is returned even
    // after a failure.
    EXPECT_EQ(rc, 0) << log;
    return out;
}

int FrameShown(const std::vector<std::uint8_t>& rgba, int width, int height) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) return -1;
    const std::size_t at = (static_cast<std::size_t>(height / 2) * width + width / 2) * 4;
    const int r = rgba[at], g = rgba[at + 1], b = rgba[at + 2], a = rgba[at + 3];
    if (a != 255 || std::abs(r - g) > 3 || std::abs(r - b) > 3) return -1;
    // Luma 23 + 7n lies 7(n + 1) above video black at 16, and 219 luma steps stretch to 255. Frame
    // 4 has luma 51, which becomes grey 41; 41 / 8.15 is 5.03, rounded to 5, less one is 4.
    const double step = 7.0 * 255.0 / 219.0;
    const double n = r / step;
    const long rounded = std::lround(n);
    // Black rounds to 0 and is refused. A grey more than 0.35 of a step, nearly 3 levels, from a
    // frame's own is refused too.
    if (rounded < 1 || std::abs(n - rounded) > 0.35) return -1;
    return static_cast<int>(rounded - 1);
}

int FrameShown(const Texture2D& texture) {
    return FrameShown(texture.pixels(), texture.width(), texture.height());
}

bool IsBlack(const Texture2D& texture) {
    const auto& px = texture.pixels();
    if (texture.width() <= 0 || texture.height() <= 0 ||
        px.size() != static_cast<std::size_t>(texture.width()) * texture.height() * 4)
        return false;
    for (std::size_t i = 0; i < px.size(); i += 4)
        if (px[i] || px[i + 1] || px[i + 2] || px[i + 3] != 255) return false;
    return true;
}

SharedClips& SharedClips::Get() {
    // Made on the first call and destroyed at program exit, which removes the folder and the
    // clips.
    static SharedClips clips;
    return clips;
}

SharedClips::SharedClips() {
    mp4 = MakeClip(temp_.path(), "clip.mp4");
    mkv = MakeClip(temp_.path(), "clip.mkv");
    largeMp4 = MakeClip(temp_.path(), "large.mp4", 3, true);
}

}  // namespace videotest
