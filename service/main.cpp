// fixlane-content-service: see ServiceCommandLine.h for its command line.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/CommandLineWords.h"
#include "core/Logger.h"

#include "service/AnalyticsStore.h"
#include "service/ContentService.h"
#include "service/FileLimit.h"
#include "service/MailRelay.h"
#include "service/MailSettings.h"
#include "service/ServiceCommandLine.h"
#include "service/SettingsFile.h"
#include "service/SystemdNotify.h"
#include "service/TcpProbe.h"

namespace {

// Exit status when the drain deadline cut requests in flight.
constexpr int kCutOnStop = 3;

int Usage(const std::string& why) {
    return AnswerMistake(std::cerr, "fixlane-content-service", why);
}

bool IsLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address == "localhost";
}

// Writes the stored analytics events as JSON lines; needs only the root (and the settings when
// they name another database file or a PostgreSQL database), not the secrets.
int ExportAnalytics(const ServiceSettings& base, const std::string& settingsFile,
                    const std::string& outFile) {
    ServiceSettings s = base;
    // The secrets are not needed here; placeholders let the rest of the file be checked. Of the
    // environment only the database's address counts.
    ServiceSettings withSecrets = base;
    withSecrets.tokenSalt = std::string(14, 'x');
    withSecrets.serviceSecret = std::string(16, 'x');
    withSecrets.root = std::filesystem::current_path();  // only the database is taken from these
    std::string error;
    auto loaded = ServiceSettings::Load(
        withSecrets, settingsFile,
        [](const char* name) {
            return std::string_view(name) == "FIXLANE_DATABASE_URL" ? std::getenv(name) : nullptr;
        },
        &error);
    if (!loaded) {
        std::fprintf(stderr, "fixlane-content-service: %s\n", error.c_str());
        return 2;
    }
    s.database = loaded->database;
    s.databaseUrl = loaded->databaseUrl;
    std::unique_ptr<ServiceDatabase> db;
    if (!s.databaseUrl.empty()) {
        db = ServiceDatabase::ConnectOrDefer(s.databaseUrl, &error);
        if (!error.empty()) {
            std::fprintf(stderr, "fixlane-content-service: %s\n", error.c_str());
            return 1;
        }
    } else {
        if (s.root.empty() && s.database.empty()) return Usage("export-analytics needs --root");
        const auto file = s.DatabaseFile();
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) return 0;  // nothing was ever stored
        db = ServiceDatabase::Open(file, &error, true);
        if (!db) {
            std::fprintf(stderr, "fixlane-content-service: %s\n", error.c_str());
            return 1;
        }
    }
    std::ofstream out;
    if (!outFile.empty()) {
        out.open(outFile, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::fprintf(stderr, "fixlane-content-service: cannot write %s\n", outFile.c_str());
            return 1;
        }
    }
    long n = AnalyticsStore::Export(*db, outFile.empty() ? std::cout : out, &error);
    if (n < 0) {
        std::fprintf(stderr, "fixlane-content-service: export failed: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "fixlane-content-service: exported %ld events\n", n);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const ServiceCommandLine cl = ServiceCommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));
    switch (cl.action) {
        case ServiceCommandLine::Action::Help:
            return AnswerAsked(std::cout, ServiceCommandLine::HelpText());
        case ServiceCommandLine::Action::Version:
            return AnswerAsked(std::cout, ServiceCommandLine::VersionText());
        case ServiceCommandLine::Action::Error:
            return Usage(cl.error);
        case ServiceCommandLine::Action::Serve:
        case ServiceCommandLine::Action::ExportAnalytics:
            break;
    }
    Logger::SetLevel(cl.verbose ? LogLevel::Debug : cl.quiet ? LogLevel::Error : LogLevel::Info);
    ServiceSettings base;
    base.root = cl.root;
    base.port = cl.port;
    if (!cl.bind.empty()) base.bind = cl.bind;
    const std::string& settingsFile = cl.settings;
    const std::string& tlsCert = cl.tlsCert;
    const std::string& tlsKey = cl.tlsKey;
    if (cl.action == ServiceCommandLine::Action::ExportAnalytics)
        return ExportAnalytics(base, settingsFile, cl.out);

    // A key no part of the service reads is misspelt or misplaced, and would otherwise leave its
    // setting at the default without a word. Said first, since a misspelt secret's key would
    // otherwise be reported as a missing secret. Reading an empty file through every part tells
    // which keys they ask for, without a list to keep beside the readers.
    if (!settingsFile.empty()) {
        ServiceSettings::Load(base, "", nullptr, nullptr);
        MailSettings::Load("", nullptr, nullptr);
        auto file = SettingsFile::Read(settingsFile);
        if (!file) return Usage(file.ErrorText());
        if (auto only = file->OnlyKeysAskedFor(); !only) return Usage(only.ErrorText());
    }

    std::string error;
    auto settings = ServiceSettings::Load(
        base, settingsFile, [](const char* n) { return std::getenv(n); }, &error);
    if (settings && (!tlsCert.empty() || !tlsKey.empty())) {
        settings->tlsCert = tlsCert;
        settings->tlsKey = tlsKey;
        if (!settings->Validate(&error)) settings.reset();
    }
    if (!settings) {
        std::fprintf(stderr, "fixlane-content-service: %s\n", error.c_str());
        return 2;
    }
    if (!settings->logLevel.empty() && !cl.verbose && !cl.quiet)
        Logger::SetLevel(*Logger::ParseLevel(settings->logLevel));

    // Termination signals are taken by one thread with sigwait, so stopping never runs inside a
    // signal handler. Blocked before any worker exists, so every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // Before anything opens files: the connection cap is only reachable with descriptors for it.
    const FileLimit files = FileLimit::Raise(FileLimit::NeededFor(settings->maxConnections));
    std::fprintf(stderr, "fixlane-content-service: %s%s\n",
                 files.enough() ? "" : "warning: ", files.Describe(settings->maxConnections).c_str());

    ContentService service(*settings);
    if (!service.Bind(&error)) {
        std::fprintf(stderr, "fixlane-content-service: %s\n", error.c_str());
        return 1;
    }
    // The assistance-mail relay: its settings from the same file and environment, its table in the
    // service database, its route on the server.
    auto mailSettings = MailSettings::Load(
        settingsFile, [](const char* n) { return std::getenv(n); }, &error);
    if (!mailSettings) {
        std::fprintf(stderr, "fixlane-content-service: %s\n", error.c_str());
        return 2;
    }
    if (mailSettings->configured()) {
        // The relay's server is part of what "ready" means only when mail is to be relayed.
        service.AddReadinessCheck("relay",
                                  [host = mailSettings->smtpServer, port = mailSettings->EffectivePort()] {
                                      std::string why;
                                      return TcpReachable(host, port, 1000, &why) ? std::string() : why;
                                  });
    }
    MailRelay mailRelay(*mailSettings, service.database());
    if (!mailRelay.Open(&error))
        std::fprintf(stderr, "fixlane-content-service: assistance mail waits for the database: %s\n",
                     error.c_str());
    mailRelay.AddRoutes(service.server());
    if (settings->tlsCert.empty() && !IsLoopback(settings->bind))
        std::fprintf(stderr,
                     "fixlane-content-service: warning: plain HTTP on %s; give --tls-cert and --tls-key to "
                     "serve HTTPS\n",
                     settings->bind.c_str());
    std::printf("fixlane-content-service listening on %s\n", service.BaseUrl().c_str());
    std::fflush(stdout);
    // The socket accepts connections now (they wait in its queue until Run serves them).
    SystemdNotify("READY=1\nSTATUS=serving on " + service.BaseUrl());

    // The first signal starts the drain; a second one ends it at once.
    std::atomic<bool> finished{false};
    std::thread waiter([&] {
        for (int received = 0;; ++received) {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            if (finished) return;
            const char* name = sig == SIGINT ? "SIGINT" : "SIGTERM";
            if (received == 0) {
                std::fprintf(
                    stderr,
                    "fixlane-content-service: stopping (%s): finishing requests in flight, at most %g s "
                    "(a second signal cuts them now)\n",
                    name, settings->drainSeconds);
                SystemdNotify("STOPPING=1");
                service.Stop();
            } else {
                std::fprintf(stderr, "fixlane-content-service: second %s: cutting what is left\n", name);
                service.StopNow();
            }
        }
    });
    auto report = service.Run();
    // Run also ends when the socket fails; wake the waiter so it can be joined.
    finished = true;
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    if (report.clean()) {
        std::fprintf(stderr,
                     "fixlane-content-service stopped: every request finished (%d idle connections closed)\n",
                     report.closedIdle);
        return 0;
    }
    std::fprintf(stderr,
                 "fixlane-content-service stopped at the drain deadline: cut %d responses being sent and %d "
                 "requests being read or handled\n",
                 report.cutResponses, report.cutRequests);
    return kCutOnStop;
}
