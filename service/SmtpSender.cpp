/*
 * Builds a base64-encoded plain-text message and submits it over SMTP with libcurl. Send has
 * Compose make the whole message in memory, and libcurl then pulls it in pieces through a read
 * callback that tracks its position. The transfer's result code and the server's last reply code
 * together decide between sent, refused and failed. Each send sets up and tears down its own
 * handle and only reads the settings, so nothing carries over from one message to the next.
 */
#include "service/SmtpSender.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

struct Reader {
    const std::string* data;
    std::size_t offset = 0;
};

// A return of 0 tells libcurl that the upload is over. offset never passes the message size, so
// the subtraction cannot wrap; a 10-byte message read through an 8-byte buffer goes out as 8, then
// 2.
std::size_t ReadMessage(char* buffer, std::size_t size, std::size_t count, void* userp) {
    auto* r = static_cast<Reader*>(userp);
    std::size_t n = std::min(size * count, r->data->size() - r->offset);
    std::memcpy(buffer, r->data->data() + r->offset, n);
    r->offset += n;
    return n;
}

// Formats UTC with names from fixed tables, which keeps them English in any locale. tm_mon counts
// from 0 and tm_year from 1900; 0 seconds gives "Thu, 01 Jan 1970 00:00:00 +0000".
std::string RfcDate(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits them as four 6-bit indexes: "Man" is 0x4D616E, giving
// 19, 22, 5, 46 and so "TWFu". The casts to unsigned char stop bytes from 0x80 up from
// sign-extending over their neighbours' bits.
std::string Base64(std::string_view in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        std::uint32_t v = (static_cast<unsigned char>(in[i]) << 16) |
                          (static_cast<unsigned char>(in[i + 1]) << 8) |
                          static_cast<unsigned char>(in[i + 2]);
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    // One or two bytes remain; the absent ones count as zero bits and '=' fills the group: "M"
    // becomes "TQ==" and "Ma" becomes "TWE=".
    if (i < in.size()) {
        std::uint32_t v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < in.size() ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool IsAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Bytes of the UTF-8 sequence starting with `lead` (1 for anything that is not a lead byte).
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

SmtpSender::SmtpSender(MailSettings settings) : settings_(std::move(settings)) {}

std::string SmtpSender::EncodeHeaderText(const std::string& utf8) {
    // The 900-byte limit leaves room for the header name within SMTP's 1000-byte line. Longer
    // ASCII is encoded too, because only the encoded form gets folded.
    if (IsAscii(utf8) && utf8.size() <= 900) return utf8;
    // Encoded words of at most 45 bytes of text each (60 base64 characters), never splitting a
    // character, folded onto continuation lines.
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t end = i;
        while (end < utf8.size()) {
            std::size_t len = SequenceLength(static_cast<unsigned char>(utf8[end]));
            // Sixteen 3-byte characters make 48 bytes: the sixteenth would pass 45, so the first
            // word takes fifteen and the second takes the last one.
            if (end + len - i > 45) break;
            end += len;
        }
        if (end == i) end = std::min(utf8.size(), i + SequenceLength(static_cast<unsigned char>(utf8[i])));
        if (!out.empty()) out += "\r\n ";
        // A sequence cut short at the end of the text can put end past its size; substr clamps the
        // slice and the loop then stops.
        out += "=?UTF-8?B?" + Base64(std::string_view(utf8).substr(i, end - i)) + "?=";
        i = end;
    }
    return out;
}

std::string SmtpSender::Base64Lines(const std::string& bytes) {
    std::string encoded = Base64(bytes);
    std::string out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    // 58 input bytes encode to 80 characters, giving lines of 76 and 4. Empty input gives no line
    // at all.
    for (std::size_t i = 0; i < encoded.size(); i += 76) {
        out.append(encoded, i, 76);
        out += "\r\n";
    }
    return out;
}

std::string SmtpSender::Compose(const std::string& subject, const std::string& body,
                                const std::string& messageId, std::int64_t dateSeconds) const {
    const std::string& box = settings_.assistanceMailbox;
    std::string m;
    m += "Date: " + RfcDate(dateSeconds) + "\r\n";
    m += "From: <" + box + ">\r\n";
    m += "To: <" + box + ">\r\n";
    m += "Reply-To: <" + box + ">\r\n";
    m += "Subject: " + EncodeHeaderText(subject) + "\r\n";
    m += "Message-ID: <" + messageId + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    // The empty line ends the headers; a header added after it would become body text.
    m += "\r\n";
    m += Base64Lines(body);
    return m;
}

SmtpSender::Outcome SmtpSender::Send(const std::string& subject, const std::string& body,
                                     const std::string& messageId, std::int64_t dateSeconds) const {
    Outcome outcome;
    CURL* curl = curl_easy_init();
    if (!curl) {
        outcome.detail = "cannot start an SMTP transfer";
        return outcome;
    }
    const std::string message = Compose(subject, body, messageId, dateSeconds);
    // libcurl keeps only pointers to the reader and to the recipient list, so message, reader and
    // rcpt must live until the transfer is over.
    Reader reader{&message};
    std::string host = settings_.smtpServer;
    // An IPv6 literal needs brackets, or its colons would run into the port: "::1" becomes
    // "[::1]".
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    const std::string url =
        std::string(settings_.smtpSecurity == MailSettings::Security::Tls ? "smtps://" : "smtp://") + host +
        ":" + std::to_string(settings_.EffectivePort());
    const std::string from = "<" + settings_.assistanceMailbox + ">";
    curl_slist* rcpt = curl_slist_append(nullptr, from.c_str());

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // With this level the transfer fails when the server offers no TLS upgrade, rather than going
    // on in clear text.
    if (settings_.smtpSecurity == MailSettings::Security::StartTls)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!settings_.smtpCaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.smtpCaFile.c_str());
    if (!settings_.smtpUser.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.smtpUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.smtpPassword.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    // Keeps libcurl from using signals for its timeouts, which matters when sends run on several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A server that never greets, or answers a line only now and then, must not hold a mail thread
    // for long: each wait is bounded, and so is the whole exchange.
    const long timeout = settings_.smtpTimeoutSeconds;
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 4 * timeout);

    CURLcode rc = curl_easy_perform(curl);
    // Must come before the cleanup, which frees the handle that the code is read from.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.smtpCode);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);

    if (rc == CURLE_OK) {
        outcome.result = Result::Sent;
        return outcome;
    }
    outcome.detail = std::string(curl_easy_strerror(rc));
    if (outcome.smtpCode) outcome.detail += " (SMTP " + std::to_string(outcome.smtpCode) + ")";
    // A login refusal or a connection failure is the relay's own trouble, worth another try once
    // it is fixed; a 5xx reply to the message itself will not change.
    const bool permanent = rc != CURLE_LOGIN_DENIED && rc != CURLE_COULDNT_CONNECT &&
                           rc != CURLE_COULDNT_RESOLVE_HOST && rc != CURLE_OPERATION_TIMEDOUT &&
                           rc != CURLE_USE_SSL_FAILED && rc != CURLE_SSL_CONNECT_ERROR &&
                           rc != CURLE_PEER_FAILED_VERIFICATION && outcome.smtpCode >= 500 &&
                           outcome.smtpCode < 600 && outcome.smtpCode != 530 && outcome.smtpCode != 535;
    // For example, a 550 to the recipient is Refused, while 451, 535 or no reply is Failed; a
    // timeout is Failed even if the last reply was a 5xx.
    outcome.result = permanent ? Result::Refused : Result::Failed;
    return outcome;
}
