// `fixlane --headless --check-layout --script FILE` over a scene with faults planted in it: the
// walk's checks collect what they find, in each orientation, and the walk goes on; the exit status
// says whether anything was found, and a walk that cannot go on is reported as incomplete.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "FormScene.h"
#include "desktop/DesktopMain.h"
#include "support/TestSupport.h"

namespace {

using desktoptest::FormBox;
using desktoptest::FormText;

// Scene "Seeded": a clean header, and under Faults a title too wide for its box that may not wrap,
// a button below the bottom edge and a caption drawn over the title.
void BuildSeededScene(Scene& scene) {
    // Positions are in the canvas's 1080 x 1920 reference units. Faults covers y 200 to 1800, and
    // its children are placed from its top-left corner, so their y values count from 200.
    GameObject* canvasObject = GameObject::Create("Canvas", scene);
    canvasObject->AddComponent<Canvas>()->referenceResolution = {1080, 1920};
    auto* bg = GameObject::Create("Background", canvasObject);
    bg->AddComponent<RectTransform>()->Stretch();
    bg->AddComponent<Image>()->color = Color::white();
    FormText(canvasObject, "Header", 100, 40, 880, 60, "Fits");
    GameObject* faults = FormBox("Faults", canvasObject, 0, 200, 1080, 1600);
    // Without wrapping, the long title runs on past its 300-unit width. The title covers x 100 to
    // 400 and y 0 to 80, the caption below x 200 to 500 and y 10 to 90, so they share x 200 to 400
    // and y 10 to 80.
    FormText(faults, "Title", 100, 0, 300, 80, "Gespeicherte Anleitungen")->horizontalOverflow =
        Text::HorizontalWrapMode::Overflow;
    FormText(faults, "Caption", 200, 10, 300, 80, "Home");
    // The top edge is at 200 + 1800 = 2000 on a canvas 1920 high, so the whole button lies below
    // the edge, not just part of it.
    GameObject* close = FormBox("Close", faults, 100, 1800, 400, 120);
    close->AddComponent<Image>()->color = Color::FromHex(0x0B6E79);
    close->AddComponent<Button>();
}

// Matches the startScenes hook: false, with the reason in `error`, means there is no scene to
// walk. The builder has to be registered before LoadScene can find it by name.
bool StartSeededScene(std::string& error) {
    SceneManager::RegisterScene("Seeded", BuildSeededScene);
    Scene* scene = SceneManager::LoadScene("Seeded");
    if (!scene) {
        error = "the Seeded scene did not load";
        return false;
    }
    SceneManager::SetActiveScene(scene);
    return true;
}

struct CheckRun {
    int status = 0;
    std::string out, err;
};

// Runs the program's main function inside the test process with its output caught in string
// streams. The script and an empty settings object are written first because the arguments name
// both files; everything stays under the temporary directory, which the caller must keep until
// this returns.
CheckRun CheckLayout(const testsupport::TempDir& dir, const std::string& script) {
    testsupport::WriteFile(dir / "walk.txt", script);
    testsupport::WriteFile(dir / "settings.json", "{}");
    std::ostringstream out, err;
    LaunchHooks hooks;
    hooks.startScenes = StartSeededScene;
    CheckRun r;
    r.status = FixlaneMain(
        {"--headless", "--check-layout", "--manual-clock", "--script", (dir / "walk.txt").string(),
         "--data-dir", (dir / "data").string(), "--settings", (dir / "settings.json").string()},
        out, err, hooks);
    r.out = out.str();
    r.err = err.str();
    return r;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(CheckLayout, PlantedFaultsAreReportedInEachOrientationAndTheWalkGoesOn) {
    testsupport::TempDir dir;
    CheckRun r = CheckLayout(dir,
                             "expect fits Seeded/Canvas\n"
                             "orientation landscape\n"
                             "expect fits Seeded/Canvas\n"
                             "expect fits Seeded/Canvas/Header\n");
    // The walk reaches its end here, so the status of 1 comes from the planted faults alone.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string faults = "\"Seeded/Canvas/Faults/";
    for (const char* orientation : {"portrait", "landscape"}) {
        SCOPED_TRACE(orientation);
        // Pieces together a report such as "Seeded/Canvas/Faults/Title" (portrait) overflows its
        // box, so a fault found in only one orientation fails the other pass of the loop.
        const std::string view = std::string(" (") + orientation + ") ";
        EXPECT_TRUE(Has(r.out, faults + "Title\"" + view + "overflows its box")) << r.out;
        EXPECT_TRUE(Has(r.out, faults + "Close\"" + view + "is off screen")) << r.out;
        EXPECT_TRUE(
            Has(r.out, faults + "Title\"" + view + "overlaps the text \"Seeded/Canvas/Faults/Caption\""))
            << r.out;
    }
    // The closing quote limits this to reports on the header itself, which was checked with the
    // canvas and again on its own.
    EXPECT_FALSE(Has(r.out, "\"Seeded/Canvas/Header\"")) << r.out;
    // Each `expect fits` counts as one view: the canvas in portrait, the canvas in landscape and
    // the header in landscape.
    EXPECT_TRUE(Has(r.out, "layout problems in 3 panel views\n")) << r.out;
}

// In the last two cases no layout problem is found, yet the status is 1: a walk that stops early
// must not pass for a good one. A check that could not run adds no view, which is why the last
// case counts 0, and the second counts 1 although its script holds two checks.
TEST(CheckLayout, ACleanWalkPassesAndAWalkThatCannotGoOnIsIncomplete) {
    struct Case {
        const char* name;
        std::string script;
        int status;
        // Parts of the expected output, looked for anywhere in what was printed.
        std::string out, err;
    } cases[] = {
        {"only what fits is checked", "expect fits Seeded/Canvas/Header\n", 0,
         "0 layout problems in 1 panel views\n", ""},
        {"a panel that never shows",
         "expect fits Seeded/Canvas/Header\nwait shown Seeded/Canvas/Missing 1\nexpect fits Seeded/Canvas\n",
         1, "0 layout problems in 1 panel views\n",
         "fixlane: the layout check is incomplete: the walk stopped at line 2: wait shown "
         "Seeded/Canvas/Missing 1"},
        {"a check of something not shown", "expect fits Seeded/Canvas/Nothing\n", 1,
         "0 layout problems in 0 panel views\n", "has no child \"Nothing\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        CheckRun r = CheckLayout(dir, c.script);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_TRUE(Has(r.out, c.out)) << r.out;
        EXPECT_TRUE(Has(r.err, c.err)) << r.err;
    }
}

}  // namespace
