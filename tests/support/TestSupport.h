#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Helpers shared by the tests: temporary folders, free loopback ports, child processes.
namespace testsupport {

// A fresh folder under the system temp dir, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreePort();

void WriteFile(const std::filesystem::path& p, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& p);

// Runs argv with posix_spawn (no shell); stdout and stderr go to `logFile` when given.
class ChildProcess {
public:
    // `passFd`, when given, is the child's descriptor 3 (a listening socket the test made).
    ChildProcess(const std::vector<std::string>& argv, const std::string& logFile = "",
                 const std::vector<std::string>& extraEnv = {}, int passFd = -1);
    ~ChildProcess();  // SIGTERM, then waits
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool started() const { return pid_ > 0; }
    int pid() const { return pid_; }
    // Sends SIGTERM and waits; returns the exit status (or -signal).
    int Stop();
    // Waits for it to end by itself, up to `seconds`; nullopt on time-out.
    std::optional<int> Wait(double seconds);

private:
    int pid_ = -1;
    std::optional<int> status_;
};

// Runs argv to completion and returns its exit code; its output is appended to `output`.
int Run(const std::vector<std::string>& argv, std::string* output = nullptr);

// Runs argv to completion with stdout and stderr kept apart, from `cwd` when given, with
// `env` ("NAME=value") added to and `unset` (names) taken from this process's environment; returns
// the exit code, or -1 when it could not start or did not end within `seconds`.
struct RunOptions {
    std::string* out = nullptr;
    std::string* err = nullptr;
    std::filesystem::path cwd;
    std::vector<std::string> env;
    std::vector<std::string> unset;
    double seconds = 600.0;
};
int RunWith(const std::vector<std::string>& argv, const RunOptions& options);

// The service's output with each JSON access record written out the short way, one line each:
// "METHOD PATH STATUS BYTES MILLISECONDS OUTCOME" (milliseconds with three decimals), so tests can
// look for a request with a plain substring or pattern; every other line is kept as it is.
std::string ReadableAccessLog(const std::string& text);

// Polls until something accepts connections on 127.0.0.1:port, up to `seconds`.
bool WaitForPort(int port, double seconds = 10.0);

// The project's source and build folders (given to every test program by the build).
std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();

}  // namespace testsupport
