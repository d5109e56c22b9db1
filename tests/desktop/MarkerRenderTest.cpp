#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "DesktopFixture.h"
#include "engine/Camera.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/Outline.h"
#include "player/flow/ContentFlag.h"
#include "player/flow/ContentTag.h"
#include "player/marks/TagArt.h"
#include "player/marks/TagManager.h"
#include "player/marks/TagTemplates.h"
#include "render/Renderer.h"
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
        cam->nearClipPlane = 0.01f;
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
    // A pixel box of the screenshot (top row first).
    struct ScreenBox {
        int x0, y0, x1, y1;
        int Area() const { return (x1 - x0) * (y1 - y0); }
    };
    // Where the rectangle from (dx0, dy0) to (dx1, dy1) around a world point, in the plane facing
    // the camera, is in the screenshot.
    ScreenBox Box(Vector3 at, float dx0, float dx1, float dy0, float dy1) {
        Vector3 a = cam->WorldToScreenPoint(at + Vector3{dx0, dy0, 0}, 540, 960);
        Vector3 b = cam->WorldToScreenPoint(at + Vector3{dx1, dy1, 0}, 540, 960);
        return {static_cast<int>(std::lround(a.x)), static_cast<int>(std::lround(960 - b.y)),
                static_cast<int>(std::lround(b.x)), static_cast<int>(std::lround(960 - a.y))};
    }
    static int CountIn(const Texture2D& t, const ScreenBox& b, const std::function<bool(Rgba)>& pred) {
        return Count(t, b.x0, b.y0, b.x1, b.y1, pred);
    }
    Texture2D Frame() {
        engine.Step();
        return Shot();
    }
    // The world size of a pixel of the 960-pixel-tall shot at `depth` in front of the camera.
    float WorldPerPixel(float depth) const {
        return 2 * depth * std::tan(cam->fieldOfView * 3.14159265f / 360.0f) / 960.0f;
    }

    Camera* cam = nullptr;
    TagManager* manager = nullptr;
    GameObject* step = nullptr;
};

// The step is laid out at the size of a real machine (metres) a third of a metre from the camera.
constexpr float kZ = 0.35f;

