// The settings file given with --settings.
#include "FuzzSupport.h"
#include "storage/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    std::filesystem::path file = fuzzing::Scratch("settings") / "settings.json";
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        // An empty input still leaves a zero-byte file for Load to read. The size test keeps
        // fwrite from being handed a data pointer that may then be null.
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::string error;
    if (!Settings::Load(file, &error) && error.empty()) fuzzing::Violated("refused without a reason");
    Settings::Clear();
    return 0;
}
