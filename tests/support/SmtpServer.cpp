/*
 * Gives tests an SMTP server on loopback whose port stays the same across stops and starts. One
 * listening socket is bound at construction and lent in turn to a Python child process or to a
 * thread that stands in for it; Answer switches that thread, and Start must retire it before the
 * child takes over. The child stores accepted mails as JSON files that Messages reads back, and
 * prints to a log in which Start looks for the ready line.
 */
#include "support/SmtpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// The seven arguments are read by position and must match the list Start passes. Each record is
// written under a .tmp name and then renamed, so Messages, which takes only .json files, does not
// see one half written.
constexpr const char* kScript = R"py(
import asyncio, email, email.policy, json, os, socket, ssl, sys
from aiosmtpd.smtp import SMTP
from aiosmtpd.smtp import AuthResult, LoginPassword

mode, out, user, password, refuse, cert, key = sys.argv[1:8]

class Handler:
    def __init__(self):
        self.count = 0
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if refuse == "1":
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"
    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        self.count += 1
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "headers": {k: str(v) for k, v in msg.items()},
            "header_names": [k for k, _ in msg.items()],
            "body": msg.get_content(),
            "raw": raw.decode("utf-8", "replace"),
        }
        tmp = os.path.join(out, "msg-%06d.tmp" % self.count)
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(record, f)
        os.rename(tmp, os.path.join(out, "msg-%06d.json" % self.count))
        return "250 Message accepted for delivery"

def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user and auth_data.password.decode() == password
    return AuthResult(success=ok, handled=False)

kwargs = {}
if mode in ("starttls", "tls"):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
if mode == "starttls":
    kwargs.update(tls_context=ctx, require_starttls=True)
if user:
    # aiosmtpd 1.4 only counts an upgraded (STARTTLS) connection as encrypted when it checks
    # auth_require_tls, so a TLS-from-the-start server must not ask for it.
    kwargs.update(auth_required=True, authenticator=authenticator, auth_require_tls=(mode == "starttls"))
# The listening socket is the test's (fd 3): it keeps the port while this server is down, so no
# other program can take it between a stop and a start.
loop = asyncio.new_event_loop()
asyncio.set_event_loop(loop)
handler = Handler()
listener = socket.socket(fileno=3)
server = loop.run_until_complete(loop.create_server(lambda: SMTP(handler, **kwargs), sock=listener,
                                                    ssl=ctx if mode == "tls" else None))
print("ready", flush=True)
try:
    loop.run_forever()
except KeyboardInterrupt:
    pass
)py";

}  // namespace

