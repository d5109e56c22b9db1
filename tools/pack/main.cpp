// fixlane-pack SOURCE_DIR OUT_ROOT: builds a content service root from content sources.
#include <cstdio>
#include <string>

#include "tools/pack/ContentPacker.h"

// Exit status is 0 when packed, 1 when packing failed and 2 for a wrong argument count, so scripts
// can tell them apart.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fixlane-pack SOURCE_DIR OUT_ROOT\n");
        return 2;
    }
    ContentPacker packer;
    auto result = packer.Pack(argv[1], argv[2]);
    // Printed before the result is checked, so warnings also appear when packing fails.
    for (const auto& w : result.warnings) std::fprintf(stderr, "fixlane-pack: warning: %s\n", w.c_str());
    if (!result.ok) {
        std::fprintf(stderr, "fixlane-pack: %s\n", result.error.Text().c_str());
        return 1;
    }
    std::printf("fixlane-pack: %zu written, %zu unchanged, %zu removed in %s\n", result.stats.written,
                result.stats.unchanged, result.stats.removed, argv[2]);
    return 0;
}
