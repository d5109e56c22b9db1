/*
 * Starts a real content service process for a test and hands out its URLs, credentials and output.
 * Construction does the work in order: choose or copy a root, draw the salt and secret, write the
 * settings file, launch the process, then poll its log until it announces a port. A step that
 * detects a failure leaves its message in error_ and ok_ stays false. Packed roots sit in one
 * program-wide cache behind a mutex, while settings, log and root copy live in the fixture's own
 * temporary directory.
 */
#include "support/ServiceFixture.h"

#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// Both bounds of the distribution are inclusive, hence size() - 1; an empty alphabet would wrap
// that to a huge index, so callers must pass at least one character.
std::string RandomText(std::size_t n, std::string_view alphabet) {
    std::random_device rd;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(alphabet[pick(rd)]);
    return s;
}

// One packed root per source folder and test program; packing draws pictures and runs ffmpeg.
struct PackedRoots {
    // Guards both maps and is held while packing runs, so two threads asking for the same source
    // cannot pack it twice.
    std::mutex mutex;
    std::map<fs::path, std::unique_ptr<TempDir>> roots;
    // The message of a failed packing by source: later fixtures get the same error at once instead
    // of repeating the slow run.
    std::map<fs::path, std::string> failures;
};

PackedRoots& Packed() {
    static PackedRoots p;
    return p;
}

// Looks up failures first, then finished roots, and packs only when neither knows the source. The
// key is the path as spelled, so "samples" and "./samples" would be packed separately.
bool PackedRoot(const fs::path& source, fs::path* root, std::string* error) {
    auto& p = Packed();
    std::lock_guard lock(p.mutex);
    if (auto f = p.failures.find(source); f != p.failures.end()) {
        *error = f->second;
        return false;
    }
    auto it = p.roots.find(source);
    if (it == p.roots.end()) {
        // The directory joins the cache only after the packer succeeds; on failure this local
        // owner drops it on return.
        auto dir = std::make_unique<TempDir>();
        std::string output;
        int rc = Run({(BinaryDir() / "tools" / "fixlane-pack").string(), source.string(),
                      (dir->path() / "root").string()},
                     &output);
        if (rc != 0) {
            p.failures[source] = *error = "fixlane-pack failed (" + std::to_string(rc) + "): " + output;
            return false;
        }
        it = p.roots.emplace(source, std::move(dir)).first;
    }
    *root = it->second->path() / "root";
    return true;
}

}  // namespace

// Three openssl runs that build on each other: a self-signed authority, a server key with its
// signing request, and the server certificate signed by that authority. The keys are written
// without a passphrase, so a service can load them unattended.
std::optional<TestCertificates> MakeTestCertificates(const fs::path& dir, const std::string& name,
                                                     std::string* error) {
    fs::create_directories(dir);
    TestCertificates c{dir / (name + "-ca.pem"), dir / (name + "-server.pem"), dir / (name + "-server.key")};
    const fs::path caKey = dir / (name + "-ca.key"), csr = dir / (name + "-server.csr"),
                   ext = dir / (name + "-server.ext");
    // Passed to the signing step, because the request carries no extensions. Clients match the
    // address they connect to against subjectAltName, so both the IP and localhost must be listed.
    WriteFile(ext,
              "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    const std::vector<std::vector<std::string>> steps = {
        {"openssl",
         "req",
         "-x509",
         "-newkey",
         "ec",
         "-pkeyopt",
         "ec_paramgen_curve:prime256v1",
         "-nodes",
         "-keyout",
         caKey.string(),
         "-out",
         c.caFile.string(),
         "-days",
         "2",
         "-subj",
         "/CN=" + name + " test CA",
         "-addext",
         "basicConstraints=critical,CA:TRUE",
         "-addext",
         "keyUsage=critical,keyCertSign,cRLSign"},
        {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         c.keyFile.string(), "-out", csr.string(), "-subj", "/CN=127.0.0.1"},
        {"openssl", "x509", "-req", "-in", csr.string(), "-CA", c.caFile.string(), "-CAkey", caKey.string(),
         "-CAcreateserial", "-out", c.certFile.string(), "-days", "2", "-extfile", ext.string()},
    };
    for (const auto& argv : steps) {
        std::string output;
        std::vector<std::string> resolved = argv;
        resolved[0] = "/usr/bin/openssl";
        if (int rc = Run(resolved, &output); rc != 0) {
            // argv[1] is the subcommand, so a failed signing step reads "openssl x509 failed (1):
            // ..." with openssl's own output after it.
            if (error) *error = "openssl " + argv[1] + " failed (" + std::to_string(rc) + "): " + output;
            return std::nullopt;
        }
    }
    return c;
}

