/*
 * Exercises the device-facing statics: the persisted device id, sensor and orientation input, the
 * screen size, launch and deep-link URLs, and the opening of web addresses. That state belongs to
 * the process and not to a fixture, so several tests first check the starting value they rely on
 * and put it back before they end. Listeners and URL openers here capture local vectors by
 * reference, so each is detached or swapped out before its vector goes out of scope.
 */
#include "device/Device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/Debug.h"
#include "storage/FileSystem.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

TEST(DeviceTest, DeviceIdIsStableAcrossRestartsAndPerDataDirectory) {
    TempDir dir;
    FileSystem::SetPersistentDataPath(dir / "a");
    const std::string id = SystemInfo::deviceUniqueIdentifier();
    // The id is 32 lowercase hex digits, 128 bits at four bits per digit, and the file holds the
    // same text plus a newline.
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), id);
    EXPECT_EQ(ReadFile(dir / "a/device-id"), id + "\n");

    // Another data directory is another device; coming back reads the stored id.
    FileSystem::SetPersistentDataPath(dir / "b");
    const std::string other = SystemInfo::deviceUniqueIdentifier();
    EXPECT_NE(other, id);
    FileSystem::SetPersistentDataPath(dir / "a");
    EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), id);

    // A fresh process sees only the file: an id written by hand (as a previous run would) is used.
    const std::string stored = "0123456789abcdef0123456789abcdef";
    // The trailing newline belongs to the file format and must be stripped on reading, as the id
    // returned below is compared without it.
    WriteFile(dir / "c/device-id", stored + "\n");
    FileSystem::SetPersistentDataPath(dir / "c");
    EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), stored);

    // A damaged file is replaced (and said so) rather than handing out garbage.
    WriteFile(dir / "d/device-id", "not an id");
    FileSystem::SetPersistentDataPath(dir / "d");
    // The capture has to exist before the id is requested, because the damage is reported during
    // that call.
    LogCapture cap;
    const std::string fresh = SystemInfo::deviceUniqueIdentifier();
    EXPECT_EQ(fresh.size(), 32u);
    EXPECT_TRUE(cap.Contains("damaged"));
    EXPECT_EQ(ReadFile(dir / "d/device-id"), fresh + "\n");
}

TEST(DeviceTest, AccelerationAndOrientation) {
    EXPECT_EQ(Input::acceleration(), Vector3(0, -1, 0));
    Input::SetAcceleration({0.05f, -0.05f, -1});
    EXPECT_EQ(Input::acceleration(), Vector3(0.05f, -0.05f, -1));
    // Puts back the resting value that the first line of this test expects, so the test can run
    // again in the same process.
    Input::SetAcceleration({0, -1, 0});

    // The expected notices depend on this start: from LandscapeLeft the first call below would
    // change nothing and send none.
    ASSERT_EQ(Screen::orientation(), ScreenOrientation::Portrait);
    std::vector<ScreenOrientation> seen;
    int id = Screen::orientationChanged.AddListener([&](ScreenOrientation o) { seen.push_back(o); });
    Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
    Screen::SetOrientation(ScreenOrientation::LandscapeLeft);  // no change, no notice
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::LandscapeLeft);
    Screen::SetOrientation(ScreenOrientation::Portrait);
    Screen::orientationChanged.RemoveListener(id);
    // Three calls give two entries, since the repeated LandscapeLeft is dropped and only the real
    // changes are reported.
    EXPECT_EQ(seen, (std::vector<ScreenOrientation>{ScreenOrientation::LandscapeLeft,
                                                    ScreenOrientation::Portrait}));
}

// The window sets the size; turning the device does not change it by itself (the window does, by
// setting the new size), and without a size every canvas lays out for its own resolution.
TEST(DeviceTest, TheScreenSizeIsNoneUntilSet) {
    ASSERT_FALSE(Screen::hasSize());
    EXPECT_EQ(Screen::size(), Vector2(0, 0));
    Screen::SetSize(540, 960);
    // If turning swapped the sides, the size read below would be 960 by 540 and not 540 by 960.
    Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
    EXPECT_TRUE(Screen::hasSize());
    EXPECT_EQ(Screen::size(), Vector2(540, 960));
    Screen::SetOrientation(ScreenOrientation::Portrait);
    Screen::ResetSize();
    EXPECT_FALSE(Screen::hasSize());
    EXPECT_EQ(Screen::size(), Vector2(0, 0));
}

