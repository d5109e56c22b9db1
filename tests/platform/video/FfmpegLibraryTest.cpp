#include "video/FfmpegLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/VideoTestClips.h"
#include "video/VideoDecoder.h"

namespace {

// True when a library whose file name holds `name` is mapped into this process.
bool Mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

// FFmpeg and the codec libraries behind it are not part of the program's start: they come in with
// the first clip opened, and stay for the next ones.
TEST(FfmpegLibraryTest, TheLibrariesArriveWithTheFirstClipNotBefore) {
    const bool loadedBefore = FfmpegLibrary::Loaded();
    for (const char* library : {"libavcodec.so", "libavformat.so", "libswscale.so"}) {
        SCOPED_TRACE(library);
        EXPECT_EQ(Mapped(library), loadedBefore) << "mapped before any clip was opened";
    }
    VideoDecoder decoder(videotest::SharedClips::Get().mp4.string());
    for (int i = 0; i < 5000 && decoder.state() == VideoDecoder::State::Opening; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(decoder.state(), VideoDecoder::State::Ready) << decoder.error();
    EXPECT_TRUE(FfmpegLibrary::Loaded());
    EXPECT_TRUE(Mapped("libavcodec.so"));
    EXPECT_TRUE(FfmpegLibrary::Load()) << "a second load gives the first one's outcome";
}

}  // namespace
