/*
 * Checks ImageCodec on pictures from three sources: its own EncodePng, the ffmpeg program and
 * libjpeg called directly. Pattern and TopWhite make pixels whose place can be told from their
 * values, and Pixel reads them back, so swapped rows or channels show up. The refusal tests build
 * damaged or oversized files by hand, with PngHeader for headers and FindScans plus WithScans for
 * progressive JPEGs. Tests that call FfmpegImage need /usr/bin/ffmpeg and write into a TempDir of
 * their own. JPEG loses detail, so its colours are compared with thresholds.
 */
#include "codec/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

// The test makes its own JPEG variants with libjpeg's encoder (progressive, CMYK).
#include <jpeglib.h>

namespace {

using testsupport::ReadFile;
using testsupport::Run;
using testsupport::TempDir;
using testsupport::WriteFile;

// A w x h picture whose every pixel encodes its own position, alpha included.
ImagePixels Pattern(int w, int h) {
    std::vector<std::uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The casts keep values modulo 256, so wider pictures wrap: x = 8 gives 320, stored as
            // 64. In the 5 x 3 picture nothing wraps, with x * 40 reaching 160 and y * 60 reaching
            // 120.
            px.push_back(std::uint8_t(x * 40));
            px.push_back(std::uint8_t(y * 60));
            px.push_back(std::uint8_t(x + y * w));
            // Alpha varies across the picture, so a codec that forced it to 255 or multiplied the
            // colours by it would fail the exact comparison.
            px.push_back(std::uint8_t(255 - x * 10 - y));
        }
    return {w, h, px};
}

// Top half white, bottom half black: shows which row comes first after a decode.
ImagePixels TopWhite(int w, int h) {
    ImagePixels t{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    auto& px = t.rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t v = y < h / 2 ? 255 : 0;
            std::size_t i = (std::size_t(y) * w + x) * 4;
            px[i] = px[i + 1] = px[i + 2] = v;
            px[i + 3] = 255;
        }
    return t;
}

// Returns the bytes of the file ffmpeg wrote. The extension of `name` tells ffmpeg which format to
// write. A failed run is recorded with ADD_FAILURE, which does not stop the test, so the file is
// still read afterwards.
std::string FfmpegImage(const TempDir& dir, const std::vector<std::string>& args, const std::string& name) {
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back((dir / name).string());
    std::string output;
    if (Run(argv, &output) != 0) ADD_FAILURE() << "ffmpeg failed: " << output;
    return ReadFile(dir / name);
}

// Points at the R, G, B and A bytes of one pixel; for (8, 2) in a picture 16 wide that is index (2
// * 16 + 8) * 4 = 160. Coordinates are not checked and must lie inside the picture, and the
// pointer lasts only while the pixel vector is alive and unchanged.
const std::uint8_t* Pixel(const ImagePixels& t, int x, int y) {
    return &t.rgba[(std::size_t(y) * t.width + x) * 4];
}

// Computes the CRC-32 that PNG puts after each chunk, one bit at a time. 0u - (c & 1u) is all ones
// when the low bit is set and zero otherwise, so the constant is mixed in only for a set bit,
// without a branch.
std::uint32_t Crc32(const std::string& s) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

std::string Be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A PNG signature and a well-formed IHDR claiming the given size, with no picture data.
std::string PngHeader(std::uint32_t w, std::uint32_t h) {
    // Two sizes of 4 bytes and the five bytes after them make the 13 that the length field
    // announces. The chunk type is not counted in that length but is covered by the checksum,
    // which is why it is part of `body`.
    std::string body = "IHDR" + Be32(w) + Be32(h) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + body + Be32(Crc32(body));
}