TEST_F(MarkerRender, ATaggedFlaggedOutlinedAndMaskedStepShowsWhatItMust) {
    // The housing in front of the lower left, seen only as a depth mask, and a red part behind it.
    Part("HousingMask", Rectangle(-0.2f, -0.3f, 0, -0.03f), {0, 0, 0.3f}, Color::white(), "Custom/DepthMask");
    Part("BehindHousing", Rectangle(-0.07f, -0.15f, 0.07f, -0.09f), {0, 0, 0.4f}, Color{1, 0, 0, 1});
    // Two screws with one tag component: one in the open, one behind the housing.
    GameObject* open = Anchor("ScrewOpen", {0.06f, -0.17f, kZ});
    GameObject* hidden = Anchor("ScrewHidden", {-0.06f, -0.17f, kZ});
    auto* tags = step->AddComponent<ContentTag>();
    tags->stepType = StepType::Screw;
    tags->tagType = TagType::Medium;
    tags->tagContentObjList = {open, hidden};
    // A flagged connector and an outlined part.
    GameObject* jack = Anchor("Jack", {-0.04f, 0.03f, kZ});
    auto* flag = step->AddComponent<ContentFlag>();
    flag->stepType = StepType::Cable;
    flag->tagType = TagType::Medium;
    flag->flagContentObjList = {jack};
    flag->GenerateTag("SATA 0");
    MeshRenderer* outlined =
        Part("Fan", Rectangle(-0.02f, -0.02f, 0.02f, 0.02f), {0.06f, 0.12f, kZ}, Color{0, 0, 1, 1});
    outlined->gameObject()->AddComponent<Outline>();

    Texture2D t = Frame();
    SceneView3D& view = frontEnd->renderer().sceneView();
    EXPECT_EQ(view.lastBillboardCount(), 3u) << "two tags and a flag plate";
    EXPECT_EQ(view.lastLabelCount(), 1u);

    // The open screw's tag stands on the screw's place on screen: its pin rises from there.
    const Vector3 screw = open->transform().position();
    // Markers are sized on screen: their world size here is their pixel size at the screw's depth.
    const float tagH = TagTemplates::TagScreenHeight() * WorldPerPixel(kZ), tagW = tagH / TagArt::kTagAspect;
    const ScreenBox tagBox = Box(screw, -0.6f * tagW, 0.6f * tagW, -0.1f * tagH, 1.15f * tagH);
    const int tagPixels = CountIn(t, tagBox, ScrewColour);
    EXPECT_GT(tagPixels, tagBox.Area() / 10) << "no tag at the screw";
    EXPECT_EQ(CountOutside(t, tagBox.x0, tagBox.y0, tagBox.x1, tagBox.y1, ScrewColour), 0)
        << "tag colour away from the open screw: the hidden screw's tag shows through the housing";

    // The mask hides the part behind the housing and leaves the rest of it.
    const ScreenBox left = Box({-0.04f, -0.12f, 0.4f}, -0.01f, 0.01f, -0.01f, 0.01f);
    const ScreenBox right = Box({0.04f, -0.12f, 0.4f}, -0.01f, 0.01f, -0.01f, 0.01f);
    EXPECT_EQ(CountIn(t, left, Red), 0) << "the part shows through the housing";
    EXPECT_EQ(CountIn(t, right, Red), right.Area());

    // The flag: its cable-coloured cap at the left of the plate, its text over the white part.
    const Vector3 tip = jack->transform().position();
    const float h = TagTemplates::PlateScreenHeight() * WorldPerPixel(kZ), w = h / TagArt::kFlagAspect;
    const ScreenBox cap = Box(tip, -0.48f * w, -0.3f * w, 0.35f * h, 0.9f * h);
    EXPECT_GT(CountIn(t, cap, CableColour), cap.Area() / 4) << "no flag plate over the connector";
    const ScreenBox plate = Box(tip, -0.22f * w, 0.44f * w, 0.33f * h, 0.9f * h);
    const int ink = CountIn(t, plate, TextInk);
    EXPECT_GT(ink, 40) << "no text on the plate";

    // The outline rings the fan in the accent colour.
    const ScreenBox ring = Box(outlined->transform().position(), -0.03f, 0.03f, -0.03f, 0.03f);
    EXPECT_GT(CountIn(t, ring, Accent), 100);
    EXPECT_EQ(CountOutside(t, ring.x0, ring.y0, ring.x1, ring.y1, Accent), 0);

    // Turned edge-on to the camera, the anchor's tag still faces it.
    open->transform().localRotation = Quaternion::Euler(0, 90, 0);
    hidden->transform().localRotation = Quaternion::Euler(90, 0, 30);
    Texture2D turned = Frame();
    EXPECT_NEAR(CountIn(turned, tagBox, ScrewColour), tagPixels, tagPixels / 10);

    // A shorter text leaves less ink; no outline component, no ring.
    flag->GenerateTag("USB");
    DestroyImmediate(outlined->gameObject()->GetComponent<Outline>());
    Texture2D changed = Frame();
    const int shorter = CountIn(changed, plate, TextInk);
    EXPECT_GT(shorter, 15);
    EXPECT_LT(shorter, ink * 3 / 4);
    EXPECT_EQ(Count(changed, 0, 0, 540, 960, Accent), 0);

    // Hidden with its step, nothing of the markers is drawn.
    step->SetActive(false);
    Texture2D gone = Frame();
    EXPECT_EQ(Count(gone, 0, 0, 540, 960, ScrewColour), 0);
    EXPECT_EQ(Count(gone, 0, 0, 540, 960, CableColour), 0);
}

