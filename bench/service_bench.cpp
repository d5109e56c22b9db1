// Content service benchmark: the real fixlane-content-service beside nginx in the same run, on the
// same root and the same pinned cores, each load printed side by side. Nothing is asserted.
//
//   service_bench [--cores 0,1] [--seconds 5] [--big-mib 128] [--exchange-clients 8]
//
// Loads: 200 concurrent downloaders of a big file (throughput, wrk); small-file requests per second
// with keep-alive from 50 clients (wrk); 200 slow clients reading 20 MB/s each (time to first byte,
// our own poll loop); full token exchanges per second. Peak resident memory of each server is read
// after every load (the peak is reset before it).
#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/Crypto.h"

// Starts the content service and nginx as child processes on one set of cores, loads them from the
// remaining cores and prints a row per server with the peak memory of its processes. main fills a
// scratch directory that both servers use as their root, pins itself before spawning so that later
// threads and children inherit the mask, and gives each Server a port only once it can be used.
// Two loads run wrk through Capture and parse its report; the slow clients and the token exchanges
// run inside this process. nginx comes first in each compared load, because the service's ratio
// divides by its figure.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    std::string cores = "0,1";
    double seconds = 5;
    int bigMiB = 128;
    int exchangeClients = 8;
};

// A file that is missing or cannot be opened gives an empty string, not an error. The log polling
// in main and the /proc scan rely on that, since a log may not exist yet and a process may vanish
// between listing and reading.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Owns one child process for the length of a scope: the constructor spawns it, the destructor asks
// it to end and reaps it. main's early returns therefore stop a server that is already running.
class Process {
public:
    // argv is taken by value because posix_spawnp wants writable char pointers; they point into
    // this copy, which lives until the call returns. A name without a slash, such as taskset, is
    // looked up in PATH.
    Process(std::vector<std::string> argv, const fs::path& log) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Must follow the open of descriptor 1: the actions run in the order added, so standard
        // error ends up in the same log as standard output.
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        std::vector<char*> a;
        for (auto& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        // posix_spawnp returns an error number and leaves the pid unspecified on failure, so -1 is
        // put back for started() and the destructor to test.
        if (posix_spawnp(&pid_, a[0], &fa, nullptr, a.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Process() {
        // Without this test a failed spawn would reach kill with -1, which signals every process
        // the user may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Runs argv to completion; its standard output.
std::string Capture(std::vector<std::string> argv) {
    // The name depends only on our own pid, so successive calls reuse the same file and two calls
    // must not overlap. Only standard output goes there; the child's standard error stays on ours.
    fs::path out = fs::temp_directory_path() / ("fixlane-bench-" + std::to_string(getpid()) + ".out");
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
    // Read only after waitpid, when the child has written everything. If the spawn failed there is
    // no output, the result is empty and Wrk leaves its figures at zero.
    std::string s = Slurp(out);
    fs::remove(out);
    return s;
}

// Tries up to 500 times with a 10 ms pause, so a port that refuses at once is given up after about
// five seconds. Each try uses a new client, and only status 200 counts as ready.
bool WaitForHttp(int port, const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        httplib::Client c("127.0.0.1", port);
        if (auto r = c.Get(path.c_str()); r && r->status == 200) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Splits at commas: "0,1" gives {0, 1} and an empty string gives an empty list. Each core has to
// be named on its own, and text that is not a number makes stoi throw.
std::vector<int> CoreList(const std::string& list) {
    std::vector<int> out;
    std::stringstream ss(list);
    for (std::string item; std::getline(ss, item, ',');) out.push_back(std::stoi(item));
    return out;
}

// Cores this process may use other than the server's, as a taskset list ("" when there are none).
std::string ClientCores(const std::string& serverCores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    auto server = CoreList(serverCores);
    std::string list;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (!CPU_ISSET(c, &set) || std::find(server.begin(), server.end(), c) != server.end()) continue;
        list += (list.empty() ? "" : ",") + std::to_string(c);
    }
    return list;
}

// An empty list leaves the mask as it is, so clients then share the servers' cores. The mask
// applies to the calling thread and is inherited by threads and children created afterwards; the
// servers override it through taskset.
void PinToCores(const std::string& list) {
    if (list.empty()) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : CoreList(list)) CPU_SET(c, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// The server's processes: the service is one; nginx is a master and its workers.
std::vector<pid_t> ProcessTree(pid_t root) {
    std::vector<pid_t> out{root};
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        // Process directories have numeric names; the other entries of /proc are skipped. The cast
        // matters because isdigit is undefined for negative char values.
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        std::string stat = Slurp(e.path() / "stat");
        // The line reads "pid (name) state ppid ...", and the name may itself hold spaces or
        // brackets. Searching for the last ')' and skipping two characters lands on the state
        // whatever the name is.
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == root) out.push_back(std::stoi(name));
    }
    return out;
}

// Finds the line that begins with field and parses what follows: for "VmHWM:     5120 kB" stol
// skips the blanks, stops before the unit and gives 5120. A process that has ended, or a missing
// field, counts as 0.
long StatusKiB(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return 0;
}

// Peak memory since the last reset, summed over the server's processes, in MiB.
struct PeakRss {
    pid_t root = -1;
    void Reset() const {
        // Writing 5 to clear_refs makes Linux set the peak resident size (VmHWM) back to the
        // current size. Memory that a server still holds from an earlier load therefore remains in
        // the next peak.
        for (pid_t p : ProcessTree(root)) std::ofstream("/proc/" + std::to_string(p) + "/clear_refs") << "5";
    }
    double MiB() const {
        long kib = 0;
        for (pid_t p : ProcessTree(root)) kib += StatusKiB(p, "VmHWM:");
        return kib / 1024.0;
    }
};

// Port 0 means not running: the loads that compare both servers skip such an entry, and main fills
// the port in once it is known.
struct Server {
    std::string name;
    int port = 0;
    PeakRss rss;
    bool up() const { return port > 0; }
};

// "1.23GB" -> bytes.
double WrkSize(const std::string& s) {
    double v = std::stod(s);
    if (s.find("GB") != std::string::npos) return v * (1 << 30);
    if (s.find("MB") != std::string::npos) return v * (1 << 20);
    if (s.find("KB") != std::string::npos) return v * (1 << 10);
    return v;
}

struct WrkResult {
    double requestsPerSecond = 0;
    double bytesPerSecond = 0;
    std::string errors;
};

WrkResult Wrk(const std::string& url, int connections, double seconds, const std::string& clientCores) {
    // One wrk thread per client core, but no more than there are connections, at least 1 and at
    // most 8. 200 connections on 6 client cores give 6 threads; without client cores of their own
    // it is 2.
    int threads =
        std::max<int>(1, std::min<int>(connections, clientCores.empty() ? 2 : CoreList(clientCores).size()));
    threads = std::min(threads, 8);
    std::vector<std::string> argv = {"wrk",
                                     "-t",
                                     std::to_string(threads),
                                     "-c",
                                     std::to_string(connections),
                                     "-d",
                                     std::to_string(static_cast<int>(seconds)) + "s",
                                     "--timeout",
                                     "30s",
                                     url};
    // Put in front of the finished command, so that wrk becomes taskset's argument and runs on the
    // client cores.
    if (!clientCores.empty()) argv.insert(argv.begin(), {"taskset", "-c", clientCores});
    std::string out = Capture(argv);
    WrkResult r;
    std::smatch m;
    // A pattern that does not match leaves its field at 0, so a wrk that is not installed or that
    // failed shows up as zero rates.
    if (std::regex_search(out, m, std::regex("Requests/sec:\\s+([0-9.]+)")))
        r.requestsPerSecond = std::stod(m[1]);
    if (std::regex_search(out, m, std::regex("Transfer/sec:\\s+([0-9.]+[KMG]?B)")))
        r.bytesPerSecond = WrkSize(m[1]);
    // Takes the first such line of wrk's report as it stands; main prints it under the row, as a
    // rate with errors in it says less.
    if (std::regex_search(out, m, std::regex("Socket errors:[^\\n]*|Non-2xx[^\\n]*"))) r.errors = m[0];
    return r;
}

// Returns a connected blocking socket on loopback that the caller has to close, or -1 when the
// connection fails.
int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connect because the TCP window scale is agreed during the handshake. A small
    // fixed receive buffer keeps unread data waiting on the server's side, so a slow reader really
    // holds the server back.
    int small = 64 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct SlowResult {
    double medianMs = 0, worstMs = 0;
    double probeWorstMs = 0;  // a fresh small request while the slow clients read
    // Counts both connections that could not be opened and those that never received a byte.
    int failed = 0;
};

// `clients` connections each fetch `path` and read it no faster than `rate` bytes a second for
// `seconds`; their times to first byte, and that of fresh requests for `probe` meanwhile.
SlowResult SlowClients(int port, const std::string& path, const std::string& probe, int clients, double rate,
                       double seconds) {
    struct Slow {
        int fd;
        Clock::time_point sent;
        double firstMs = -1;
        std::uint64_t got = 0;
    };
    std::vector<Slow> slow;
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
    SlowResult r;
    for (int i = 0; i < clients; ++i) {
        int fd = Connect(port);
        if (fd < 0) {
            ++r.failed;
            continue;
        }
        // The clock is read before the request goes out, so the time to first byte includes the
        // send.
        slow.push_back({fd, Clock::now()});
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    }
    std::atomic<bool> done{false};
    std::atomic<double> probeWorst{0};
    // Runs beside the poll loop and opens a new connection each time, so its figure includes
    // connecting. It uses locals of this function by reference and has to be joined before they go
    // away.
    std::thread prober([&] {
        while (!done) {
            httplib::Client c("127.0.0.1", port);
            auto start = Clock::now();
            auto res = c.Get(probe.c_str());
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // The load followed by a store is enough, as this thread is the only writer.
            if (res && res->status == 200) probeWorst = std::max(probeWorst.load(), ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto begin = Clock::now();
    std::vector<char> buf(256 * 1024);
    // Entry i belongs to slow[i] throughout, which holds because slow no longer changes size from
    // here on.
    std::vector<pollfd> fds(slow.size());
    while (Clock::now() - begin < std::chrono::duration<double>(seconds)) {
        // Taken once per pass, so the choice of who may read and the size of the read below use
        // the same budget.
        const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        for (std::size_t i = 0; i < slow.size(); ++i) {
            // A client may read until it has caught up with rate * elapsed. One that has had no
            // byte yet is watched regardless, so that pacing cannot delay its first byte. The
            // others are passed with no events, for which poll still reports errors and hang-ups.
            const bool mayRead = slow[i].firstMs < 0 || slow[i].got < rate * elapsed;
            fds[i] = {slow[i].fd, static_cast<short>(mayRead ? POLLIN : 0), 0};
        }
        ::poll(fds.data(), fds.size(), 5);
        for (std::size_t i = 0; i < slow.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // What is left of the budget: at 20 MB/s after 1 s, a client with 19,900,000 bytes may
            // take 100,000 more. The floor of 1 avoids a zero-length read at the start and keeps a
            // negative remainder out of the unsigned cast. The buffer size caps it at 262,144
            // bytes a read.
            auto allowed =
                static_cast<std::uint64_t>(std::max(1.0, rate * elapsed - static_cast<double>(slow[i].got)));
            ssize_t n = ::recv(slow[i].fd, buf.data(), std::min<std::uint64_t>(allowed, buf.size()), 0);
            if (n <= 0) continue;
            if (slow[i].firstMs < 0)
                slow[i].firstMs =
                    std::chrono::duration<double, std::milli>(Clock::now() - slow[i].sent).count();
            slow[i].got += static_cast<std::uint64_t>(n);
        }
    }
    done = true;
    // After the join no probe is in flight, so probeWorst is final when it is copied into the
    // result.
    prober.join();
    std::vector<double> firsts;
    for (auto& s : slow) {
        if (s.firstMs >= 0) {
            firsts.push_back(s.firstMs);
        } else {
            ++r.failed;
        }
        ::close(s.fd);
    }
    std::sort(firsts.begin(), firsts.end());
    if (!firsts.empty()) {
        // For an even count this is the upper of the two middle values: index 100 of 200.
        r.medianMs = firsts[firsts.size() / 2];
        r.worstMs = firsts.back();
    }
    r.probeWorstMs = probeWorst;
    return r;
}

// The MD5 digest of hash is 16 bytes long, just what AES-128 takes as its key. The result is
// Base64 text; the token exchange in main passes it as a query parameter.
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
    auto start = Clock::now();
    for (int t = 0; t < clients; ++t) {
        // t is copied because the loop variable goes on changing while the thread runs; the rest
        // is shared by reference and outlives the threads through the join.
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
    // Measured after the joins, because units under way when stop is set are still finished and
    // counted. Dividing by the requested seconds would overstate the rate.
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return {static_cast<double>(done) / elapsed, failed};
}

void WriteRandomFile(const fs::path& p, std::uint64_t bytes) {
    std::ofstream out(p, std::ios::binary);
    // The fixed seed gives the same bytes in each run, so results do not vary with the content.
    std::mt19937_64 rng(42);
    // 131,072 words of 8 bytes, thus 1 MiB a block. The last write is cut to what remains: for the
    // 2048-byte file one block is filled and only 2048 bytes of it are written.
    std::vector<std::uint64_t> block(1 << 17);
    for (std::uint64_t written = 0; written < bytes; written += block.size() * 8) {
        for (auto& w : block) w = rng();
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min<std::uint64_t>(block.size() * 8, bytes - written)));
    }
}

void Row(const char* what, const Server& s, const std::string& value, double rssMiB) {
    std::printf("  %-28s %-26s %14s   peak RSS %7.1f MiB\n", what, s.name.c_str(), value.c_str(), rssMiB);
}

// Fixed(1.234, "x nginx", 2) gives "1.23 x nginx"; without decimals the value is rounded to a
// whole number.
std::string Fixed(double v, const char* unit, int decimals = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f %s", decimals, v, unit);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--cores") {
            o.cores = v;
        } else if (a == "--seconds") {
            o.seconds = std::stod(v);
        } else if (a == "--big-mib") {
            o.bigMiB = std::stoi(v);
        } else if (a == "--exchange-clients") {
            o.exchangeClients = std::stoi(v);
        }
    }
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path service = self.parent_path().parent_path() / "service" / "fixlane-content-service";
    if (!fs::exists(service)) {
        std::fprintf(stderr, "service_bench: %s is not built\n", service.c_str());
        return 1;
    }
    const std::string clientCores = ClientCores(o.cores);
    PinToCores(clientCores);
    const int serverCores = static_cast<int>(CoreList(o.cores).size());

    fs::path work = fs::temp_directory_path() / ("fixlane-service-bench-" + std::to_string(getpid()));
    for (const char* d : {"bucket", "content", "lang", "clips", "welcome", "data"})
        fs::create_directories(work / "root" / d);
    WriteRandomFile(work / "root" / "bucket" / "big.bin", static_cast<std::uint64_t>(o.bigMiB) << 20);
    WriteRandomFile(work / "root" / "bucket" / "small.json", 2048);
    std::ofstream(work / "root" / "content" / "A-Bench_1.corvex") << "bundle";
    const std::string salt = "bench-salt-14c", secret = Crypto::HexEncode(Crypto::RandomBytes(24));
    std::ofstream(work / "service.json") << "{\"tokenSalt\":\"" << salt << "\",\"serviceSecret\":\"" << secret
                                         << "\",\"threads\":" << serverCores << ",\"maxConnections\":8192}";

    std::printf("fixlane-content-service beside nginx (servers on cores %s, clients on %s)\n",
                o.cores.c_str(), clientCores.empty() ? "the same cores" : clientCores.c_str());
    Process svc({"taskset", "-c", o.cores, service.string(), "--root", (work / "root").string(), "--port",
                 "0", "--settings", (work / "service.json").string()},
                work / "service.log");
    Server ours{"fixlane-content-service", 0, {svc.pid()}};
    for (int i = 0; i < 500 && ours.port == 0; ++i) {
        std::string log = Slurp(work / "service.log");
        if (auto at = log.find("listening on http://127.0.0.1:");
            at != std::string::npos && log.find('\n', at) != std::string::npos)
            ours.port = std::stoi(log.substr(at + 30));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!svc.started() || ours.port == 0 || !WaitForHttp(ours.port, "/healthz")) {
        std::fprintf(stderr, "service_bench: the service did not start: %s\n",
                     Slurp(work / "service.log").c_str());
        return 1;
    }

    // nginx as it is usually run for static files: sendfile, keep-alive, an access log like ours.
    const int nginxPort = 18000 + getpid() % 1000;
    fs::create_directories(work / "nginx");
    std::ofstream(work / "nginx" / "nginx.conf")
        << "worker_processes " << serverCores << ";\ndaemon off;\npid "
        << (work / "nginx" / "nginx.pid").string()
        << ";\nworker_rlimit_nofile 20000;\nevents { worker_connections 8192; }\nhttp {\n access_log "
        << (work / "nginx" / "access.log").string()
        << ";\n sendfile on;\n tcp_nopush on;\n keepalive_requests 1000000;\n"
        << " client_body_temp_path " << (work / "nginx").string() << ";\n"
        << " server { listen 127.0.0.1:" << nginxPort << "; root " << (work / "root").string() << "; }\n}\n";
    Process nginxProcess({"taskset", "-c", o.cores, "/usr/sbin/nginx", "-e", "stderr", "-p",
                          (work / "nginx").string(), "-c", (work / "nginx" / "nginx.conf").string()},
                         work / "nginx" / "nginx.log");
    Server nginx{"nginx", 0, {nginxProcess.pid()}};
    if (fs::exists("/usr/sbin/nginx") && WaitForHttp(nginxPort, "/bucket/small.json")) nginx.port = nginxPort;
    if (!nginx.up()) std::printf("(nginx did not start: %s)\n", Slurp(work / "nginx" / "nginx.log").c_str());
    std::vector<Server*> servers{&nginx, &ours};

    auto url = [](const Server& s, const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(s.port) + path;
    };
    auto ratio = [](double a, double b) { return b > 0 ? Fixed(a / b, "x nginx", 2) : std::string("-"); };

    // One line per goal at the end: each measured against nginx in this run.
    struct Goal {
        std::string name;
        double value = 0, baseline = 0, target = 0;
        std::string unit;
    };
    std::vector<Goal> goals;

    // Big files: 200 downloaders at once.
    std::printf("\n1. big files: 200 concurrent downloaders of %d MiB, %.0f s (goal >= 0.9x nginx)\n",
                o.bigMiB, o.seconds);
    double bigBase = 0;
    for (auto* s : servers) {
        if (!s->up()) continue;
        s->rss.Reset();
        auto r = Wrk(url(*s, "/bucket/big.bin"), 200, o.seconds, clientCores);
        Row("throughput", *s, Fixed(r.bytesPerSecond / (1 << 20), "MiB/s"), s->rss.MiB());
        if (s == &nginx) bigBase = r.bytesPerSecond;
        if (s == &ours) {
            std::printf("  %-28s %-26s %14s\n", "", "ratio", ratio(r.bytesPerSecond, bigBase).c_str());
            goals.push_back({"big-files", r.bytesPerSecond / (1 << 20), bigBase / (1 << 20), 0.9, "MiB/s"});
        }
        if (!r.errors.empty()) std::printf("    (%s)\n", r.errors.c_str());
    }

    // Small files with keep-alive, at three loads.
    for (int connections : {10, 100, 1000}) {
        std::printf("\n2. small file (2 KiB), keep-alive, %d connections, %.0f s (goal >= 1.0x nginx)\n",
                    connections, o.seconds);
        double smallBase = 0;
        for (auto* s : servers) {
            if (!s->up()) continue;
            s->rss.Reset();
            auto r = Wrk(url(*s, "/bucket/small.json"), connections, o.seconds, clientCores);
            Row("requests", *s, Fixed(r.requestsPerSecond, "/s"), s->rss.MiB());
            if (s == &nginx) smallBase = r.requestsPerSecond;
            if (s == &ours) {
                std::printf("  %-28s %-26s %14s\n", "", "ratio",
                            ratio(r.requestsPerSecond, smallBase).c_str());
                goals.push_back({"small-files-" + std::to_string(connections) + "-connections",
                                 r.requestsPerSecond, smallBase, 1.0, "req/s"});
            }
            if (!r.errors.empty()) std::printf("    (%s)\n", r.errors.c_str());
        }
    }

    // Slow clients.
    std::printf(
        "\n3. 200 slow clients reading 20 MB/s each, %.0f s: time to first byte (goal within 2x nginx)\n",
        o.seconds);
    for (auto* s : servers) {
        if (!s->up()) continue;
        s->rss.Reset();
        auto r = SlowClients(s->port, "/bucket/big.bin", "/bucket/small.json", 200, 20e6, o.seconds);
        char value[96];
        std::snprintf(value, sizeof value, "median %.1f ms, worst %.1f ms", r.medianMs, r.worstMs);
        std::printf("  %-28s %-26s %30s   peak RSS %7.1f MiB\n", "first byte", s->name.c_str(), value,
                    s->rss.MiB());
        std::printf("  %-28s %-26s %30s\n", "fresh request meanwhile", "",
                    Fixed(r.probeWorstMs, "ms worst", 1).c_str());
        if (r.failed) std::printf("    (%d clients got no byte)\n", r.failed);
    }

    // Token exchanges.
    std::printf("\n4. token exchanges on %d pinned cores, %d clients, %.0f s (an exchange is two requests)\n",
                serverCores, o.exchangeClients, o.seconds);
    ours.rss.Reset();
    auto plain = Measure(o.exchangeClients, o.seconds, ours.port, [](httplib::Client& c, int, long) {
        auto r = c.Get("/healthz");
        return r && r->status == 200;
    });
    auto exchanges = Measure(o.exchangeClients, o.seconds, ours.port, [&](httplib::Client& c, int t, long i) {
        const std::string device = "bench-device-" + std::to_string(t) + "-" + std::to_string(i % 97);
        auto key = c.Get("/token/public/publickey/", {{"device_token", device}});
        if (!key || key->status != 200) return false;
        const std::string hash = key->body + salt;
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        const std::string token =
            "{\"key_name\":\"A-Bench_1.corvex\",\"time\":\"" + std::to_string(now) + "\"}";
        auto answer = c.Get("/token/content/contentid/",
                            {{"device_id", Encrypt(hash, device)}, {"token", Encrypt(hash, token)}});
        return answer && answer->status == 200;
    });
    Row("plain requests (baseline)", ours, Fixed(plain.perSecond, "/s"), ours.rss.MiB());
    Row("full exchanges", ours, Fixed(exchanges.perSecond, "/s"), ours.rss.MiB());
    if (exchanges.failures) std::printf("    (%ld exchanges failed)\n", exchanges.failures);

    std::printf("\n");
    for (const auto& g : goals) {
        const double r = g.baseline > 0 ? g.value / g.baseline : 0;
        std::printf("goal %s: %.0f %s vs nginx %.0f %s = %.2f (target %.1f) %s\n", g.name.c_str(), g.value,
                    g.unit.c_str(), g.baseline, g.unit.c_str(), r, g.target,
                    r >= g.target ? "met" : "missed");
    }

    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
