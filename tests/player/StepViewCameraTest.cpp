// The step view's framing and free areas, measured through the camera's own projection.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppManager.h"
#include "engine/Camera.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/Scene.h"
#include "localisation/LanguageManager.h"
#include "platform/device/Device.h"
#include "player/flow/ControlFlowManager.h"
#include "player/flow/StepViewCamera.h"
#include "player/panels/PanelManager.h"
#include "player/scene/BundleUISceneBuilder.h"
#include "player/scene/PlayerComponents.h"
#include "player/steps/ControlFlowUI.h"
#include "player/steps/ViewControlPanelUI.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "support/AppClassState.h"
#include "support/TestSupport.h"
#include "ui/Driver.h"
#include "ui/UILayout.h"

namespace {

// Reports whether a lies within b, letting each edge stick out by up to e. Touching edges count as
// inside. The default slack suits viewport units, where the whole screen is 1 wide; callers that
// compare pixels pass their own, 0 for an exact check or 0.5 for half a pixel.
bool Inside(const Rect& a, const Rect& b, float e = 1e-3f) {
    return a.xMin() >= b.xMin() - e && a.xMax() <= b.xMax() + e && a.yMin() >= b.yMin() - e &&
           a.yMax() <= b.yMax() + e;
}

// Runs all 60 combinations of shape, direction and free area. For each one FramingPosition
// proposes a camera position, the test moves the camera there itself, and ProjectedRect then
// measures where the box lands, so the answer is judged by projection and not by repeating its
// arithmetic.
TEST(StepViewFraming, BoxesOfEveryShapeFillTheFreeAreaFromAnyDirection) {
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.CreateScene("View");
    Camera* camera = GameObject::Create("Camera", scene)->AddComponent<Camera>();
    // Each box is a centre followed by half sizes: the chassis, with extents 0.22, 0.2 and 0.3, is
    // 0.44 wide, 0.4 high and 0.6 deep, and stands on y = 0.
    struct Shape {
        const char* what;
        Bounds box;
    } shapes[] = {
        {"a screw", {{0.05f, 0.06f, 0.05f}, {0.003f, 0.003f, 0.003f}}},
        {"a side panel", {{0.088f, 0.185f, 0}, {0.003f, 0.18f, 0.19f}}},
        {"a long cable", {{0, 0.07f, 0.02f}, {0.03f, 0.002f, 0.005f}}},
        {"a chassis", {{0, 0.2f, 0}, {0.22f, 0.2f, 0.3f}}},
        {"a part far from the origin", {{40, -3, 12}, {0.5f, 0.2f, 0.1f}}},
    };
    struct Direction {
        const char* what;
        Quaternion rotation;
    } directions[] = {
        {"from the front", Quaternion::identity()},
        {"from above at the side", Quaternion::Euler(30, -35, 0)},
        {"edge on to the panel", Quaternion::Euler(0, 90, 0)},
        {"steeply from above", Quaternion::Euler(80, 10, 0)},
    };
    // The free rectangle is in viewport units, so 0.45 + 0.55 = 1 reaches the right edge of the
    // picture. The aspect is width over height and is handed to each call, so this test needs no
    // screen size.
    struct Area {
        const char* what;
        Rect free;
        float aspect;
    } areas[] = {
        {"right of the card, landscape", {0.45f, 0.24f, 0.55f, 0.62f}, 16.0f / 9},
        {"below the card, portrait", {0.0f, 0.15f, 1.0f, 0.45f}, 9.0f / 16},
        {"a tall gap", {0.45f, 0.24f, 0.18f, 0.62f}, 16.0f / 9},
    };
    for (const Shape& s : shapes)
        for (const Direction& d : directions)
            for (const Area& a : areas) {
                SCOPED_TRACE(std::string(s.what) + ", " + d.what + ", " + a.what);
                // The previous round left the camera at its framed pose. Putting it back at a
                // position no framing result is likely to match lets the check after the call
                // notice a camera that was moved for measuring and not restored.
                camera->transform().localPosition = {1, 2, 3};
                camera->transform().localRotation = Quaternion::identity();
                // Only a position comes back. It belongs to d.rotation, so both have to be applied
                // together before anything is measured.
                Vector3 at = FramingPosition(*camera, d.rotation, s.box, a.free, a.aspect, 0.08f);
                EXPECT_EQ(camera->transform().localPosition, (Vector3{1, 2, 3})) << "the camera is put back";
                camera->transform().localPosition = at;
                camera->transform().localRotation = d.rotation;
                // The three low bits of k pick the sign on x, y and z, which visits every corner
                // once: k = 5 is binary 101 and gives +x, -y, +z.
                for (int k = 0; k < 8; ++k) {
                    const Vector3 e = s.box.extents;
                    Vector3 corner =
                        s.box.center + Vector3{k & 1 ? e.x : -e.x, k & 2 ? e.y : -e.y, k & 4 ? e.z : -e.z};
                    // Depth has to be checked separately, because a perspective projection also
                    // gives x and y for points behind the camera, and those could fall inside the
                    // free area by accident.
                    EXPECT_GT(camera->WorldToViewportPoint(corner, a.aspect).z, 0)
                        << "in front of the camera";
                }
                Rect seen = ProjectedRect(*camera, s.box, a.aspect);
                EXPECT_TRUE(Inside(seen, a.free))
                    << seen.x << "," << seen.y << " " << seen.width << "x" << seen.height;
                // As large as fits: it spans most of the area one way (a thin part seen flat), or
                // covers a tenth of it (a part seen end on, its near face larger than its far one).
                const bool spans = std::max(seen.width / a.free.width, seen.height / a.free.height) > 0.75f;
                // The tall gap measures 0.18 by 0.62, an area of 0.1116, so a part that does not
                // span it must cover at least 0.01116. Without a lower limit on size, a camera
                // placed far away would pass the containment check too.
                const bool covers = seen.width * seen.height >= a.free.width * a.free.height / 10;
                EXPECT_TRUE(spans || covers) << seen.width << "x" << seen.height;
            }
}

// Checks the two searches against each other's rules in pixels: LargestFreeRect must give exactly
// the expected rectangle, and every entry of FreeRects must stay on screen, clear of all obstacles
// and in order of falling area.
TEST(StepViewFraming, FreeAreasAvoidEveryObstacle) {
    const Rect screen{0, 0, 1920, 930};
    // These are x, y, width and height. The card ends at x = 48 + 820 = 868 and the row at y = 120
    // + 140 = 260, which are the left and lower edges of the expected free areas below.
    const Rect card{48, 322, 820, 560}, row{416, 120, 1088, 140}, back{48, 48, 320, 120},
        next{1552, 48, 320, 120}, caution{1212, 582, 660, 300};
    // With the caution starting at y = 582, the area under it is 1052 by 322 = 338744, which beats
    // the gap between card and caution, 344 by 670 = 230480. A fully covered screen is expected to
    // give an empty Rect.
    struct Case {
        const char* what;
        std::vector<Rect> obstacles;
        Rect largest;
    } cases[] = {
        {"nothing on screen", {}, screen},
        {"the card and the step buttons", {card, row, back, next}, Rect::MinMax(868, 260, 1920, 930)},
        {"with a caution", {card, row, back, next, caution}, Rect::MinMax(868, 260, 1920, 582)},
        {"everything covered", {screen}, Rect{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LargestFreeRect(screen, c.obstacles), c.largest);
        std::vector<Rect> all = FreeRects(screen, c.obstacles);
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_TRUE(Inside(all[i], screen, 0));
            // The first entry has no predecessor to compare with. Equal areas may follow each
            // other in either order.
            if (i) {
                EXPECT_GE(all[i - 1].width * all[i - 1].height, all[i].width * all[i].height);
            }
            // The comparisons are strict, so a free area may share an edge with an obstacle, as
            // the one starting at x = 868 does with the card. Only a real overlap fails.
            for (const Rect& o : c.obstacles)
                EXPECT_FALSE(all[i].xMin() < o.xMax() && o.xMin() < all[i].xMax() &&
                             all[i].yMin() < o.yMax() && o.yMin() < all[i].yMax());
        }
    }
}

// The step screen with one step on show: a box part shown by the player, framed by the view.
class StepViewControls : public ::testing::Test {
protected:
    // Clears state held in statics before building anything, since an earlier test in the same
    // process may have left some behind. The player and view pointers are read only after the
    // scene is built, because the reset above has just emptied the player's Instance. A failed
    // ASSERT in here makes the framework skip the test body, so the tests can use view, camera and
    // the pivot without checking them again.
    void SetUp() override {
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        ControlFlowUI::Instance.reset();
        PanelManager::Instance.reset();
        // Files and preferences go into this test's own temporary directory, so runs do not share
        // saved settings.
        FileSystem::SetPersistentDataPath(dir.path());
        PlayerPrefs::Open(dir.path() / "PlayerPrefs.json");
        Screen::SetSize(1920, 1080);
        RegisterEngineComponents(registry);
        RegisterPlayerComponents(registry);
        Scene& managers = engine.CreateScene("Managers");
        GameObject::Create("AppManager", managers)->AddComponent<AppManager>();
        GameObject::Create("LanguageManager", managers)->AddComponent<LanguageManager>();
        BuildBundleUIScene(engine.CreateScene("BundleUIScene"));
        player = ControlFlowManager::Instance.get();
        view = StepViewCamera::Instance.get();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(ViewControls::Current(), view);
        Scene& module = engine.CreateScene("Module");
        GameObject* part = GameObject::Create("Latch", module);
        // The part sits away from the origin on all three axes, so a view that ignored its
        // transform would not have it in the middle.
        part->transform().localPosition = {0.2f, 0.1f, -0.3f};
        auto mesh = std::make_shared<Mesh>();
        // The same bit pattern numbers the corners of a box 0.04 by 0.02 by 0.01, so index 3 is
        // +x, +y, -z.
        for (int k = 0; k < 8; ++k)
            mesh->vertices.push_back(
                {k & 1 ? 0.02f : -0.02f, k & 2 ? 0.01f : -0.01f, k & 4 ? 0.005f : -0.005f});
        // Twelve triangles, two to a face, in the order -z, +z, -y, +y, -x, +x. The indices rely
        // on the bit numbering above: 0, 2, 1 and 1, 2, 3 use the four corners whose z bit is
        // clear.
        mesh->triangles = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                           2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        mesh->RecalculateNormals();
        // The bounds are worked out from the vertices, so this has to follow the loop that fills
        // them.
        mesh->RecalculateBounds();
        part->AddComponent<MeshFilter>()->mesh = mesh;
        part->AddComponent<MeshRenderer>()->SetSharedMaterial(std::make_shared<Material>("Standard"));
        PanelManager::Instance->SwitchPanels(PanelNameEnum::NavigationPanel);
        Frames(1);
        PanelManager::Instance->SwitchPanels(PanelNameEnum::SequenceContentPanel);
        ControlFlowUI::Instance->procedureContent->SetActive(true);
        player->ActivateCurrentViewCamera(true);
        // The part becomes current once the step screen is open and its view camera active. Frames
        // then run and the view is settled, so each test starts from a finished framing and not
        // from the middle of a move.
        player->currentObject = part;
        Frames(2);
        view->Settle();
        camera = view->ViewCamera();
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(view->Pivot());
    }
    // The screen size and the Instance pointers outlive the fixture and would leak into the next
    // test. Preferences are closed here, while the temporary directory still exists, as members
    // are destroyed only after TearDown.
    void TearDown() override {
        Screen::ResetSize();
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        ControlFlowUI::Instance.reset();
        PanelManager::Instance.reset();
        PlayerPrefs::Close();
    }
    // Layout is computed before each engine frame, so a frame that follows a change of screen size
    // works with rectangles for the new size. Time moves only here, by a sixtieth of a second per
    // frame, which keeps movements over time repeatable.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            UILayout::Compute();
            engine.manualClock()->Advance(1.0 / 60);
            engine.Frame();
        }
    }
    // The part's box as seen, in viewport units. It needs a part on show, since the bounds are
    // dereferenced, and the aspect is fixed to the 1920 by 1080 set in SetUp, so it does not hold
    // after a test resizes the screen.
    Rect Seen() { return ProjectedRect(*camera, *view->ActiveBounds(), 1920.0f / 1080); }
    // Where the middle of the part is seen, in viewport units.
    Vector2 Middle() {
        // Projects the centre of the box itself. Under perspective this can differ from the centre
        // of Seen(), because the nearer side of the box is drawn larger.
        Vector3 v = camera->WorldToViewportPoint(view->ActiveBounds()->center, 1920.0f / 1080);
        return {v.x, v.y};
    }
    // Measured to the view's pivot and not to the part, so it tells how far the camera is from the
    // point it turns around, even after a pan.
    float Distance() { return (camera->transform().position() - *view->Pivot()).Length(); }

    // Members are destroyed in reverse order, so the directory declared first goes last, after the
    // engine.
    testsupport::TempDir dir;
    ComponentRegistry registry;
    Engine engine{std::make_unique<ManualClock>()};
    // These three are borrowed, not owned: SetUp fills them in.
    ControlFlowManager* player = nullptr;
    StepViewCamera* view = nullptr;
    Camera* camera = nullptr;
};

