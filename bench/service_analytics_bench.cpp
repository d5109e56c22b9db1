// Analytics store benchmark: events a second that the collector stores (AnalyticsStore::Store, a
// transaction per batch committed before it is acknowledged) on SQLite and on PostgreSQL, beside
// `psql \copy` of the same rows into a table of the same shape (one bulk load, no per-batch
// commit: the fastest way to put these rows into that server). Rounds are interleaved and the
// medians printed; nothing is asserted.
//
//   service_analytics_bench --url postgresql://... --psql /usr/lib/postgresql/15/bin/psql
//                           [--batches 200] [--events 100] [--threads 4] [--rounds 3]
//
// bench/service_analytics_bench.sh starts a PostgreSQL server of its own and runs this.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "service/AnalyticsStore.h"
#include "service/ServiceDatabase.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

namespace {

struct Options {
    std::string url;
    std::string psql;
    int batches = 200;
    int events = 100;
    int threads = 4;
    int rounds = 3;
};

std::string EventName(int i) {
    static const char* names[] = {"ProcedureSteps", "ProductOpen", "ProductDownload", "PhoneDown",
                                  "ServiceTag"};
    return names[i % 5];
}

Json EventParameters(int batch, int i) {
    return Json{
        {"ModelName", "AT 3500"}, {"Sequence", "Remove the \"bottom\" cover"}, {"Step", i}, {"Batch", batch}};
}

// The batches of one round; their ids carry `tag` so every round and store posts new batches.
std::vector<std::string> Bodies(const Options& o, const std::string& tag) {
    std::vector<std::string> out;
    for (int b = 0; b < o.batches; ++b) {
        Json events = Json::array();
        for (int i = 0; i < o.events; ++i)
            events.push_back(Json{{"name", EventName(i)},
                                  {"timestamp", 1'700'000'000'000 + i},
                                  {"parameters", EventParameters(b, i)}});
        out.push_back(Json{{"batchId", tag + "-" + std::to_string(b)}, {"events", events}}.dump());
    }
    return out;
}

// Stores every body from `threads` threads at once (as the service's workers do); batches a second,
// or a negative number when a batch was refused.
double StoreAll(AnalyticsStore& store, const std::vector<std::string>& bodies, int threads) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < bodies.size();) {
                auto answer = store.Store(bodies[i], 1'800'000'000'000);
                if (answer.status != 200) {
                    std::fprintf(stderr, "batch refused: %d %s\n", answer.status, answer.body.c_str());
                    failed = true;
                }
            }
        });
    }
    for (auto& w : workers) w.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (failed) return -1;
    return static_cast<double>(bodies.size()) / seconds;
}

std::string CopyField(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '\t' || c == '\n' || c == '\r') out.push_back('\\');
        out.push_back(c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : c);
    }
    return out;
}

// The rows the store writes for one round's events, as COPY text.
void WriteCopyFile(const Options& o, const fs::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int b = 0; b < o.batches; ++b)
        for (int i = 0; i < o.events; ++i)
            out << (b + 1) << '\t' << i << '\t' << CopyField(EventName(i)) << '\t' << (1'700'000'000'000 + i)
                << '\t' << CopyField(EventParameters(b, i).dump()) << '\n';
}

