#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DesktopFixture.h"
#include "desktop/Renderer.h"
#include "engine/Camera.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/Outline.h"
#include "player/ContentFlag.h"
#include "player/ContentTag.h"
#include "player/TagArt.h"
#include "player/TagManager.h"
#include "player/TagTemplates.h"
#include "ui/Text.h"

// A tagged, flagged, outlined and masked step as the 3D view shows it, checked on pixels: the tag
// at its screw's place on screen and facing the camera however its anchor turns, the flag's plate
// and text, the outline ring, and the mask hiding what lies behind it, markers included.
namespace desktoptest {
namespace {

std::shared_ptr<Mesh> Rectangle(float x0, float y0, float x1, float y1) {
    auto mesh = std::make_shared<Mesh>();
    mesh->vertices = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
    mesh->triangles = {0, 1, 2, 0, 2, 3};
    mesh->RecalculateBounds();
    return mesh;
}

bool Near(Rgba p, Color c, int tolerance) {
    return std::abs(p.r - static_cast<int>(c.r * 255)) <= tolerance &&
           std::abs(p.g - static_cast<int>(c.g * 255)) <= tolerance &&
           std::abs(p.b - static_cast<int>(c.b * 255)) <= tolerance;
}
bool ScrewColour(Rgba p) {
    return Near(p, TagArt::KindColor(StepType::Screw), 12);
}
bool CableColour(Rgba p) {
    return Near(p, TagArt::KindColor(StepType::Cable), 12);
}
bool TextInk(Rgba p) {
    return p.r < 90 && p.g < 90 && p.b < 90 && p.r + p.g + p.b > 0;
}
bool Accent(Rgba p) {
    return p.r > 200 && p.g > 130 && p.g < 200 && p.b < 60;
}
bool Red(Rgba p) {
    return p.r > 150 && p.g < 40 && p.b < 40;
}

class MarkerRender : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        if (HasFatalFailure()) return;
        TagManager::Instance.reset();
        cam = GameObject::Create("Camera", *scene)->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = Color{0, 0, 0, 1};
        manager = TagTemplates::Build(*scene, nullptr);
        step = GameObject::Create("StepContent", *scene);
    }
    void TearDown() override {
        FrontEndTest::TearDown();
        TagManager::Instance.reset();
    }
    MeshRenderer* Part(const std::string& name, std::shared_ptr<Mesh> mesh, Vector3 at, Color c,
                       const std::string& shader = "Standard") {
        GameObject* go = GameObject::Create(name, step);
        go->transform().localPosition = at;
        go->AddComponent<MeshFilter>()->mesh = std::move(mesh);
        auto mat = std::make_shared<Material>(shader);
        mat->SetColor(c);
        auto* r = go->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(mat);
        return r;
    }
    GameObject* Anchor(const std::string& name, Vector3 at) {
        GameObject* go = GameObject::Create(name, step);
        go->transform().localPosition = at;
        return go;
    }
    // Where a world point is in the screenshot (top row first).
    Vector2 OnShot(Vector3 world) {
        Vector3 s = cam->WorldToScreenPoint(world, 540, 960);
        return {s.x, 960 - s.y};
    }
    int Around(const Texture2D& t, Vector2 p, int left, int up, int right, int down,
               const std::function<bool(Rgba)>& pred) {
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        return Count(t, x - left, y - up, x + right, y + down, pred);
    }
    Texture2D Frame() {
        engine.Step();
        return Shot();
    }

    Camera* cam = nullptr;
    TagManager* manager = nullptr;
    GameObject* step = nullptr;
};