TEST_F(StepViewControls, TurnZoomPanAndResetMoveTheViewAroundTheFramedPart) {
    const Rect framed = Seen();
    ASSERT_TRUE(Inside(framed, view->FramedArea()));
    // The reference for every case below, taken before any move. Later distances are compared with
    // it as ratios, so the test does not depend on how far away the framing happens to place the
    // camera.
    const float distance = Distance();
    // The moves are stored as functions because each must run inside the loop, after the view has
    // been reset, and not while the table is built.
    struct Case {
        const char* what;
        std::function<bool()> move;
        float distanceFactor;  // of the framed distance afterwards
        Vector2 shift;         // of the picture's centre, in viewport units
    } cases[] = {
        {"a turn keeps the distance and the part in the middle",
         [&] { return view->TurnView(40, 15); },
         1,
         {0, 0}},
        {"zooming in halves the distance", [&] { return view->ZoomView(0.5f); }, 0.5f, {0, 0}},
        {"zooming out doubles it", [&] { return view->ZoomView(2); }, 2, {0, 0}},
        {"a pan moves the picture with the pointer",
         [&] { return view->PanView(0.1f, -0.05f); },
         1,
         {0.1f, -0.05f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting each case from a reset keeps the factors from multiplying up: the doubling
        // would otherwise start from the halved distance and end at 1. From the second case on,
        // the checks that follow also prove that reset undoes the move before it.
        ASSERT_TRUE(view->ResetView());
        view->Settle();
        const Rect before = Seen();
        const Vector2 middle = Middle();
        EXPECT_NEAR(before.center().x, framed.center().x, 1e-3f) << "reset frames as at first";
        EXPECT_NEAR(before.width, framed.width, 1e-3f);
        EXPECT_NEAR(Distance(), distance, distance * 1e-3f);
        ASSERT_TRUE(c.move());
        // The move gets three frames and no Settle, so it must have reached its goal by then,
        // within one percent of the distance.
        Frames(3);
        EXPECT_NEAR(Distance(), distance * c.distanceFactor, distance * 1e-2f);
        EXPECT_NEAR(Middle().x - middle.x, c.shift.x, 0.005f);
        EXPECT_NEAR(Middle().y - middle.y, c.shift.y, 0.005f);
    }
}

TEST_F(StepViewControls, ATrackedMachineTakesTheViewBackAndTheControlsStandDown) {
    const Vector3 framedAt = camera->transform().position();
    // A fatal check, because the next line reads the first entry and an empty list has none.
    ASSERT_EQ(camera->focusObjects.size(), 1u) << "the rest of the machine is dimmed around the part";
    EXPECT_EQ(camera->focusObjects[0].get(), player->currentObject.get());
    player->TargetFound();
    Frames(1);
    EXPECT_TRUE(camera->focusObjects.empty()) << "the real machine is dimmed";
    // The world position must change while the local one returns to zero, so the camera is back at
    // its parent's origin and not merely left at the framed spot.
    EXPECT_NE(camera->transform().position(), framedAt);
    EXPECT_EQ(camera->transform().localPosition, (Vector3{0, 0, 0})) << "where the scene put it";
    // All four controls must refuse by returning false, reset included, as it would otherwise pull
    // the camera away from the tracked pose.
    EXPECT_FALSE(view->TurnView(10, 0));
    EXPECT_FALSE(view->ZoomView(0.5f));
    EXPECT_FALSE(view->PanView(0.1f, 0));
    EXPECT_FALSE(view->ResetView());
    player->TargetLost();
    Frames(2);
    view->Settle();
    EXPECT_TRUE(Inside(Seen(), view->FramedArea())) << "framed again once the machine is lost";
    EXPECT_EQ(camera->focusObjects.size(), 1u);
}

}  // namespace

// The on-screen controls, tapped as a user taps them: each moves the view as its drag would, the
// move switch turns the arrows into shifts, "Reset view" frames the part again, and none of them is
// offered while a tracked machine places the content.
TEST_F(StepViewControls, TheOnScreenControlsTurnZoomMoveAndFrameAgain) {
    PanelManager::Instance->ShowLoadingScreen(false);  // as the opening does once the model is in
    Driver driver(engine);
    const std::string content = "BundleUIScene/LandscapeCanvas/SequenceContentPanel/ProcedureContent";
    const std::string panel = content + "/ViewControlsPanel/";
    ASSERT_TRUE(driver.Shown(panel + "ResetViewBut"));
    const Vector3 framedAt = camera->transform().position();
    const float distance = Distance();
    // The direction the camera looks along, its own +z turned into world space. It is read anew at
    // each call, so it can be taken before and after a tap.
    auto forward = [&] { return camera->transform().rotation() * Vector3{0, 0, 1}; };
    struct Case {
        const char* control;
        bool moveMode;
        float distanceFactor;   // of the framed distance afterwards
        // turnUp is checked through the camera's height: -1 for TurnUpBut means the camera sinks
        // and looks at the part from lower down.
        int turnRight, turnUp;  // the way the view direction swings (sign), 0 for none
        Vector2 shift;          // of the picture's centre, in viewport units
    } cases[] = {
        {"TurnLeftBut", false, 1, -1, 0, {0, 0}},   {"TurnRightBut", false, 1, 1, 0, {0, 0}},
        {"TurnUpBut", false, 1, 0, -1, {0, 0}},     {"TurnDownBut", false, 1, 0, 1, {0, 0}},
        {"ZoomInBut", false, 0.8f, 0, 0, {0, 0}},   {"ZoomOutBut", false, 1.25f, 0, 0, {0, 0}},
        {"TurnLeftBut", true, 1, 0, 0, {-0.1f, 0}}, {"TurnUpBut", true, 1, 0, 0, {0, 0.1f}},
    };
    GameObject* contentObj = driver.Find(content);
    ASSERT_NE(contentObj, nullptr);
    auto* views = contentObj->GetComponent<ViewControlPanelUI>();
    ASSERT_NE(views, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + (c.moveMode ? " moving" : " turning"));
        DriverResult reset = driver.Click(panel + "ResetViewBut");
        ASSERT_TRUE(reset) << reset.message;
        Frames(1);
        view->Settle();
        EXPECT_NEAR((camera->transform().position() - framedAt).Length(), 0, distance * 1e-3f)
            << "Reset view frames the part as at first";
        // MoveModeBut is a toggle, so it is tapped only when the mode differs from the one wanted;
        // an unconditional tap would switch it off again for the second moving case.
        if (views->isMoveMode() != c.moveMode) {
            ASSERT_TRUE(driver.Click(panel + "MoveModeBut"));
        }
        const Vector2 middle = Middle();
        const Vector3 before = forward();
        // The right-hand side as it was before the tap. The swing has to be measured against this
        // fixed axis, since the camera's own right turns along with it.
        const Vector3 right = camera->transform().rotation() * Vector3{1, 0, 0};
        const float height = camera->transform().position().y;
        ASSERT_TRUE(driver.Click(panel + c.control));
        Frames(2);
        EXPECT_NEAR(Distance(), distance * c.distanceFactor, distance * 1e-2f);
        // An arrow turns as a drag that way does: left and right go round the parts level (the
        // view swinging with the arrow), up and down look at them from higher and lower.
        const Vector3 after = forward();
        // The old view direction is at right angles to the old right, so this is the sine of the
        // turn for a level camera: 15 degrees to the right gives about 0.26, to the left about
        // -0.26. The limit of 0.1 below stands for nearly 6 degrees.
        const float swingRight = Vector3::Dot(after - before, right);
        const float rise = camera->transform().position().y - height;
        if (c.turnRight) {
            EXPECT_GT(std::fabs(swingRight), 0.1f);
            EXPECT_EQ(swingRight > 0, c.turnRight > 0) << swingRight;
            EXPECT_NEAR(rise, 0, distance * 1e-3f);
        }
        if (c.turnUp) {
            EXPECT_GT(std::fabs(rise), distance * 0.05f);
            EXPECT_EQ(rise > 0, c.turnUp > 0) << rise;
        }
        // Zooming and moving must also put the part where the table says; for zooming that means
        // its middle stays put.
        if (!c.turnRight && !c.turnUp) {
            EXPECT_NEAR(Middle().x - middle.x, c.shift.x, 0.005f);
            EXPECT_NEAR(Middle().y - middle.y, c.shift.y, 0.005f);
        }
    }
    if (views->isMoveMode()) {
        ASSERT_TRUE(driver.Click(panel + "MoveModeBut"));
    }

    // A tracked machine: the controls go; lost again, they are back.
    player->TargetFound();
    Frames(1);
    EXPECT_FALSE(driver.Shown(panel + "ResetViewBut"));
    // The driver has to refuse the tap as well, so a hidden control cannot be worked by its path.
    EXPECT_FALSE(driver.Click(panel + "TurnLeftBut"));
    player->TargetLost();
    Frames(1);
    EXPECT_TRUE(driver.Shown(panel + "ResetViewBut"));
}

