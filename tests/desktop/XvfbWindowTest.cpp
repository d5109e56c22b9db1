#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "DesktopFixture.h"
#include "FormScene.h"
#include "desktop/DesktopMain.h"
#include "engine/ImageConversion.h"
#include "support/TestSupport.h"

// The real window, on a virtual X display: the test program starts Xvfb, then runs itself again as
// a child (with DISPLAY set) that opens the window over the form fixture and takes screenshots
// through the window's own drawing path; the real `fixlane` program is run in a window as well.
namespace desktoptest {
namespace {

constexpr const char* kChildVariable = "FIXLANE_WINDOW_TEST_CHILD";

// In the child run, this replaces the tests: the window run's status is the process's.
class WindowChild : public ::testing::Environment {
public:
    void SetUp() override {
        const char* dir = std::getenv(kChildVariable);
        if (!dir || !*dir) return;
        std::filesystem::path d(dir);
        std::ostringstream out, err;
        LaunchHooks hooks;
        hooks.startScenes = StartFormScene;
        int status =
            FixlaneMain({"--script", (d / "script.txt").string(), "--screenshot-dir", (d / "shots").string(),
                         "--data-dir", (d / "data").string(), "--settings", (d / "settings.json").string()},
                        out, err, hooks);
        std::cout << out.str();
        std::cerr << err.str();
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(status);
    }
};
[[maybe_unused]] ::testing::Environment* const g_windowChild =
    ::testing::AddGlobalTestEnvironment(new WindowChild);

// Sets environment variables for the children started while it lives.
class EnvOverride {
public:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvOverride() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Xvfb on a free display: the server picks the number itself (-displayfd), which is free of races
// with other tests starting servers at the same time, and reports it on its output.
class Xvfb {
public:
    bool Start(const testsupport::TempDir& dir) {
        const auto log = dir / "xvfb.log";
        server_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp"},
            log.string());
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < until) {
            std::istringstream lines(std::filesystem::exists(log) ? testsupport::ReadFile(log) : "");
            for (std::string line; std::getline(lines, line);)
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
                    display_ = ":" + line;
                    return true;
                }
            if (server_->Wait(0)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    const std::string& display() const { return display_; }

private:
    std::unique_ptr<testsupport::ChildProcess> server_;
    std::string display_;
};

const char* kWindowScript =
    "frames 2\n"
    "expect text Form/Canvas/Title Welcome\n"
    "click Form/Canvas/Start\n"
    "seconds 1.2\n"
    "type Form/Canvas/Details/Name Grace\n"
    "expect text Form/Canvas/Details/Summary \"Hello, Grace (not agreed)\"\n"
    "screenshot window.png\n"
    "orientation landscape\n"
    "frames 2\n"
    "screenshot landscape.png\n";

TEST(XvfbWindow, TheWindowDrawsWhatTheOffscreenSurfaceDraws) {
    if (!std::filesystem::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    testsupport::TempDir dir;
    Xvfb xvfb;
    ASSERT_TRUE(xvfb.Start(dir)) << "Xvfb did not start";
    testsupport::WriteFile(dir / "script.txt", std::string(kWindowScript) + "screenshot unused.png\n");
    testsupport::WriteFile(dir / "settings.json", "{}");

    {
        EnvOverride env;
        env.Set("DISPLAY", xvfb.display());
        env.Set(kChildVariable, dir.str());
        // The window system's libraries keep allocations to the end of the process; they are not ours.
        env.Set("ASAN_OPTIONS", "detect_leaks=0");
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string out;
        int status = testsupport::Run({self}, &out);
        ASSERT_EQ(status, 0) << out;
    }
    auto window = ImageConversion::Decode(testsupport::ReadFile(dir / "shots" / "window.png"));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width(), 540);
    EXPECT_EQ(window->height(), 960);
    EXPECT_TRUE(IsRed(PixelAt(*window, 100, 800)));
    auto turned = ImageConversion::Decode(testsupport::ReadFile(dir / "shots" / "landscape.png"));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width(), 960);
    EXPECT_EQ(turned->height(), 540);

    // The same script headless: the window shows exactly the pixels of the offscreen frame.
    testsupport::WriteFile(dir / "script.txt", kWindowScript);
    std::ostringstream out, err;
    LaunchHooks hooks;
    hooks.startScenes = StartFormScene;
    ASSERT_EQ(FixlaneMain({"--headless", "--script", (dir / "script.txt").string(), "--screenshot-dir",
                           (dir / "headless").string(), "--data-dir", (dir / "data").string(), "--settings",
                           (dir / "settings.json").string()},
                          out, err, hooks),
              0)
        << err.str();
    auto offscreen = ImageConversion::Decode(testsupport::ReadFile(dir / "headless" / "window.png"));
    ASSERT_TRUE(offscreen);
    ASSERT_EQ(offscreen->width(), window->width());
    ASSERT_EQ(offscreen->height(), window->height());
    int differing = 0;
    for (int y = 0; y < window->height(); ++y)
        for (int x = 0; x < window->width(); ++x)
            if (PixelAt(*window, x, y) != PixelAt(*offscreen, x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "pixels that differ between the window and the headless run";
}

TEST(XvfbWindow, TheFixlaneProgramOpensItsWindow) {
    if (!std::filesystem::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    testsupport::TempDir dir;
    Xvfb xvfb;
    ASSERT_TRUE(xvfb.Start(dir)) << "Xvfb did not start";
    testsupport::WriteFile(dir / "s.txt", "frames 3\nscreenshot app.png\n");
    testsupport::WriteFile(dir / "settings.json", "{}");
    EnvOverride env;
    env.Set("DISPLAY", xvfb.display());
    env.Set("ASAN_OPTIONS", "detect_leaks=0");
    std::string out;
    int status = testsupport::Run(
        {FIXLANE_PROGRAM, "--manual-clock", "--script", (dir / "s.txt").string(), "--screenshot-dir",
         dir.str(), "--data-dir", (dir / "data").string(), "--settings", (dir / "settings.json").string()},
        &out);
    ASSERT_EQ(status, 0) << out;
    auto shot = ImageConversion::Decode(testsupport::ReadFile(dir / "app.png"));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 540);
    EXPECT_EQ(shot->height(), 960);
}

}  // namespace
}  // namespace desktoptest
