/*
 * Runs a small Python mail server as a child process and reads back the mail it accepted. The
 * constructor picks the port and lays out a temporary folder, Start adds a certificate when the
 * mode needs one and launches the script, and Stop ends it. Mail comes back through that folder:
 * the script stores messages there as JSON, and Messages parses them.
 */
#include "support/SmtpServer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

constexpr const char* kScript = R"py(
import asyncio, email, email.policy, json, os, ssl, sys, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

mode, port, out, user, password, refuse, cert, key = sys.argv[1:9]
port = int(port)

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
if mode == "tls":
    kwargs.update(ssl_context=ctx)
if user:
    # aiosmtpd 1.4 only counts an upgraded (STARTTLS) connection as encrypted when it checks
    # auth_require_tls, so a TLS-from-the-start server must not ask for it.
    kwargs.update(auth_required=True, authenticator=authenticator, auth_require_tls=(mode == "starttls"))
controller = Controller(Handler(), hostname="127.0.0.1", port=port, **kwargs)
controller.start()
print("ready", flush=True)
try:
    while True:
        time.sleep(3600)
except KeyboardInterrupt:
    pass
finally:
    controller.stop()
)py";

}  // namespace

SmtpServer::SmtpServer(Options options) : options_(std::move(options)), port_(testsupport::FreePort()) {
    testsupport::WriteFile(dir_.path() / "smtpd.py", kScript);
    // Has to exist before Start, because Messages iterates it and would throw on a missing folder.
    fs::create_directories(dir_.path() / "messages");
}

SmtpServer::~SmtpServer() {
    Stop();
}

bool SmtpServer::Start() {
    if (process_) return true;
    const std::string cert = (dir_.path() / "smtp.crt").string(), key = (dir_.path() / "smtp.key").string();
    // A certificate from an earlier Start is kept, so a restarted server still matches what a
    // client loaded through CaFile.
    if (options_.mode != Mode::Plain && !fs::exists(cert)) {
        std::string output;
        // The certificate signs itself, which is why CaFile can give clients the same file as
        // their authority. -nodes leaves the key without a passphrase, so the script can load it
        // unattended.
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
    // Empty strings still take up their argument position, so an empty user reaches the script as
    // "no login". The certificate paths are passed in Plain mode too, where the script does not
    // open them.
    process_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", (dir_.path() / "smtpd.py").string(), mode,
                                 std::to_string(port_), (dir_.path() / "messages").string(), options_.user,
                                 options_.password, options_.refuseRecipients ? "1" : "0", cert, key},
        (dir_.path() / "smtpd.log").string(), std::vector<std::string>{"PYTHONUNBUFFERED=1"});
    // A child that failed to spawn or died early also ends up here, as a time-out after 20
    // seconds.
    if (!testsupport::WaitForPort(port_, 20)) {
        ADD_FAILURE() << "the SMTP server did not start: " << Log();
        process_.reset();
        return false;
    }
    return true;
}

void SmtpServer::Stop() {
    if (process_) process_->Stop();
    process_.reset();
}

std::vector<nlohmann::json> SmtpServer::Messages() const {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir_.path() / "messages"))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // Directory order is unspecified; the zero-padded names sort as numbers do, msg-000002 before
    // msg-000010.
    std::sort(files.begin(), files.end());
    std::vector<nlohmann::json> out;
    for (const auto& f : files) out.push_back(nlohmann::json::parse(testsupport::ReadFile(f)));
    return out;
}

std::string SmtpServer::Log() const {
    fs::path p = dir_.path() / "smtpd.log";
    return fs::exists(p) ? testsupport::ReadFile(p) : "";
}

}  // namespace testsupport
