#include "support/CloudEmailConfig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// The outbox, oldest first (file names start with the time they were queued). Files that cannot
// be read as a request are set aside with an error line rather than retried for ever.
std::vector<CloudEmailConfig::QueuedPart> ReadOutbox() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(OutboxDir(), ec))
        if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<CloudEmailConfig::QueuedPart> out;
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

// What an answer of 400 or 413 means for a queued request. Only the relay's own verdict (its JSON
// answer) is final; the same status from something in front of it (a proxy, a server with a
// smaller body limit) says nothing about the request, which is kept.
enum class Refusal { Final, TooLarge, NotTheRelay };

Refusal Judge(long code, const std::string& text, std::size_t& maxBodyBytes) {
    auto answer = nlohmann::json::parse(text, nullptr, false);
    if (!answer.is_object() || !answer.contains("status") || !answer["status"].is_string())
        return Refusal::NotTheRelay;
    if (code == 413 && answer.contains("maxBodyBytes") && answer["maxBodyBytes"].is_number_unsigned()) {
        maxBodyBytes = answer["maxBodyBytes"].get<std::size_t>();
        if (maxBodyBytes >= 256) return Refusal::TooLarge;
    }
    return Refusal::Final;
}

// `text` cut into pieces of at most `max` bytes, never inside a UTF-8 character.
std::vector<std::string> SplitUtf8(const std::string& text, std::size_t max) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + max);
        while (end < text.size() && end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        parts.push_back(text.substr(at, end - at));
        at = end;
    }
    return parts;
}

const DotNetRegex* AddressPattern() {
    static const std::optional<DotNetRegex> pattern = []() -> std::optional<DotNetRegex> {
        auto compiled = DotNetRegex::Compile(CloudEmailConfig::EmailAddressValidator, true);
        if (!compiled) {
            Debug::LogError("The e-mail address pattern does not compile: " + compiled.ErrorText());
            return std::nullopt;
        }
        return std::move(compiled).Value();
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
    // Here the task can only be in its back-off wait. Cutting it short makes a new request go at
    // once, and the back-off starts over at 30 s.
    if (delivery_.running()) StopCoroutine(delivery_);
    waiting_ = false;
    backoff_ = 0;
    delivery_ = StartCoroutine(DeliverQueued());
}

bool CloudEmailConfig::SplitQueued(const QueuedPart& request, std::size_t maxBodyBytes, std::string* why) {
    // A part's text and the words that name it stay under the limit.
    const auto pieces = SplitUtf8(request.body, maxBodyBytes - 64);
    const std::string total = std::to_string(pieces.size());
    const std::string stem = request.file.stem().string();
    fs::path last;
    // Parts sort where the request stood and keep ids made from its id, so a split cut short by a
    // kill is made again the same way and the relay mails no part twice.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string id = request.requestId.substr(0, 56) + "-p" + n;
        nlohmann::json part{{"requestId", id},
                            {"subject", request.subject + " (part " + n + " of " + total + ")"},
                            {"body", pieces[i]}};
        char index[32];
        std::snprintf(index, sizeof index, "%06zu", i + 1);
        last = OutboxDir() / (stem + "-p" + index + ".json");
        if (!FileSystem::WriteAllBytes(
                last, part.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), why))
            return false;
        if (i + 1 == pieces.size()) {
            // The sender hears about the request once its last part is through.
            if (auto it = callbacks_.find(request.requestId); it != callbacks_.end()) {
                callbacks_[id] = std::move(it->second);
                callbacks_.erase(it);
            }
        }
    }
    return FileSystem::Delete(request.file);
}

Task CloudEmailConfig::DeliverQueued() {
    while (true) {
        moreWork_ = false;
        auto queue = ReadOutbox();
        if (queue.empty()) co_return;
        double retryAfter = 0;
        bool failed = false, held = false;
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
            bool sent = false, drop = false, kept = false;
            std::size_t maxBodyBytes = 0;
            const Refusal refusal =
                (code == 400 || code == 413) && web && web->result() != WebRequest::Result::Success
                    ? Judge(code, web->text(), maxBodyBytes)
                    : Refusal::Final;
            if (!web) {
                Debug::LogError(
                    "Assistance request not sent: no assistanceRequestUrl is set; it stays queued");
            } else if (web->result() == WebRequest::Result::Success) {
                sent = true;
                Debug::Log("Assistance e-mail handed to the mail server (HTTP " + std::to_string(code) + ")");
            } else if ((code == 400 || code == 413) && refusal == Refusal::NotTheRelay) {
                kept = true;
                Debug::LogError("Assistance request kept: HTTP " + std::to_string(code) +
                                " came from in front of the relay, not from it (" +
                                web->text().substr(0, 120) + "); it stays queued and is tried again later");
            } else if (code == 413 && refusal == Refusal::TooLarge) {
                // Sent again as parts the relay takes, in order, each a request of its own.
                std::string why;
                if (SplitQueued(request, maxBodyBytes, &why)) {
                    moreWork_ = true;
                    Debug::Log("Assistance request larger than the relay takes (" +
                               std::to_string(maxBodyBytes) + " bytes): queued again in parts");
                    break;  // the outbox is read again, the parts where the request stood
                }
                kept = true;
                Debug::LogError("Assistance request kept: too large for the relay and not split: " + why);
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
            if (kept) {
                held = true;
                continue;  // this one waits; the ones behind it may well go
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
        if (!failed && !held) {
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