TEST_F(MarkerRender, AnInvisibleOutlinedCopyShowsItsRingAlone) {
    // The part, and over it an outline object made of a copy of it in a wholly transparent colour.
    const Vector3 at{0, 0, kZ};
    Part("Cover", Rectangle(-0.03f, -0.03f, 0.03f, 0.03f), at, Color{0, 0, 1, 1});
    MeshRenderer* ghost =
        Part("CoverOutline", Rectangle(-0.03f, -0.03f, 0.03f, 0.03f), at, Color{1, 1, 1, 0});
    Texture2D plain = Frame();
    EXPECT_EQ(Count(plain, 0, 0, 540, 960, Accent), 0) << "an invisible object without an outline shows";
    ghost->gameObject()->AddComponent<Outline>();
    Texture2D t = Frame();
    const ScreenBox inside = Box(at, -0.025f, 0.025f, -0.025f, 0.025f);
    const ScreenBox around = Box(at, -0.04f, 0.04f, -0.04f, 0.04f);
    EXPECT_GT(CountIn(t, around, Accent), 200) << "no ring";
    EXPECT_EQ(CountIn(t, inside, Accent), 0) << "the ring fills the part it surrounds";
    EXPECT_EQ(CountIn(t, inside, [](Rgba p) { return p.b > 150 && p.r < 40; }), inside.Area())
        << "the invisible copy hides the part under it";
}

TEST_F(MarkerRender, ANearerPartHidesATagAndALabelStandsAloneOutsideCanvases) {
    const Vector3 at{0, 0, kZ};
    GameObject* screw = Anchor("Screw", at);
    auto* tags = step->AddComponent<ContentTag>();
    tags->tagType = TagType::Larger;
    tags->tagContentObjList = {screw};
    const float tagH = TagTemplates::TagScreenHeight() * WorldPerPixel(kZ);
    const ScreenBox tagBox = Box(at, -0.5f * tagH, 0.5f * tagH, 0, 1.1f * tagH);
    ASSERT_GT(CountIn(Frame(), tagBox, ScrewColour), tagBox.Area() / 10);
    // A grey cover nearer than the screw hides the tag, as it would hide the screw.
    Part("Cover", Rectangle(-0.06f, -0.06f, 0.06f, 0.06f), {0, 0, 0.25f}, Color{0.5f, 0.5f, 0.5f, 1});
    EXPECT_EQ(Count(Frame(), 0, 0, 540, 960, ScrewColour), 0);

    // A text with no canvas above it stands in the view in its colour, facing the camera.
    GameObject* note = Anchor("Note", {0, 0.15f, kZ});
    note->transform().localScale = {0.0006f, 0.0006f, 0.0006f};
    note->transform().localRotation = Quaternion::Euler(0, 80, 0);
    auto* text = note->AddComponent<Text>();
    text->text = "Pull here";
    text->fontSize = 30;
    text->color = Color{1, 0, 0, 1};
    Texture2D labelled = Frame();
    const ScreenBox label = Box(note->transform().position(), -0.05f, 0.05f, -0.015f, 0.015f);
    EXPECT_GT(CountIn(labelled, label, Red), 100);
    EXPECT_EQ(CountOutside(labelled, label.x0, label.y0, label.x1, label.y1, Red), 0);
    EXPECT_EQ(frontEnd->renderer().sceneView().lastLabelCount(), 1u);
}

// Pixels that are not the black background, and the box around them.
struct Ink {
    int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int Height() const { return y1 - y0; }
    int Width() const { return x1 - x0; }
};
Ink InkOf(const Texture2D& t) {
    Ink ink;
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) {
            Rgba p = PixelAt(t, x, y);
            if (p.r + p.g + p.b < 30) continue;
            ++ink.count;
            ink.x0 = std::min(ink.x0, x);
            ink.y0 = std::min(ink.y0, y);
            ink.x1 = std::max(ink.x1, x + 1);
            ink.y1 = std::max(ink.y1, y + 1);
        }
    return ink;
}

