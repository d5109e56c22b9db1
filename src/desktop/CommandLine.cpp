/*
 * Turns the argument list into a CommandLine, or into an error at the first mistake. Parse offers
 * each argument to CommandLineWords first, then looks it up in the option table, whose entries
 * store the value in the matching field. Rules about combinations are tested only once the whole
 * line has been read, so the order of options does not matter. FixlaneMain acts on the result and
 * relies on these rules having been applied.
 */
#include "desktop/CommandLine.h"

#include <functional>
#include <map>

#include "core/CommandLineWords.h"

namespace {

// takesValue tells Parse whether to read a value; for a plain switch, apply gets an empty string
// and ignores it.
struct Option {
    bool takesValue;
    std::function<void(CommandLine&, const std::string&)> apply;
};

// Built on the first call and shared afterwards, so the find and end iterators in Parse belong to
// the same map. A new option needs an entry here, a field in CommandLine and its lines in
// HelpText.
const std::map<std::string, Option>& Options() {
    static const std::map<std::string, Option> options = {
        {"--headless", {false, [](CommandLine& c, const std::string&) { c.headless = true; }}},
        {"--manual-clock", {false, [](CommandLine& c, const std::string&) { c.manualClock = true; }}},
        {"--script", {true, [](CommandLine& c, const std::string& v) { c.script = v; }}},
        {"--screenshot-dir", {true, [](CommandLine& c, const std::string& v) { c.screenshotDir = v; }}},
        {"--data-dir", {true, [](CommandLine& c, const std::string& v) { c.dataDir = v; }}},
        {"--settings", {true, [](CommandLine& c, const std::string& v) { c.settings = v; }}},
        {"--orientation", {true, [](CommandLine& c, const std::string& v) { c.orientation = v; }}},
        {"--camera", {true, [](CommandLine& c, const std::string& v) { c.camera = v; }}},
        {"--calibrate-camera", {false, [](CommandLine& c, const std::string&) { c.calibrateCamera = true; }}},
        {"--board", {true, [](CommandLine& c, const std::string& v) { c.board = v; }}},
        {"--check-layout", {false, [](CommandLine& c, const std::string&) { c.checkLayout = true; }}},
        {"--verbose", {false, [](CommandLine& c, const std::string&) { c.verbose = true; }}},
        {"--quiet", {false, [](CommandLine& c, const std::string&) { c.quiet = true; }}},
    };
    return options;
}

// It is given only the message, so the result of a refusal carries none of the options read before
// the mistake.
const auto Refuse = Refused<CommandLine>;

}  // namespace

