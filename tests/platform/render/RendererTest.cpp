/*
 * Builds small UI and 3D scenes, draws them offscreen and checks the resulting pixels, often by
 * counting the red ones inside and outside an expected rectangle. Boxes are placed in canvas units
 * from the top left while probes use pixels, at two units to a pixel, so a box at 200 units starts
 * at pixel 100. A test sets up its components, takes a picture with Shot(), and may then change a
 * property and take another, since a picture holds only what was shown when it was drawn. The
 * frame-skipping test calls the renderer directly instead.
 */
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "engine/Camera.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "render/RenderSurface.h"
#include "render/Renderer.h"
#include "ui/Button.h"
#include "ui/CanvasGroup.h"
#include "ui/EventSystem.h"
#include "ui/InputField.h"
#include "ui/RectMask2D.h"
#include "ui/ScrollRect.h"
#include "ui/Text.h"
#include "ui/Toggle.h"
#include "ui/UIScreen.h"

namespace rendertest {
namespace {

const Color kRed{1, 0, 0, 1};
const Rgba kWhite{255, 255, 255, 255};

using RendererTest = RenderTest;

TEST_F(RendererTest, RedImageFillsItsRectAndNothingElse) {
    ColourBox("Red", nullptr, 200, 400, 400, 300, kRed);  // pixels 100..300 x 200..350
    Texture2D t = Shot();
    ASSERT_EQ(t.width(), 540);
    ASSERT_EQ(t.height(), 960);
    // The count is exact because the edges fall on whole pixels: 400 x 300 units give 200 x 150
    // pixels, with the right and bottom bounds excluded. Soft edges or a shift of one pixel would
    // fail here or in the outside count.
    EXPECT_EQ(Count(t, 100, 200, 300, 350, IsRed), 200 * 150);
    EXPECT_EQ(CountOutside(t, 100, 200, 300, 350, IsRed), 0);
    // The background shows around it.
    EXPECT_TRUE(Near(PixelAt(t, 99, 199), ToRgba(display->renderer().background)));
}

// Half-transparent red is made in two ways, by the image's own alpha and by a group's alpha over
// an opaque image, and both must look the same. Over white, green and blue come to 255 x 0.5,
// about 128, while red stays at 255.
TEST_F(RendererTest, AlphaAndCanvasGroupsBlendWithWhatIsBehind) {
    ColourBox("White", nullptr, 0, 0, 1080, 1920, Color::white());
    ColourBox("HalfRed", nullptr, 0, 0, 200, 200, Color{1, 0, 0, 0.5f});
    auto* faded = ColourBox("Faded", nullptr, 400, 0, 200, 200, kRed);
    faded->gameObject()->AddComponent<CanvasGroup>()->alpha = 0.5f;
    Texture2D t = Shot();
    for (Rgba p : {PixelAt(t, 50, 50), PixelAt(t, 250, 50)}) {
        EXPECT_NEAR(p.r, 255, 2);
        EXPECT_NEAR(p.g, 128, 3);
        EXPECT_NEAR(p.b, 128, 3);
    }
}

// One way of filling an image by half, with a point that must be red and one that must not. The
// area alone could not tell opposite directions apart, since both cover half the square.
struct FillCase {
    const char* name;
    Image::FillMethod method;
    int origin;
    bool clockwise;
    // Probe points as fractions of the rect (x right, y down) that must be filled / empty.
    float fx, fy, ex, ey;
};

TEST_F(RendererTest, FillAmountHalfFillsHalfTheImage) {
    const FillCase cases[] = {
        {"horizontal from the left", Image::FillMethod::Horizontal, 0, true, 0.25f, 0.5f, 0.75f, 0.5f},
        {"horizontal from the right", Image::FillMethod::Horizontal, 1, true, 0.75f, 0.5f, 0.25f, 0.5f},
        {"vertical from the bottom", Image::FillMethod::Vertical, 0, true, 0.5f, 0.75f, 0.5f, 0.25f},
        {"vertical from the top", Image::FillMethod::Vertical, 1, true, 0.5f, 0.25f, 0.5f, 0.75f},
        // From the bottom, clockwise on screen: through the left side.
        {"radial 360 from the bottom", Image::FillMethod::Radial360, 0, true, 0.25f, 0.5f, 0.75f, 0.5f},
        {"radial 360 anticlockwise", Image::FillMethod::Radial360, 0, false, 0.75f, 0.5f, 0.25f, 0.5f},
        {"radial 360 from the top", Image::FillMethod::Radial360, 2, true, 0.75f, 0.5f, 0.25f, 0.5f},
        {"radial 180 from the bottom", Image::FillMethod::Radial180, 0, true, 0.25f, 0.5f, 0.75f, 0.5f},
        // Pivot bottom-left, clockwise from straight up: the upper-left triangle.
        {"radial 90 bottom-left", Image::FillMethod::Radial90, 0, true, 0.2f, 0.3f, 0.8f, 0.7f},
    };
    // One image serves all the cases, so each case has to set the method, the origin and the
    // direction, or it would inherit them from the case before.
    auto* img = ColourBox("Fill", nullptr, 200, 400, 400, 400, kRed);  // pixels 100..300 x 200..400
    img->type = Image::Type::Filled;
    img->fillAmount = 0.5f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        img->fillMethod = c.method;
        img->fillOrigin = c.origin;
        img->fillClockwise = c.clockwise;
        Texture2D t = Shot();
        int red = Count(t, 100, 200, 300, 400, IsRed);
        // Half of 200 x 200 is 20000 pixels. The allowance of 800, 2% of the square, leaves room
        // for partly covered pixels along slanted edges.
        EXPECT_NEAR(red, 200 * 200 / 2, 200 * 200 / 50);
        EXPECT_EQ(CountOutside(t, 100, 200, 300, 400, IsRed), 0);
        // Fractions become pixels from the image's corner at (100, 200): 0.25, 0.5 gives (150,
        // 300). In the radial 90 case, 0.2, 0.3 lies 0.2 right of and 0.7 above the bottom-left
        // pivot, so it is above the diagonal and filled.
        EXPECT_TRUE(
            IsRed(PixelAt(t, 100 + static_cast<int>(200 * c.fx), 200 + static_cast<int>(200 * c.fy))));
        EXPECT_FALSE(
            IsRed(PixelAt(t, 100 + static_cast<int>(200 * c.ex), 200 + static_cast<int>(200 * c.ey))));
    }
    // The two ends must be exact, with no stray pixels at 0 and no seam at 1. The origin and
    // direction left by the last case do not matter, as an empty or full circle is the same from
    // any start.
    img->fillMethod = Image::FillMethod::Radial360;
    for (float amount : {0.0f, 1.0f}) {
        img->fillAmount = amount;
        EXPECT_EQ(Count(Shot(), 100, 200, 300, 400, IsRed), amount == 0 ? 0 : 200 * 200) << amount;
    }
}

TEST_F(RendererTest, SpritePicturesAreDrawnTheRightWayUp) {
    // Top half red, bottom half blue, in a texture stored top row first.
    auto tex = std::make_shared<Texture2D>(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Four bytes per pixel, rows from the top: x = 1, y = 2 starts at byte (2 x 4 + 1) x 4
            // = 36, the first blue row.
            auto* p = &tex->mutablePixels()[static_cast<std::size_t>((y * 4 + x) * 4)];
            p[0] = y < 2 ? 255 : 0;
            p[2] = y < 2 ? 0 : 255;
            p[3] = 255;
        }
    tex->Apply();
    // White leaves the texture's own colours as they are. The image is 200 pixels high, 50 for
    // each texture row, so the probes at y = 40 and y = 160 fall in the first and last rows, away
    // from the blend in the middle.
    auto* img = ColourBox("Picture", nullptr, 0, 0, 400, 400, Color::white());
    img->sprite = Sprite::Create(tex, {0, 0, 4, 4}, {0.5f, 0.5f});
    Texture2D t = Shot();
    EXPECT_TRUE(IsRed(PixelAt(t, 100, 40)));
    Rgba bottom = PixelAt(t, 100, 160);
    EXPECT_TRUE(bottom.b > 200 && bottom.r < 60) << bottom.r << "," << bottom.b;
    // A sprite of the bottom half only (sprite rects count rows from the bottom).
    img->sprite = Sprite::Create(tex, {0, 0, 4, 2}, {0.5f, 0.5f});
    t = Shot();
    EXPECT_EQ(Count(t, 0, 0, 200, 200, IsRed), 0);
}

TEST_F(RendererTest, TextDrawsInsideItsRect) {
    ColourBox("White", nullptr, 0, 0, 1080, 1920, Color::white());
    auto* go = Box("Label", nullptr, 100, 100, 600, 200);  // pixels 50..350 x 50..150
    auto* text = go->AddComponent<Text>();
    text->text = "Hello, Grüße — Привет";
    text->fontSize = 60;
    text->color = Color::black();
    Texture2D t = Shot();
    // On a white ground with black text, a red value below 200 counts as ink, which takes in the
    // greyer pixels of smoothed glyph edges but not the faintest ones.
    auto inked = [](Rgba p) { return p.r < 200; };
    EXPECT_GT(Count(t, 50, 50, 350, 150, inked), 300);
    EXPECT_EQ(CountOutside(t, 50, 50, 350, 150, inked), 0);
    // Bold text puts down more ink than regular.
    int regular = Count(t, 50, 50, 350, 150, inked);
    text->fontStyle = FontStyle::Bold;
    EXPECT_GT(Count(Shot(), 50, 50, 350, 150, inked), regular);
}

TEST_F(RendererTest, TextWrapsAndAligns) {
    ColourBox("White", nullptr, 0, 0, 1080, 1920, Color::white());
    auto* text = Box("Label", nullptr, 0, 0, 1080, 400)->AddComponent<Text>();
    text->text = "one two three four five six seven eight nine ten eleven twelve";
    text->fontSize = 60;
    text->color = Color::black();
    text->alignment = TextAnchor::UpperRight;
    Texture2D t = Shot();
    auto inked = [](Rgba p) { return p.r < 200; };
    // Wrapped: ink on more than one line band of 35 px (60 units x 1.17 / 2).
    EXPECT_GT(Count(t, 0, 0, 540, 35, inked), 0);
    EXPECT_GT(Count(t, 0, 35, 540, 70, inked), 0);
    // Right-aligned: the last line's ink hugs the right edge, leaving the left edge empty.
    const auto& lines = text->GetLayout().lines;
    // Stops the test here if the text did not wrap, because lines.back() below needs at least one
    // line and the alignment check is meant for a wrapped one.
    ASSERT_GE(lines.size(), 2u);
    // The layout is in canvas units and the label starts at the top of the canvas, so halving a
    // line's position gives its pixel row directly. A label placed lower would need its own offset
    // added.
    int lastTop = static_cast<int>(lines.back().y / 2),
        lastBottom = static_cast<int>((lines.back().y + lines.back().height) / 2);
    EXPECT_EQ(Count(t, 0, lastTop, 20, lastBottom, inked), 0);
    EXPECT_GT(Count(t, 480, lastTop, 540, lastBottom, inked), 0);
}

TEST_F(RendererTest, NonInteractableButtonDrawsDimmed) {
    ColourBox("White", nullptr, 0, 0, 1080, 1920, Color::white());
    const Color primary = Color::FromHex(0x0B6E79);
    auto* normal = ColourBox("Normal", nullptr, 100, 100, 300, 120, primary);
    normal->gameObject()->AddComponent<Button>();
    auto* disabled = ColourBox("Disabled", nullptr, 500, 100, 300, 120, primary);
    disabled->gameObject()->AddComponent<Button>()->interactable = false;
    Texture2D t = Shot();
    // The buttons cover pixels 50..200 and 250..400 across and 50..110 down, so both probes sit at
    // their centres.
    Rgba n = PixelAt(t, 125, 80), d = PixelAt(t, 325, 80);
    EXPECT_TRUE(Near(n, ToRgba(primary), 3));
    // Faded towards the white behind it, and so clearly lighter.
    EXPECT_GT(d.r + d.g + d.b, n.r + n.g + n.b + 150);
    EXPECT_LT(d.r + d.g + d.b, 3 * 255 - 30);
}

TEST_F(RendererTest, ScrollViewClipsItsContent) {
    auto* view = Box("Scroll", nullptr, 100, 100, 400, 400);  // pixels 50..250 x 50..250
    auto* viewport = Box("Viewport", view, 0, 0, 400, 400);
    viewport->AddComponent<RectMask2D>();
    auto* content = Box("Content", viewport, 0, 0, 400, 2000);
    // Unmasked, this would paint pixels 50..450 across and run from above the screen to below it.
    // An exact 200 x 200 square of red thus shows the mask at work, even though the red image is a
    // grandchild of the masked object.
    ColourBox("Tall", content, 0, -200, 800, 2400, kRed);  // well past the viewport on every side
    auto* sr = view->AddComponent<ScrollRect>();
    sr->viewport = Ref<RectTransform>(viewport->GetComponent<RectTransform>());
    sr->content = Ref<RectTransform>(content->GetComponent<RectTransform>());
    Texture2D t = Shot();
    EXPECT_EQ(Count(t, 50, 50, 250, 250, IsRed), 200 * 200);
    EXPECT_EQ(CountOutside(t, 50, 50, 250, 250, IsRed), 0);
}

// The blue cover fills the whole screen, so the popup on top hides the red box completely.
// Changing only sortingOrder to -10 must bring the red back, which shows that the order is read
// anew for a later picture and does not come from creation order.
TEST_F(RendererTest, HigherSortingCanvasDrawsOnTop) {
    ColourBox("Red", nullptr, 0, 0, 400, 400, kRed);
    auto* popupObject = GameObject::Create("Popup", *scene);
    auto* popup = popupObject->AddComponent<Canvas>();
    popup->referenceResolution = {1080, 1920};
    popup->sortingOrder = 10;
    auto* cover = GameObject::Create("Cover", popupObject);
    cover->AddComponent<RectTransform>()->Stretch();
    cover->AddComponent<Image>()->color = Color{0, 0, 1, 1};
    EXPECT_EQ(Count(Shot(), 0, 0, 540, 960, IsRed), 0);
    popup->sortingOrder = -10;
    EXPECT_EQ(Count(Shot(), 0, 0, 200, 200, IsRed), 200 * 200);
}

TEST_F(RendererTest, ToggleCheckMarkAndInputFieldCaret) {
    ColourBox("White", nullptr, 0, 0, 1080, 1920, Color::white());
    auto* toggleObject =
        ColourBox("Toggle", nullptr, 100, 100, 100, 100, Color{0.9f, 0.9f, 0.9f, 1})->gameObject();
    auto* check = ColourBox("Check", toggleObject, 20, 20, 60, 60, kRed);
    auto* toggle = toggleObject->AddComponent<Toggle>();
    toggle->graphic = Ref<Graphic>(check);
    engine.Step();
    // The check mark is 60 units square, or 30 x 30 = 900 pixels, so 800 leaves a margin at its
    // edges.
    EXPECT_GT(Count(Shot(), 50, 50, 100, 100, IsRed), 800);
    toggle->SetIsOn(false);
    engine.Step();
    EXPECT_EQ(Count(Shot(), 50, 50, 100, 100, IsRed), 0);

    auto* fieldObject = ColourBox("Field", nullptr, 100, 400, 800, 100, Color::white())->gameObject();
    auto* label = Box("Text", fieldObject, 20, 10, 760, 80)->AddComponent<Text>();
    // Red for the typed text and blue for the hint let colour alone tell them apart. While the
    // text is empty, red inside the field can come only from the caret.
    label->color = kRed;
    label->fontSize = 50;
    auto* hint = Box("Placeholder", fieldObject, 20, 10, 760, 80)->AddComponent<Text>();
    hint->text = "Service tag";
    hint->color = Color{0, 0, 1, 1};
    hint->fontSize = 50;
    auto* field = fieldObject->AddComponent<InputField>();
    field->textComponent = Ref<Text>(label);
    field->placeholder = Ref<Graphic>(hint);
    engine.Step();
    auto blue = [](Rgba p) { return p.b > 150 && p.r < 100; };
    Texture2D t = Shot();
    EXPECT_GT(Count(t, 50, 200, 450, 250, blue), 50);  // the placeholder shows while empty
    EXPECT_EQ(Count(t, 50, 200, 450, 250, IsRed), 0);  // no caret without focus
    display->events().SetFocus(field);
    t = Shot();
    // The caret: a thin red bar at the start of the empty text.
    EXPECT_GT(Count(t, 55, 205, 65, 245, IsRed), 20);
    field->ProcessText("AB");
    engine.Step();
    t = Shot();
    EXPECT_GT(Count(t, 50, 200, 450, 250, IsRed), 50);  // the text and the caret after it
    EXPECT_EQ(Count(t, 50, 200, 450, 250, blue), 0);    // the placeholder is gone
}

// Render() returns whether it drew a frame. Each change is followed by one call that must draw
// and, in several places, a second that must not, so the test calls it directly rather than
// through Shot(), which passes other arguments.
TEST_F(RendererTest, UnchangedFramesAreNotDrawnAgain) {
    auto* img = ColourBox("Red", nullptr, 0, 0, 100, 100, kRed);
    Renderer& r = display->renderer();
    EXPECT_TRUE(r.Render());
    EXPECT_FALSE(r.Render());
    img->color = Color{0, 1, 0, 1};
    EXPECT_TRUE(r.Render());
    EXPECT_FALSE(r.Render());
    img->gameObject()->SetActive(false);
    EXPECT_TRUE(r.Render());
    // A texture whose pixels changed (a video frame) draws again though nothing else changed.
    auto tex = std::make_shared<Texture2D>(2, 2);
    img->gameObject()->SetActive(true);
    img->sprite = Sprite::Create(tex, {0, 0, 2, 2}, {0.5f, 0.5f});
    EXPECT_TRUE(r.Render());
    EXPECT_FALSE(r.Render());
    // No pixel is altered here: the Apply() call by itself marks the texture as changed, and code
    // that writes new pixels relies on it to get them shown.
    tex->Apply();
    EXPECT_TRUE(r.Render());
    // One frame for each call above that returned true: the first, the new colour, the hiding, the
    // sprite and the applied texture.
    EXPECT_EQ(r.framesDrawn(), 5);
}

TEST_F(RendererTest, CameraDrawsMeshesBehindTheCanvas) {
    auto* camObject = GameObject::Create("Camera", *scene);
    auto* cam = camObject->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color{0, 0, 0, 1};
    // A square 2 x 2 facing the camera, 5 units in front of it (the camera looks along +z).
    auto mesh = std::make_shared<Mesh>();
    mesh->vertices = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    // Both triangles run clockwise as the camera sees them, bottom left, top left, top right, and
    // that is the side that gets drawn. Reversing the order would make the quad vanish from the
    // front.
    mesh->triangles = {0, 1, 2, 0, 2, 3};
    mesh->RecalculateBounds();
    auto* quad = GameObject::Create("Quad", *scene);
    quad->transform().localPosition = {0, 0, 5};
    quad->AddComponent<MeshFilter>()->mesh = mesh;
    auto mat = std::make_shared<Material>();
    mat->SetColor(kRed);
    quad->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
    Texture2D t = Shot();
    Rgba centre = PixelAt(t, 270, 480);
    EXPECT_GT(centre.r, 80);  // lit red
    EXPECT_LT(centre.g, 20);
    EXPECT_TRUE(Near(PixelAt(t, 5, 5), Rgba{0, 0, 0, 255}, 2));  // the camera's background
    EXPECT_EQ(display->renderer().sceneView().lastTriangleCount(), 2u);
    // A canvas image draws over the 3D view.
    ColourBox("Panel", nullptr, 0, 0, 1080, 1920, Color{0, 0, 1, 1});
    EXPECT_EQ(PixelAt(Shot(), 270, 480).r, 0);
    // The blue panel would hide the 3D view in the pictures that follow, so its canvas goes. From
    // here on canvasObject and canvas must not be used, which also rules out Box() and ColourBox()
    // without a parent.
    DestroyImmediate(canvasObject);
    // Seen from behind the quad faces away and is not drawn; inactive renderers draw nothing.
    quad->transform().localRotation = Quaternion::Euler(0, 180, 0);
    EXPECT_TRUE(Near(PixelAt(Shot(), 270, 480), Rgba{0, 0, 0, 255}, 2));
    quad->transform().localRotation = Quaternion::identity();
    quad->SetActive(false);
    EXPECT_TRUE(Near(PixelAt(Shot(), 270, 480), Rgba{0, 0, 0, 255}, 2));
    EXPECT_EQ(display->renderer().sceneView().lastTriangleCount(), 0u);
    // Behind the camera: clipped away entirely.
    quad->SetActive(true);
    quad->transform().localPosition = {0, 0, -5};
    // The picture itself is not needed; drawing it brings lastTriangleCount() up to date for the
    // quad's new place.
    Shot();
    EXPECT_EQ(display->renderer().sceneView().lastTriangleCount(), 0u);
}

}  // namespace
}  // namespace rendertest
