// Every step of the sample procedures as the camera-less step view draws it: the step's parts are
// found by their own pixels (the frame drawn with them and without them) and must lie in the free
// area beside the step card, the step buttons and the view controls, and fill a tenth of it.
// With FIXLANE_KEEP_SHOTS=DIR every step is also written there, in every sample language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DesktopFixture.h"
#include "app/AppManager.h"
#include "engine/AssetBundle.h"
#include "engine/ComponentRegistry.h"
#include "engine/MeshRenderer.h"
#include "formats/ModelSourceData.h"
#include "kit/FullScreenVideoPlayer.h"
#include "localisation/LanguageManager.h"
#include "platform/device/Device.h"
#include "player/flow/ControlFlowManager.h"
#include "player/flow/StepViewCamera.h"
#include "player/panels/PanelManager.h"
#include "player/scene/BundleUISceneBuilder.h"
#include "player/scene/PlayerComponents.h"
#include "player/steps/ControlFlowUI.h"
#include "render/RenderSurface.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "support/AnalyticsEvents.h"
#include "support/AppClassState.h"
#include "support/SamplePackages.h"
#include "support/TestSupport.h"
#include "video/MediaPlayer.h"

namespace desktoptest {
namespace {

using samplepackages::SampleModel;
using samplepackages::Samples;

// Pixels whose colour differs clearly between two frames.
struct Changed {
    // The box starts inverted (2^30 down to -1), so the first changed pixel sets all four sides.
    // x1 and y1 lie one past the last changed pixel, so x1 - x0 is the width. While count is 0 the
    // sides mean nothing and must not be used.
    int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
// The loops take their bounds from a and read b at the same places, so both frames must have the
// same size.
Changed Difference(const Texture2D& a, const Texture2D& b) {
    Changed c;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            Rgba p = PixelAt(a, x, y), q = PixelAt(b, x, y);
            // The red, green and blue differences are added up and alpha is ignored: 20 + 15 + 10
            // = 45 is skipped, 16 + 16 + 16 = 48 counts. This keeps slight shading noise out of
            // the box.
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) < 48) continue;
            ++c.count;
            c.x0 = std::min(c.x0, x);
            c.y0 = std::min(c.y0, y);
            c.x1 = std::max(c.x1, x + 1);
            c.y1 = std::max(c.y1, y + 1);
        }
    return c;
}

// The shots at half size, four to a row, to look at a model's steps at once.
Texture2D Sheet(const std::vector<Texture2D>& shots) {
    // Reads shots[0], so the list must not be empty. That first shot sets the cell size for the
    // whole sheet, so shots of different sizes must not be mixed.
    const int w = shots[0].width() / 2, h = shots[0].height() / 2, columns = 4;
    // Rounds up, so a partly filled row still gets its space: 4 shots give 7 / 4 = 1 row, 5 shots
    // give 8 / 4 = 2 rows.
    const int rows = (static_cast<int>(shots.size()) + columns - 1) / columns;
    std::vector<std::uint8_t> px(
        static_cast<std::size_t>(w * columns) * static_cast<std::size_t>(h * rows) * 4, 0);
    for (std::size_t i = 0; i < shots.size(); ++i) {
        // Shot 5 goes to column 5 % 4 = 1 and row 5 / 4 = 1, so its top left corner is at (w, h).
        const int ox = static_cast<int>(i) % columns * w, oy = static_cast<int>(i) / columns * h;
        // Stopping two pixels short leaves a gap between neighbouring cells. The gap keeps the
        // buffer's zero fill, alpha included, as do unused cells in the last row.
        for (int y = 0; y < h - 2; ++y)
            for (int x = 0; x < w - 2; ++x) {
                // Takes every second pixel of every second row without averaging.
                Rgba p = PixelAt(shots[i], 2 * x, 2 * y);
                std::size_t o = (static_cast<std::size_t>(oy + y) * static_cast<std::size_t>(w * columns) +
                                 static_cast<std::size_t>(ox + x)) *
                                4;
                px[o] = static_cast<std::uint8_t>(p.r);
                px[o + 1] = static_cast<std::uint8_t>(p.g);
                px[o + 2] = static_cast<std::uint8_t>(p.b);
                px[o + 3] = 255;
            }
    }
    Texture2D out;
    out.SetPixels(w * columns, h * rows, std::move(px));
    return out;
}

