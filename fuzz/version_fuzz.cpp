// A model's version file, whose numbers name the remote files of its package.
#include "FuzzSupport.h"
#include "content/AssertBundleDownloadManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    auto version = AssertBundleDownloadManager::ParseProductVersion(fuzzing::AsText(data, size));
    if (!version && version.ErrorText().empty()) fuzzing::Violated("refused without a reason");
    return 0;
}