TEST(DeviceTest, VersionLaunchUrlAndDeepLinks) {
    EXPECT_EQ(Application::version(), FIXLANE_APP_VERSION);
    // The comparison above would also pass if both sides were empty, so emptiness is ruled out
    // separately.
    EXPECT_FALSE(Application::version().empty());
    EXPECT_EQ(Application::absoluteURL(), "");
    Application::SetAbsoluteURL("fixlane://launch");
    EXPECT_EQ(Application::absoluteURL(), "fixlane://launch");

    std::vector<std::string> links;
    int id = Application::deepLinkActivated.AddListener([&](std::string url) { links.push_back(url); });
    Application::ActivateDeepLink("fixlane://open?model=A");
    Application::deepLinkActivated.RemoveListener(id);
    // With the listener gone the link list stays at one entry, yet absoluteURL still moves on to
    // this link: storing the URL does not depend on anyone listening.
    Application::ActivateDeepLink("fixlane://unheard");
    EXPECT_EQ(links, std::vector<std::string>{"fixlane://open?model=A"});
    EXPECT_EQ(Application::absoluteURL(), "fixlane://unheard");
    Application::SetAbsoluteURL("");
}

TEST(DeviceTest, OpenUrlOpensOnlyWebAndMailAddresses) {
    std::vector<std::string> opened;
    // Replaces the real opener, so no browser starts, and keeps the old one to hand back at the
    // end.
    auto previous = Application::SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
    struct Case {
        std::string url;
        bool opens;
    };
    // The scheme is compared without regard to case and must match in full, so "httpsx" is refused
    // although it begins with "https". Nothing is trimmed: a leading space is enough for a
    // refusal.
    const std::vector<Case> cases = {
        {"https://support.example.com/help", true},
        {"http://127.0.0.1:8080/x", true},
        {"mailto:support@example.com?subject=Hi", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"-h", false},
        {"/usr/bin/xterm", false},
        {"", false},
        {" https://leading-space", false},
        {"httpsx://example.com", false},
    };
    for (const auto& c : cases) {
        opened.clear();
        // A new capture for each address keeps the error count to this case; a refusal must log
        // exactly one error.
        LogCapture cap;
        EXPECT_EQ(Application::OpenURL(c.url), c.opens) << c.url;
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
        if (c.opens) {
            EXPECT_EQ(opened[0], c.url);
        } else {
            EXPECT_EQ(cap.Errors().size(), 1u) << c.url;
        }
    }
    auto mine = Application::SetUrlOpener(std::move(previous));
    EXPECT_TRUE(mine);  // the test's opener comes back to its owner
}

TEST(DeviceTest, SystemOpenerPassesTheAddressAsOneArgument) {
    // A stand-in xdg-open first on PATH records exactly the argument vector it gets.
    TempDir dir;
    const fs::path out = dir / "args.txt";
    // The script writes the argument count, then each argument on its own line. It writes to a
    // .tmp name and renames it, so the polling loop below can never find a half-written file.
    WriteFile(dir / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + out.string() +
                                        ".tmp'\nmv '" + out.string() + ".tmp' '" + out.string() + "'\n");
    fs::permissions(dir / "bin/xdg-open", fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    // Copied into a string at once, because the setenv below may invalidate the pointer that
    // getenv returned.
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", ((dir / "bin").string() + ":" + saved).c_str(), 1);

    auto previous = Application::SetUrlOpener(nullptr);  // the system opener
    // Holds a space, a command substitution, a semicolon, backticks and quotes. A shell given this
    // text would split it or run parts of it, and the touch would leave the file "pwned" behind.
    const std::string url =
        "https://example.com/a b?x=$(touch " + (dir / "pwned").string() + ");y=`id`&z='q'";
    EXPECT_TRUE(Application::OpenURL(url));
    // The opener's result arrives through a file, so this waits for it, up to 500 times 10 ms, or
    // about five seconds.
    for (int i = 0; i < 500 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // PATH and the opener are restored before the ASSERT below, which leaves the test at once when
    // it fails.
    setenv("PATH", saved.c_str(), 1);
    Application::SetUrlOpener(std::move(previous));

    ASSERT_TRUE(fs::exists(out));
    // A count of 1 followed by the unchanged URL shows that it arrived as a single argument.
    EXPECT_EQ(ReadFile(out), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

}  // namespace
