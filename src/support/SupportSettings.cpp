/*
 * Each getter asks the settings store for its key on every call, and no value is cached here.
 */
#include "support/SupportSettings.h"

#include "storage/Settings.h"

std::string SupportSettings::AssistanceRequestUrl() {
    return Settings::GetString(kAssistanceRequestUrl);
}
std::string SupportSettings::SupportMailAddress() {
    return Settings::GetString(kSupportMailAddress);
}
std::string SupportSettings::PrivacyPolicyUrl() {
    return Settings::GetString(kPrivacyPolicyUrl);
}
