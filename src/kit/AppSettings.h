#pragma once

#include <string>

// The app's settings, read from the settings file (or the environment, FIXLANE_<KEY>). The URLs
// are base URLs of the content service's hosts, ending in "/"; a missing one is empty (requests to
// it then fail visibly, with the retry pop-up, rather than going to a built-in host).
class AppSettings {
public:
    // Catalogue, pictures and version files.
    static std::string StorageBucketUrl();
    static std::string TokenServiceUrl();
    // Host of the language file.
    static std::string LanguageFileUrl();
    // Step and sequence clips.
    static std::string ClipHostUrl();
    // Host of the welcome overview clip.
    static std::string WelcomeVideoUrl();
    static std::string AnalyticsCollectorUrl();
    // Secret: never logged or shown. FIXLANE_TOKEN_SALT in the environment wins over the file.
    static std::string TokenSalt();
    // PEM file of trusted authorities for a self-hosted service; empty for the system store.
    static std::string CaFile();

    // The setting's keys.
    static constexpr const char* kStorageBucketUrl = "storageBucketUrl";
    static constexpr const char* kTokenServiceUrl = "tokenServiceUrl";
    static constexpr const char* kLanguageFileUrl = "languageFileUrl";
    static constexpr const char* kClipHostUrl = "clipHostUrl";
    static constexpr const char* kWelcomeVideoUrl = "welcomeVideoUrl";
    static constexpr const char* kAnalyticsCollectorUrl = "analyticsCollectorUrl";
    static constexpr const char* kTokenSalt = "tokenSalt";
    static constexpr const char* kCaFile = "caFile";
};