// Open builds the managers, the player UI and one sample model in the fixture's engine, and Close
// takes them down again. Each Open must be followed by Close before the next one, because the
// singletons and the loaded scenes are shared state.
class SampleStepsLook : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before going on.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Samples().error.empty()) << Samples().error;
        if (const char* dir = std::getenv("FIXLANE_KEEP_SHOTS")) keep = dir;
    }
    // Close comes first because it still needs the engine of the base fixture. It also cleans up
    // when the test returned early; after a full run it repeats the test's own last Close.
    void TearDown() override {
        Close();
        FrontEndTest::TearDown();
    }
    // Uses ASSERT, which leaves this function but not its caller, so callers must check
    // HasFatalFailure afterwards.
    void Open(const SampleModel& m, int language) {
        // The Instance pointers and class state are static and outlast a scene. They are cleared
        // before any new component exists, so that nothing of the previous model is picked up.
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        ControlFlowUI::Instance.reset();
        PanelManager::Instance.reset();
        AnalyticsEvents::ResetForTests();
        // Keeps saved data and preferences inside the test's temporary folder, which all Open
        // calls of one test share.
        FileSystem::SetPersistentDataPath(dir.path());
        PlayerPrefs::Open(dir.path() / "PlayerPrefs.json");
        // The registry has to be filled before the bundle is loaded, since LoadFromMemory is
        // handed a pointer to it.
        registry = std::make_unique<ComponentRegistry>();
        RegisterEngineComponents(*registry);
        RegisterPlayerComponents(*registry);
        Scene& managers = engine.CreateScene("Managers");
        auto* app = GameObject::Create("AppManager", managers)->AddComponent<AppManager>();
        GameObject::Create("LanguageManager", managers)
            ->AddComponent<LanguageManager>()
            ->Set_LanguageID(language);
        // ControlFlowManager::Instance was cleared above and is dereferenced below, so it has to
        // be set again by the scenes built in between.
        BuildBundleUIScene(engine.CreateScene("BundleUIScene"));
        std::string error;
        bundle = AssetBundle::LoadFromMemory(testsupport::ReadFile(m.bundle), &error, registry.get());
        ASSERT_TRUE(bundle) << error;
        Scene& module = engine.CreateScene(m.base);
        ASSERT_TRUE(bundle->TryBuildScene(m.base, module, &error)) << error;
        auto parsed = ModelSourceData::Parse(testsupport::ReadFile(m.data));
        ASSERT_TRUE(parsed) << parsed.ErrorText();
        // SetDataSource takes no argument, so the parsed model is put on the app component before
        // it is called.
        app->modelSourceData = *parsed;
        ASSERT_TRUE(ControlFlowManager::Instance->SetDataSource())
            << ControlFlowManager::Instance->lastMergeError;
        PanelManager::Instance->ShowLoadingScreen(false);
    }
    // Undoes Open in an order that matters: scenes first, then the bundle, then the registry that
    // the bundle was given a pointer to.
    void Close() {
        // The engine's persistent scene and the inherited scene stay loaded; they were not made by
        // Open.
        for (Scene* s : engine.LoadedScenes())
            if (s != &engine.persistentScene() && s != scene) engine.UnloadSceneImmediate(s);
        bundle.reset();
        registry.reset();
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        ControlFlowUI::Instance.reset();
        PanelManager::Instance.reset();
        AnalyticsEvents::ResetForTests();
        PlayerPrefs::Close();
    }
    // Runs n frames of exactly 1/60 s on the manual clock, so what is drawn does not depend on the
    // machine's speed. The clock moves before each frame, so that frame already sees the new time.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine.manualClock()->Advance(1.0 / 60);
            engine.Frame();
        }
    }

    LogCapture log;  // no analytics client or web client here
    testsupport::TempDir dir;
    // Declared before bundle, so that on destruction the bundle goes first here too.
    std::unique_ptr<ComponentRegistry> registry;
    std::unique_ptr<AssetBundle> bundle;
    // Folder for the pictures; empty when FIXLANE_KEEP_SHOTS is not set.
    std::string keep;
};