namespace {

// A listening socket on 127.0.0.1 at a port the kernel picks; -1 when none can be made.
int ListenOnLoopback(int& port) {
    // Close-on-exec keeps the socket out of unrelated child processes; the SMTP child is handed it
    // explicitly through ChildProcess.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The zeroed address asks for port 0, so the kernel chooses one at bind and getsockname is
    // needed to learn it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

SmtpServer::SmtpServer(Options options) : options_(std::move(options)) {
    listenFd_ = ListenOnLoopback(port_);
    // A failure here does not stop the constructor; Answer checks for the negative descriptor and
    // starts no thread.
    EXPECT_GE(listenFd_, 0) << "cannot listen on loopback: " << std::strerror(errno);
    testsupport::WriteFile(dir_.path() / "smtpd.py", kScript);
    fs::create_directories(dir_.path() / "messages");
    Answer(Stand::Down);
}

// Stop leaves a Down thread running, so Answer(Gone) has to join it before the socket is closed.
// Otherwise it would poll a closed descriptor, and destroying a joinable std::thread ends the
// program.
SmtpServer::~SmtpServer() {
    Stop();
    Answer(Stand::Gone);
    if (listenFd_ >= 0) ::close(listenFd_);
}

void SmtpServer::Answer(Stand stand) {
    if (stand_) {
        stop_ = true;
        // The thread wakes from poll at least every 20 ms to look at stop_, so this join is short.
        // After it nobody else touches held_, which is why the list needs no lock.
        stand_->join();
        stand_.reset();
        for (int fd : held_) ::close(fd);
        held_.clear();
    }
    if (stand == Stand::Gone || listenFd_ < 0) return;
    // Must be cleared before the new thread exists, or its loop could end at once.
    stop_ = false;
    // Down: every connection is reset at once, as a stopped server's port would refuse it. Silent:
    // every connection is taken and held without a word, as a hung server holds it.
    stand_ = std::make_unique<std::thread>([this, stand] {
        while (!stop_) {
            pollfd p{listenFd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            if (stand == Stand::Silent) {
                held_.push_back(fd);
                continue;
            }
            // Lingering switched on with a time of zero makes close send a reset instead of an
            // orderly end of stream.
            linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(fd);
        }
    });
}

// Does nothing when already started. A silent server has no process, so silent_ records that
// state.
bool SmtpServer::Start() {
    if (process_ || silent_) return true;
    if (options_.neverGreets) {
        Answer(Stand::Silent);
        silent_ = true;
        return true;
    }
    const std::string cert = (dir_.path() / "smtp.crt").string(), key = (dir_.path() / "smtp.key").string();
    // The certificate is made once per object and kept across restarts, so a client that has
    // loaded CaFile() still trusts the server after a stop and a start.
    if (options_.mode != Mode::Plain && !fs::exists(cert)) {
        std::string output;
        int rc = testsupport::Run(
            {"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
             "subjectAltName=IP:127.0.0.1,DNS:localhost"},
            &output);
        if (rc != 0) {
            ADD_FAILURE() << "cannot make a certificate: " << output;
            return false;
        }
    }
    const char* mode = options_.mode == Mode::Plain      ? "plain"
                       : options_.mode == Mode::StartTls ? "starttls"
                                                         : "tls";
    // Counts ready lines rather than looking for one, because the log can hold those of earlier
    // starts. With one earlier start, before is 1 and the wait below ends when the count changes
    // to 2. The step of 6 is the length of "ready" plus its newline.
    auto readyLines = [this] {
        std::string log = Log();
        std::size_t n = 0;
        for (std::size_t at = 0; (at = log.find("ready\n", at)) != std::string::npos; at += 6) ++n;
        return n;
    };
    const std::size_t before = readyLines();
    // The thread and the child would accept from the same socket, and the thread would reset
    // connections meant for the server. Clients connecting in between wait in the listen backlog.
    Answer(Stand::Gone);
    process_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", (dir_.path() / "smtpd.py").string(), mode,
                                 (dir_.path() / "messages").string(), options_.user, options_.password,
                                 options_.refuseRecipients ? "1" : "0", cert, key},
        (dir_.path() / "smtpd.log").string(), std::vector<std::string>{"PYTHONUNBUFFERED=1"}, listenFd_);
    // Wait doubles as the pause between looks: 1000 rounds of 0.02 seconds give the server about
    // 20 seconds.
    for (int i = 0; i < 1000 && readyLines() == before; ++i) {
        if (process_->Wait(0.02)) break;  // it ended: the log says why
    }
    if (readyLines() == before) {
        ADD_FAILURE() << "the SMTP server did not start: " << Log();
        // Without dropping the process, the next Start would take the server for running and
        // return true.
        process_.reset();
        Answer(Stand::Down);
        return false;
    }
    return true;
}

// The process ends before the Down thread begins accepting. For a silent server, Answer closes the
// connections it held.
void SmtpServer::Stop() {
    if (process_) process_->Stop();
    process_.reset();
    silent_ = false;
    Answer(Stand::Down);
}

std::vector<nlohmann::json> SmtpServer::Messages() const {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir_.path() / "messages"))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // Directory order is unspecified. The six-digit, zero-padded numbers make name order the order
    // of arrival: msg-000009 sorts before msg-000010.
    std::sort(files.begin(), files.end());
    std::vector<nlohmann::json> out;
    for (const auto& f : files) out.push_back(nlohmann::json::parse(testsupport::ReadFile(f)));
    return out;
}

// There is no log until the process is first launched, and Start already counts ready lines before
// that, so a missing file reads as empty.
std::string SmtpServer::Log() const {
    fs::path p = dir_.path() / "smtpd.log";
    return fs::exists(p) ? testsupport::ReadFile(p) : "";
}

}  // namespace testsupport
