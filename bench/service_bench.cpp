// Content service benchmark: static-file throughput and token exchanges per second of the real
// fixlane-content-service on loopback, each printed beside a baseline measured in the same run.
//
//   service_bench [--cores 0,1] [--seconds 3] [--clients 8]
//
// The service (and nginx) run pinned to two cores; the clients run on the other cores when there
// are any. Throughput: a 256 MiB file read with the curl command line from the service, from
// nginx (sendfile on) and from a file:// URL. Exchanges: clients doing exactly what the app does
// (device key, then a signed URL), against the rate of plain requests on the same service.
#include <fcntl.h>
#include <httplib.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/Crypto.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string cores = "0,1";
    double seconds = 3;
    int clients = 8;
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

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
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// Runs argv to completion; its standard output.
std::string Capture(std::vector<std::string> argv) {
    fs::path out = fs::temp_directory_path() / ("fixlane-bench-" + std::to_string(getpid()) + ".out");
    {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> a;
        for (auto& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), environ) == 0) {
            int st = 0;
            ::waitpid(pid, &st, 0);
        }
        posix_spawn_file_actions_destroy(&fa);
    }
    std::string s = Slurp(out);
    fs::remove(out);
    return s;
}

bool WaitForHttp(int port, const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        httplib::Client c("127.0.0.1", port);
        if (auto r = c.Get(path.c_str()); r && r->status == 200) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Cores this process may use other than the server's, as a taskset list ("" when there are none).
std::string ClientCores(const std::string& serverCores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> server;
    std::stringstream ss(serverCores);
    for (std::string item; std::getline(ss, item, ',');) server.push_back(std::stoi(item));
    std::string list;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (!CPU_ISSET(c, &set) || std::find(server.begin(), server.end(), c) != server.end()) continue;
        list += (list.empty() ? "" : ",") + std::to_string(c);
    }
    return list;
}

// One curl read of `url`, in bytes per second.
double CurlSpeed(const std::string& url, const std::string& clientCores) {
    std::vector<std::string> argv = {"curl", "-s", "-o", "/dev/null", "-w", "%{speed_download}", url};
    if (!clientCores.empty()) argv.insert(argv.begin(), {"taskset", "-c", clientCores});
    std::string out = Capture(argv);
    return out.empty() ? 0 : std::stod(out);
}

void PinToCores(const std::string& list) {
    if (list.empty()) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    std::stringstream ss(list);
    for (std::string item; std::getline(ss, item, ',');) CPU_SET(std::stoi(item), &set);
    sched_setaffinity(0, sizeof set, &set);
}

std::string Encrypt(const std::string& hash, const std::string& text) {
    return Crypto::Base64Encode(Crypto::Aes128EcbEncrypt(Crypto::Md5(hash), text));
}

struct Rate {
    double perSecond = 0;
    long failures = 0;
};