ServiceFixture::ServiceFixture() : ServiceFixture(Options{}) {}

ServiceFixture::ServiceFixture(Options options) {
    ok_ = Start(options);
}

// Ends the process while dir_, which holds its settings and log, still exists.
ServiceFixture::~ServiceFixture() {
    Stop();
}

bool ServiceFixture::Start(const Options& options) {
    // Made even when the caller supplies a root, since the settings, the log and exported
    // analytics go here.
    dir_ = std::make_unique<TempDir>();
    if (!options.root.empty()) {
        // Used in place, not copied: AddContentFile then writes into the caller's own folder.
        root_ = options.root;
    } else {
        fs::path source = options.source.empty() ? SourceDir() / "samples" : options.source;
        fs::path packed;
        if (!PackedRoot(source, &packed, &error_)) return false;
        root_ = dir_->path() / "root";
        std::error_code ec;
        fs::copy(packed, root_, fs::copy_options::recursive, ec);
        if (ec) {
            error_ = "cannot copy the packed root: " + ec.message();
            return false;
        }
    }

    // The drawn alphabet has neither quote nor backslash, so the escaping below matters only for a
    // salt given in the options.
    salt_ =
        options.salt.empty()
            ? RandomText(
                  14,
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&()*+,-.:;<=>?@[]^_{|}~")
            : options.salt;
    secret_ = RandomText(48, "0123456789abcdef");
    // The salt may hold any printable character, quotes and backslashes included: escape for JSON.
    std::string saltJson;
    // A salt of a"b is written as a\"b in the settings, while salt_ keeps the plain form that
    // tests use.
    for (char c : salt_) {
        if (c == '"' || c == '\\') saltJson.push_back('\\');
        saltJson.push_back(c);
    }
    fs::path settings = dir_->path() / "service.json";
    // extraSettings is pasted in as bare members, without outer braces or a leading comma. The
    // default drainSeconds is left out when that text names its own, which keeps the key from
    // appearing twice.
    WriteFile(settings, "{\"tokenSalt\": \"" + saltJson + "\", \"serviceSecret\": \"" + secret_ +
                            "\", \"urlLifetimeSeconds\": " + std::to_string(options.urlLifetimeSeconds) +
                            ", \"tokenWindowSeconds\": " + std::to_string(options.tokenWindowSeconds) +
                            // A test's service stops within the fixture's patience unless told otherwise.
                            (options.extraSettings.find("\"drainSeconds\"") == std::string::npos
                                 ? ", \"drainSeconds\": 5"
                                 : "") +
                            (options.extraSettings.empty() ? "" : ", " + options.extraSettings) + "}");

    log_ = dir_->path() / "service.log";
    fs::path binary = BinaryDir() / "service" / "fixlane-content-service";
    // Port 0: the service picks a free port itself and prints it, so no other program can take it
    // between our choice and its bind.
    std::vector<std::string> argv{binary.string(), "--root",    root_.string(), "--port",         "0",
                                  "--bind",        "127.0.0.1", "--settings",   settings.string()};
    argv.insert(argv.end(), options.extraArgs.begin(), options.extraArgs.end());
    // The launcher goes in front of the finished command, giving for example prlimit
    // --nofile=256:256 -- fixlane-content-service --root and so on.
    argv.insert(argv.begin(), options.launcher.begin(), options.launcher.end());
    process_ = std::make_unique<ChildProcess>(argv, log_.string(), options.extraEnv);
    if (!process_->started()) {
        error_ = "cannot start " + binary.string();
        return false;
    }
    const std::string marker = "listening on http", host = "://127.0.0.1:";
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        std::string log = ReadFile(log_);
        auto at = log.find(marker);
        // The log is read while the service may still be writing it. Without waiting for the
        // line's end, a half-written 4711 could be taken for port 47.
        if (at != std::string::npos && log.find('\n', at) != std::string::npos) {
            at += marker.size();
            scheme_ = log.compare(at, 1, "s") == 0 ? "https" : "http";
            at = log.find(host, at);
            if (at == std::string::npos) {
                error_ = "service announced another address: " + log;
                return false;
            }
            port_ = std::stoi(log.substr(at + host.size()));
            if (WaitForPort(port_, 10.0)) return true;
            error_ = "service did not accept connections on port " + std::to_string(port_);
            return false;
        }
        // A wait of zero seconds only asks whether the process has ended, so an early exit is
        // reported with its log at once and not after the 20-second deadline.
        if (auto status = process_->Wait(0.0)) {
            error_ = "service exited with " + std::to_string(*status) + ": " + log;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error_ = "service did not report its address: " + ReadFile(log_);
    return false;
}

// Scheme and port come from the announcement Start read, so the URLs are usable only once ok() is
// true.
std::string ServiceFixture::BaseUrl() const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/";
}
std::string ServiceFixture::BucketUrl() const {
    return BaseUrl() + "bucket/";
}
std::string ServiceFixture::TokenUrl() const {
    return BaseUrl() + "token/";
}
std::string ServiceFixture::ContentUrl() const {
    return BaseUrl() + "content/";
}
std::string ServiceFixture::LanguageUrl() const {
    return BaseUrl() + "lang/";
}
std::string ServiceFixture::ClipsUrl() const {
    return BaseUrl() + "clips/";
}
std::string ServiceFixture::WelcomeUrl() const {
    return BaseUrl() + "welcome/";
}
std::string ServiceFixture::AnalyticsUrl() const {
    return BaseUrl() + "analytics/events";
}

void ServiceFixture::AddContentFile(const std::string& name, const std::string& bytes) const {
    WriteFile(root_ / "content" / name, bytes);
}

// Runs the service binary a second time as an exporter over the same root and settings, then reads
// its file back. It does not consult process_.
std::string ServiceFixture::StoredAnalytics() const {
    if (!dir_) return {};
    const fs::path out = dir_->path() / "exported-analytics.jsonl";
    std::string messages;
    // The settings too: they may name another database (a file or PostgreSQL).
    Run({(BinaryDir() / "service" / "fixlane-content-service").string(), "export-analytics", "--root",
         root_.string(), "--settings", (dir_->path() / "service.json").string(), "--out", out.string()},
        &messages);
    return ReadFile(out);
}

std::string ServiceFixture::Log() const {
    return ReadableAccessLog(RawLog());
}

std::string ServiceFixture::RawLog() const {
    // log_ is still empty when Start gave up before launching, for example because packing failed.
    return log_.empty() ? std::string() : ReadFile(log_);
}

int ServiceFixture::pid() const {
    return process_ ? process_->pid() : 0;
}

std::optional<int> ServiceFixture::Wait(double seconds) {
    if (!process_) return std::nullopt;
    return process_->Wait(seconds);
}

// Returns -1 when no process was ever created. process_ is kept afterwards, so pid() and Wait()
// still reach it, and the destructor calls ChildProcess::Stop once more after a test has stopped
// the service itself.
int ServiceFixture::Stop() {
    if (!process_) return -1;
    int status = process_->Stop();
    return status;
}

}  // namespace testsupport
