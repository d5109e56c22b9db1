#include "support/UnderLineTextButton.h"

#include <cctype>

#include "core/Debug.h"
#include "device/Device.h"
#include "support/SupportSettings.h"

namespace {

// Only the address is lowered, so the scheme must be passed in lower case. An address that is
// nothing but the scheme, such as "https:", does not match.
bool HasScheme(std::string_view address, std::string_view scheme) {
    if (address.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
    return true;
}

// True for "http://HOST..." whose host is this machine (localhost, 127.0.0.0/8 or [::1]): such a
// page never crosses a network, so plain HTTP is as safe as HTTPS there (a self-hosted or demo
// service on loopback serves its own pages that way).
bool IsLoopbackHttp(std::string_view address) {
    if (!HasScheme(address, "http://")) return false;
    std::string_view authority = address.substr(7);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string host;
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = std::string(authority.substr(0, close + 1));
    } else {
        host = std::string(authority.substr(0, authority.find(':')));
    }
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (host == "localhost" || host == "[::1]") return true;
    // A dotted quad 127.a.b.c, each part a number of at most three digits up to 255.
    int parts = 0, value = -1;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            if (value < 0 || value > 255 || (parts == 0 && value != 127)) return false;
            ++parts;
            value = -1;
        } else if (std::isdigit(static_cast<unsigned char>(host[i])) && value < 1000) {
            value = (value < 0 ? 0 : value * 10) + (host[i] - '0');
        } else {
            return false;
        }
    }
    return parts == 4;
}

}  // namespace

std::string UnderLineTextButton::MyEscapeURL(std::string_view url) {
    // Form encoding: letters, digits and "-_.*" stay; a space becomes "+"; every other byte is %XX
    // (UTF-8 bytes one by one). Then "+" becomes "%20", so a space reads as one in every mail app.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string form;
    for (unsigned char c : url) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
            form.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            form.push_back('+');
        } else {
            form.push_back('%');
            form.push_back(kHex[c >> 4]);
            form.push_back(kHex[c & 15]);
        }
    }
    std::string out;
    for (char c : form) {
        // A plus in the input is already "%2B" by now, so each plus left stands for a space: "a+b
        // c" goes through "a%2Bb+c" to "a%2Bb%20c".
        if (c == '+')
            out += "%20";
        else
            out.push_back(c);
    }
    return out;
}

std::string UnderLineTextButton::SupportMailLink() {
    return "mailto:" + SupportSettings::SupportMailAddress() + "?subject=" + MyEscapeURL("Support") +
           "&body=" + MyEscapeURL("");
}

bool UnderLineTextButton::OpenLink(const std::string& address) {
    if (!HasScheme(address, "https:") && !HasScheme(address, "mailto:") && !IsLoopbackHttp(address)) {
        Debug::LogError("Link refused: only https: and mailto: addresses (and http: on this machine) are opened");
        return false;
    }
    return Application::OpenURL(address);
}

void UnderLineTextButton::ClickBut() {
    OpenLink(url);
}

void UnderLineTextButton::OpenEmail() {
    SendEmail();
}

void UnderLineTextButton::SendEmail() {
    // Without a mailbox the link would start "mailto:?subject=", which OpenLink's scheme check
    // would let through, so it is stopped here.
    if (SupportSettings::SupportMailAddress().empty()) {
        Debug::LogError("No support mail address is set (supportMailAddress)");
        return;
    }
    OpenLink(SupportMailLink());
}