// Encodes `rows` (h rows of w pixels, `components` bytes each, in `space`) as a JPEG.
std::string EncodeJpeg(int w, int h, int components, J_COLOR_SPACE space,
                       const std::vector<std::uint8_t>& data, bool progressive, bool adobeCmyk = false) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // Starting from a null pointer, libjpeg allocates the buffer itself and sets `mem` and `size`;
    // the caller then owns the buffer and must free it.
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // The defaults depend on in_color_space and also reset fields such as the Adobe marker flag,
    // so the input description goes before this call and the adjustments after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (adobeCmyk) cinfo.write_Adobe_marker = TRUE;
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&data[std::size_t(cinfo.next_scanline) * w * components]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(mem), size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

TEST(ImageTest, DecodesProgressiveAndCmykJpegs) {
    const int w = 16, h = 16;
    std::vector<std::uint8_t> rgb, cmyk;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool top = y < h / 2;
            rgb.insert(rgb.end(), {std::uint8_t(top ? 255 : 0), 0, std::uint8_t(top ? 0 : 255)});
            // Inverted CMYK as Adobe writes it: 255 means no ink. Top half red (no cyan), bottom blue.
            cmyk.insert(cmyk.end(), {std::uint8_t(top ? 255 : 0), std::uint8_t(top ? 0 : 0),
                                     std::uint8_t(top ? 0 : 255), 255});
        }
    struct Case {
        std::string what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"baseline", EncodeJpeg(w, h, 3, JCS_RGB, rgb, false)},
        {"progressive", EncodeJpeg(w, h, 3, JCS_RGB, rgb, true)},
        {"cmyk", EncodeJpeg(w, h, 4, JCS_CMYK, cmyk, false, true)},
    };
    for (const auto& c : cases) {
        auto decoded = ImageCodec::Decode(c.bytes);
        ASSERT_TRUE(decoded) << c.what;
        const ImagePixels& t = *decoded;
        ASSERT_EQ(t.width, w) << c.what;
        // Rows 2 and 13 lie well inside their halves, away from the edge at row 8 where lossy
        // coding can blend the colours.
        const auto* top = Pixel(t, 8, 2);
        const auto* bottom = Pixel(t, 8, 13);
        EXPECT_GT(top[0], 200) << c.what;
        EXPECT_LT(top[2], 60) << c.what;
        EXPECT_LT(bottom[0], 60) << c.what;
        EXPECT_GT(bottom[2], 200) << c.what;
        EXPECT_EQ(top[3], 255) << c.what;
    }
    // A progressive picture cut short is a failed download, not a picture.
    const std::string& progressive = cases[1].bytes;
    EXPECT_FALSE(ImageCodec::Decode(progressive.substr(0, progressive.size() / 2)));
}

// The scans of a JPEG (each an SOS segment and its entropy-coded data) as byte ranges, and where
// the EOI marker sits.
struct JpegScans {
    std::vector<std::pair<std::size_t, std::size_t>> scans;  // offset, length
    std::size_t eoi = 0;
};
JpegScans FindScans(const std::string& jpg) {
    // Walks the file segment by segment. It stops at EOI, at a byte other than 0xFF where a marker
    // should be, or when too few bytes are left; `eoi` stays 0 unless EOI was reached.
    JpegScans out;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(jpg[i]); };
    std::size_t at = 2;  // past SOI
    while (at + 2 <= jpg.size() && byte(at) == 0xFF) {
        const unsigned marker = byte(at + 1);
        if (marker == 0xD9) {
            out.eoi = at;
            break;
        }
        if (at + 4 > jpg.size()) break;
        const std::size_t length = (std::size_t(byte(at + 2)) << 8) | byte(at + 3);
        // The two length bytes count themselves but not the marker: a length of 12 at offset 100
        // ends the segment at 114.
        std::size_t end = at + 2 + length;
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker that is neither a stuffed 0xFF nor a restart.
            while (end + 1 < jpg.size() && !(byte(end) == 0xFF && byte(end + 1) != 0 &&
                                             (byte(end + 1) < 0xD0 || byte(end + 1) > 0xD7)))
                ++end;
            out.scans.emplace_back(at, end - at);
        }
        at = end;
    }
    return out;
}

