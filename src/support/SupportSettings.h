#pragma once

#include <string>

// The support subsystem's settings (settings file, or FIXLANE_<KEY> in the environment).
class SupportSettings {
public:
    // The content service's assistance route (".../support/assistance"); empty: requests wait on
    // the device until a run that has it.
    static std::string AssistanceRequestUrl();
    // The support mailbox the support link writes to ("mailto:" + this).
    static std::string SupportMailAddress();
    // The privacy-policy page (an https address).
    static std::string PrivacyPolicyUrl();

    static constexpr const char* kAssistanceRequestUrl = "assistanceRequestUrl";
    static constexpr const char* kSupportMailAddress = "supportMailAddress";
    static constexpr const char* kPrivacyPolicyUrl = "privacyPolicyUrl";
};
