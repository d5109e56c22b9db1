// fixlane-pack SOURCE_DIR OUT_ROOT: builds a content service root from content sources, after
// checking them. fixlane-pack check SOURCE_DIR: reports every problem of the sources.
#include <cstdio>
#include <string>

#include "tools/pack/ContentPacker.h"

namespace {

// Prints every problem; true when there was none.
bool Checked(const char* source) {
    const auto problems = ContentPacker::Check(source);
    for (const PackError& p : problems) std::fprintf(stderr, "fixlane-pack: %s\n", p.Text().c_str());
    if (!problems.empty())
        std::fprintf(stderr, "fixlane-pack: %zu problem%s in %s\n", problems.size(),
                     problems.size() == 1 ? "" : "s", source);
    return problems.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "check") {
        if (!Checked(argv[2])) return 1;
        std::printf("fixlane-pack: %s has no problems\n", argv[2]);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: fixlane-pack SOURCE_DIR OUT_ROOT\n       fixlane-pack check SOURCE_DIR\n");
        return 2;
    }
    if (!Checked(argv[1])) return 1;
    ContentPacker packer;
    auto result = packer.Pack(argv[1], argv[2]);
    for (const auto& w : result.warnings) std::fprintf(stderr, "fixlane-pack: warning: %s\n", w.c_str());
    if (!result.ok) {
        std::fprintf(stderr, "fixlane-pack: %s\n", result.error.Text().c_str());
        return 1;
    }
    std::printf("fixlane-pack: %zu written, %zu unchanged, %zu removed in %s\n", result.stats.written,
                result.stats.unchanged, result.stats.removed, argv[2]);
    return 0;
}