// A progressive picture padded with copies of its last scan up to `scans` scans in all, as a
// hostile file does (libjpeg only warns about a repeated scan).
std::string WithScans(const std::string& jpg, std::size_t scans) {
    const JpegScans found = FindScans(jpg);
    EXPECT_FALSE(found.scans.empty());
    EXPECT_GT(found.eoi, 0u);
    // The extra scans go in just before EOI, and the marker is put back last. If the file already
    // has `scans` or more scans, nothing is added and the result equals the input.
    std::string out = jpg.substr(0, found.eoi);
    const auto [at, length] = found.scans.back();
    for (std::size_t i = found.scans.size(); i < scans; ++i) out += jpg.substr(at, length);
    return out + jpg.substr(found.eoi);
}

TEST(ImageTest, ProgressiveJpegsWithTooManyScansAreRefused) {
    const int w = 64, h = 64;
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {std::uint8_t(i), std::uint8_t(i / 7), 90});
    const std::string progressive = EncodeJpeg(w, h, 3, JCS_RGB, rgb, true);
    // WithScans can add scans but not remove them, so the first case needs a starting file with
    // exactly 10.
    ASSERT_EQ(FindScans(progressive).scans.size(), 10u);  // libjpeg's simple progression
    struct Case {
        std::size_t scans;
        bool decodes;
    };
    const std::vector<Case> cases = {
        {10, true},
        {std::size_t(ImageCodec::kMaxJpegScans), true},
        {std::size_t(ImageCodec::kMaxJpegScans) + 1, false},
        {20000, false},  // 20,000 scans took 81 s to decode before the bound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scans);
        const std::string bytes = WithScans(progressive, c.scans);
        ASSERT_EQ(FindScans(bytes).scans.size(), c.scans);
        auto decoded = ImageCodec::Decode(bytes);
        EXPECT_EQ(decoded.has_value(), c.decodes);
        if (decoded) {
            EXPECT_EQ(decoded->width, w);
            EXPECT_EQ(decoded->height, h);
        }
    }
}

TEST(ImageTest, PngRoundTripKeepsEveryPixelTopRowFirst) {
    ImagePixels original = Pattern(5, 3);
    std::string png = ImageCodec::EncodePng(original);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_TRUE(ImageCodec::LooksLikeImage(png));

    auto decoded = ImageCodec::Decode(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 5);
    EXPECT_EQ(decoded->height, 3);
    EXPECT_EQ(decoded->rgba, original.rgba);
}

TEST(ImageTest, DecodesPicturesMadeByAnotherEncoder) {
    TempDir dir;
    // A JPEG straight from ffmpeg: a solid colour, within JPEG's loss.
    {
        std::string jpg =
            FfmpegImage(dir, {"-f", "lavfi", "-i", "color=red:s=8x8", "-frames:v", "1"}, "red.jpg");
        auto decoded = ImageCodec::Decode(jpg);
        ASSERT_TRUE(decoded);
        const ImagePixels& t = *decoded;
        ASSERT_EQ(t.width, 8);
        ASSERT_EQ(t.height, 8);
        const auto* p = Pixel(t, 4, 4);
        EXPECT_GT(p[0], 230);
        EXPECT_LT(p[1], 30);
        EXPECT_LT(p[2], 30);
        EXPECT_EQ(p[3], 255);
    }
    // Our PNG turned into a JPEG and a grey PNG by ffmpeg: orientation and channel expansion.
    WriteFile(dir / "top.png", ImageCodec::EncodePng(TopWhite(16, 16)));
    // The grey PNG has one channel and the rgb24 PNG three, so neither brings an alpha value and
    // the decoder has to supply the 255 checked below.
    for (const auto& [name, extra] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"top.jpg", {}},
             {"top-gray.png", {"-pix_fmt", "gray"}},
             {"top-rgb.png", {"-pix_fmt", "rgb24"}}}) {
        std::vector<std::string> args = {"-i", (dir / "top.png").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string bytes = FfmpegImage(dir, args, name);
        auto decoded = ImageCodec::Decode(bytes);
        ASSERT_TRUE(decoded) << name;
        const ImagePixels& t = *decoded;
        ASSERT_EQ(t.width, 16) << name;
        EXPECT_GT(Pixel(t, 8, 1)[0], 200) << name;
        EXPECT_LT(Pixel(t, 8, 14)[0], 50) << name;
        EXPECT_EQ(Pixel(t, 8, 14)[3], 255) << name;
    }
}

