#include <gtest/gtest.h>

#include <algorithm>

#include "DesktopFixture.h"
#include "engine/ImageConversion.h"
#include "support/TestSupport.h"

// The real app, headless, as a user first meets it without a network: the connection pop-up
// over the logo panel.
namespace desktoptest {
namespace {

TEST(AppLook, TheConnectionPopupCoversTheLogoBehindIt) {
    testsupport::TempDir dir;
    // Nothing listens on port 9: the catalogue fetch fails and the pop-up opens over the logo.
    testsupport::WriteFile(
        dir / "settings.json",
        R"({"storageBucketUrl": "http://127.0.0.1:9/b", "tokenServiceUrl": "http://127.0.0.1:9/t",)"
        R"( "languageFileUrl": "http://127.0.0.1:9/l"})");
    testsupport::WriteFile(dir / "s.txt",
                           "wait shown MainScene/Canvas/NotificationUIManager/NotificationPopup 30\n"
                           "expect shown MainScene/Canvas/LogoPanel\n"
                           "frames 2\n"
                           "screenshot popup.png\n");
    std::string out;
    int status = testsupport::Run({FIXLANE_PROGRAM, "--headless", "--manual-clock", "--script",
                                   (dir / "s.txt").string(), "--screenshot-dir", dir.str(), "--data-dir",
                                   (dir / "data").string(), "--settings", (dir / "settings.json").string()},
                                  &out);
    ASSERT_EQ(status, 0) << out;
    auto shot = ImageConversion::Decode(testsupport::ReadFile(dir / "popup.png"));
    ASSERT_TRUE(shot);
    // The card: the white pixels.
    int x0 = shot->width(), y0 = shot->height(), x1 = -1, y1 = -1;
    for (int y = 0; y < shot->height(); ++y)
        for (int x = 0; x < shot->width(); ++x)
            if (PixelAt(*shot, x, y) == Rgba{255, 255, 255, 255}) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    ASSERT_GT(x1, x0) << "no card drawn";
    // The logo's white mark and texts show through the dimming as grey; none may show beside the
    // card (its soft shadow is primary-dark, not grey).
    auto grey = [](Rgba p) { return p.r > 60 && std::abs(p.r - p.g) < 25 && std::abs(p.g - p.b) < 25; };
    EXPECT_EQ(CountOutside(*shot, x0 - 3, y0 - 3, x1 + 4, y1 + 4, grey), 0)
        << "the logo peeks out around the card " << x0 << "," << y0 << " - " << x1 << "," << y1;
}

}  // namespace
}  // namespace desktoptest