// An empty list passes every check and gives the defaults, an interactive run.
CommandLine CommandLine::Parse(const std::vector<std::string>& args) {
    CommandLine c;
    CommandLineWords words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Words taken here never reach the table, which is why it has no entries for help and
        // version.
        if (words.Take(arg)) continue;
        if (arg == "--") {
            // A closing "--" with nothing after it is accepted; otherwise the error names the
            // first argument behind it.
            if (i + 1 < args.size()) return Refuse("unexpected argument '" + args[i + 1] + "'");
            break;
        }
        // Splits off a value written with "=", so the lookup uses the bare name, while the
        // messages for unknown words quote the argument as typed.
        const OptionWord option = OptionWord::Of(arg);
        const std::string& name = option.name;
        auto it = Options().find(name);
        if (it == Options().end()) {
            if (option.IsOption()) return Refuse("unknown option '" + arg + "'");
            return Refuse("unexpected argument '" + arg + "'");
        }
        std::string value;
        if (it->second.takesValue) {
            // The index goes along because the value may be the next argument. After "--script
            // steps.txt" the loop must go on behind steps.txt, or the file name would be refused
            // as an unexpected argument.
            auto read = option.Value(args, i);
            if (!read) return Refuse(read.ErrorText());
            value = read.Value();
        } else if (option.inlineValue) {
            // "--headless=no" is refused here; ignoring the value would turn the switch on,
            // against what was typed.
            return Refuse("option '" + name + "' takes no value");
        }
        // Each entry simply assigns, so when an option is repeated the last value stands.
        it->second.apply(c, value);
    }
    // Asking for help or the version wins over everything else on the line, as users expect.
    if (words.Settle(c)) return c;
    // An empty string means "not given" throughout these checks. Without a script or layout check,
    // FixlaneMain would go on to RunWindow, although no window was asked for.
    if (c.headless && c.script.empty() && !c.checkLayout)
        return Refuse("--headless needs --script FILE or --check-layout");
    // Manual time is moved by the script's frames and seconds, so without a script or layout check
    // nothing would drive it.
    if (c.manualClock && c.script.empty() && !c.checkLayout)
        return Refuse("--manual-clock needs --script FILE or --check-layout");
    if (c.verbose && c.quiet) return Refuse("--verbose and --quiet cannot be used together");
    // FixlaneMain compares only with "landscape", so a misspelling let through would start in
    // portrait without a word. The match is exact, capitals included.
    if (!c.orientation.empty() && c.orientation != "portrait" && c.orientation != "landscape")
        return Refuse("--orientation must be portrait or landscape");
    // The board path is read only in the calibration run and would otherwise be silently ignored.
    if (!c.board.empty() && !c.calibrateCamera) return Refuse("--board needs --calibrate-camera");
    // FixlaneMain returns from calibration before it creates the engine or front end, so these
    // options would have no effect.
    if (c.calibrateCamera && (c.headless || !c.script.empty() || c.checkLayout))
        return Refuse("--calibrate-camera runs on its own, without --headless, --script or --check-layout");
    return c;
}

// Written by hand and not drawn from the option table, so names, defaults and rules changed
// elsewhere have to be changed here too. Continuation lines are indented to the description
// column.
std::string CommandLine::HelpText() {
    return "Usage: fixlane [OPTION]...\n"
           "       fixlane --headless --script FILE [OPTION]...\n"
           "       fixlane --headless --check-layout [OPTION]...\n"
           "Fixlane, the repair assistant: opens a window showing the app, or runs it without one,\n"
           "driven by a script (see \"Headless scripts\" in the README).\n"
           "\n"
           "  --headless             run without a window, drawing offscreen (needs --script or\n"
           "                         --check-layout)\n"
           "  --script FILE          run the actions in FILE, then exit: 0 when every step passed,\n"
           "                         1 when one failed (with or without --headless)\n"
           "  --check-layout         visit every panel in every language and both orientations and\n"
           "                         report each text that overflows or is clipped, each control off\n"
           "                         screen or under another and each pair of overlapping texts;\n"
           "                         exit 0 when nothing was found, 1 otherwise (with --script: its\n"
           "                         `expect fits` steps are the checks)\n"
           "  --screenshot-dir DIR   where the script's screenshots are written (default: .)\n"
           "  --manual-clock         with --script: time moves only by the script's frames and\n"
           "                         seconds (1/60 s a frame), not by the system clock\n"
           "  --data-dir DIR         the app's data folder (default: $XDG_DATA_HOME/fixlane)\n"
           "  --settings FILE        the settings file (default: $XDG_CONFIG_HOME/fixlane/settings.json)\n"
           "  --orientation portrait|landscape\n"
           "                         how the device is held at start (default: portrait)\n"
           "  --camera DEVICE|FILE   track the printed markers with this camera: a webcam\n"
           "                         (/dev/video0) or a video file played as one, looping\n"
           "                         (default: the \"camera\" setting; none: no camera)\n"
           "  --calibrate-camera     measure the camera with the printed calibration board and\n"
           "                         write the calibration file, then exit\n"
           "  --board FILE.png       with --calibrate-camera: write the board to print, then exit\n"
           "  --verbose              log debug lines too (the logLevel setting: debug)\n"
           "  --quiet                log errors only (the logLevel setting: error)\n"
           "  -h, --help             show this help and exit\n"
           "  -V, --version          show the version and exit\n"
           "\n"
           "In the window, F1 shows the keys that stand in for the device's sensors.\n";
}

std::string CommandLine::VersionText() {
    return VersionLine("fixlane");
}
