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
#include "support/ServiceFixture.h"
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
    // A screen of `screen` (WIDTHxHEIGHTxDEPTH) at `dpi` dots per inch (0: the server's default).
    bool Start(const testsupport::TempDir& dir, const std::string& screen = "1280x1024x24", int dpi = 0) {
        const auto log = dir / ("xvfb" + std::to_string(dpi) + ".log");
        std::vector<std::string> argv{"/usr/bin/Xvfb", "-displayfd", "1",  "-screen", "0",
                                      screen,          "-nolisten",  "tcp"};
        if (dpi > 0) {
            argv.push_back("-dpi");
            argv.push_back(std::to_string(dpi));
        }
        server_ = std::make_unique<testsupport::ChildProcess>(argv, log.string());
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

// The app's own window against the real content service, on the system clock as a person uses it:
// the slide-in menu's first opening ends with its box drawn whole (a long first frame used to
// leave it short of its edge, the entries drawn over the dimmed panel), and resizing the window
// lays the panel out again for the new size, a wider-than-tall window in landscape.
TEST(XvfbWindow, TheMenusFirstOpeningHasItsBackgroundAndAResizeReLaysThePanel) {
    if (!std::filesystem::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    testsupport::ServiceFixture service;
    ASSERT_TRUE(service.ok()) << service.error();
    testsupport::TempDir dir;
    Xvfb xvfb;
    ASSERT_TRUE(xvfb.Start(dir)) << "Xvfb did not start";
    testsupport::WriteFile(dir / "settings.json",
                           R"({"storageBucketUrl": ")" + service.BucketUrl() + R"(", "tokenServiceUrl": ")" +
                               service.TokenUrl() + R"(", "languageFileUrl": ")" + service.LanguageUrl() +
                               R"(", "clipHostUrl": ")" + service.ClipsUrl() + R"(", "welcomeVideoUrl": ")" +
                               service.WelcomeUrl() + R"(", "tokenSalt": ")" + service.salt() + R"("})");
    const std::string c = "MainScene/Canvas/";
    testsupport::WriteFile(dir / "s.txt", "wait shown " + c + "WelcomePanel 30\n" + "click " + c +
                                              "WelcomePanel/Body/TermsAndConditionBut\n" + "click " + c +
                                              "TermsAndConditionsPanel/Body/Iagree\n" + "wait shown " + c +
                                              "HomeScreenPanel 5\n" + "click " + c +
                                              "HomeScreenPanel/Header/MenuBut\n" + "wait shown " + c +
                                              "HamburgerMenuPanel/HamburgerBox/HamburgerContent 5\n" +
                                              "frames 2\n"
                                              "screenshot menu.png\n"
                                              "key Escape\n" +
                                              "wait hidden " + c + "HamburgerMenuPanel 5\n" +
                                              "resize 700 1000\n"
                                              "frames 2\n"
                                              "screenshot tall.png\n"
                                              "resize 1000 600\n"
                                              "frames 2\n"
                                              "screenshot wide.png\n"
                                              "key Ctrl+Q\n");
    EnvOverride env;
    env.Set("DISPLAY", xvfb.display());
    env.Set("ASAN_OPTIONS", "detect_leaks=0");
    std::string out;
    int status = testsupport::Run(
        {FIXLANE_PROGRAM, "--script", (dir / "s.txt").string(), "--screenshot-dir", dir.str(), "--data-dir",
         (dir / "data").string(), "--settings", (dir / "settings.json").string()},
        &out);
    ASSERT_EQ(status, 0) << out;

    auto isWhite = [](rendertest::Rgba p) { return p.r >= 250 && p.g >= 250 && p.b >= 250; };
    auto isPrimary = [](rendertest::Rgba p) {
        return std::abs(p.r - 0x0B) <= 12 && std::abs(p.g - 0x6E) <= 12 && std::abs(p.b - 0x79) <= 12;
    };
    auto menu = ImageConversion::Decode(testsupport::ReadFile(dir / "menu.png"));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->width(), 540);
    // The box reaches 325 units short of the right edge: 377 pixels. Below the entries it is white
    // across; past it the panel is dimmed.
    const int row = 900;
    int white = 0;
    for (int x = 0; x < 370; ++x) white += isWhite(PixelAt(*menu, x, row)) ? 1 : 0;
    EXPECT_GE(white, 365) << "white pixels of the menu's box along row " << row;
    EXPECT_FALSE(isWhite(PixelAt(*menu, 450, row)));

    // Taller and wider: the header spans the new width, and the home panel's first button is laid
    // out across it, its margins at the new edges (24 pixels at this DPI).
    const struct {
        const char* file;
        int width, height;
    } shapes[] = {{"tall.png", 700, 1000}, {"wide.png", 1000, 600}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.file);
        auto shot = ImageConversion::Decode(testsupport::ReadFile(dir / shape.file));
        ASSERT_TRUE(shot);
        ASSERT_EQ(shot->width(), shape.width);
        ASSERT_EQ(shot->height(), shape.height);
        EXPECT_TRUE(isPrimary(PixelAt(*shot, shape.width - 5, 10))) << "the header reaches the right edge";
        // The widest run of primary pixels in the lower half is the first button.
        int widest = 0, rightEnd = 0;
        for (int y = shape.height / 2; y < shape.height; ++y) {
            int first = -1, last = -1;
            for (int x = 0; x < shape.width; ++x)
                if (isPrimary(PixelAt(*shot, x, y))) {
                    if (first < 0) first = x;
                    last = x;
                }
            if (first >= 0 && last - first > widest) {
                widest = last - first;
                rightEnd = last;
            }
        }
        EXPECT_NEAR(rightEnd, shape.width - 24, 4) << "the button's right edge";
        EXPECT_GT(widest, shape.width - 24 * 2 - 8);
    }
}