TEST_F(MarkerRender, ATaggedFlaggedOutlinedAndMaskedStepShowsWhatItMust) {
    // The housing in front of the lower left, seen only as a depth mask, and a red part behind it.
    Part("HousingMask", Rectangle(-2.5f, -4, 0, -0.5f), {0, 0, 5}, Color::white(), "Custom/DepthMask");
    Part("BehindHousing", Rectangle(-1.2f, -2.5f, 1.2f, -1.5f), {0, 0, 7}, Color{1, 0, 0, 1});
    // Two screws with one tag component: one in the open, one behind the housing.
    GameObject* open = Anchor("ScrewOpen", {1.0f, -3.0f, 6});
    GameObject* hidden = Anchor("ScrewHidden", {-1.0f, -3.0f, 6});
    auto* tags = step->AddComponent<ContentTag>();
    tags->stepType = StepType::Screw;
    tags->tagType = TagType::Medium;
    tags->tagContentObjList = {open, hidden};
    // A flagged connector and an outlined part.
    GameObject* jack = Anchor("Jack", {-0.8f, 0.5f, 6});
    auto* flag = step->AddComponent<ContentFlag>();
    flag->stepType = StepType::Cable;
    flag->tagType = TagType::Medium;
    flag->flagContentObjList = {jack};
    flag->GenerateTag("SATA 0");
    MeshRenderer* outlined =
        Part("Fan", Rectangle(-0.3f, -0.3f, 0.3f, 0.3f), {1.0f, 2.0f, 6}, Color{0, 0, 1, 1});
    outlined->gameObject()->AddComponent<Outline>();

    Texture2D t = Frame();
    SceneView3D& view = frontEnd->renderer().sceneView();
    EXPECT_EQ(view.lastBillboardCount(), 3u) << "two tags and a flag plate";
    EXPECT_EQ(view.lastLabelCount(), 1u);

    // The open screw's tag stands on the screw's place on screen: its pin rises from there.
    const Vector2 screw = OnShot(open->transform().position());
    const int tagPixels = Around(t, screw, 30, 70, 30, 8, ScrewColour);
    EXPECT_GT(tagPixels, 400) << "no tag at the screw (" << screw.x << ", " << screw.y << ")";
    EXPECT_EQ(CountOutside(t, static_cast<int>(screw.x) - 40, static_cast<int>(screw.y) - 90,
                           static_cast<int>(screw.x) + 40, static_cast<int>(screw.y) + 20, ScrewColour),
              0)
        << "tag colour away from the open screw: the hidden screw's tag shows through the housing";

    // The mask hides the part behind the housing and leaves the rest of it.
    const Vector2 leftOfPart = OnShot({-0.6f, -2.0f, 7}), rightOfPart = OnShot({0.6f, -2.0f, 7});
    EXPECT_EQ(Around(t, leftOfPart, 10, 10, 10, 10, Red), 0) << "the part shows through the housing";
    EXPECT_GT(Around(t, rightOfPart, 10, 10, 10, 10, Red), 350);

    // The flag: its cable-coloured cap at the left of the plate, its text over the white part.
    const Vector2 tip = OnShot(jack->transform().position());
    EXPECT_GT(Around(t, tip, 110, 70, 0, 0, CableColour), 500) << "no flag plate over the connector";
    // The white part of the plate: right of the cap, above the point, inside the rim.
    auto plateInk = [&](const Texture2D& shot) { return Around(shot, tip, 55, 62, 108, -22, TextInk); };
    const int ink = plateInk(t);
    EXPECT_GT(ink, 60) << "no text on the plate";

    // The outline rings the fan in the accent colour.
    const Vector2 fan = OnShot(outlined->transform().position());
    EXPECT_GT(Around(t, fan, 60, 60, 60, 60, Accent), 150);
    EXPECT_EQ(CountOutside(t, static_cast<int>(fan.x) - 60, static_cast<int>(fan.y) - 60,
                           static_cast<int>(fan.x) + 60, static_cast<int>(fan.y) + 60, Accent),
              0);

    // Turned edge-on to the camera, the anchor's tag still faces it.
    open->transform().localRotation = Quaternion::Euler(0, 90, 0);
    hidden->transform().localRotation = Quaternion::Euler(90, 0, 30);
    Texture2D turned = Frame();
    EXPECT_NEAR(Around(turned, screw, 30, 70, 30, 8, ScrewColour), tagPixels, tagPixels / 10);

    // A shorter text leaves less ink; no outline component, no ring.
    flag->GenerateTag("USB");
    DestroyImmediate(outlined->gameObject()->GetComponent<Outline>());
    Texture2D changed = Frame();
    const int shorter = plateInk(changed);
    EXPECT_GT(shorter, 20);
    EXPECT_LT(shorter, ink * 3 / 4);
    EXPECT_EQ(Count(changed, 0, 0, 540, 960, Accent), 0);

    // Hidden with its step, nothing of the markers is drawn.
    step->SetActive(false);
    Texture2D gone = Frame();
    EXPECT_EQ(Count(gone, 0, 0, 540, 960, ScrewColour), 0);
    EXPECT_EQ(Count(gone, 0, 0, 540, 960, CableColour), 0);
}

TEST_F(MarkerRender, ANearerPartHidesATagAndALabelStandsAloneOutsideCanvases) {
    GameObject* screw = Anchor("Screw", {0, 0, 6});
    auto* tags = step->AddComponent<ContentTag>();
    tags->tagType = TagType::Larger;
    tags->tagContentObjList = {screw};
    Texture2D before = Frame();
    const Vector2 at = OnShot({0, 0, 6});
    ASSERT_GT(Around(before, at, 40, 90, 40, 8, ScrewColour), 400);
    // A grey cover nearer than the screw hides the tag, as it would hide the screw.
    Part("Cover", Rectangle(-1, -1, 1, 1), {0, 0, 4}, Color{0.5f, 0.5f, 0.5f, 1});
    EXPECT_EQ(Count(Frame(), 0, 0, 540, 960, ScrewColour), 0);

    // A text with no canvas above it stands in the view in its colour, facing the camera.
    GameObject* note = Anchor("Note", {0, 2.5f, 6});
    note->transform().localScale = {0.01f, 0.01f, 0.01f};
    note->transform().localRotation = Quaternion::Euler(0, 80, 0);
    auto* text = note->AddComponent<Text>();
    text->text = "Pull here";
    text->fontSize = 30;
    text->color = Color{1, 0, 0, 1};
    Texture2D labelled = Frame();
    const Vector2 centre = OnShot(note->transform().position());
    EXPECT_GT(Around(labelled, centre, 80, 20, 80, 20, Red), 100);
    EXPECT_EQ(frontEnd->renderer().sceneView().lastLabelCount(), 1u);
}

}  // namespace
}  // namespace desktoptest
