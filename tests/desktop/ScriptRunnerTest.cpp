/*
 * Tests the fixlane command from three sides. Most script cases call FixlaneMain inside the test
 * process over a small form scene and read its status, its error text and the screenshots it
 * leaves. The command line is also parsed on its own, and the built program is started as a
 * separate process for what shows only there. The exit status carries the main rule: 0 for a
 * script that ran through, 1 for a step that failed or a window that cannot open, 2 for a script,
 * option or settings file that is refused before running.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "DesktopFixture.h"
#include "FormScene.h"
#include "core/Logger.h"
#include "desktop/CommandLine.h"
#include "desktop/DesktopMain.h"
#include "engine/ImageConversion.h"
#include "support/ProgramAnswers.h"
#include "support/TestSupport.h"

namespace desktoptest {
namespace {

// What one in-process run left behind: the exit status and the text written to the two streams.
struct RunResult {
    int status = 0;
    std::string out, err;
};

// Runs the fixlane entry point in this process over the form fixture, with a fresh data folder.
class ScriptRunnerTest : public ::testing::Test {
protected:
    // Writes the script and an empty settings object, then runs the entry point headless with
    // every path inside the temporary folder. Extra arguments go after the fixed ones. The data
    // and shots folders stay between calls in one test, so a later run can find files of an
    // earlier one.
    RunResult Run(const std::string& script, std::vector<std::string> extra = {}) {
        testsupport::WriteFile(dir / "script.txt", script);
        testsupport::WriteFile(dir / "settings.json", "{}");
        std::vector<std::string> args = {"--headless",
                                         "--script",
                                         (dir / "script.txt").string(),
                                         "--screenshot-dir",
                                         (dir / "shots").string(),
                                         "--data-dir",
                                         (dir / "data").string(),
                                         "--settings",
                                         (dir / "settings.json").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out, err;
        // The hook puts the form scene in place of the app's own start scenes, which is why the
        // scripts here address Form/Canvas.
        LaunchHooks hooks;
        hooks.startScenes = StartFormScene;
        RunResult r;
        r.status = FixlaneMain(args, out, err, hooks);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    // Decodes a screenshot by its name relative to the shots folder. Callers assert on the result
    // before using it.
    std::shared_ptr<Texture2D> Png(const std::string& name) {
        auto bytes = testsupport::ReadFile(dir / "shots" / name);
        return ImageConversion::Decode(bytes);
    }
    testsupport::TempDir dir;
};

// The wait of 5 s leaves ample room for the details, which appear one second after the click. The
// line after quit would fail if it were run, so status 0 also proves that quit stops the script.
// The turned/ prefix makes the program create a subfolder.
const char* kFillTheForm =
    "# a person fills in the form\n"
    "expect text Form/Canvas/Title Welcome\n"
    "expect hidden Form/Canvas/Details\n"
    "click Form/Canvas/Start\n"
    "wait shown Form/Canvas/Details 5\n"
    "type Form/Canvas/Details/Name \"Ada Lovelace\"\n"
    "toggle Form/Canvas/Details/Agree on\n"
    "expect text Form/Canvas/Details/Summary \"Hello, Ada Lovelace (agreed)\"\n"
    "expect text Form/Canvas/Start Start   # a button's label\n"
    "screenshot form.png\n"
    "orientation landscape\n"
    "screenshot turned/landscape.png\n"
    "quit\n"
    "expect text Form/Canvas/Title \"never reached\"\n";

TEST_F(ScriptRunnerTest, AScriptClicksTypesExpectsAndTakesScreenshots) {
    // The same script has to pass on simulated and on real time; the second run really waits for
    // the details to appear.
    for (bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "manual clock" : "system clock");
        RunResult r = Run(kFillTheForm,
                          manual ? std::vector<std::string>{"--manual-clock"} : std::vector<std::string>{});
        EXPECT_EQ(r.status, 0) << r.err;
        auto portrait = Png("form.png");
        ASSERT_TRUE(portrait);
        // The portrait frame is 540 x 960, and turning to landscape swaps the two sides.
        EXPECT_EQ(portrait->width(), 540);
        EXPECT_EQ(portrait->height(), 960);
        // The marker is where the fixture put it, red in the picture.
        EXPECT_TRUE(IsRed(PixelAt(*portrait, 100, 800)));
        // A second point 100 pixels to the right must not be red, so a picture that is red all
        // over cannot pass.
        EXPECT_FALSE(IsRed(PixelAt(*portrait, 200, 800)));
        auto landscape = Png("turned/landscape.png");
        ASSERT_TRUE(landscape);
        EXPECT_EQ(landscape->width(), 960);
        EXPECT_EQ(landscape->height(), 540);
        // Removes the pictures so that the second pass cannot succeed by reading those of the
        // first.
        std::filesystem::remove_all(dir / "shots");
    }
}

// Each script fails at a known step, and the message must name the line, repeat the step and say
// what was found. Status 1 sets this apart from a script that cannot be parsed, which gives 2.
TEST_F(ScriptRunnerTest, AFailingStepReportsItsLineAndWhatWasFound) {
    struct Case {
        std::string script;
        std::string message;
    };
    const Case cases[] = {
        {"frames 2\n\nexpect text Form/Canvas/Title Goodbye\nquit\n",
         "line 3: expect text Form/Canvas/Title Goodbye: expected \"Goodbye\", found \"Welcome\""},
        {"expect shown Form/Canvas/Details\n",
         "line 1: expect shown Form/Canvas/Details: \"Form/Canvas/Details\" is not shown: it is inactive"},
        {"expect shown Form/Canvas/Details/Name\n",
         "line 1: expect shown Form/Canvas/Details/Name: \"Form/Canvas/Details/Name\" is not shown: "
         "\"Form/Canvas/Details\" is inactive"},
        {"wait shown Form/Canvas/Nope 0.5\n",
         "line 1: wait shown Form/Canvas/Nope 0.5: not shown after 0.5 s: no object \"Form/Canvas/Nope\": "
         "\"Form/Canvas\" has no child \"Nope\""},
        {"wait shown Elsewhere/Canvas 0.2\n",
         "no loaded scene \"Elsewhere\" for \"Elsewhere/Canvas\" (loaded: \"Form\")"},
        {"click Form/Canvas/Start\nwait hidden Form/Canvas/Title 0.3\n",
         "line 2: wait hidden Form/Canvas/Title 0.3: still shown after 0.3 s"},
        {"type Form/Canvas/Details/Name Ada\n", "line 1: type Form/Canvas/Details/Name Ada: "},
        {"click Form/Canvas/Title\n", "line 1: click Form/Canvas/Title: "},
        {"screenshot blocker\nscreenshot blocker/shot.png\n",
         "line 2: screenshot blocker/shot.png: cannot make the folder for "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        RunResult r = Run(c.script, {"--manual-clock"});
        EXPECT_EQ(r.status, 1);
        // Looks for the message anywhere in the error text, so a row may give just the part that
        // matters.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(ScriptRunnerTest, WaitsFollowTheClock) {
    // The details show one second after the click: a wait of half a second gives up, a longer one
    // sees them; with the manual clock this takes no real time at all.
    RunResult early =
        Run("click Form/Canvas/Start\nwait shown Form/Canvas/Details 0.5\n", {"--manual-clock"});
    // The details need one second, so a wait of 0.5 s runs out and the step fails.
    EXPECT_EQ(early.status, 1);
    RunResult late =
        Run("click Form/Canvas/Start\nseconds 0.5\nexpect hidden Form/Canvas/Details\n"
            "seconds 0.6\nexpect shown Form/Canvas/Details\n",
            {"--manual-clock"});
    // At 0.5 s the details are still hidden; after another 0.6 s the clock stands at 1.1 s, past
    // the one second they need.
    EXPECT_EQ(late.status, 0) << late.err;
}

// Covers what is refused before any step runs: a bad script, a script that cannot be read, a
// missing option and broken settings.
TEST_F(ScriptRunnerTest, BadScriptsAndCommandLinesExitWithTwo) {
    RunResult malformed = Run("frames 1\njump Form/Canvas\n");
    EXPECT_EQ(malformed.status, 2);
    EXPECT_NE(malformed.err.find("line 2: unknown action"), std::string::npos) << malformed.err;

    std::ostringstream out, err;
    EXPECT_EQ(FixlaneMain({"--headless", "--script", (dir / "missing.txt").string()}, out, err), 2);
    EXPECT_NE(err.str().find("cannot read the script"), std::string::npos) << err.str();
    // The stream is shared by the calls below, so it is emptied each time; otherwise a message
    // from an earlier call could satisfy the next check.
    err.str("");
    EXPECT_EQ(FixlaneMain({"--headless"}, out, err), 2);
    EXPECT_NE(err.str().find("--headless needs --script FILE"), std::string::npos);
    err.str("");
    testsupport::WriteFile(dir / "broken.json", "{ not json");
    testsupport::WriteFile(dir / "s.txt", "quit\n");
    EXPECT_EQ(FixlaneMain({"--headless", "--script", (dir / "s.txt").string(), "--settings",
                           (dir / "broken.json").string()},
                          out, err),
              2);
    EXPECT_NE(err.str().find("cannot use the settings"), std::string::npos) << err.str();
}

// A misspelt key would otherwise leave the app running as if it had never been written.
TEST_F(ScriptRunnerTest, SettingsKeysAndTheLogLevelAreChecked) {
    testsupport::WriteFile(dir / "s.txt", "quit\n");
    // The log level belongs to the whole process, so it is saved here and put back at the end. The
    // loop uses EXPECT rather than ASSERT so that a failing row cannot skip that last step.
    const LogLevel before = Logger::Level();
    // Rows with an error text check the status and that text; the others must run silently and end
    // at the given level. The level of a refused row is not compared. Two rows share the tokenSlat
    // setting to check both halves of one message. The row with warning and --verbose expects
    // Debug: the flag wins over the settings file.
    struct Case {
        const char* settings;
        std::vector<std::string> flags;
        int status;
        const char* error;  // empty: none
        LogLevel level;
    } cases[] = {
        {R"({"tokenSlat": "x"})", {}, 2, R"(unknown setting "tokenSlat" in )", LogLevel::Info},
        {R"({"tokenSlat": "x"})", {}, 2, R"((did you mean "tokenSalt"?))", LogLevel::Info},
        {R"({"colourScheme": "dark"})", {}, 2, R"(unknown setting "colourScheme")", LogLevel::Info},
        {R"({"logLevel": "loud"})", {}, 2, "logLevel must be debug, info, warning or error", LogLevel::Info},
        {R"({"logLevel": "warning", "caFile": ""})", {}, 0, "", LogLevel::Warning},
        {R"({"logLevel": "warning"})", {"--verbose"}, 0, "", LogLevel::Debug},
        {R"({})", {"--quiet"}, 0, "", LogLevel::Error},
        {R"({})", {}, 0, "", LogLevel::Info},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + testing::PrintToString(c.flags));
        // Starts each row from Info, so a level left by the row before cannot pass for this row's
        // result.
        Logger::SetLevel(LogLevel::Info);
        testsupport::WriteFile(dir / "k.json", c.settings);
        // The arguments are built here because Run passes a settings file of its own holding an
        // empty object.
        std::vector<std::string> args = {"--headless",
                                         "--script",
                                         (dir / "s.txt").string(),
                                         "--data-dir",
                                         (dir / "data").string(),
                                         "--settings",
                                         (dir / "k.json").string()};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        std::ostringstream out, err;
        LaunchHooks hooks;
        hooks.startScenes = StartFormScene;
        EXPECT_EQ(FixlaneMain(args, out, err, hooks), c.status) << err.str();
        if (*c.error) {
            EXPECT_NE(err.str().find(c.error), std::string::npos) << err.str();
        } else {
            EXPECT_EQ(err.str(), "");
            EXPECT_EQ(Logger::Level(), c.level);
        }
    }
    Logger::SetLevel(before);
}

// Checks the parser alone, without starting anything: first the action and error for short
// argument lists, then the fields filled from a full one.
TEST(CommandLineTest, OptionsAndErrors) {
    struct Case {
        std::vector<std::string> args;
        CommandLine::Action action;
        const char* error;
    };
    // Some rows fix which argument wins. An unknown option before -h is still an error, while
    // --version after a complete --script pair is obeyed. Others fix dependencies between options:
    // --manual-clock needs a script, --board needs --calibrate-camera, and calibration refuses to
    // run together with a headless script.
    const Case cases[] = {
        {{}, CommandLine::Action::Run, ""},
        {{"--help"}, CommandLine::Action::Help, ""},
        {{"--bogus", "-h"}, CommandLine::Action::Error, "unknown option '--bogus'"},
        {{"--script", "s", "--version"}, CommandLine::Action::Version, ""},
        {{"--script"}, CommandLine::Action::Error, "option '--script' needs a value"},
        {{"--script="}, CommandLine::Action::Error, "option '--script' needs a value"},
        {{"--headless=yes"}, CommandLine::Action::Error, "takes no value"},
        {{"--manual-clock"}, CommandLine::Action::Error, "--manual-clock needs --script FILE"},
        {{"extra"}, CommandLine::Action::Error, "unexpected argument 'extra'"},
        {{"--orientation", "upside"}, CommandLine::Action::Error, "portrait or landscape"},
        {{"--board", "b.png"}, CommandLine::Action::Error, "--board needs --calibrate-camera"},
        {{"--calibrate-camera", "--headless", "--script", "s"},
         CommandLine::Action::Error,
         "runs on its own"},
        {{"--calibrate-camera", "--camera", "/dev/video0"}, CommandLine::Action::Run, ""},
        {{"--verbose", "--quiet"},
         CommandLine::Action::Error,
         "--verbose and --quiet cannot be used together"},
        {{"--verbose=1"}, CommandLine::Action::Error, "option '--verbose' takes no value"},
    };
    for (const auto& c : cases) {
        CommandLine cl = CommandLine::Parse(c.args);
        EXPECT_EQ(cl.action, c.action) << testing::PrintToString(c.args);
        EXPECT_NE(cl.error.find(c.error), std::string::npos) << cl.error;
    }
    // Mixes the two ways of giving a value, --script=VALUE and a separate argument. The space in
    // the script name must survive, since the list is already split into arguments.
    CommandLine cl = CommandLine::Parse({"--headless", "--script=a b.txt", "--screenshot-dir", "shots",
                                         "--data-dir", "d", "--settings", "s.json", "--manual-clock",
                                         "--orientation=landscape", "--camera", "/tmp/clip.mkv"});
    ASSERT_EQ(cl.action, CommandLine::Action::Run) << cl.error;
    EXPECT_TRUE(cl.headless);
    EXPECT_TRUE(cl.manualClock);
    EXPECT_EQ(cl.script, "a b.txt");
    EXPECT_EQ(cl.screenshotDir, "shots");
    EXPECT_EQ(cl.dataDir, "d");
    EXPECT_EQ(cl.settings, "s.json");
    EXPECT_EQ(cl.orientation, "landscape");
    EXPECT_EQ(cl.camera, "/tmp/clip.mkv");
}

// The real program, as a user or CI runs it, against the real app.
TEST(FixlaneProgram, HelpVersionAndExitCodes) {
    // Each row holds the arguments, the exit status and the expected output and error text. The
    // help row leaves its output open because the full help text is passed separately. The version
    // line is joined from adjacent literals, so FIXLANE_APP_VERSION must be a macro holding a
    // string literal.
    testsupport::ExpectProgramAnswers(FIXLANE_PROGRAM, CommandLine::HelpText(),
                                      {
                                          {{"--version"}, 0, "fixlane " FIXLANE_APP_VERSION "\n", ""},
                                          {{"--help"}, 0, std::nullopt, ""},
                                          {{"--frobnicate"},
                                           2,
                                           "",
                                           "fixlane: unknown option '--frobnicate'\nTry 'fixlane --help' for "
                                           "more information.\n"},
                                      });
}

// Without a display a window cannot open; the program says so and ends rather than run unseen.
TEST(FixlaneProgram, NoDisplayEndsWithTheReason) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "settings.json", "{}");
    std::string out;
    // Removing DISPLAY and WAYLAND_DISPLAY hides any desktop the test itself runs under.
    // SDL_VIDEODRIVER goes too, because a value such as dummy would let SDL open a window without
    // a display.
    EXPECT_EQ(testsupport::Run({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                "SDL_VIDEODRIVER", FIXLANE_PROGRAM, "--data-dir", (dir / "data").string(),
                                "--settings", (dir / "settings.json").string()},
                               &out),
              1);
    EXPECT_NE(out.find("fixlane: cannot open a window"), std::string::npos) << out;
    EXPECT_NE(out.find("run with --headless --script FILE"), std::string::npos) << out;
}

// A FIFO given as the settings file would hold start-up waiting for a writer that never comes.
TEST(FixlaneProgram, ASettingsPathThatIsNoRegularFileIsRefusedAtOnce) {
    testsupport::TempDir dir;
    // Nobody opens the writing end, so a program that simply opened this path for reading would
    // block here and the test would hang.
    ASSERT_EQ(mkfifo((dir / "settings.json").c_str(), 0600), 0);
    testsupport::WriteFile(dir / "s.txt", "quit\n");
    // Two paths that exist but are no regular file: the FIFO and the temporary folder itself.
    for (const std::string& settings : {(dir / "settings.json").string(), dir.str()}) {
        SCOPED_TRACE(settings);
        std::string out;
        EXPECT_EQ(testsupport::Run({FIXLANE_PROGRAM, "--headless", "--script", (dir / "s.txt").string(),
                                    "--data-dir", (dir / "data").string(), "--settings", settings},
                                   &out),
                  2);
        EXPECT_NE(out.find("cannot use the settings " + settings + ": not a regular file"), std::string::npos)
            << out;
    }
}

// Found by the script reader's fuzz harness: one line that once aborted the program.
TEST(FixlaneProgram, AMalformedScriptLineEndsWithStatusTwoAndItsLineNumber) {
    testsupport::TempDir dir;
    const auto fixture =
        testsupport::SourceDir() / "fuzz/corpus/script/664b83aef8df3c1c201c801bb2ee3dd563a2b974";
    // Makes sure the corpus file still holds this very line. If it were replaced, the checks below
    // could pass without testing the quoted two-word action.
    ASSERT_EQ(testsupport::ReadFile(fixture), "\"expect shown\"\n");
    std::string out;
    EXPECT_EQ(testsupport::Run({FIXLANE_PROGRAM, "--headless", "--manual-clock", "--script", fixture.string(),
                                "--data-dir", (dir / "data").string()},
                               &out),
              2)
        << out;
    EXPECT_NE(out.find("line 1: unknown action"), std::string::npos) << out;
}

TEST(FixlaneProgram, HeadlessScriptOverTheAppReportsTheFailedLine) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "settings.json", "{}");
    // Each call overwrites s.txt but keeps the same data folder, so the second script starts with
    // whatever the first left there.
    auto run = [&](const std::string& script, std::string& out) {
        testsupport::WriteFile(dir / "s.txt", script);
        return testsupport::Run({FIXLANE_PROGRAM, "--headless", "--manual-clock", "--script",
                                 (dir / "s.txt").string(), "--screenshot-dir", dir.str(), "--data-dir",
                                 (dir / "data").string(), "--settings", (dir / "settings.json").string()},
                                &out);
    };
    std::string out;
    // This script has no quit: reaching the end of the file counts as success.
    EXPECT_EQ(run("frames 3\nscreenshot start.png\n", out), 0) << out;
    auto shot = ImageConversion::Decode(testsupport::ReadFile(dir / "start.png"));
    ASSERT_TRUE(shot);
    // Without an orientation option or step the program draws in portrait.
    EXPECT_EQ(shot->width(), 540);
    EXPECT_EQ(shot->height(), 960);
    // Emptied so that the text searched below belongs to the second run alone.
    out.clear();
    EXPECT_EQ(run("frames 1\n# nothing of the kind\nexpect shown NoSuchScene/Panel\nquit\n", out), 1);
    EXPECT_NE(out.find("line 3: expect shown NoSuchScene/Panel: no loaded scene \"NoSuchScene\""),
              std::string::npos)
        << out;
}

}  // namespace
}  // namespace desktoptest
