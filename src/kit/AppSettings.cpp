/*
 * Looks each setting up by its key through Settings::GetString on every call. Nothing is cached,
 * checked or completed here, so a caller gets the text just as the store returns it and must
 * handle an empty one itself.
 */
#include "kit/AppSettings.h"

#include "storage/Settings.h"

std::string AppSettings::StorageBucketUrl() {
    return Settings::GetString(kStorageBucketUrl);
}
std::string AppSettings::TokenServiceUrl() {
    return Settings::GetString(kTokenServiceUrl);
}
std::string AppSettings::LanguageFileUrl() {
    return Settings::GetString(kLanguageFileUrl);
}
std::string AppSettings::ClipHostUrl() {
    return Settings::GetString(kClipHostUrl);
}
std::string AppSettings::WelcomeVideoUrl() {
    return Settings::GetString(kWelcomeVideoUrl);
}
std::string AppSettings::AnalyticsCollectorUrl() {
    return Settings::GetString(kAnalyticsCollectorUrl);
}
std::string AppSettings::TokenSalt() {
    return Settings::GetString(kTokenSalt);
}
std::string AppSettings::CaFile() {
    return Settings::GetString(kCaFile);
}