TEST(ImageTest, RefusesBytesThatAreNotAGoodPicture) {
    TempDir dir;
    std::string png = ImageCodec::EncodePng(Pattern(6, 6));
    std::string jpg =
        FfmpegImage(dir, {"-f", "lavfi", "-i", "color=blue:s=16x16", "-frames:v", "1"}, "b.jpg");
    std::mt19937 rng(7);
    std::string noise(512, '\0');
    for (auto& c : noise) c = char(rng());
    std::string bmp = "BM" + std::string(60, '\0');
    std::string gif = "GIF89a" + std::string("\x01\x00\x01\x00\x00\x00\x00", 7) + ";";

    // In the cut inside the data, 12 is the whole end chunk: 4 bytes each of length, type and
    // checksum, with no data. The huge header has a correct checksum, but its 100000 x 100000
    // pixels at 4 bytes each would need 40,000,000,000 bytes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"noise", noise},
        {"png signature only", png.substr(0, 8)},
        {"png cut in half", png.substr(0, png.size() / 2)},
        // The end chunk and the data chunk's checksum and last compressed bytes are gone.
        {"png cut inside its data", png.substr(0, png.size() - 12 - 4 - 10)},
        {"png signature then noise", png.substr(0, 8) + noise},
        {"jpeg cut short", jpg.substr(0, 40)},
        {"jpeg signature only", jpg.substr(0, 3)},
        {"bmp", bmp},
        {"gif", gif},
        {"huge png header", PngHeader(100000, 100000)},
        {"zero-width png header", PngHeader(0, 10)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(ImageCodec::Decode(bytes));
    }
}

TEST(ImageTest, CorruptedPicturesNeverCrash) {
    TempDir dir;
    const std::vector<std::string> goods = {
        ImageCodec::EncodePng(Pattern(9, 7)),
        FfmpegImage(dir, {"-f", "lavfi", "-i", "testsrc=s=32x24", "-frames:v", "1"}, "t.jpg"),
    };
    std::mt19937 rng(1234);
    for (const auto& good : goods) {
        ASSERT_GT(good.size(), 50u);
        for (int round = 0; round < 300; ++round) {
            std::string bad = good;
            int flips = 1 + int(rng() % 8);
            // The first three bytes are left alone, which keeps a JPEG's signature whole so that
            // the damage reaches the decoder proper. The written byte may equal the old one, so a
            // round can leave the picture intact.
            for (int k = 0; k < flips; ++k) bad[3 + rng() % (bad.size() - 3)] = char(rng());
            if (auto t = ImageCodec::Decode(bad)) {
                EXPECT_GT(t->width, 0);
                EXPECT_EQ(t->rgba.size(), std::size_t(t->width) * t->height * 4);
            }
        }
    }
}

TEST(ImageTest, EncodeRefusesEmptyOrInconsistentPictures) {
    EXPECT_EQ(ImageCodec::EncodePng(ImagePixels{}), "");
    // 4 x 4 pixels need 64 bytes and only 10 are given.
    EXPECT_EQ(ImageCodec::EncodePng(ImagePixels{4, 4, std::vector<std::uint8_t>(10, 0)}), "");
    EXPECT_EQ(ImageCodec::EncodePng(-1, 4, std::vector<std::uint8_t>{}), "");
}

}  // namespace
