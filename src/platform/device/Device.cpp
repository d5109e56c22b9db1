/*
 * Keeps what the app asks of its device (acceleration, orientation, screen size and scale, device
 * ids, launch URL, URL opener) in one struct behind one mutex. Event handlers and the URL opener
 * are called after the mutex is released, so they may call back into these functions. Device ids
 * are cached per data directory and backed by a file there. Opening an address goes through a
 * scheme check first, then to the installed opener or, without one, to a spawned xdg-open.
 */
#include "device/Device.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "codec/Crypto.h"
#include "core/Debug.h"
#include "storage/FileSystem.h"

extern char** environ;

namespace fs = std::filesystem;

Event<ScreenOrientation> Screen::orientationChanged;
Event<std::string> Application::deepLinkActivated;

namespace {

// Uppercase hex fails too, so a stored id in capitals counts as damaged and is replaced.
bool IsDeviceId(std::string_view s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

struct DeviceState {
    std::mutex mutex;
    std::map<fs::path, std::string> ids;  // by data directory, so tests that move it get their own
    Vector3 acceleration{0, -1, 0};
    ScreenOrientation orientation = ScreenOrientation::Portrait;
    std::optional<Vector2> screenSize;
    float uiScale = 0;
    std::string absoluteURL;
    Application::UrlOpener opener;
};

// Built at first use, so it is ready even for a call made while other globals are being
// constructed.
DeviceState& D() {
    static DeviceState s;
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace

std::string SystemInfo::deviceUniqueIdentifier() {
    const fs::path dir = FileSystem::persistentDataPath();
    // Held across the file read and write as well, so two threads asking for the first time cannot
    // each make an id and store different ones.
    std::lock_guard lock(D().mutex);
    if (auto it = D().ids.find(dir); it != D().ids.end()) return it->second;

    const fs::path file = dir / "device-id";
    std::string id;
    if (auto stored = FileSystem::ReadAllBytes(file, nullptr, 1024)) {
        // The id is stored with a line end, and those 33 bytes would fail the length test of 32;
        // trailing line ends are stripped before the check.
        std::string_view s = *stored;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
        if (IsDeviceId(s)) id = std::string(s);
    }
    // Reached when the file is missing, unreadable or holds no valid id; only a file that exists
    // is reported as damaged.
    if (id.empty()) {
        if (FileSystem::Exists(file))
            Debug::LogError("SystemInfo: " + file.string() + " was damaged; made a new device id");
        id = Crypto::RandomId();
        std::string error;
        // Without the file the id would change at the next start; say so, but keep this run going.
        if (!FileSystem::WriteAllBytes(file, id + "\n", &error))
            Debug::LogError("SystemInfo: cannot store the device id: " + error);
    }
    // Cached even when the write failed, so every later call in this run for the same directory
    // returns the same id.
    D().ids[dir] = id;
    return id;
}

Vector3 Input::acceleration() {
    std::lock_guard lock(D().mutex);
    return D().acceleration;
}

void Input::SetAcceleration(Vector3 g) {
    std::lock_guard lock(D().mutex);
    D().acceleration = g;
}

ScreenOrientation Screen::orientation() {
    std::lock_guard lock(D().mutex);
    return D().orientation;
}

void Screen::SetOrientation(ScreenOrientation o) {
    {
        // The test and the change share one lock, so two threads setting the same value raise one
        // event. The block ends before Invoke because a handler that calls orientation() would
        // otherwise lock the same non-recursive mutex again.
        std::lock_guard lock(D().mutex);
        if (D().orientation == o) return;
        D().orientation = o;
    }
    orientationChanged.Invoke(o);
}

bool Screen::hasSize() {
    std::lock_guard lock(D().mutex);
    return D().screenSize.has_value();
}

Vector2 Screen::size() {
    std::lock_guard lock(D().mutex);
    return D().screenSize.value_or(Vector2{0, 0});
}

void Screen::SetSize(float width, float height) {
    std::lock_guard lock(D().mutex);
    D().screenSize = Vector2{width, height};
}

void Screen::ResetSize() {
    std::lock_guard lock(D().mutex);
    D().screenSize.reset();
    D().uiScale = 0;
}

float Screen::uiScale() {
    std::lock_guard lock(D().mutex);
    return D().uiScale;
}

void Screen::SetUiScale(float pixelsPerUnit) {
    std::lock_guard lock(D().mutex);
    // Zero, negative and NaN values all fail the comparison and become 0, which means no scale is
    // set.
    D().uiScale = pixelsPerUnit > 0 ? pixelsPerUnit : 0;
}

std::string Application::version() {
    return FIXLANE_APP_VERSION;
}

std::string Application::absoluteURL() {
    std::lock_guard lock(D().mutex);
    return D().absoluteURL;
}

void Application::SetAbsoluteURL(std::string_view url) {
    std::lock_guard lock(D().mutex);
    D().absoluteURL = std::string(url);
}

void Application::ActivateDeepLink(std::string_view url) {
    // Stored before the event, so a handler that reads absoluteURL() already sees the new link.
    SetAbsoluteURL(url);
    deepLinkActivated.Invoke(std::string(url));
}

bool Application::OpenURL(std::string_view url) {
    const auto colon = url.find(':');
    const std::string scheme = colon == std::string_view::npos ? std::string() : Lower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        // The address itself may carry personal data (a mail body); the scheme is enough to explain.
        std::string shown =
            colon == std::string_view::npos ? "no scheme" : "scheme \"" + scheme.substr(0, 32) + "\"";
        // The scheme is cut to 32 characters because the text before the first colon can be of any
        // length.
        Debug::LogError("Application.OpenURL: refused an address with " + shown +
                        " (only http, https and mailto are opened)");
        return false;
    }
    // Copied under the lock and called outside it: the opener may itself call SetUrlOpener, and
    // the copy stays valid if another thread replaces the original.
    UrlOpener opener;
    {
        std::lock_guard lock(D().mutex);
        opener = D().opener;
    }
    if (opener)
        opener(std::string(url));
    else
        OpenWithSystemHandler(std::string(url));
    return true;
}

Application::UrlOpener Application::SetUrlOpener(UrlOpener opener) {
    std::lock_guard lock(D().mutex);
    UrlOpener previous = std::move(D().opener);
    D().opener = std::move(opener);
    return previous;
}

void Application::OpenWithSystemHandler(const std::string& url) {
    // An argument vector, not a command line: the address cannot be read as shell syntax or, since
    // its scheme was checked, as an option.
    std::string program = "xdg-open";
    std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child gets /dev/null as its standard input, so it cannot take input meant for this
    // program.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // posix_spawnp looks the program up in PATH and returns the error number itself, so rc, not
    // errno, goes to strerror.
    int rc = posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        Debug::LogError(std::string("Application.OpenURL: cannot start xdg-open: ") + std::strerror(rc));
        return;
    }
    // xdg-open hands over to the desktop and exits; reap it off the main thread so no zombie stays.
    std::thread([pid] {
        // The thread captures only the pid by value, since it outlives this call and its locals.
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            Debug::LogError("Application.OpenURL: xdg-open could not open the address");
    }).detach();
}