// Tags and flags read at the same size on screen near and far, on a model built small or big: a
// tag's picture and a flag's plate are as tall as their reading size makes them, whatever the scene.
TEST_F(MarkerRender, TagsAndFlagsAreTheSameSizeOnScreenAtAnyDistanceOnAnyModel) {
    struct Case {
        const char* what;
        float modelScale;  // the model's own scale (a model authored in other units)
        float distance;    // from the camera, metres
    } cases[] = {
        {"near", 1, 0.12f},
        {"far", 1, 4},
        {"a small model close up", 0.05f, 0.03f},
        {"a big model from afar", 25, 30},
    };
    for (bool flag : {false, true}) {
        int first = -1;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(flag ? "flag, " : "tag, ") + c.what);
            GameObject* model = GameObject::Create("Model", step);
            model->transform().localPosition = {0, 0, c.distance};
            model->transform().localScale = {c.modelScale, c.modelScale, c.modelScale};
            GameObject* anchor = GameObject::Create("Anchor", model);
            if (flag) {
                auto* f = model->AddComponent<ContentFlag>();
                f->stepType = StepType::Cable;
                f->tagType = TagType::Medium;
                f->flagContentObjList = {anchor};
                f->GenerateTag("SATA 0");
            } else {
                auto* t = model->AddComponent<ContentTag>();
                t->stepType = StepType::Screw;
                t->tagType = TagType::Small;
                t->tagContentObjList = {anchor};
            }
            const Ink ink = InkOf(Frame());
            ASSERT_GT(ink.count, 0) << "nothing drawn";
            const float picture = flag ? TagTemplates::PlateScreenHeight() : TagTemplates::TagScreenHeight();
            EXPECT_GE(ink.Height(), picture * 0.9f) << ink.Height() << " px tall";
            EXPECT_LE(ink.Height(), picture + 3) << ink.Height() << " px tall";
            if (flag) {
                // The text's em is a reading size: the plate is as wide as that em makes it.
                const float width = picture / TagArt::kFlagAspect;
                EXPECT_NEAR(ink.Width(), width, width * 0.05f);
            }
            if (first < 0) first = ink.Height();
            EXPECT_NEAR(ink.Height(), first, 2) << "not the size it is at the first distance";
            DestroyImmediate(model);
        }
    }
}

// Tags on screws close together, and a flag among them: each is drawn, and no two overlap on
// screen; the nearest keeps its place on its screw.
TEST_F(MarkerRender, TagsOnPartsCloseTogetherStackInsteadOfOverlapping) {
    std::vector<GameObject*> screws;
    for (int i = 0; i < 5; ++i)
        screws.push_back(
            Anchor("Screw" + std::to_string(i), {-0.02f + 0.01f * i, -0.05f + 0.004f * i, kZ + 0.002f * i}));
    auto* tags = step->AddComponent<ContentTag>();
    tags->stepType = StepType::Screw;
    tags->tagType = TagType::Medium;
    tags->tagContentObjList.assign(screws.begin(), screws.end());
    GameObject* jack = Anchor("Jack", {0.005f, -0.045f, kZ + 0.02f});
    auto* flag = step->AddComponent<ContentFlag>();
    flag->stepType = StepType::Cable;
    flag->tagType = TagType::Medium;
    flag->flagContentObjList = {jack};
    flag->GenerateTag("FAN");
    Texture2D t = Frame();
    const std::vector<Rect>& rects = frontEnd->renderer().sceneView().lastMarkerRects();
    ASSERT_EQ(rects.size(), 6u) << "five tags and a flag";
    for (std::size_t i = 0; i < rects.size(); ++i) {
        SCOPED_TRACE("marker " + std::to_string(i));
        const Rect& a = rects[i];
        const int drawn =
            Count(t, static_cast<int>(a.xMin()), static_cast<int>(a.yMin()), static_cast<int>(a.xMax()),
                  static_cast<int>(a.yMax()), [](Rgba p) { return ScrewColour(p) || CableColour(p); });
        EXPECT_GT(drawn, 100) << "not drawn where it was placed";
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            const Rect& b = rects[j];
            const bool overlap =
                a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
            EXPECT_FALSE(overlap) << "with marker " << j << ": " << a.x << "," << a.y << " " << a.width << "x"
                                  << a.height << " and " << b.x << "," << b.y << " " << b.width << "x"
                                  << b.height;
        }
    }
    // The nearest screw's tag still stands on it: its pin's point is where the screw is seen.
    const Vector3 at = cam->WorldToScreenPoint(screws[0]->transform().position(), 540, 960);
    const Rect& nearest = rects[0];
    EXPECT_NEAR((nearest.xMin() + nearest.xMax()) / 2, at.x, 3);
    EXPECT_NEAR(nearest.yMax(), 960 - at.y, 4);
}

}  // namespace
}  // namespace desktoptest
