// Packing the samples: with an empty cache (every picture and clip drawn) and with a full one
// (everything taken from the cache), and how the time grows with the number of sequences (the
// samples with every kind's sequences twice over). Clips are drawn at the real 1280x720, 30
// frames/s unless FIXLANE_PACK_CLIP_FORMAT asks otherwise ("320x180@10"). Prints the times and the
// goal lines; asserts nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include <unistd.h>

#include "tools/pack/ContentPacker.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Renames every clip a sequence names, so a copy draws clips of its own.
void RenameClips(ordered_json& j, const std::string& suffix) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            if ((key == "clip" || key == "removeClip" || key == "installClip") && it->is_string())
                *it = it->get<std::string>() + suffix;
            else
                RenameClips(*it, suffix);
        }
    } else if (j.is_array()) {
        for (auto& e : j) RenameClips(e, suffix);
    }
}

// The samples with each kind's sequences `copies` times (fresh ids, clips of their own); the
// number of sequences in all.
int Source(const fs::path& from, const fs::path& to, int copies) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
    auto j = ordered_json::parse(Read(to / "packages.json"));
    int sequences = 0;
    for (auto& [name, kind] : j["kinds"].items()) {
        auto& list = kind["sequences"];
        std::set<int> used;
        for (const auto& s : list) used.insert(s["sequenceId"].get<int>());
        const ordered_json originals = list;
        for (int c = 1; c < copies; ++c)
            for (ordered_json s : originals) {
                int id = 1;
                while (used.count(id) && id < 89) ++id;
                if (used.count(id)) break;  // no ids left
                used.insert(id);
                s["sequenceId"] = id;
                s.erase("variants");
                RenameClips(s, "_c" + std::to_string(c));
                list.push_back(s);
            }
        sequences += static_cast<int>(list.size());
    }
    std::ofstream(to / "packages.json") << j.dump();
    return sequences;
}

double PackSeconds(const fs::path& source, const fs::path& root, const fs::path& cache) {
    setenv("FIXLANE_PACK_CACHE", cache.c_str(), 1);
    fs::remove_all(root);
    const auto start = std::chrono::steady_clock::now();
    auto result = ContentPacker().Pack(source, root);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok) std::fprintf(stderr, "pack_bench: %s\n", result.error.Text().c_str());
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const fs::path samples = fs::path(FIXLANE_SOURCE_DIR) / "samples";
    const fs::path work = fs::temp_directory_path() / ("fixlane-pack-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const char* format = std::getenv("FIXLANE_PACK_CLIP_FORMAT");
    std::printf("clips at %s\n", format && *format ? format : "1280x720@30");

    double cold[2] = {0, 0}, warm[2] = {0, 0};
    int sequences[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const fs::path source = work / ("src" + std::to_string(i));
        sequences[i] = Source(samples, source, i + 1);
        const fs::path cache = work / ("cache" + std::to_string(i));
        fs::remove_all(cache);
        cold[i] = PackSeconds(source, work / "root", cache);
        warm[i] = PackSeconds(source, work / "root", cache);
        std::printf("%d sequences: empty cache %.2f s, full cache %.2f s\n", sequences[i], cold[i], warm[i]);
    }
    fs::remove_all(work);

    const double warmRatio = warm[0] / cold[0];
    std::printf(
        "goal pack_samples_full_cache: %.2f s vs %.2f s with an empty cache = %.3f (target <= 0.2) %s\n",
        warm[0], cold[0], warmRatio, warmRatio <= 0.2 ? "met" : "missed");
    // Linear growth: twice the sequences take at most 1.2 times twice the time.
    const double growth = (cold[1] / cold[0]) / (static_cast<double>(sequences[1]) / sequences[0]);
    std::printf(
        "goal pack_growth_with_sequences: %.2f times the time vs %.2f times the sequences = %.2f (target <= "
        "1.2) %s\n",
        cold[1] / cold[0], static_cast<double>(sequences[1]) / sequences[0], growth,
        growth <= 1.2 ? "met" : "missed");
    return 0;
}