// Runs argv and waits; its exit status (-1 when it could not start).
int Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, a[0], nullptr, nullptr, a.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Events a second of `psql \copy` of the file (psql's start and connection included, as a
// person running it pays them), or a negative number when it failed.
double CopyWithPsql(const Options& o, const fs::path& file, long events) {
    const auto start = Clock::now();
    int rc = Spawn(
        {o.psql, "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", o.url, "-c",
         "\\copy copy_baseline (batch, position, name, timestamp, parameters) from '" + file.string() + "'"});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (rc != 0) return -1;
    return static_cast<double>(events) / seconds;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--url")
            o.url = v;
        else if (k == "--psql")
            o.psql = v;
        else if (k == "--batches")
            o.batches = std::atoi(v.c_str());
        else if (k == "--events")
            o.events = std::atoi(v.c_str());
        else if (k == "--threads")
            o.threads = std::atoi(v.c_str());
        else if (k == "--rounds")
            o.rounds = std::atoi(v.c_str());
        else
            return false;
    }
    return !o.url.empty() && !o.psql.empty() && o.batches > 0 && o.events > 0 && o.threads > 0 &&
           o.rounds > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(
            stderr,
            "usage: service_analytics_bench --url postgresql://... --psql PATH [--batches N] [--events N] "
            "[--threads N] [--rounds N]\n");
        return 2;
    }
    const fs::path dir = fs::temp_directory_path() / ("fixlane-analytics-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string error;
    auto pg = ServiceDatabase::ConnectOrDefer(o.url, &error);
    AnalyticsStore pgStore(*pg, static_cast<std::size_t>(o.events));
    if (!error.empty() || !pgStore.Prepare(&error)) {
        std::fprintf(stderr, "PostgreSQL: %s\n", error.c_str());
        return 1;
    }
    pg->Transaction(
        [](ServiceDatabase::Session& s) {
            return s.Exec(
                "DROP TABLE IF EXISTS copy_baseline; CREATE TABLE copy_baseline (LIKE analytics_events "
                "INCLUDING ALL)");
        },
        &error);
    const long events = static_cast<long>(o.batches) * o.events;
    const fs::path copyFile = dir / "rows.copy";
    WriteCopyFile(o, copyFile);

    std::printf("analytics store: %d batches of %d events (%ld events) from %d threads, %d rounds, medians\n",
                o.batches, o.events, events, o.threads, o.rounds);
    std::vector<double> sqlite, postgres, copy;
    for (int r = 0; r < o.rounds; ++r) {
        // A new SQLite file each round (synchronous=FULL, as the service runs it).
        auto file = ServiceDatabase::Open(dir / ("round-" + std::to_string(r) + ".db"), &error);
        AnalyticsStore sqliteStore(*file, static_cast<std::size_t>(o.events));
        if (!file || !sqliteStore.Prepare(&error)) {
            std::fprintf(stderr, "SQLite: %s\n", error.c_str());
            return 1;
        }
        const double s = StoreAll(sqliteStore, Bodies(o, "sqlite-" + std::to_string(r)), o.threads);
        const double p = StoreAll(
            pgStore, Bodies(o, "pg-" + std::to_string(getpid()) + "-" + std::to_string(r)), o.threads);
        const double c = CopyWithPsql(o, copyFile, events);
        if (s < 0 || p < 0 || c < 0) {
            std::fprintf(stderr, "round %d failed\n", r);
            return 1;
        }
        std::printf("  round %d: SQLite %.0f, PostgreSQL %.0f, psql \\copy %.0f events/s\n", r, s * o.events,
                    p * o.events, c);
        sqlite.push_back(s * o.events);
        postgres.push_back(p * o.events);
        copy.push_back(c);
    }
    fs::remove_all(dir);
    const double s = Median(sqlite), p = Median(postgres), c = Median(copy);
    std::printf("\nSQLite %.0f events/s, PostgreSQL %.0f events/s, psql \\copy %.0f events/s\n", s, p, c);
    struct Goal {
        const char* name;
        double value, baseline, target;
        const char* baselineName;
    };
    // A replica's store should cost no more than the embedded one, and a batch's own transaction
    // and commit should keep it within reach of a bulk load of the same rows.
    const Goal goals[] = {
        {"analytics on PostgreSQL vs SQLite", p, s, 1.0, "SQLite"},
        {"analytics on PostgreSQL vs psql copy", p, c, 0.5, "psql \\copy"},
    };
    for (const auto& g : goals) {
        const double ratio = g.value / g.baseline;
        std::printf("goal %s: %.0f events/s vs %s %.0f events/s = %.2f (target %.1f) %s\n", g.name, g.value,
                    g.baselineName, g.baseline, ratio, g.target, ratio >= g.target ? "met" : "missed");
    }
    return 0;
}
