#include <gtest/gtest.h>

#include <cmath>

#include "DesktopFixture.h"
#include "kit/UiKit.h"
#include "ui/Toggle.h"

// The app's check box as the renderer draws it.
namespace desktoptest {
namespace {

using CheckBoxLook = FrontEndTest;

// A ticked choice shows a white tick on a primary disc inside the round box; unticked, the box is
// empty inside its ring.
TEST_F(CheckBoxLook, ACheckBoxShowsACleanTickWhenOn) {
    ColourBox("White", nullptr, 0, 0, 1080, 1920, Color::white());
    GameObject* column = Box("Column", nullptr, 48, 48, 984, 120);
    Toggle* toggle = UiKit::ToggleRow(column, "Row", "Choice");
    UiKit::RectOf(toggle->gameObject())->Stretch();
    toggle->SetIsOn(true);
    engine.Step();
    // The box: 56 units at 32 from the row's left, centred: pixels 40..68 x 40..68.
    auto primary = [](Rgba p) {
        return std::abs(p.r - 0x0B) < 24 && std::abs(p.g - 0x6E) < 24 && std::abs(p.b - 0x79) < 24;
    };
    auto white = [](Rgba p) { return p.r > 235 && p.g > 235 && p.b > 235; };
    Texture2D on = Shot();
    EXPECT_GT(Count(on, 45, 45, 63, 63, primary), 100) << "no disc";
    EXPECT_GT(Count(on, 47, 47, 61, 61, white), 8) << "no tick on the disc";
    int partial = Count(on, 40, 40, 68, 68, [&](Rgba p) { return !primary(p) && !white(p); });
    EXPECT_GT(partial, 10) << "the mark's edges are not anti-aliased";
    toggle->SetIsOn(false);
    engine.Step();
    EXPECT_EQ(Count(Shot(), 47, 47, 61, 61, primary), 0);
}

}  // namespace
}  // namespace desktoptest
