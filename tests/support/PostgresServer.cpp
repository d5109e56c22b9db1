#include "support/PostgresServer.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace testsupport {

namespace {

namespace fs = std::filesystem;

constexpr const char* kServerUser = "fixlane-pgtest";

std::string RandomPassword() {
    // Characters a URL carries as they are, and some that need care in a password.
    static const std::string chars = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789-_.~";
    std::random_device rd;
    std::string out;
    for (int i = 0; i < 24; ++i) out.push_back(chars[rd() % chars.size()]);
    return out;
}

}  // namespace

fs::path PostgresServer::BinDir() {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const fs::path bin = entry.path() / "bin";
        if (fs::exists(bin / "initdb", ec) && fs::exists(bin / "pg_ctl", ec) && fs::exists(bin / "psql", ec))
            found.push_back(bin);
    }
    if (found.empty()) return {};
    // The newest version: folders are named by major version number.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return std::stoi(a.parent_path().filename().string()) <
               std::stoi(b.parent_path().filename().string());
    });
    return found.back();
}

PostgresServer::PostgresServer() : bin_(BinDir()) {
    if (bin_.empty()) {
        error_ =
            "PostgreSQL is not installed (no initdb, pg_ctl and psql under /usr/lib/postgresql/*/bin; "
            "scripts/setup.sh test installs it)";
        return;
    }
    ok_ = Init() && Start() && Query("CREATE DATABASE fixlane").has_value();
    database_ = "fixlane";
}

PostgresServer::~PostgresServer() {
    if (running_) Stop();
}

int PostgresServer::RunAsServerUser(const std::vector<std::string>& argv, std::string* output) const {
    std::vector<std::string> command = argv;
    if (!user_.empty()) command.insert(command.begin(), {"/usr/sbin/runuser", "-u", user_, "--"});
    RunOptions options;
    options.out = options.err = output;
    options.seconds = 120;
    return RunWith(command, options);
}

bool PostgresServer::Init() {
    if (geteuid() == 0) {
        user_ = kServerUser;
        // Test programs running side by side may all find the user missing on a new machine:
        // useradd then fails for all but one (the user exists, or /etc/passwd is locked a moment).
        std::string out;
        for (int attempt = 0; !getpwnam(kServerUser) && attempt < 50; ++attempt) {
            if (Run({"/usr/sbin/useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                     kServerUser},
                    &out) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!getpwnam(kServerUser)) {
            error_ = "cannot make the user " + std::string(kServerUser) + " to run PostgreSQL: " + out;
            return false;
        }
        const passwd* pw = getpwnam(kServerUser);
        if (!pw || chown(dir_.path().c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            error_ = "cannot give " + dir_.str() + " to " + kServerUser;
            return false;
        }
    }
    password_ = RandomPassword();
    const fs::path pwfile = dir_ / "password";
    WriteFile(pwfile, password_ + "\n");
    fs::create_directories(dir_ / "socket");
    if (!user_.empty()) {
        const passwd* pw = getpwnam(kServerUser);
        if (chown(pwfile.c_str(), pw->pw_uid, pw->pw_gid) != 0 ||
            chown((dir_ / "socket").c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            error_ = "cannot give the server's files to " + std::string(kServerUser);
            return false;
        }
    }
    std::string out;
    if (RunAsServerUser({(bin_ / "initdb").string(), "-D", (dir_ / "data").string(), "-U", "fixlane",
                         "--pwfile=" + pwfile.string(), "--auth-host=scram-sha-256", "--auth-local=trust",
                         "-E", "UTF8", "--locale=C", "--no-sync"},
                        &out) != 0) {
        error_ = "initdb failed: " + out;
        return false;
    }
    port_ = FreePort();
    return true;
}

bool PostgresServer::Start() {
    std::string out;
    const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " +
                                (dir_ / "socket").string() + " -c fsync=off";
    if (RunAsServerUser({(bin_ / "pg_ctl").string(), "-D", (dir_ / "data").string(), "-l",
                         (dir_ / "server.log").string(), "-w", "-t", "60", "-o", options, "start"},
                        &out) != 0) {
        error_ = "pg_ctl start failed: " + out + Log();
        return false;
    }
    running_ = true;
    return true;
}

bool PostgresServer::Stop() {
    std::string out;
    if (RunAsServerUser({(bin_ / "pg_ctl").string(), "-D", (dir_ / "data").string(), "-w", "-t", "60", "-m",
                         "fast", "stop"},
                        &out) != 0) {
        error_ = "pg_ctl stop failed: " + out;
        return false;
    }
    running_ = false;
    return true;
}

std::string PostgresServer::Url() const {
    return "postgresql://fixlane:" + password_ + "@127.0.0.1:" + std::to_string(port_) + "/fixlane";
}

std::optional<std::string> PostgresServer::Query(const std::string& sql) const {
    std::string out, err;
    RunOptions options;
    options.out = &out;
    options.err = &err;
    options.env = {"PGPASSWORD=" + password_};
    const int rc =
        RunWith({(bin_ / "psql").string(), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-At", "-F", "|", "-h",
                 "127.0.0.1", "-p", std::to_string(port_), "-U", "fixlane", "-d", database_, "-c", sql},
                options);
    if (rc != 0) {
        error_ = "psql failed (" + std::to_string(rc) + "): " + err;
        return std::nullopt;
    }
    return out;
}

std::string PostgresServer::Log() const {
    std::error_code ec;
    return fs::exists(dir_ / "server.log", ec) ? ReadFile(dir_ / "server.log") : std::string();
}

}  // namespace testsupport
