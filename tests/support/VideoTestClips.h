#pragma once

#include <filesystem>
#include <string>

#include "engine/Texture.h"
#include "support/TestSupport.h"

// Clips made by the ffmpeg command line for the video tests. Every frame is one flat grey whose
// level encodes its frame number, so a test can read back which frame a texture shows.
namespace videotest {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kRate = 10;

// Writes a clip of `seconds` (at most 3, so the grey levels stay apart) at 10 frames a second into
// `dir`/`name` (the extension picks the container and the codec); returns its path. Fails the test when
// ffmpeg fails. A `large` clip is 320 x 240 with noise down its left quarter, so its file is far bigger
// than a read buffer.
std::filesystem::path MakeClip(const std::filesystem::path& dir, const std::string& name, int seconds = 3,
                               bool large = false);

// The frame number a picture of such a clip shows (read from its centre), -1 when the pixels are
// not one of them (blank, transparent or empty).
int FrameShown(const Texture2D& texture);
int FrameShown(const std::vector<std::uint8_t>& rgba, int width, int height);

// True when the texture has pixels and every one is opaque black.
bool IsBlack(const Texture2D& texture);

// The clips every test of a program shares, made once in a folder of their own.
class SharedClips {
public:
    static SharedClips& Get();
    std::filesystem::path mp4;       // 3 s, the stream counts its frames
    std::filesystem::path mkv;       // 3 s, no frame count in the stream
    std::filesystem::path largeMp4;  // 3 s, about half a megabyte, its index at the end
    std::filesystem::path dir() const { return temp_.path(); }

private:
    SharedClips();
    testsupport::TempDir temp_;
};

}  // namespace videotest
