#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/Texture.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

// Writes frames (RGBA, top row first) to an MP4 file through FFmpeg's libraries: H.264 (libx264)
// where that encoder is built in, else MPEG-4 Part 2, which every FFmpeg decodes. Bit-exact flags
// are set, so the same frames give the same file. The file appears only when Finish succeeds
// (written beside it and renamed).
class ClipEncoder {
public:
    static std::unique_ptr<ClipEncoder> Open(const std::filesystem::path& path, int width, int height,
                                             int fps, std::string* error);
    ~ClipEncoder();
    ClipEncoder(const ClipEncoder&) = delete;
    ClipEncoder& operator=(const ClipEncoder&) = delete;

    bool Add(const Texture2D& frame, std::string* error);
    bool Finish(std::string* error);

    const std::string& codecName() const { return codecName_; }
    long frames() const { return frames_; }

private:
    ClipEncoder() = default;
    bool Drain(bool flushing, std::string* error);

    std::filesystem::path path_, partial_;
    int width_ = 0, height_ = 0;
    long frames_ = 0;
    std::string codecName_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* yuv_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scale_ = nullptr;
    bool headerWritten_ = false, finished_ = false;
};
