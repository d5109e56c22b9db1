#pragma once

#include <string>
#include <string_view>

#include "engine/Component.h"

// A link drawn as underlined text: opens its web address, or a new message to the support mailbox.
//
// Only "https:" and "mailto:" addresses are opened (scheme letters in any case), through the
// device's opener without a shell; anything else (http:, file:, javascript:, a bare word) is
// refused with an error line, so content or settings cannot make the app open a local file or an
// unencrypted page.
class UnderLineTextButton : public Behaviour {
    FX_COMPONENT(UnderLineTextButton)
public:
    std::string url;

    void ClickBut();
    void OpenEmail();
    // Opens "mailto:" + support mailbox + "?subject=" + escaped "Support" + "&body=" + escaped "".
    void SendEmail();

    // Form-encodes `url` (a space becomes "+"), then writes every "+" as "%20".
    static std::string MyEscapeURL(std::string_view url);
    // The support mail address as SendEmail opens it.
    static std::string SupportMailLink();
    // Opens `address` when it is an https: or mailto: address; false (with an error line) otherwise.
    static bool OpenLink(const std::string& address);

    template <class V>
    void Fields(V& v) {
        v("url", url);
    }
};
