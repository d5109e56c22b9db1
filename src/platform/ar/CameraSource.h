#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Result.h"

// One camera picture: the grey levels the tracker looks at and, when asked for, the colour picture
// shown behind the 3D view. Both at the source's size, top row first.
struct CameraPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> gray;  // width x height
    std::vector<std::uint8_t> rgba;  // width x height x 4, empty unless colour was asked for
    long index = 0;                  // pictures delivered so far, this one included
    long pass = 0;                   // how often a file had started again before this picture
};

// Pictures from a camera through FFmpeg: a V4L2 device ("/dev/video0") or a video file that plays
// as the camera, from its start again at its end.
//
// Both are decoded on a thread of their own. A file gives its next picture on every Next(), so a
// clip steps exactly one picture per call whatever the machine's speed (tests and demos see the
// same sequence every run); the thread decodes one picture ahead, so the wait is short. A device
// hands over the newest picture captured since the last call, or none, so a slow frame never
// queues pictures up.
//
// Only absolute paths are taken: a character device under /dev, or a regular file.
class CameraSource {
public:
    struct Options {
        // Asked of a device; files keep their own size.
        int width = 1280;
        int height = 720;
        // Make the colour picture too (the view shows it; the tracker alone needs only grey).
        bool colour = true;
    };

    static Result<std::unique_ptr<CameraSource>> Open(const std::string& deviceOrFile, Options options);
    static Result<std::unique_ptr<CameraSource>> Open(const std::string& deviceOrFile) {
        return Open(deviceOrFile, Options{});
    }
    ~CameraSource();
    CameraSource(const CameraSource&) = delete;
    CameraSource& operator=(const CameraSource&) = delete;

    // The next picture, valid until the next call; null when a device has none new yet or the
    // source failed (error() says why).
    const CameraPicture* Next();
    bool isDevice() const { return device_; }
    const std::string& path() const { return path_; }
    int width() const;
    int height() const;
    // Why the source stopped giving pictures; empty while it works.
    std::string error() const;

private:
    struct Decoder;
    CameraSource(std::string path, bool device, std::unique_ptr<Decoder> decoder);
    void Decode();

    std::string path_;
    bool device_ = false;
    std::unique_ptr<Decoder> decoder_;
    CameraPicture current_;
    // A device's thread hands pictures over through here.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    CameraPicture latest_;
    bool fresh_ = false;
    long deliveredSoFar_ = 0;
    std::string error_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