// The step card, the caution and the view controls each have their own place on a wide screen and
// on a tall one: none covers another, and all are on screen.
TEST_F(StepViewControls, TheCardTheCautionAndTheControlsNeverCoverEachOther) {
    // The caution has to be up before measuring, because the loop below requires every listed
    // panel to be active.
    ControlFlowUI::Instance->CaustionPanelUpdate(true, "The heat sink may be hot.");
    GameObject* content = ControlFlowUI::Instance->procedureContent.get();
    ASSERT_NE(content, nullptr);
    for (bool tall : {false, true}) {
        SCOPED_TRACE(tall ? "tall" : "wide");
        if (tall)
            Screen::SetSize(1080, 1920);
        else
            Screen::SetSize(1920, 1080);
        Frames(2);
        const Rect screen{0, 0, Screen::size().x, Screen::size().y};
        std::vector<std::pair<std::string, Rect>> boxes;
        for (const char* name :
             {"StepCard", "CaustionPanel", "ViewControlsPanel", "Content_FrwdBut", "StepsRow"}) {
            GameObject* obj = content->Find(name);
            ASSERT_NE(obj, nullptr) << name;
            // A hidden panel fails here, so it cannot pass as one that covers nothing.
            ASSERT_TRUE(obj->activeInHierarchy()) << name;
            boxes.emplace_back(name, obj->GetComponent<RectTransform>()->screenRect());
        }
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_TRUE(Inside(boxes[i].second, screen, 0.5f)) << boxes[i].first << " is off screen";
            // Starting at i + 1 compares each pair once and no box with itself: five boxes give
            // ten pairs for each screen shape. Boxes that only touch are accepted.
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const Rect& a = boxes[i].second;
                const Rect& b = boxes[j].second;
                EXPECT_FALSE(a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() &&
                             b.yMin() < a.yMax())
                    << boxes[i].first << " covers " << boxes[j].first;
            }
        }
    }
}

