/*
 * Gives tests throwaway folders, whole-file reads and writes, loopback ports and child processes
 * with a time limit. Programs are started with posix_spawn: file actions prepare the child's
 * descriptors, then the parent polls waitpid without blocking against a steady-clock deadline. Run
 * is built from TempDir and ChildProcess, while RunWith does its own spawning to split the two
 * output streams, change folder and filter the environment. Both report an end the same way: the
 * exit code, or the negated signal number.
 */
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        // The process id keeps parallel test programs apart, and the random part separates folders
        // within one program.
        auto p = base / ("fixlane-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        std::error_code ec;
        // create_directory returns false when the name already exists, so another test's folder is
        // not taken over and the loop draws a new name.
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    std::abort();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters because an exception
    // leaving a destructor ends the program.
    std::filesystem::remove_all(path_, ec);
}

// Binding to port 0 makes the kernel choose a port, and getsockname reads the choice back. The
// socket is closed before returning, so nothing reserves the port and the caller should bind it
// soon.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    // A bare file name has an empty parent path, which is not a folder that could be created.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

namespace {
// The pointers borrow the strings' own buffers, so args must stay alive and unchanged until the
// spawn call is done. The closing null marks the end of the list for posix_spawn.
std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> out;
    for (const auto& a : args) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}
}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& logFile,
                           const std::vector<std::string>& extraEnv, int passFd) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (!logFile.empty()) {
        posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // File actions run in the order they were added, so descriptor 1 is already the log when
        // it is copied to 2, and both streams land in one file.
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
    }
    // A copy above the standard descriptors, so dup2 never maps a descriptor onto itself (which
    // would keep its close-on-exec flag).
    const int passed = passFd >= 0 ? ::fcntl(passFd, F_DUPFD_CLOEXEC, 10) : -1;
    if (passed >= 0) posix_spawn_file_actions_adddup2(&fa, passed, 3);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& e : extraEnv) env.push_back(e);
    auto a = Argv(argv);
    auto envp = Argv(env);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so a[0] must be a path to the program. On failure pid_
    // stays -1 and started() is false.
    if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&fa);
    // Closes just the parent's duplicate; the caller still owns passFd.
    if (passed >= 0) ::close(passed);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) Stop();
}

// Asks with SIGTERM first, then uses SIGKILL after ten seconds. A child that has already been
// reaped gets no signal, since its process id may belong to another process by then.
int ChildProcess::Stop() {
    if (pid_ <= 0) return -1;
    if (status_) return *status_;
    ::kill(pid_, SIGTERM);
    if (auto s = Wait(10.0)) return *s;
    ::kill(pid_, SIGKILL);
    return Wait(10.0).value_or(-9);
}

std::optional<int> ChildProcess::Wait(double seconds) {
    // A child can be reaped once, so the first result is kept and later calls return it.
    if (status_) return status_;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        int st = 0;
        pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            // Exit code 3 is stored as 3, and death by SIGKILL (signal 9) as -9.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
            return status_;
        }
        if (std::chrono::steady_clock::now() > until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int Run(const std::vector<std::string>& argv, std::string* output) {
    TempDir tmp;
    auto log = (tmp.path() / "out.txt").string();
    // Declared after tmp and so destroyed first: a child still running after the time-out is
    // stopped before its log folder is removed.
    ChildProcess p(argv, log);
    if (!p.started()) return -1;
    auto st = p.Wait(600.0);
    if (output) *output += ReadFile(log);
    return st.value_or(-1);
}

int RunWith(const std::vector<std::string>& argv, const RunOptions& options) {
    TempDir tmp;
    const auto outFile = (tmp.path() / "out.txt").string(), errFile = (tmp.path() / "err.txt").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, options.cwd.c_str());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        // Just inherited entries are filtered, so a name listed in both unset and env reaches the
        // child with the value from env.
        for (const auto& u : options.unset) drop = drop || u == name;
        if (!drop) env.push_back(std::move(entry));
    }
    for (const auto& e : options.env) env.push_back(e);
    auto a = Argv(argv);
    auto envp = Argv(env);
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&fa);
    if (!spawned) return -1;
    int status = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.seconds);
    int code = -1;
    while (true) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            break;
        }
        // On time-out the child is killed and reaped with a blocking wait, code stays -1, and the
        // output written so far is still collected below.
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (options.out) *options.out += ReadFile(outFile);
    if (options.err) *options.err += ReadFile(errFile);
    return code;
}

std::string ReadableAccessLog(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t nl = text.find('\n', at);
        const bool whole = nl != std::string::npos;
        // A last line without a newline runs to the end of the text and gets no newline in the
        // result either.
        if (!whole) nl = text.size();
        const std::string line = text.substr(at, nl - at);
        at = nl + 1;
        // With exceptions off, text that is not JSON gives a discarded value, which is no object,
        // so the line is copied as it is.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("method") && j.contains("status") && j.contains("outcome")) {
            char ms[32];
            std::snprintf(ms, sizeof ms, "%.3f", j.value("ms", 0.0));
            // For example, method GET, path /a, status 200, bytes 12, ms 1.5 and outcome ok become
            // "GET /a 200 12 1.500 ok".
            out += j.value("method", std::string()) + " " + j.value("path", std::string()) + " " +
                   std::to_string(j.value("status", 0)) + " " + std::to_string(j.value("bytes", 0ull)) + " " +
                   ms + " " + j.value("outcome", std::string());
        } else {
            out += line;
        }
        if (whole) out += '\n';
    }
    return out;
}

bool WaitForPort(int port, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        // Each attempt uses a new socket, because the state of one whose connect failed is not
        // portable to rely on.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::filesystem::path SourceDir() {
#ifdef FIXLANE_SOURCE_DIR
    return FIXLANE_SOURCE_DIR;
#else
    return std::filesystem::current_path();
#endif
}

std::filesystem::path BinaryDir() {
#ifdef FIXLANE_BINARY_DIR
    return FIXLANE_BINARY_DIR;
#else
    return std::filesystem::current_path();
#endif
}

}  // namespace testsupport