// `clients` threads repeat `work` for `seconds`; completed units per second.
template <class Work>
Rate Measure(int clients, double seconds, int port, Work work) {
    std::atomic<long> done{0}, failed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            for (long i = 0; !stop; ++i) (work(c, t, i) ? done : failed)++;
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& th : threads) th.join();
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {static_cast<double>(done) / elapsed, failed};
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--cores")
            o.cores = v;
        else if (a == "--seconds")
            o.seconds = std::stod(v);
        else if (a == "--clients")
            o.clients = std::stoi(v);
    }
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path service = self.parent_path().parent_path() / "service" / "fixlane-content-service";
    if (!fs::exists(service)) {
        std::fprintf(stderr, "service_bench: %s is not built\n", service.c_str());
        return 1;
    }
    const std::string clientCores = ClientCores(o.cores);
    PinToCores(clientCores);

    fs::path work = fs::temp_directory_path() / ("fixlane-service-bench-" + std::to_string(getpid()));
    fs::create_directories(work / "root" / "bucket");
    fs::create_directories(work / "root" / "content");
    {
        std::ofstream big(work / "root" / "bucket" / "big.bin", std::ios::binary);
        std::mt19937_64 rng(42);
        std::vector<std::uint64_t> block(1 << 17);
        for (int i = 0; i < 256; ++i) {
            for (auto& w : block) w = rng();
            big.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * 8));
        }
        std::ofstream(work / "root" / "content" / "A-Bench_1.corvex") << "bundle";
    }
    const std::string salt = "bench-salt-14c", secret = Crypto::HexEncode(Crypto::RandomBytes(24));
    std::ofstream(work / "service.json")
        << "{\"tokenSalt\":\"" << salt << "\",\"serviceSecret\":\"" << secret << "\"}";

    std::printf("fixlane-content-service benchmark (server on cores %s, clients on %s)\n", o.cores.c_str(),
                clientCores.empty() ? "the same cores" : clientCores.c_str());
    Process svc({"taskset", "-c", o.cores, service.string(), "--root", (work / "root").string(), "--port",
                 "0", "--settings", (work / "service.json").string()},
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
    if (!svc.started() || port == 0 || !WaitForHttp(port, "/healthz")) {
        std::fprintf(stderr, "service_bench: the service did not start: %s\n",
                     Slurp(work / "service.log").c_str());
        return 1;
    }

    // Static files.
    const int nginxPort = 18000 + getpid() % 1000;
    std::unique_ptr<Process> nginx;
    if (fs::exists("/usr/sbin/nginx")) {
        fs::create_directories(work / "nginx");
        std::ofstream(work / "nginx" / "nginx.conf")
            << "worker_processes 2;\ndaemon off;\npid " << (work / "nginx" / "nginx.pid").string()
            << ";\nevents { worker_connections 256; }\nhttp {\n access_log off;\n sendfile on;\n tcp_nopush "
               "on;\n"
            << " client_body_temp_path " << (work / "nginx").string() << ";\n"
            << " server { listen 127.0.0.1:" << nginxPort << "; root " << (work / "root").string()
            << "; }\n}\n";
        nginx = std::make_unique<Process>(
            std::vector<std::string>{"taskset", "-c", o.cores, "/usr/sbin/nginx", "-e", "stderr", "-p",
                                     (work / "nginx").string(), "-c",
                                     (work / "nginx" / "nginx.conf").string()},
            work / "nginx" / "nginx.log");
        if (!WaitForHttp(nginxPort, "/bucket/../content/A-Bench_1.corvex")) nginx.reset();
    }
    // Rounds alternate between the three sources so that load from elsewhere on the machine falls on
    // all of them alike; the best round of each counts.
    const std::string ourUrl = "http://127.0.0.1:" + std::to_string(port) + "/bucket/big.bin";
    const std::string fileUrl = "file://" + (work / "root" / "bucket" / "big.bin").string();
    const std::string nginxUrl = "http://127.0.0.1:" + std::to_string(nginxPort) + "/bucket/big.bin";
    double ours = 0, file = 0, viaNginx = 0;
    for (int round = 0; round < 5; ++round) {
        ours = std::max(ours, CurlSpeed(ourUrl, clientCores));
        if (nginx) viaNginx = std::max(viaNginx, CurlSpeed(nginxUrl, clientCores));
        file = std::max(file, CurlSpeed(fileUrl, clientCores));
    }
    const double baseline = viaNginx > 0 ? viaNginx : file;
    std::printf("\nstatic file, 256 MiB over loopback (best of 5 curl reads, interleaved)\n");
    if (viaNginx > 0) std::printf("  baseline  nginx, sendfile      %8.0f MiB/s\n", viaNginx / (1 << 20));
    std::printf("  baseline  curl file://          %8.0f MiB/s\n", file / (1 << 20));
    std::printf("  fixlane-content-service         %8.0f MiB/s   %5.1f%% of %s (goal 80%%)\n",
                ours / (1 << 20), 100.0 * ours / baseline, viaNginx > 0 ? "nginx" : "file://");

    // Token exchanges.
    auto plain = Measure(o.clients, o.seconds, port, [](httplib::Client& c, int, long) {
        auto r = c.Get("/healthz");
        return r && r->status == 200;
    });
    auto exchanges = Measure(o.clients, o.seconds, port, [&](httplib::Client& c, int t, long i) {
        const std::string device = "bench-device-" + std::to_string(t) + "-" + std::to_string(i % 97);
        auto key = c.Get("/token/public/publickey/", {{"device_token", device}});
        if (!key || key->status != 200) {
            static std::atomic<int> shown{0};
            if (shown++ < 3)
                std::fprintf(
                    stderr, "device key failed: %s\n",
                    key ? std::to_string(key->status).c_str() : httplib::to_string(key.error()).c_str());
            return false;
        }
        const std::string hash = key->body + salt;
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        const std::string token =
            "{\"key_name\":\"A-Bench_1.corvex\",\"time\":\"" + std::to_string(now) + "\"}";
        auto url = c.Get("/token/content/contentid/",
                         {{"device_id", Encrypt(hash, device)}, {"token", Encrypt(hash, token)}});
        if (url && url->status == 200) return true;
        static std::atomic<int> shown{0};
        if (shown++ < 3)
            std::fprintf(stderr, "exchange failed: %s\n",
                         url ? (std::to_string(url->status) + " " + url->body).c_str()
                             : httplib::to_string(url.error()).c_str());
        return false;
    });
    std::printf("\ntoken exchanges (%d clients, %.0f s each; an exchange is two requests)\n", o.clients,
                o.seconds);
    std::printf("  baseline  plain requests        %8.0f /s\n", plain.perSecond);
    std::printf(
        "  exchanges                       %8.0f /s   %5.1f%% of the plain request rate halved"
        " (goal 1000/s)%s\n",
        exchanges.perSecond, 200.0 * exchanges.perSecond / plain.perSecond,
        exchanges.failures ? ("  (" + std::to_string(exchanges.failures) + " failed)").c_str() : "");
    std::error_code ec;
    nginx.reset();
    fs::remove_all(work, ec);
    return 0;
}
