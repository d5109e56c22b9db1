#include "video/FfmpegLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

// Opened with dlopen, libsrt (which libavformat loads for its network protocols) leaves a block from
// its own start-up that the leak checker no longer finds referenced at exit; linked at start it was
// found. It is the library's block, made once, so it is left out of leak reports. Weak, so that a
// program's own list (the renderer's names this library too) takes its place.
#if defined(__SANITIZE_ADDRESS__)
#define FX_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FX_LEAK_CHECKED 1
#endif
#endif
#ifdef FX_LEAK_CHECKED
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libsrt-gnutls.so\nleak:_dl_resize_dtv\n";
}
#endif

namespace {

#define FX_STRINGIFY_INNER(x) #x
#define FX_STRINGIFY(x) FX_STRINGIFY_INNER(x)

struct LoadState {
    FfmpegLibrary functions;
    std::string error;
    std::atomic<bool> ok{false};
};

LoadState& State() {
    static LoadState state;
    return state;
}

// The library's file name for the major version the headers were written for, as the linker
// would have recorded it.
struct Library {
    const char* file;
    void* handle = nullptr;
};

std::string LoadAll(FfmpegLibrary& f) {
    Library avutil{"libavutil.so." FX_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)};
    Library swscale{"libswscale.so." FX_STRINGIFY(LIBSWSCALE_VERSION_MAJOR)};
    Library avcodec{"libavcodec.so." FX_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)};
    Library avformat{"libavformat.so." FX_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
    // Kept loaded for the rest of the run: decoders may come and go, the libraries stay.
    for (Library* library : {&avutil, &swscale, &avcodec, &avformat}) {
        library->handle = ::dlopen(library->file, RTLD_NOW | RTLD_LOCAL);
        if (!library->handle) {
            const char* why = ::dlerror();
            return std::string("video decoding is not available: ") + (why ? why : library->file);
        }
    }
#define FX_FFMPEG_LOOKUP(library, name)                                          \
    f.name = reinterpret_cast<decltype(f.name)>(::dlsym(library.handle, #name)); \
    if (!f.name)                                                                 \
        return "video decoding is not available: " #name " is missing from " + std::string(library.file);
    FX_FFMPEG_FUNCTIONS(FX_FFMPEG_LOOKUP)
#undef FX_FFMPEG_LOOKUP
    return {};
}

}  // namespace

Result<void> FfmpegLibrary::Load() {
    static std::once_flag once;
    LoadState& state = State();
    std::call_once(once, [&state] {
        state.error = LoadAll(state.functions);
        if (state.error.empty()) {
            // FFmpeg's own log lines go to stderr and may quote a full address; the players report
            // failures through Debug themselves.
            state.functions.av_log_set_level(AV_LOG_QUIET);
            state.ok = true;
        }
    });
    if (!state.ok) return Fail(state.error);
    return Result<void>::Ok();
}

bool FfmpegLibrary::Loaded() {
    return State().ok;
}

const FfmpegLibrary& FfmpegLibrary::Get() {
    return State().functions;
}
