#include "service/ServiceCommandLine.h"

#include <charconv>

#include "core/CommandLineWords.h"

namespace {

const auto Refuse = Refused<ServiceCommandLine>;

}  // namespace

ServiceCommandLine ServiceCommandLine::Parse(const std::vector<std::string>& args) {
    ServiceCommandLine c;
    std::size_t first = 0;
    const bool exporting = !args.empty() && args[0] == "export-analytics";
    if (exporting) first = 1;
    CommandLineWords words;
    // Options of serving only, and of exporting only.
    auto serving = [](const std::string& n) {
        return n == "--port" || n == "--bind" || n == "--tls-cert" || n == "--tls-key";
    };
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (words.Take(arg)) continue;
        if (arg == "--verbose") {
            c.verbose = true;
            continue;
        }
        if (arg == "--quiet") {
            c.quiet = true;
            continue;
        }
        const OptionWord option = OptionWord::Of(arg);
        const std::string& name = option.name;
        const bool known =
            name == "--root" || name == "--settings" || (exporting ? name == "--out" : serving(name));
        if (!known) {
            if (exporting && serving(name)) return Refuse("export-analytics takes no option '" + name + "'");
            if (!exporting && name == "--out") return Refuse("option '--out' belongs to export-analytics");
            if (option.IsOption()) return Refuse("unknown option '" + arg + "'");
            return Refuse("unexpected argument '" + arg + "'");
        }
        auto read = option.Value(args, i);
        if (!read) return Refuse(read.ErrorText());
        const std::string& value = read.Value();
        if (name == "--root") {
            c.root = value;
        } else if (name == "--settings") {
            c.settings = value;
        } else if (name == "--out") {
            c.out = value;
        } else if (name == "--port") {
            auto r = std::from_chars(value.data(), value.data() + value.size(), c.port);
            if (r.ec != std::errc() || r.ptr != value.data() + value.size() || c.port < 0 || c.port > 65535)
                return Refuse("--port needs a number from 0 to 65535");
            c.havePort = true;
        } else if (name == "--bind") {
            c.bind = value;
        } else if (name == "--tls-cert") {
            c.tlsCert = value;
        } else if (name == "--tls-key") {
            c.tlsKey = value;
        }
    }
    if (words.Settle(c)) return c;
    if (c.verbose && c.quiet) return Refuse("--verbose and --quiet cannot be used together");
    if (exporting) {
        c.action = Action::ExportAnalytics;
        return c;
    }
    if (!c.havePort) return Refuse("--port is required (0 picks a free port)");
    return c;
}

std::string ServiceCommandLine::HelpText() {
    return "Usage: fixlane-content-service --root DIR --port N [OPTION]...\n"
           "       fixlane-content-service export-analytics --root DIR [--settings FILE] [--out FILE]\n"
           "Serves a content root made by fixlane-pack: the storage bucket, the token service, signed\n"
           "content files, the language file, clips, the analytics collector and the assistance-mail relay.\n"
           "\n"
           "  --root DIR             the content root\n"
           "  --port N               the TCP port (0 picks a free one, which is printed)\n"
           "  --bind ADDRESS         the address to listen on (default: 127.0.0.1)\n"
           "  --settings FILE        the settings file (a JSON object)\n"
           "  --tls-cert FILE        PEM certificate chain; with --tls-key, HTTPS only\n"
           "  --tls-key FILE         PEM private key\n"
           "  --verbose              log debug lines too (the logLevel setting: debug)\n"
           "  --quiet                log errors only (the logLevel setting: error)\n"
           "  -h, --help             show this help and exit\n"
           "  -V, --version          show the version and exit\n"
           "\n"
           "export-analytics writes the stored analytics events as JSON lines to FILE (default: stdout).\n"
           "\n"
           "The database is SQLite under the root, or PostgreSQL shared by replicas with the databaseUrl\n"
           "setting (postgresql://USER:PASSWORD@HOST:PORT/NAME).\n"
           "Secrets come from the settings file or the environment: FIXLANE_TOKEN_SALT,\n"
           "FIXLANE_SERVICE_SECRET, FIXLANE_SMTP_PASSWORD, FIXLANE_DATABASE_URL. They are never logged.\n"
           "Exit status: 0 stopped cleanly, 1 cannot listen or open its database, 2 bad options or\n"
           "settings, 3 the drain deadline cut requests in flight.\n";
}

std::string ServiceCommandLine::VersionText() {
    return VersionLine("fixlane-content-service");
}
