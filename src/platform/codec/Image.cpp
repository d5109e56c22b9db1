#include "codec/Image.h"

// libpng's simplified API and libjpeg-turbo: both maintained, fuzzed and security-patched in
// Debian. (Debian 12's stb_image 2.27 reads out of bounds in its JPEG Huffman decoder on corrupt
// data and aborts on its own assertions, and content pictures come from the network.)
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr unsigned char kJpeg[] = {0xFF, 0xD8, 0xFF};

bool StartsWith(std::string_view bytes, const unsigned char* sig, std::size_t n) {
    return bytes.size() >= n && std::memcmp(bytes.data(), sig, n) == 0;
}

bool SizeOk(std::uint32_t w, std::uint32_t h) {
    return w > 0 && h > 0 && w <= std::uint32_t(ImageCodec::kMaxSide) &&
           h <= std::uint32_t(ImageCodec::kMaxSide) &&
           std::uint64_t(w) * h <= std::uint64_t(ImageCodec::kMaxPixels);
}

bool DecodePng(std::string_view bytes, ImagePixels& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    // Check the header's size before allocating, so a hostile picture cannot ask for gigabytes.
    if (!SizeOk(image.width, image.height)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;  // 8-bit sRGB, straight (not premultiplied) alpha
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba = std::move(pixels);
    png_image_free(&image);
    return true;
}

// libjpeg reports fatal errors through error_exit, which must not return: jump back to the decoder.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool truncated;
};

void JpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Each scan of a progressive picture is a pass over all its coefficients, so a file of thousands of
// tiny scans costs minutes of decoding for a few megabytes. Real encoders write about ten; past
// kMaxJpegScans the picture is refused. libjpeg calls the monitor at every row of every scan.
void JpegProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > ImageCodec::kMaxJpegScans) JpegErrorExit(cinfo);
}

void JpegMessage(j_common_ptr cinfo, int level) {
    // Warnings are not printed. A cut-off file decodes as grey rows with a warning; that is a failed
    // download, not a picture, so remember it.
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    if (level < 0 && err->mgr.msg_code == JWRN_JPEG_EOF) err->truncated = true;
}

// Only plain data lives in this frame, so the longjmp skips no destructor.
bool DecodeJpegInto(const unsigned char* data, unsigned long size, std::uint8_t* (*alloc)(void*, std::size_t),
                    void* allocCtx, int* width, int* height) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    std::memset(&err, 0, sizeof err);
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_progress_mgr progress{};
    progress.progress_monitor = JpegProgress;
    cinfo.progress = &progress;
    // Progressive pictures keep every coefficient in memory; bound what a hostile one may take.
    cinfo.mem->max_memory_to_use = 512L << 20;
    jpeg_mem_src(&cinfo, data, size);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || !SizeOk(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const std::size_t w = cinfo.output_width, h = cinfo.output_height;
    std::uint8_t* pixels = alloc(allocCtx, w * h * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + std::size_t(cinfo.output_scanline) * w * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const bool truncated = err.truncated;
    jpeg_destroy_decompress(&cinfo);
    if (truncated) return false;
    if (cmyk) {
        // Adobe writes CMYK inverted; the product with K gives RGB.
        for (std::size_t i = 0; i < w * h * 4; i += 4) {
            const unsigned k = pixels[i + 3];
            pixels[i] = std::uint8_t(pixels[i] * k / 255);
            pixels[i + 1] = std::uint8_t(pixels[i + 1] * k / 255);
            pixels[i + 2] = std::uint8_t(pixels[i + 2] * k / 255);
            pixels[i + 3] = 255;
        }
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool DecodeJpeg(std::string_view bytes, ImagePixels& out) {
    auto alloc = [](void* ctx, std::size_t n) -> std::uint8_t* {
        auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
        v->assign(n, 0);
        return v->data();
    };
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    if (!DecodeJpegInto(reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<unsigned long>(bytes.size()), alloc, &pixels, &w, &h))
        return false;
    out.width = w;
    out.height = h;
    out.rgba = std::move(pixels);
    return true;
}

}  // namespace

bool ImageCodec::LooksLikeImage(std::string_view bytes) {
    return StartsWith(bytes, kPng, sizeof kPng) || StartsWith(bytes, kJpeg, sizeof kJpeg);
}

std::optional<ImagePixels> ImageCodec::Decode(std::string_view bytes) {
    ImagePixels d;
    bool ok = false;
    if (StartsWith(bytes, kPng, sizeof kPng))
        ok = DecodePng(bytes, d);
    else if (StartsWith(bytes, kJpeg, sizeof kJpeg))
        ok = DecodeJpeg(bytes, d);
    if (!ok) return std::nullopt;
    return d;
}

std::string ImageCodec::EncodePng(const ImagePixels& picture) {
    return EncodePng(picture.width, picture.height, picture.rgba);
}

std::string ImageCodec::EncodePng(int w, int h, const std::vector<std::uint8_t>& rgba) {
    if (w <= 0 || h <= 0) return {};
    if (rgba.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) return {};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}
