/*
 * Builds a large package on disk, serves it from a loopback server in the same process, then
 * checks how far resident memory rises while the client fetches, unpacks and opens it. The fixture
 * prepares everything before the peak is reset, so generating the data does not count, while the
 * server's own buffers do. The test reads the resident size right after the reset and the
 * high-water mark after the bundle is open, and bounds the difference.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../net/NetFixture.h"
#include "codec/Zip.h"
#include "engine/AssetBundle.h"
#include "support/TestSupport.h"

// Memory of the whole way a package takes: downloaded to a file, unpacked, its bundle opened. This
// program holds nothing else, and the peak is reset before the measured part, so the figure is the
// package's alone.

// AddressSanitizer keeps freed blocks resident (256 MiB of them by default) to catch use after free;
// that is the checker's memory, not the program's, so this program keeps only a little.
#if defined(__SANITIZE_ADDRESS__)
#define FIXLANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FIXLANE_ASAN 1
#endif
#endif
#ifdef FIXLANE_ASAN
// The sanitizer runtime looks this function up by name at start-up, so it needs C linkage and this
// exact spelling.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=4";
}
#endif

namespace {

namespace fs = std::filesystem;
using Result = WebRequest::Result;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr int kParts = 4;
constexpr std::uint64_t kPartBytes = 50 * kMiB;
// Far below the 200 MiB of parts (4 x 50), so a step that holds the whole package in memory
// exceeds it.
constexpr std::uint64_t kAllowedGrowth = 64 * kMiB;

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::uint64_t StatusBytes(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The match must start at position 0. For "VmRSS:     2048 kB", stoull skips the padding and
    // stops at the unit, giving 2048 * 1024 bytes.
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
    ADD_FAILURE() << "no " << field << " in /proc/self/status";
    return 0;
}

// Starts the peak-resident-memory count afresh from what is resident now.
void ResetPeak() {
    // Writing 5 makes Linux lower VmHWM to the current resident size. The temporary stream closes
    // at the end of the statement, which flushes the write before anything is measured.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Writes whole 1 MiB chunks, so a size that is not a multiple of that is rounded up. One reused
// chunk keeps the generator small, and a fixed seed gives the same bytes on every run.
void WriteNoise(const fs::path& path, std::uint64_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> chunk(kMiB / sizeof(std::uint64_t));
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t done = 0; done < size; done += kMiB) {
        for (auto& word : chunk) word = random();
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(kMiB));
    }
    ASSERT_TRUE(out.good());
}

// A zip of files on disk, stored as they are, written by libzip straight from the files.
void ZipFiles(const fs::path& zipPath, const std::vector<std::pair<std::string, fs::path>>& files) {
    int code = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr) << code;
    for (const auto& [name, path] : files) {
        // Start 0 and length -1 take the file to its end. libzip reads it only in zip_close, so
        // the source files must stay in place until then.
        zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
        ASSERT_NE(source, nullptr);
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

class PackageMemory : public NetTest {
protected:
    void SetUp() override {
        fs::create_directories(work);
        std::vector<std::pair<std::string, fs::path>> entries;
        std::string assets;
        for (int i = 0; i < kParts; ++i) {
            fs::path part = work / ("part" + std::to_string(i) + ".bin");
            WriteNoise(part, kPartBytes, static_cast<unsigned>(i + 1));
            entries.emplace_back("data/part" + std::to_string(i) + ".bin", part);
            // Each part leaves a trailing comma, which is valid only because the notes.txt entry
            // follows and ends the array.
            assets += R"({"path": "data/part)" + std::to_string(i) + R"(.bin", "kind": "data"},)";
        }
        testsupport::WriteFile(work / "notes.txt", "a big model");
        entries.emplace_back("notes.txt", work / "notes.txt");
        testsupport::WriteFile(work / "manifest.json", R"({"name": "Big", "scenes": [], "assets": [)" +
                                                           assets +
                                                           R"({"path": "notes.txt", "kind": "data"}]})");
        entries.emplace_back("manifest.json", work / "manifest.json");
        ZipFiles(work / "model.corvex", entries);
        testsupport::WriteFile(work / "moduledata.json", "{}");
        // The package is a zip within a zip: model.corvex is itself an archive, stored unchanged
        // in the outer one.
        ZipFiles(served,
                 {{"model.corvex", work / "model.corvex"}, {"moduledata.json", work / "moduledata.json"}});
        fs::remove_all(work);
        packageBytes = fs::file_size(served);

        // Served from the file in slices, so the server holds no copy of it either.
        server->Get("/package.zip", [this](const httplib::Request&, httplib::Response& res) {
            // Both callbacks share the descriptor, and the second closes it when the response is
            // finished with. If the open fails, pread returns -1 and the provider reports failure.
            auto fd = std::make_shared<int>(::open(served.c_str(), O_RDONLY | O_CLOEXEC));
            res.set_content_provider(
                packageBytes, "application/zip",
                [fd](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    // Sends at most 256 KiB per call; httplib calls again with a later offset
                    // until the full length is sent.
                    std::vector<char> slice(std::min<std::size_t>(length, 256 * 1024));
                    ssize_t n = ::pread(*fd, slice.data(), slice.size(), static_cast<off_t>(offset));
                    return n > 0 && sink.write(slice.data(), static_cast<std::size_t>(n));
                },
                [fd](bool) { ::close(*fd); });
        });
        server.Start();
    }

    testsupport::TempDir dir;
    fs::path work = dir / "work", served = dir / "served.zip";
    std::uint64_t packageBytes = 0;
};

TEST_F(PackageMemory, DownloadUnpackAndOpenOfA200MiBPackageStayWithin64MiBOfIdle) {
    const fs::path models = dir / "models", archive = models / "package.zip";
    fs::create_directories(models);
    ResetPeak();
    const std::uint64_t idle = StatusBytes("VmRSS");

    auto req = WebRequest::Get(server.Url("/package.zip"));
    req->DownloadToFile(archive);
    Send(req);
    ASSERT_EQ(req->result(), Result::Success) << req->error();
    ASSERT_EQ(fs::file_size(archive), packageBytes);

    ZipExtractResult unpacked = ZipExtract::ExtractFileTo(archive, models / "model");
    ASSERT_TRUE(unpacked.ok) << unpacked.error;
    fs::remove(archive);

    std::string error;
    auto bundle = AssetBundle::LoadFromFile(models / "model" / "model.corvex", &error);
    ASSERT_NE(bundle, nullptr) << error;
    EXPECT_EQ(bundle->name(), "Big");
    EXPECT_EQ(bundle->LoadBytes("notes.txt").value_or("<none>"), "a big model");
    EXPECT_EQ(bundle->GetAllAssetNames().size(), static_cast<std::size_t>(kParts + 1));

    // Read while the bundle is still open, so the memory it holds is covered too.
    const std::uint64_t peak = StatusBytes("VmHWM");
    EXPECT_GE(packageBytes, 200 * kMiB);
    std::printf("package of %llu MiB: resident memory grew by %llu MiB at most\n",
                static_cast<unsigned long long>(packageBytes / kMiB),
                static_cast<unsigned long long>((peak - idle) / kMiB));
    EXPECT_LE(peak - idle, kAllowedGrowth)
        << "idle " << idle / kMiB << " MiB, peak " << peak / kMiB << " MiB";
}

}  // namespace
