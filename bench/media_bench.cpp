// What hostile downloaded files cost, beside a baseline measured in the same run. Prints, never
// asserts:
//   - parse time of one JSON object of 100k and of 1M keys, beside python3's json.load of the same
//     file (timed inside python, so its start-up is left out);
//   - peak resident size of a process that opens a 16000 x 16000 H.264 clip (refused before any
//     frame is allocated) beside one that opens and decodes the same clip at its real 64 x 48.
//
//   build/release/bench/media_bench [RUNS]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/Json.h"
#include "video/VideoDecoder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string ObjectOfKeys(std::size_t n) {
    std::string s = "{";
    // The longest entry at a million keys, a comma followed by "key999999":999999, takes 19
    // characters, so 20 for each key avoids regrowing the string.
    s.reserve(n * 20);
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s += ',';
        s += "\"key" + std::to_string(i) + "\":" + std::to_string(i);
    }
    return s + "}";
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Gives an empty string when the file cannot be opened, which main uses to notice that ffmpeg made
// no clip.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a shell-free command line and returns what it printed.
std::string Capture(const std::vector<std::string>& argv) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // Only standard output goes to the pipe; the child's error text still goes where this
        // program's does.
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only if execv fails. _exit leaves without flushing the stdio buffers copied from
        // the parent.
        _exit(127);
    }
    // The parent's copy of the write end must be closed, or read would never see the end of the
    // output.
    close(pipefd[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(pipefd[0]);
    int status = 0;
    // Waits only after reading everything: a child that filled the pipe would block and never exit
    // if nobody drained it.
    waitpid(pid, &status, 0);
    return out;
}

double BestSeconds(int runs, const std::function<void()>& work) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t).count());
    }
    return best;
}

// Peak resident size (MiB) of a child that opens `path` and waits until the decoder has refused it
// or decoded it to the end.
double ChildPeakMiB(const std::string& path) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        VideoDecoder::Limits limits;
        VideoDecoder d(path, limits);
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (d.state() != VideoDecoder::State::Failed && !d.ended() && Clock::now() < until) {
            d.TakeFrame(1e9);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::fprintf(stderr, "  %s: %s\n", path.c_str(),
                     d.state() == VideoDecoder::State::Failed ? d.error().c_str() : "decoded to the end");
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so the figures of the two clips do not mix;
    // ru_maxrss is in KiB on Linux, hence the division by 1024.
    wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// High byte first, as MP4 stores numbers: 16000 is 0x3E80, so 0x3E goes to at and 0x80 to at + 1.
// The string must already hold both bytes.
void PutBigEndian16(std::string& bytes, std::size_t at, unsigned v) {
    bytes[at] = static_cast<char>((v >> 8) & 0xFF);
    bytes[at + 1] = static_cast<char>(v & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path dir = fs::temp_directory_path() / ("fixlane-media-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);

    // This part comes before the JSON one because a forked child starts with the parent's memory,
    // and large texts there would raise both peaks.
    std::printf("Peak resident size opening a clip (a fresh process each, before anything else ran)\n");
    std::fflush(stdout);
    const fs::path clip = dir / "clip.mp4";
    const std::string made =
        Capture({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 "testsrc=s=64x48:r=10:d=3", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip.string()});
    std::string bytes = ReadFile(clip);
    // The search starts at stsd because the file's header can list avc1 as a brand too; the
    // picture size is in the sample entry.
    const std::size_t avc1 = bytes.find("avc1", bytes.find("stsd"));
    if (bytes.empty() || avc1 == std::string::npos) {
        std::printf("  could not make the clip with ffmpeg\n");
    } else {
        // Counted from the type code: 4 bytes for the code itself, 8 for the common sample entry
        // fields and 16 reserved put the width at 28 and the height at 30. Overwriting in place
        // leaves the box sizes and offsets in the file as they were.
        PutBigEndian16(bytes, avc1 + 28, 16000);
        PutBigEndian16(bytes, avc1 + 30, 16000);
        WriteFile(dir / "huge.mp4", bytes);
        const double baseline = ChildPeakMiB(clip.string());
        const double huge = ChildPeakMiB((dir / "huge.mp4").string());
        std::printf(
            "  64 x 48 clip decoded: %7.1f MiB   16000 x 16000 clip refused: %7.1f MiB   ratio %5.2f\n",
            baseline, huge, baseline > 0 ? huge / baseline : 0.0);
        std::printf("  (one RGBA frame of 16000 x 16000 alone would be %.0f MiB)\n",
                    16000.0 * 16000 * 4 / (1 << 20));
    }
    std::printf("JSON object parse, best of %d (python3 json.load of the same file in the same run)\n", runs);
    for (std::size_t keys : {std::size_t(100000), std::size_t(1000000)}) {
        const fs::path file = dir / ("keys-" + std::to_string(keys) + ".json");
        const std::string text = ObjectOfKeys(keys);
        WriteFile(file, text);
        // The read is timed with the parse because json.load reads the file too. Passing keys as
        // the limit admits the whole object; the second measurement leaves the default in place.
        const double ours = BestSeconds(runs, [&] {
            auto doc = JsonUtility::Parse(ReadFile(file), nullptr, keys);
            if (!doc || doc->size() != keys) std::fprintf(stderr, "parse failed\n");
        });
        // Stays as it is if the default bound lets the object through; otherwise the parser's
        // message replaces it.
        std::string refusal = "accepted";
        const double refused = BestSeconds(runs, [&] {
            std::string error;
            if (!JsonUtility::Parse(ReadFile(file), &error)) refusal = error;
        });
        const std::string py = Capture(
            {"/usr/bin/python3", "-c",
             "import json,sys,time\nbest=1e9\nfor _ in range(int(sys.argv[2])):\n t=time.perf_counter()\n"
             " json.load(open(sys.argv[1]))\n best=min(best,time.perf_counter()-t)\nprint(best)",
             file.string(), std::to_string(runs)});
        // Empty output, as when python3 cannot be started, becomes 0, and the ratio is then
        // printed as 0.
        const double python = std::atof(py.c_str());
        std::printf("  %7zu keys (%5.1f MiB): %8.3f s   python3 %8.3f s   ratio %5.2f\n", keys,
                    static_cast<double>(text.size()) / (1 << 20), ours, python,
                    python > 0 ? ours / python : 0.0);
        std::printf("  %7zu keys with the default bound of %zu: %8.3f s (%s)\n", keys,
                    JsonUtility::kMaxObjectKeys, refused, refusal.c_str());
    }

    fs::remove_all(dir);
    return 0;
}
