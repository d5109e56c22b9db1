// An AR data set: the XML description and the JSON target data, split at the first NUL byte.
#include "FuzzSupport.h"
#include "ar/ArDataSetFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    const std::string input(fuzzing::AsText(data, size));
    const std::size_t split = input.find('\0');
    const std::string xml = input.substr(0, split);
    const std::string dat = split == std::string::npos ? std::string("{}") : input.substr(split + 1);
    std::string error;
    auto content = ArDataSetFile::Parse(xml, dat, &error);
    if (!content && error.empty()) fuzzing::Violated("refused without a reason");
    if (content && content->targets.empty()) fuzzing::Violated("accepted without a target");
    return 0;
}
