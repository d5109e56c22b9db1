#include "service/ServiceSettings.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace {

bool ParseInt(std::string_view text, std::int64_t& out) {
    if (text.empty()) return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// Reads one integer member when present; false (with a message) when it has the wrong type.
bool ReadInt(const nlohmann::json& j, const char* key, std::int64_t& out, std::string* error) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_number_integer())
        return Fail(error, std::string("settings file: \"") + key + "\" must be an integer");
    out = it->get<std::int64_t>();
    return true;
}

bool ReadString(const nlohmann::json& j, const char* key, std::string& out, std::string* error) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_string()) return Fail(error, std::string("settings file: \"") + key + "\" must be a string");
    out = it->get<std::string>();
    return true;
}

}  // namespace

std::optional<ServiceSettings> ServiceSettings::Load(const ServiceSettings& base, const std::string& file,
                                                     const Environment& env, std::string* error) {
    ServiceSettings s = base;
    std::int64_t lifetime = s.urlLifetimeSeconds, window = s.tokenWindowSeconds, threads = s.threads;
    std::int64_t maxBytes = static_cast<std::int64_t>(s.analyticsMaxBytes);
    std::int64_t maxEvents = static_cast<std::int64_t>(s.analyticsMaxEvents);
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            Fail(error, "cannot read settings file " + file);
            return std::nullopt;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        auto j = nlohmann::json::parse(ss.str(), nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            Fail(error, "settings file " + file + " is not a JSON object");
            return std::nullopt;
        }
        if (!ReadString(j, "tokenSalt", s.tokenSalt, error) ||
            !ReadString(j, "serviceSecret", s.serviceSecret, error) ||
            !ReadString(j, "contentBaseUrl", s.contentBaseUrl, error) ||
            !ReadInt(j, "urlLifetimeSeconds", lifetime, error) ||
            !ReadInt(j, "tokenWindowSeconds", window, error) || !ReadInt(j, "threads", threads, error) ||
            !ReadInt(j, "analyticsMaxBytes", maxBytes, error) ||
            !ReadInt(j, "analyticsMaxEvents", maxEvents, error))
            return std::nullopt;
    }
    if (env) {
        if (const char* v = env("FIXLANE_TOKEN_SALT")) s.tokenSalt = v;
        if (const char* v = env("FIXLANE_SERVICE_SECRET")) s.serviceSecret = v;
        if (const char* v = env("FIXLANE_CONTENT_BASE_URL")) s.contentBaseUrl = v;
        struct {
            const char* name;
            std::int64_t* target;
        } ints[] = {{"FIXLANE_URL_LIFETIME", &lifetime},
                    {"FIXLANE_TOKEN_WINDOW", &window},
                    {"FIXLANE_SERVICE_THREADS", &threads}};
        for (auto& e : ints) {
            const char* v = env(e.name);
            if (v && !ParseInt(v, *e.target)) {
                Fail(error, std::string(e.name) + " must be an integer");
                return std::nullopt;
            }
        }
    }
    if (threads < 0 || threads > 1024) {
        Fail(error, "threads must lie between 0 and 1024");
        return std::nullopt;
    }
    if (maxBytes < 1 || maxEvents < 1) {
        Fail(error, "analyticsMaxBytes and analyticsMaxEvents must be positive");
        return std::nullopt;
    }
    s.urlLifetimeSeconds = lifetime;
    s.tokenWindowSeconds = window;
    s.threads = static_cast<int>(threads);
    s.analyticsMaxBytes = static_cast<std::size_t>(maxBytes);
    s.analyticsMaxEvents = static_cast<std::size_t>(maxEvents);
    if (!s.Validate(error)) return std::nullopt;
    return s;
}

bool ServiceSettings::Validate(std::string* error) const {
    // Messages name the setting, never its value.
    if (root.empty()) return Fail(error, "no content root given (--root)");
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec))
        return Fail(error, "content root is not a folder: " + root.string());
    if (port < 0 || port > 65535) return Fail(error, "port must lie between 0 and 65535");
    if (tokenSalt.size() != 14 ||
        !std::all_of(tokenSalt.begin(), tokenSalt.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
        return Fail(error, "tokenSalt (FIXLANE_TOKEN_SALT) must be 14 printable ASCII characters");
    if (serviceSecret.size() < 16)
        return Fail(error, "serviceSecret (FIXLANE_SERVICE_SECRET) must be at least 16 characters");
    if (urlLifetimeSeconds < 1 || urlLifetimeSeconds > 7 * 24 * 3600)
        return Fail(error, "urlLifetimeSeconds must lie between 1 and 604800");
    if (tokenWindowSeconds < 1 || tokenWindowSeconds > 24 * 3600)
        return Fail(error, "tokenWindowSeconds must lie between 1 and 86400");
    if (!contentBaseUrl.empty() && contentBaseUrl.rfind("http://", 0) != 0 &&
        contentBaseUrl.rfind("https://", 0) != 0)
        return Fail(error, "contentBaseUrl must be an http:// or https:// address");
    return true;
}

int ServiceSettings::EffectiveThreads() const {
    if (threads > 0) return threads;
    // Every keep-alive connection holds a worker while it is open, so run several per core; the
    // cores are those this process may run on (taskset, cgroups), not all the machine has.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        cores = static_cast<unsigned>(CPU_COUNT(&set));
    return static_cast<int>(std::max(16u, 4 * cores));
}
