/*
 * Turns a click into an opened link. The stored url and the support mail link, built from settings
 * and escaped text, both end in OpenLink, which checks the scheme before the device gets the
 * address.
 */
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
    if (!HasScheme(address, "https:") && !HasScheme(address, "mailto:")) {
        Debug::LogError("Link refused: only https: and mailto: addresses are opened");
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