// A step with a tag keeps room above its part for it: the part is framed below the top of the
// free area, where without a tag it reaches it.
TEST_F(StepViewControls, RoomIsKeptAboveAPartForItsTag) {
    // Both values are taken before the tag exists, so they describe the framing without it and
    // serve as the yardstick at the end.
    const Rect area = view->FramedArea();
    const float plainTop = Seen().yMax();
    GameObject* tag = GameObject::Create("Tag", player->currentObject.get());
    auto quad = std::make_shared<Mesh>();
    // A square of side 1 whose lower edge is at y = 0, so it stands up from the part's origin
    // instead of being centred on it.
    quad->vertices = {{-0.5f, 0, 0}, {-0.5f, 1, 0}, {0.5f, 1, 0}, {0.5f, 0, 0}};
    quad->triangles = {0, 1, 2, 0, 2, 3};
    quad->RecalculateBounds();
    tag->AddComponent<MeshFilter>()->mesh = quad;
    tag->AddComponent<MeshRenderer>()->SetSharedMaterial(std::make_shared<Material>("Fixlane/Billboard"));
    ASSERT_TRUE(view->ResetView());
    view->Settle();
    EXPECT_TRUE(Inside(Seen(), view->FramedArea()));
    // A tenth of the room is allowed as slack. If markerRoom were 0.2 and the area 0.5 high, the
    // part's top would have to stay at least 0.5 * 0.2 * 0.9 = 0.09 below the area's top.
    EXPECT_LE(Seen().yMax(), area.yMax() - area.height * view->markerRoom * 0.9f) << "no room for the tag";
    EXPECT_LT(Seen().yMax(), plainTop);
    // Backing far away would also leave room above the part, so its size is checked too.
    EXPECT_GE(Seen().width * Seen().height, area.width * area.height / 10) << "the part stays large";
}
