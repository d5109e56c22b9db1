// Web client benchmark: many picture requests sent at once by the app's own WebClient on an engine
// frame loop, against the curl command line fetching the same URLs in parallel, all from the real
// fixlane-content-service on loopback and measured in the same run.
//
//   web_client_bench [--requests 300] [--rounds 3] [--size 24576]
//
// What is measured is the client: how long until every picture is in. The app's client runs frames
// back to back (as the headless runner does while it waits on the network) and, separately, paced
// at 60 frames a second as in the window. The baseline is curl with as many connections per host
// as the app's client keeps; curl with every request at once is shown beside it (the service's
// own handling of hundreds of connections is what that line shows). The best round of each
// counts; rounds alternate between them so that other load on the machine falls on all alike.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/Crypto.h"
#include "core/Debug.h"
#include "engine/Engine.h"
#include "net/WebClient.h"
#include "net/WebRequest.h"

extern char** environ;

namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

namespace {

struct Options {
    int requests = 300;
    int rounds = 3;
    std::size_t size = 24 * 1024;
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A child process with its output in `log`; stopped with SIGTERM when it goes out of scope.
class Process {
public:
    Process(std::vector<std::string> argv, const fs::path& log) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        std::vector<char*> a;
        for (auto& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        if (posix_spawnp(&pid_, a[0], &fa, nullptr, a.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Process() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        Wait();
    }
    bool started() const { return pid_ > 0; }
    // Waits for the end; the exit status (or -1).
    int Wait() {
        int st = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &st, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

private:
    pid_t pid_ = -1;
};

double Since(WallClock::time_point start) {
    return std::chrono::duration<double>(WallClock::now() - start).count();
}

// Every URL sent at once by the app's client; frames run back to back, or paced to `fps`.
// Seconds until all are in, or a negative value when one failed.
double AppClient(const std::vector<std::string>& urls, double fps, std::size_t size) {
    Engine engine;
    WebClient client(engine);
    const auto start = WallClock::now();
    std::vector<std::shared_ptr<WebRequest>> requests;
    for (const auto& url : urls) {
        requests.push_back(WebRequest::Get(url));
        requests.back()->SendWebRequest();
    }
    auto allDone = [&] {
        return std::all_of(requests.begin(), requests.end(), [](const auto& r) { return r->isDone(); });
    };
    auto next = WallClock::now();
    while (!allDone()) {
        engine.Step(fps > 0 ? 1.0 / fps : 0.0);
        if (fps > 0) {
            next += std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(1.0 / fps));
            std::this_thread::sleep_until(next);
        }
        if (Since(start) > 120) return -1;
    }
    const double seconds = Since(start);
    for (const auto& r : requests)
        if (r->result() != WebRequest::Result::Success || r->downloadedBytes() != size) {
            std::fprintf(stderr, "web_client_bench: %s: %s\n", r->url().c_str(), r->error().c_str());
            return -1;
        }
    return seconds;
}

// The same URLs with `curl --parallel`, at most `parallel` transfers at once.
double Curl(const fs::path& work, const std::vector<std::string>& urls, int parallel) {
    const fs::path config = work / "urls.curl";
    {
        std::ofstream out(config);
        for (const auto& url : urls) out << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
    }
    const auto start = WallClock::now();
    Process curl({"curl", "--silent", "--fail", "--parallel", "--parallel-immediate", "--parallel-max",
                  std::to_string(parallel), "--config", config.string()},
                 work / "curl.log");
    const int status = curl.Wait();
    const double seconds = Since(start);
    if (status != 0) {
        std::fprintf(stderr, "web_client_bench: curl exited with %d: %s\n", status,
                     Slurp(work / "curl.log").c_str());
        return -1;
    }
    return seconds;
}

void Keep(double& best, double seconds) {
    if (seconds >= 0 && (best < 0 || seconds < best)) best = seconds;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--requests")
            o.requests = std::stoi(v);
        else if (a == "--rounds")
            o.rounds = std::stoi(v);
        else if (a == "--size")
            o.size = std::stoul(v);
    }
    // The client logs every completed request; only errors matter here.
    Debug::SetSink([](Debug::Kind kind, std::string_view text) {
        if (kind == Debug::Kind::Error) std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    });
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path service = self.parent_path().parent_path() / "service" / "fixlane-content-service";
    if (!fs::exists(service)) {
        std::fprintf(stderr, "web_client_bench: %s is not built\n", service.c_str());
        return 1;
    }

    // One picture file per request, each with its own bytes.
    const fs::path work = fs::temp_directory_path() / ("fixlane-client-bench-" + std::to_string(getpid()));
    fs::create_directories(work / "root" / "bucket" / "ProductImgage");
    fs::create_directories(work / "root" / "content");
    std::mt19937 rng(7);
    for (int i = 0; i < o.requests; ++i) {
        std::string bytes(o.size, '\0');
        for (auto& c : bytes) c = static_cast<char>(rng());
        std::ofstream(work / "root" / "bucket" / "ProductImgage" / ("Bench" + std::to_string(i) + ".png"),
                      std::ios::binary)
            << bytes;
    }
    std::ofstream(work / "service.json") << "{\"tokenSalt\":\"bench-salt-14c\",\"serviceSecret\":\""
                                         << Crypto::HexEncode(Crypto::RandomBytes(24)) << "\"}";
    Process svc({service.string(), "--root", (work / "root").string(), "--port", "0", "--settings",
                 (work / "service.json").string()},
                work / "service.log");
    int port = 0;
    for (int i = 0; i < 500 && port == 0; ++i) {
        std::string log = Slurp(work / "service.log");
        if (auto at = log.find("listening on http://127.0.0.1:");
            at != std::string::npos && log.find('\n', at) != std::string::npos)
            port = std::stoi(log.substr(at + 30));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!svc.started() || port == 0) {
        std::fprintf(stderr, "web_client_bench: the service did not start: %s\n",
                     Slurp(work / "service.log").c_str());
        return 1;
    }
    std::vector<std::string> urls;
    for (int i = 0; i < o.requests; ++i)
        urls.push_back("http://127.0.0.1:" + std::to_string(port) + "/bucket/ProductImgage/Bench" +
                       std::to_string(i) + ".png");

    const int cap = static_cast<int>(WebClient::kMaxConnectionsPerHost);
    double curlAll = -1, curlCap = -1, appFast = -1, appPaced = -1;
    for (int round = 0; round < o.rounds; ++round) {
        Keep(curlAll, Curl(work, urls, std::min(o.requests, 300)));
        Keep(curlCap, Curl(work, urls, cap));
        Keep(appFast, AppClient(urls, 0, o.size));
        Keep(appPaced, AppClient(urls, 60, o.size));
    }
    fs::remove_all(work);

    auto show = [](const std::string& what, double seconds, double baseline) {
        if (seconds < 0) {
            std::printf("  %-40s    failed\n", what.c_str());
            return;
        }
        std::printf("  %-40s %7.3f s", what.c_str(), seconds);
        if (baseline > 0) std::printf("   %6.2f x the baseline", seconds / baseline);
        std::printf("\n");
    };
    std::printf(
        "%d picture requests of %zu bytes at once from fixlane-content-service on loopback\n"
        "(best of %d rounds; a ratio above 1 is slower than the baseline)\n",
        o.requests, o.size, o.rounds);
    const std::string capped = "curl --parallel-max " + std::to_string(cap);
    show("baseline  " + capped, curlCap, -1);
    show("          curl --parallel, all at once", curlAll, curlCap);
    show("app WebClient, frames back to back", appFast, curlCap);
    show("app WebClient, 60 frames a second", appPaced, curlCap);
    auto goal = [](const char* name, double seconds, double baseline, double target) {
        if (seconds < 0 || baseline <= 0) {
            std::printf("goal %s: failed vs baseline (target %.2f) missed\n", name, target);
            return;
        }
        const double ratio = seconds / baseline;
        std::printf("goal %s: %.3f s vs %.3f s = %.2f (target %.2f) %s\n", name, seconds, baseline, ratio,
                    target, ratio <= target ? "met" : "missed");
    };
    goal("pictures-at-60fps", appPaced, curlCap, 1.2);
    goal("pictures-frames-back-to-back", appFast, curlCap, 1.2);
    return appFast < 0 || appPaced < 0 ? 1 : 0;
}
