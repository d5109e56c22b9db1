#pragma once

#include "core/Result.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

// FFmpeg, loaded when the first clip is opened instead of when the program starts. Linked the
// ordinary way, its four libraries pull some eighty codec and container libraries into every run,
// and mapping and relocating them is about half of what the program spends before main; most runs
// reach the home panel without playing anything. The headers give the types; the functions are
// looked up in the libraries of the major versions those headers describe.
//
// Load() may be called from any thread, as often as wanted: the first call loads, the others give its
// outcome. The functions are usable (non-null) only after a successful Load().
#define FX_FFMPEG_FUNCTIONS(X)                                                                               \
    X(avutil, av_dict_free)                                                                                  \
    X(avutil, av_dict_set)                                                                                   \
    X(avutil, av_dict_set_int) X(avutil, av_frame_alloc) X(avutil, av_frame_free)                            \
        X(avutil, av_frame_move_ref) X(avutil, av_frame_unref) X(avutil, av_log_set_level) X(                \
            avutil, av_strerror) X(avcodec, av_packet_alloc) X(avcodec, av_packet_free)                      \
            X(avcodec, av_packet_unref) X(avcodec, avcodec_alloc_context3) X(avcodec, avcodec_flush_buffers) \
                X(avcodec, avcodec_free_context) X(avcodec, avcodec_open2)                                   \
                    X(avcodec, avcodec_parameters_to_context) X(avcodec, avcodec_receive_frame)              \
                        X(avcodec, avcodec_send_packet) X(avformat, av_find_best_stream)                     \
                            X(avformat, av_guess_frame_rate) X(avformat, av_read_frame)                      \
                                X(avformat, av_seek_frame) X(avformat, avformat_alloc_context)               \
                                    X(avformat, avformat_close_input) X(avformat, avformat_find_stream_info) \
                                        X(avformat, avformat_open_input) X(avformat, avio_feof)              \
                                            X(avformat, avio_size) X(avformat, avio_seek)                    \
                                                X(swscale, sws_freeContext) X(swscale, sws_getCachedContext) \
                                                    X(swscale, sws_scale)

struct FfmpegLibrary {
#define FX_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    FX_FFMPEG_FUNCTIONS(FX_FFMPEG_POINTER)
#undef FX_FFMPEG_POINTER

    static Result<void> Load();
    static bool Loaded();
    // The functions; only after a successful Load().
    static const FfmpegLibrary& Get();
};
