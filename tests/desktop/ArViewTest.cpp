/*
 * Checks that finding and losing a model target moves its content into and out of the AR camera's
 * view, judged by counting red pixels in the drawn picture. The fixture puts a red box behind the
 * camera, loads a data set for the target and starts the simulated tracker. The tests report the
 * target found or lost, by key or by script line, and compare the tracking state with what is
 * drawn. The last one checks that minimising the window pauses tracking and restoring it brings
 * the target back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "DesktopFixture.h"
#include "ar/ArCameraBehaviour.h"
#include "ar/ModelTargetBehaviour.h"
#include "desktop/Script.h"
#include "desktop/ScriptRunner.h"
#include "engine/Camera.h"
#include "engine/ImageConversion.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "support/TestSupport.h"

// The AR view in the window: the keys and script lines that stand in for the camera seeing the
// machine anchor a tracked target's content in front of the AR camera, drawn by the 3D view.
namespace desktoptest {
namespace {

// A closed box of the given size centred on the origin.
std::shared_ptr<Mesh> BoxMesh(Vector3 size) {
    auto mesh = std::make_shared<Mesh>();
    // Bits 0, 1 and 2 of the corner number choose the side on x, y and z. Corner 5 is binary 101,
    // so for size 2, 1, 1 it lies at (1, -0.5, 0.5).
    for (int corner = 0; corner < 8; ++corner)
        mesh->vertices.push_back({(corner & 1 ? 0.5f : -0.5f) * size.x, (corner & 2 ? 0.5f : -0.5f) * size.y,
                                  (corner & 4 ? 0.5f : -0.5f) * size.z});
    // Two triangles per face, twelve in all, over corners shared between faces. For each triangle
    // a, b, c the cross product (b - a) x (c - a) points out of the box: 0, 2, 1 gives -z for the
    // face at negative z. Swapping two corners would turn that triangle inside out.
    mesh->triangles = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                       2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    return mesh;
}

bool Red(Rgba p) {
    // Leaves room for shading that darkens the pure red material, while the black background and
    // greys fail.
    return p.r > 120 && p.g < 60 && p.b < 60;
}

class ArView : public FrontEndTest {
protected:
    // An AR camera over black and a model target whose red box lies behind the camera until it is
    // anchored, its data set active in the front end's tracker.
    void SetUp() override {
        FrontEndTest::SetUp();
        GameObject* cameraObj = GameObject::Create("ARCamera", *scene);
        auto* camera = cameraObj->AddComponent<Camera>();
        camera->clearFlags = CameraClearFlags::SolidColor;
        camera->backgroundColor = Color{0, 0, 0, 1};
        cameraObj->AddComponent<ArCameraBehaviour>();

        GameObject* target = GameObject::Create("Desk_Base", *scene);
        target->transform().localPosition = {0, 0, -30};
        behaviour = target->AddComponent<ModelTargetBehaviour>();
        GameObject* part = GameObject::Create("Base", target);
        // Half the box's height, so the box stands on the target's origin. The data set below
        // repeats this position and size.
        part->transform().localPosition = {0, 0.5f, 0};
        part->AddComponent<MeshFilter>()->mesh = BoxMesh({2, 1, 1});
        auto material = std::make_shared<Material>("Standard");
        material->SetColor(Color{1, 0, 0, 1});
        part->AddComponent<MeshRenderer>()->SetSharedMaterial(material);

        testsupport::WriteFile(
            dir / "Desk_Base.xml",
            R"(<QCARConfig><Tracking><ModelTarget name="Desk_Base"/></Tracking></QCARConfig>)");
        testsupport::WriteFile(
            dir / "Desk_Base.dat",
            R"({"target": "Desk_Base", "parts": [{"name": "Base", "position": [0, 0.5, 0], "size": [2, 1, 1]}]})");
        SimulatedArTracker& tracker = frontEnd->tracker();
        ASSERT_TRUE(tracker.IsCameraRunning()) << "the camera behaviour attached the AR camera";
        ASSERT_TRUE(tracker.IsInitialized());
        ObjectTracker* objects = tracker.GetObjectTracker();
        ArDataSet* set = objects->CreateDataSet();
        ASSERT_TRUE(set->Load((dir / "Desk_Base.xml").string()));
        ASSERT_TRUE(objects->ActivateDataSet(set));
        objects->Start();
        frontEnd->Frame();
    }
    void Key(SDL_Keycode k) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        frontEnd->PostEvent(e);
        frontEnd->Frame();
    }
    int RedPixels() {
        Texture2D t = Shot();
        return Count(t, 0, 0, t.width(), t.height(), Red);
    }
    testsupport::TempDir dir;
    ModelTargetBehaviour* behaviour = nullptr;
};

TEST_F(ArView, TheKeysAnchorTheTargetsContentInFrontOfTheArCamera) {
    EXPECT_EQ(RedPixels(), 0) << "unanchored, the model lies behind the camera";
    Key(SDLK_F5);
    EXPECT_TRUE(behaviour->isTracked());
    Texture2D found = Shot();
    const int w = found.width(), h = found.height();
    // The middle half in each direction is a quarter of the picture, and red has to cover more
    // than a tenth of that: at 800 x 600, over 12000 of 120000 pixels.
    EXPECT_GT(Count(found, w / 4, h / 4, 3 * w / 4, 3 * h / 4, Red), w * h / 40)
        << "the box fills the middle";
    // A border of a fiftieth on each side, 16 by 12 pixels at 800 x 600, must hold no red; red
    // there would suggest a box cut off by the edge.
    EXPECT_EQ(CountOutside(found, w / 50, h / 50, w - w / 50, h - h / 50, Red), 0)
        << "and stays inside the view";
    if (const char* out = std::getenv("FIXLANE_AR_VIEW_PNG"))
        testsupport::WriteFile(out, ImageConversion::EncodeToPNG(found));
    Key(SDLK_F6);
    EXPECT_FALSE(behaviour->isTracked());
    EXPECT_EQ(RedPixels(), 0) << "lost: back where the scene put it";
}

TEST_F(ArView, ScriptLinesFindAndLoseTheTarget) {
    ScriptRunner runner(*frontEnd, {});
    struct Case {
        const char* script;
        bool tracked;
    } cases[] = {
        {"target found\n", true},           {"target lost\n", false},
        {"target found Desk_Lid\n", false},  // a target nobody looks for
        {"target found Desk_Base\n", true}, {"target lost Desk_Base\n", false},
    };
    // The cases share one target and build on each other. Desk_Lid comes after a loss, so tracking
    // must stay off although the line itself runs without error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptParseResult parsed = ParseScript(c.script);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        EXPECT_TRUE(runner.Run(parsed.steps).ok);
        EXPECT_EQ(behaviour->isTracked(), c.tracked);
        EXPECT_EQ(RedPixels() > 0, c.tracked);
    }
}

TEST_F(ArView, AMinimisedWindowPausesTheArCamera) {
    Key(SDLK_F5);
    ASSERT_TRUE(behaviour->isTracked());
    for (auto [event, paused] :
         {std::pair{SDL_WINDOWEVENT_MINIMIZED, true}, {SDL_WINDOWEVENT_RESTORED, false}}) {
        SCOPED_TRACE(paused ? "minimised" : "restored");
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = static_cast<Uint8>(event);
        frontEnd->PostEvent(e);
        frontEnd->Frame();
        // No key is pressed between the two rounds, so the target tracked after restoring is the
        // one found before the pause.
        EXPECT_EQ(frontEnd->tracker().isPaused(), paused);
        EXPECT_EQ(behaviour->isTracked(), !paused) << "the machine is still in view";
    }
}

}  // namespace
}  // namespace desktoptest
