#include "support/CloudEmailConfig.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "codec/Crypto.h"
#include "core/Debug.h"
#include "device/Device.h"
#include "net/WebRequest.h"
#include "storage/FileSystem.h"
#include "support/DotNetRegex.h"
#include "support/SupportSettings.h"

namespace fs = std::filesystem;

namespace {

constexpr double kFirstBackoff = 30;
constexpr double kLastBackoff = 1800;

fs::path OutboxDir() {
    return FileSystem::DataFile("assistance/outbox");
}

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

struct QueuedRequest {
    fs::path file;
    std::string requestId, subject, body;
};

// The outbox, oldest first (file names start with the time they were queued). Files that cannot
// be read as a request are set aside with an error line rather than retried for ever.
std::vector<QueuedRequest> ReadOutbox() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(OutboxDir(), ec))
        if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<QueuedRequest> out;
    for (const auto& f : files) {
        auto bytes = FileSystem::ReadAllBytes(f);
        auto j = bytes ? nlohmann::json::parse(*bytes, nullptr, false) : nlohmann::json();
        if (j.is_object() && j.value("requestId", "").size() > 0 && j.contains("subject") &&
            j["subject"].is_string() && j.contains("body") && j["body"].is_string()) {
            out.push_back({f, j["requestId"], j["subject"], j["body"]});
            continue;
        }
        Debug::LogError("Assistance outbox: " + f.filename().string() + " is not a request; it is set aside");
        fs::rename(f, fs::path(f).replace_extension(".unreadable"), ec);
    }
    return out;
}

const DotNetRegex* AddressPattern() {
    static const std::optional<DotNetRegex> pattern = [] {
        std::string error;
        auto compiled = DotNetRegex::Compile(CloudEmailConfig::EmailAddressValidator, true, &error);
        if (!compiled) Debug::LogError("The e-mail address pattern does not compile: " + error);
        return compiled;
    }();
    return pattern ? &*pattern : nullptr;
}

}  // namespace

bool CloudEmailConfig::ValidateEmail(const std::string& email) {
    const DotNetRegex* pattern = AddressPattern();
    return pattern && pattern->IsMatch(email);
}

std::size_t CloudEmailConfig::QueuedRequests() const {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(OutboxDir(), ec))
        if (e.path().extension() == ".json") ++n;
    return n;
}

void CloudEmailConfig::Start() {
    // Requests left by an earlier run go as soon as the app runs.
    if (QueuedRequests() > 0) KickDelivery();
}

void CloudEmailConfig::SendEmail(const std::string& subjectTxt, const std::string& bodyTxt,
                                 std::function<void(bool)> status) {
    const std::string requestId = Crypto::RandomId();
    std::string error;
    const fs::path file = OutboxDir() / (std::to_string(NowMs()) + "-" + requestId + ".json");
    nlohmann::json request{{"requestId", requestId}, {"subject", subjectTxt}, {"body", bodyTxt}};
    if (!FileSystem::CreateDirectories(OutboxDir(), &error) ||
        !FileSystem::WriteAllBytes(
            file, request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), &error)) {
        Debug::LogError("Assistance request could not be queued on the device: " + error);
        if (status) status(false);
        return;
    }
    if (status) callbacks_[requestId] = std::move(status);
    KickDelivery();
}

void CloudEmailConfig::KickDelivery() {
    if (delivery_.running() && !waiting_) {
        moreWork_ = true;  // the running pass looks again before it waits
        return;
    }
    if (delivery_.running()) StopCoroutine(delivery_);
    waiting_ = false;
    backoff_ = 0;
    delivery_ = StartCoroutine(DeliverQueued());
}

Task CloudEmailConfig::DeliverQueued() {
    while (true) {
        moreWork_ = false;
        auto queue = ReadOutbox();
        if (queue.empty()) co_return;
        double retryAfter = 0;
        bool failed = false;
        for (const auto& request : queue) {
            const std::string url = SupportSettings::AssistanceRequestUrl();
            nlohmann::json wire{{"requestId", request.requestId},
                                {"deviceId", SystemInfo::deviceUniqueIdentifier()},
                                {"subject", request.subject},
                                {"body", request.body}};
            std::shared_ptr<WebRequest> web;
            if (!url.empty()) {
                web =
                    WebRequest::Post(url, wire.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                                     "application/json");
                co_await web->SendWebRequest();
            }
            const long code = web ? web->responseCode() : 0;
            bool sent = false, drop = false;
            if (!web) {
                Debug::LogError(
                    "Assistance request not sent: no assistanceRequestUrl is set; it stays queued");
            } else if (web->result() == WebRequest::Result::Success) {
                sent = true;
                Debug::Log("Assistance e-mail handed to the mail server (HTTP " + std::to_string(code) + ")");
            } else if (code == 400 || code == 413 || code == 422) {
                drop = true;
                Debug::LogError("Assistance request refused for good (HTTP " + std::to_string(code) +
                                "): " + web->text().substr(0, 300));
            } else {
                Debug::LogError("Assistance request not sent yet (" +
                                (code ? "HTTP " + std::to_string(code) : web->error()) +
                                "); it stays queued");
                auto answer = nlohmann::json::parse(web->text(), nullptr, false);
                if (answer.is_object() && answer.contains("retryAfter") &&
                    answer["retryAfter"].is_number_integer())
                    retryAfter = std::clamp<double>(answer["retryAfter"].get<double>(), 1, 6 * 3600);
            }
            if (sent || drop) FileSystem::Delete(request.file);
            if (auto it = callbacks_.find(request.requestId); it != callbacks_.end()) {
                auto status = std::move(it->second);
                callbacks_.erase(it);
                status(sent);
            }
            if (!sent && !drop) {
                failed = true;
                break;  // the relay is not taking requests now; the rest wait with this one
            }
        }
        if (failed) {
            // Requests behind the one that failed were not handed over either.
            for (const auto& request : queue) {
                auto it = callbacks_.find(request.requestId);
                if (it == callbacks_.end()) continue;
                auto status = std::move(it->second);
                callbacks_.erase(it);
                status(false);
            }
        }
        if (!failed) {
            backoff_ = 0;
            continue;
        }
        if (moreWork_) continue;
        backoff_ = backoff_ <= 0 ? kFirstBackoff : std::min(kLastBackoff, backoff_ * 2);
        waiting_ = true;
        co_await Seconds{std::max(backoff_, retryAfter)};
        waiting_ = false;
    }
}