// The same window at 96 and at 192 dpi: twice the pixels each way, and the same picture.
TEST(XvfbWindow, AtTwiceTheDpiTheWindowHasTwiceThePixels) {
    if (!std::filesystem::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "s.txt", "frames 3\nscreenshot app.png\n");
    testsupport::WriteFile(dir / "settings.json", "{}");
    std::optional<Texture2D> shots[2];
    const int dpis[] = {96, 192};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(testing::Message() << dpis[i] << " dpi");
        Xvfb xvfb;
        ASSERT_TRUE(xvfb.Start(dir, "2400x2100x24", dpis[i])) << "Xvfb did not start";
        EnvOverride env;
        env.Set("DISPLAY", xvfb.display());
        env.Set("ASAN_OPTIONS", "detect_leaks=0");
        const auto shotDir = dir / std::to_string(dpis[i]);
        std::string out;
        ASSERT_EQ(testsupport::Run({FIXLANE_PROGRAM, "--manual-clock", "--script", (dir / "s.txt").string(),
                                    "--screenshot-dir", shotDir.string(), "--data-dir",
                                    (dir / "data").string(), "--settings", (dir / "settings.json").string()},
                                   &out),
                  0)
            << out;
        auto shot = ImageConversion::Decode(testsupport::ReadFile(shotDir / "app.png"));
        ASSERT_TRUE(shot);
        shots[i] = std::move(*shot);
    }
    ASSERT_EQ(shots[0]->width(), 540);
    ASSERT_EQ(shots[0]->height(), 960);
    ASSERT_EQ(shots[1]->width(), 1080);
    ASSERT_EQ(shots[1]->height(), 1920);
    // Each pixel of the small picture against the 2x2 block it became; only edges may differ.
    long differing = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 540; ++x) {
            const auto small = PixelAt(*shots[0], x, y);
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const auto big = PixelAt(*shots[1], 2 * x + dx, 2 * y + dy);
                    r += big.r;
                    g += big.g;
                    b += big.b;
                }
            if (std::abs(r / 4 - small.r) > 48 || std::abs(g / 4 - small.g) > 48 ||
                std::abs(b / 4 - small.b) > 48)
                ++differing;
        }
    EXPECT_LT(differing, 540 * 960 / 50) << "pixels that differ beyond anti-aliasing";
}

}  // namespace
}  // namespace desktoptest
