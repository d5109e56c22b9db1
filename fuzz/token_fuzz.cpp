// The content service's judgement of a content request's "device_id" and "token" headers: the
// two header values are the input's first line and the rest.
#include "FuzzSupport.h"
#include "service/TokenService.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    static const TokenService service(
        TokenService::Config{"fuzzsaltfuzzsa", "fuzz-secret", 300, 900, "http://127.0.0.1/content/"},
        [](const std::string& name) { return name == "Model.corvex"; });
    auto parts = fuzzing::Split(fuzzing::AsText(data, size), 2);
    TokenService::Answer answer = service.ContentUrl(parts[0], parts[1], 1'800'000'000'000);
    if (answer.status != 200 && answer.status != 400 && answer.status != 403 && answer.status != 404)
        fuzzing::Violated("unexpected status " + std::to_string(answer.status));
    return 0;
}
