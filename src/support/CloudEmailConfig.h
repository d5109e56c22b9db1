#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "engine/Task.h"
#include "kit/Singleton.h"

// Sends assistance e-mails. The device holds no mail credential: a request (subject and body) is
// posted to the content service's assistance relay, which sends it by SMTP to the assistance
// mailbox of its settings (sender, only recipient and reply-to).
//
// Nothing is lost: SendEmail first writes the request to the device's assistance outbox
// ("<data dir>/assistance/outbox/", one file per request, replaced atomically), and a request
// leaves it only when the relay has handed it to the mail server (200) or refused it for good
// (its own answer of 400 or 422: logged as an error). A request the relay finds too large (413
// with its limit) is queued again as parts that fit ("Need Assistance (part 1 of 3)"), in order.
// A 400 or 413 that is not the relay's own answer (a proxy's, a server's in front of it) keeps the
// request, says so in an error line, and lets the requests behind it go. Any other outcome (no network, relay
// down, 5xx, 429 rate limit, 409 in progress) keeps it, and the outbox is tried again after a back-off (30 s
// doubling to 30 min, or the relay's Retry-After), at every start of the app and at every new SendEmail. Each
// request carries a random id that the relay remembers, so a request whose answer was lost is not mailed
// twice.
//
// `status` runs once on the main thread after the first attempt for that request: true only when
// the relay answered that the mail server took it. Requests go one at a time, oldest first.
class CloudEmailConfig : public Singleton<CloudEmailConfig> {
    FX_COMPONENT(CloudEmailConfig)
public:
    // The address pattern of ValidateEmail, written for .NET's regular expressions (191 characters).
    static constexpr const char* EmailAddressValidator =
        R"re(^(?(")(".+?(?<!\\)"@)|(([0-9a-z]((\.(?!\.))|[-!#\$%&'\*\+/=\?\^`\{\}\|~\w])*)(?<=[0-9a-z])@))(?(\[)(\[(\d{1,3}\.){3}\d{1,3}\])|(([0-9a-z][-\w]*[0-9a-z]*\.)+[a-z0-9][\-a-z0-9]{0,22}[a-z0-9]))$)re";

    void SendEmail(const std::string& subjectTxt, const std::string& bodyTxt,
                   std::function<void(bool)> status);
    // Whether `email` matches EmailAddressValidator, ignoring letter case.
    static bool ValidateEmail(const std::string& email);

    // Requests waiting in the outbox.
    std::size_t QueuedRequests() const;

    template <class V>
    void Fields(V&) {}

    // One request of the outbox.
    struct QueuedPart {
        std::filesystem::path file;
        std::string requestId, subject, body;
    };

protected:
    void Start() override;

private:
    Task DeliverQueued();
    // Replaces `request` in the outbox by parts whose bodies fit `maxBodyBytes`; false (with why)
    // when they cannot be written, the request then left as it was.
    bool SplitQueued(const QueuedPart& request, std::size_t maxBodyBytes, std::string* why);
    void KickDelivery();

    std::map<std::string, std::function<void(bool)>> callbacks_;
    TaskHandle delivery_;
    bool waiting_ = false;   // the delivery task is in its back-off wait
    bool moreWork_ = false;  // a request arrived while one was in flight
    double backoff_ = 0;
};
