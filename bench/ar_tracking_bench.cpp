// Cost of the camera tracker on one 1280 x 720 picture of a marker sheet: detecting the markers and
// solving the pose (what CameraArTracker does per picture), beside the baseline of decoding that
// picture from the clip (what the camera source does per picture anyway).
//
// Run on one core: taskset -c 0 build/release/bench/ar_tracking_bench. OpenCV's own threads are
// held to one as well. Prints medians and the goal line; asserts nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <opencv2/core.hpp>
#include <vector>

#include "ar/CameraSource.h"
#include "ar/MarkerPoseSolver.h"
#include "platform/ar/MarkerPictures.h"
#include "storage/FileSystem.h"

namespace {

using namespace markerpictures;

struct Fixture {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("fixlane-ar-bench-" + std::to_string(::getpid()));
    CameraIntrinsics camera = CameraIntrinsics::FromFieldOfView(1280, 720, 60);
    std::vector<ArMarker> markers = FrontFaceMarkers();
    cv::Mat frame;
    std::unique_ptr<MarkerPoseSolver> solver;
    std::unique_ptr<CameraSource> source;

    Fixture() {
        cv::setNumThreads(1);
        std::filesystem::create_directories(dir);
        const Sheet sheet = DrawSheet(markers, 0.32, 0.22, 3000);
        frame = SeeSheet(sheet, camera, {{0.02f, 0.01f, 0.6f}, Quaternion::Euler(15, 25, 3)});
        FileSystem::WriteAllBytes(dir / "picture.png", Png(frame));
        solver = std::move(MarkerPoseSolver::Create("DICT_4X4_250")).Value();
        source = std::move(CameraSource::Open((dir / "picture.png").string(), {.colour = false})).Value();
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_TrackPicture(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        auto found = f.solver->Detect(f.frame.data, f.frame.cols, f.frame.rows);
        auto pose = MarkerPoseSolver::Solve(found, f.markers, f.camera);
        benchmark::DoNotOptimize(pose);
    }
}
BENCHMARK(BM_TrackPicture)->Unit(benchmark::kMillisecond);

void BM_DecodePicture(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(f.source->Next());
}
BENCHMARK(BM_DecodePicture)->Unit(benchmark::kMillisecond);

double MedianMs(const std::function<void()>& work, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Fixture& f = Shared();
    const double track = MedianMs(
        [&] {
            auto found = f.solver->Detect(f.frame.data, f.frame.cols, f.frame.rows);
            benchmark::DoNotOptimize(MarkerPoseSolver::Solve(found, f.markers, f.camera));
        },
        60);
    const double decode = MedianMs([&] { benchmark::DoNotOptimize(f.source->Next()); }, 60);
    std::printf(
        "goal tracking_per_1280x720_picture_1_core: %.2f ms vs %.2f ms decoding it = %.2f (target <= 8 ms) "
        "%s\n",
        track, decode, track / decode, track <= 8.0 ? "met" : "missed");
    return 0;
}
