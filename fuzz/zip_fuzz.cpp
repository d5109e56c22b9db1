// Archive extraction into a scratch folder: nothing is ever written outside it, and a refused
// archive leaves the folder exactly as it was (here: holding only the file put there first).
#include "FuzzSupport.h"
#include "codec/Zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    std::filesystem::path root = fuzzing::Scratch("zip");
    std::filesystem::path target = root / "model";
    std::filesystem::create_directories(target);
    {
        std::FILE* f = std::fopen((target / "before.txt").c_str(), "wb");
        if (f) std::fclose(f);
    }
    std::vector<std::string> before = fuzzing::Listing(root);
    ZipLimits limits;
    limits.maxTotalBytes = 64ull << 20;
    limits.maxEntryBytes = 32ull << 20;
    ZipExtractResult result = ZipExtract::ExtractTo(fuzzing::AsText(data, size), target, limits);
    for (const std::string& path : fuzzing::Listing(root))
        if (!path.starts_with("model")) fuzzing::Violated("extraction wrote outside the target: " + path);
    if (!result.ok) {
        if (result.error.empty()) fuzzing::Violated("refused without a reason");
        if (fuzzing::Listing(root) != before) fuzzing::Violated("a refused archive changed the target");
    }
    return 0;
}
