// fixlane-content-service --root DIR --port N [--bind 127.0.0.1] [--settings FILE]
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "service/ContentService.h"

namespace {

int Usage(const char* why) {
    if (why) std::fprintf(stderr, "fixlane-content-service: %s\n", why);
    std::fprintf(stderr,
                 "usage: fixlane-content-service --root DIR --port N [--bind ADDRESS] [--settings FILE]\n"
                 "  secrets come from the settings file or FIXLANE_TOKEN_SALT / FIXLANE_SERVICE_SECRET\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    ServiceSettings base;
    std::string settingsFile;
    bool havePort = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") return Usage(nullptr), 0;
        if (i + 1 >= argc) return Usage(("missing value after " + a).c_str());
        std::string v = argv[++i];
        if (a == "--root") {
            base.root = v;
        } else if (a == "--port") {
            auto r = std::from_chars(v.data(), v.data() + v.size(), base.port);
            if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return Usage("--port needs a number");
            havePort = true;
        } else if (a == "--bind") {
            base.bind = v;
        } else if (a == "--settings") {
            settingsFile = v;
        } else {
            return Usage(("unknown option " + a).c_str());
        }
    }
    if (!havePort) return Usage("--port is required (0 picks a free port)");

    std::string error;
    auto settings = ServiceSettings::Load(
        base, settingsFile, [](const char* n) { return std::getenv(n); }, &error);
    if (!settings) {
        std::fprintf(stderr, "fixlane-content-service: %s\n", error.c_str());
        return 2;
    }

    // Termination signals are taken by one thread with sigwait, so stopping never runs inside a
    // signal handler. Blocked before any worker exists, so every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    ContentService service(*settings);
    if (!service.Bind(&error)) {
        std::fprintf(stderr, "fixlane-content-service: %s\n", error.c_str());
        return 1;
    }
    std::printf("fixlane-content-service listening on %s\n", service.BaseUrl().c_str());
    std::fflush(stdout);

    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        service.Stop();
    });
    service.Run();
    // Run also ends when the socket fails; wake the waiter so it can be joined.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    std::fprintf(stderr, "fixlane-content-service stopped\n");
    return 0;
}