TEST_F(SampleStepsLook, EveryStepsPartsAreSeenInTheFreeAreaInBothOrientations) {
    int steps = 0;
    for (const SampleModel& m : Samples().models) {
        // Without a picture folder language 0 is enough, as it is the one whose steps are
        // measured; the other languages are drawn for their pictures.
        const std::set<int> languages = keep.empty() ? std::set<int>{0} : m.languages;
        for (int language : languages)
            for (bool portrait : {false, true}) {
                SCOPED_TRACE(m.key + " language " + std::to_string(language) +
                             (portrait ? " portrait" : " landscape"));
                Open(m, language);
                if (HasFatalFailure()) return;
                ControlFlowManager& player = *ControlFlowManager::Instance;
                ControlFlowUI& ui = *ControlFlowUI::Instance;
                StepViewCamera* view = StepViewCamera::Instance.get();
                ASSERT_NE(view, nullptr);
                int shot = 0;
                std::vector<Texture2D> sheet;
                // An ASSERT in this lambda leaves the lambda, not the test, hence the
                // HasFatalFailure check after each call.
                auto check = [&](const std::string& what) {
                    SCOPED_TRACE(what);
                    Frames(3);
                    view->Settle();
                    Texture2D with = Shot();
                    const std::string name = m.key + "-" + std::to_string(language) +
                                             (portrait ? "-portrait-" : "-landscape-") +
                                             std::to_string(shot++);
                    SCOPED_TRACE(name);
                    // The picture is written before any measuring, so a failing step can still be
                    // looked at. A picture that cannot be written does not fail the test.
                    if (!keep.empty()) {
                        (void)RenderSurface::WritePng(with, keep + "/" + name + ".png");
                        sheet.push_back(with);
                    }
                    if (language != 0) return;
                    // A step whose clip plays full screen shows no 3D view.
                    if (GameObject* video = player.videoContentObj.get(); video && video->activeInHierarchy())
                        return;
                    // Counts measured steps; video steps and languages other than 0 have returned
                    // by now.
                    ++steps;
                    std::vector<MeshRenderer*> parts = StepViewCamera::ActiveParts();
                    ASSERT_FALSE(parts.empty());
                    // Between the two shots the code changes just these enabled flags, so the
                    // pixels that differ are those the parts account for. They are enabled again
                    // straight after the second shot, or later steps would be drawn without them.
                    for (MeshRenderer* r : parts) r->SetEnabled(false);
                    Texture2D without = Shot();
                    for (MeshRenderer* r : parts) r->SetEnabled(true);
                    const Changed seen = Difference(with, without);
                    // The free area in pixels (rows from the top), and the glow's reach around it.
                    const Rect free = view->FramedArea();
                    const float W = static_cast<float>(with.width()), H = static_cast<float>(with.height());
                    const float fx0 = free.xMin() * W, fx1 = free.xMax() * W;
                    // The framed area is in fractions of the frame with y counted upwards, while
                    // pixel rows count downwards, so top and bottom swap: yMax 0.9 at height 960
                    // gives fy0 = 0.1 * 960 = 96.
                    const float fy0 = (1 - free.yMax()) * H, fy1 = (1 - free.yMin()) * H;
                    const float reach = 24;
                    std::string names;
                    for (MeshRenderer* r : parts) names += r->gameObject()->name + " ";
                    EXPECT_GT(seen.count, 0) << "the step's parts are not seen at all: " << names;
                    // With no changed pixel the box is still inverted, and the checks below would
                    // only add misleading failures.
                    if (!seen.count) return;
                    EXPECT_GE(seen.x0, fx0 - reach);
                    EXPECT_LE(seen.x1, fx1 + reach);
                    EXPECT_GE(seen.y0, fy0 - reach);
                    EXPECT_LE(seen.y1, fy1 + reach);
                    // This is the area of the surrounding box, not the number of changed pixels,
                    // so thin or scattered parts can pass. In a free area of 400 x 500 the box
                    // needs 20000 pixels, for instance 200 x 100.
                    const float area = static_cast<float>((seen.x1 - seen.x0) * (seen.y1 - seen.y0));
                    EXPECT_GE(area, (fx1 - fx0) * (fy1 - fy0) / 10)
                        << "seen " << seen.x1 - seen.x0 << " x " << seen.y1 - seen.y0 << " px of "
                        << fx1 - fx0 << " x " << fy1 - fy0;
                };
                std::vector<ProcedureData>& procedures = player.procedureSource->procedureList;
                for (std::size_t p = 0; p < procedures.size(); ++p) {
                    SCOPED_TRACE(procedures[p].procedureNameVal);
                    player.SetCurrentProcedureData(static_cast<int>(p));
                    player.Update_currentProcedureData_For_OptionalSelection();
                    player.isRemovalEnabled = true;
                    ui.ResetAll();
                    // Each procedure enters the sequence panel from the navigation panel, so all
                    // of them start from the same state.
                    PanelManager::Instance->SwitchPanels(PanelNameEnum::NavigationPanel);
                    Frames(1);
                    PanelManager::Instance->SwitchPanels(PanelNameEnum::SequenceContentPanel);
                    ui.Load_SequenceContentPanel();
                    // Turned after the panel is loaded; the three frames in check then run in the
                    // new orientation before the shot.
                    Screen::SetOrientation(portrait ? ScreenOrientation::Portrait
                                                    : ScreenOrientation::LandscapeLeft);
                    // A copy, so the loop's length stays fixed whatever SetCurrentSequenceData
                    // does to the player's own list.
                    const std::vector<SequenceData*> list = player.currentSequenceList;
                    for (std::size_t s = 0; s < list.size(); ++s) {
                        player.SetCurrentSequenceData(static_cast<int>(s));
                        SequenceData& d = *player.currentSequenceData;
                        for (std::size_t k = 0; k < d.contentList.size(); ++k) {
                            Content& step = d.contentList[k];
                            const int nested = step.isNestedStepsAvailable
                                                   ? static_cast<int>(step.nestedContentList.size())
                                                   : 1;
                            // A plain step runs once with n = 0. So does a step marked as nested
                            // whose nested list is empty, because max(1, 0) is 1.
                            for (int n = 0; n < std::max(1, nested); ++n) {
                                player.EnableContent(static_cast<int>(k), n);
                                check(std::string(EnumName(d.sequenceName)) + " step " + std::to_string(k) +
                                      "." + std::to_string(n));
                                if (HasFatalFailure()) return;
                            }
                        }
                    }
                }
                Close();
                if (!sheet.empty()) {
                    const std::string name =
                        m.key + "-" + std::to_string(language) + (portrait ? "-portrait" : "-landscape");
                    (void)RenderSurface::WritePng(Sheet(sheet), keep + "/sheet-" + name + ".png");
                    sheet.clear();
                }
            }
    }
    // Guards against passing with nothing measured: if the samples were empty or all steps
    // returned early, the loops alone would report success.
    EXPECT_GT(steps, 20);
}

}  // namespace
}  // namespace desktoptest
