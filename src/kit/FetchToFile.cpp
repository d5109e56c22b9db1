#include "kit/FetchToFile.h"

#include "core/Debug.h"
#include "kit/TransferTimeouts.h"
#include "net/WebRequest.h"
#include "storage/FileSystem.h"

Task FetchToFile(std::string url, std::string localPath, std::string what, bool& stored, std::string* body) {
    stored = false;
    auto request = WebRequest::Get(url);
    // A host that accepts and never answers is given up under the same limits as content downloads.
    co_await TransferTimeouts::Send(request);
    if (request->result() != WebRequest::Result::Success) {
        Debug::LogError(what + " fetch failed: " + WebRequest::LoggableUrl(url) + ": " + request->error());
        co_return;
    }
    if (body) *body = request->data();
    std::string error;
    if (!FileSystem::WriteAllBytes(localPath, request->data(), &error)) {
        Debug::LogError(what + ": cannot store " + localPath + ": " + error);
        co_return;
    }
    stored = true;
}
