/*
 * Drives the headless front end with hand-made SDL events and checks what comes of them: clicks,
 * scrolling, text entry, simulated sensors, the key help and the 3D camera. The fixture's helpers
 * build and post events; a test then runs Frame() before it looks at the result, and Click()
 * includes that call. Mouse positions are window pixels while widgets are laid out in canvas
 * units, two to a pixel, so a box at 100 that is 400 wide is hit from pixel 50 to 250. Events
 * posted before one Frame() are expected to act in the order they were posted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DesktopFixture.h"
#include "desktop/HelpOverlay.h"
#include "device/Device.h"
#include "engine/Camera.h"
#include "engine/Mesh.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "render/RenderSurface.h"
#include "ui/Button.h"
#include "ui/EventSystem.h"
#include "ui/InputField.h"
#include "ui/RectMask2D.h"
#include "ui/ScrollRect.h"
#include "ui/Text.h"

namespace desktoptest {
namespace {

class InputTest : public FrontEndTest {
protected:
    // Window events as SDL delivers them, in window pixels (origin top-left).
    void Mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        // Motion and button events use different members of the SDL_Event union, so the position
        // must go into the one that belongs to the type.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            // Motion is always sent with the left button held, which makes it a drag; there is no
            // plain hover here.
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        frontEnd->PostEvent(e);
    }
    // Press and release arrive in the same frame, so a click must not depend on a frame passing
    // between them.
    void Click(int x, int y) {
        Mouse(SDL_MOUSEBUTTONDOWN, x, y);
        Mouse(SDL_MOUSEBUTTONUP, x, y);
        frontEnd->Frame();
    }
    void Key(SDL_Keycode k, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        e.key.keysym.mod = mod;
        frontEnd->PostEvent(e);
    }
    void TypeText(const std::string& s) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // The event holds a fixed-size buffer, so longer text is cut to fit; keep each string
        // short and post several for more.
        std::snprintf(e.text.text, sizeof e.text.text, "%s", s.c_str());
        frontEnd->PostEvent(e);
    }
    void Wheel(int x, int y, float dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.mouseX = x;
        e.wheel.mouseY = y;
        // The cast drops any fraction, so 0.5 becomes 0 here; preciseY carries the full value.
        e.wheel.y = static_cast<Sint32>(dy);
        e.wheel.preciseY = dy;
        frontEnd->PostEvent(e);
    }
    // Takes canvas units, unlike the mouse helpers. The handler keeps a reference to `clicks`, so
    // the counter must outlive every frame that can deliver a click.
    Button* MakeButton(const std::string& name, float x, float y, float w, float h, int& clicks) {
        auto* img = ColourBox(name, nullptr, x, y, w, h, Color::FromHex(0x0B6E79));
        auto* b = img->gameObject()->AddComponent<Button>();
        b->onClick.AddListener([&clicks] { ++clicks; });
        return b;
    }
};

TEST_F(InputTest, AClickAtAButtonsCentreRunsItsHandler) {
    int clicks = 0, others = 0;
    MakeButton("Proceed", 100, 100, 400, 200, clicks);  // pixels 50..250 x 50..150
    MakeButton("Other", 600, 100, 400, 200, others);
    Click(150, 100);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(others, 0);
    Click(20, 20);    // on nothing
    // Pixel 260 falls in the gap between the first button, which ends at 250, and the other, which
    // starts at 300.
    Click(260, 100);  // just right of it
    EXPECT_EQ(clicks, 1);
    // Pressing on it and releasing elsewhere is no click.
    Mouse(SDL_MOUSEBUTTONDOWN, 150, 100);
    Mouse(SDL_MOUSEMOTION, 400, 400);
    Mouse(SDL_MOUSEBUTTONUP, 400, 400);
    frontEnd->Frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, AClickOnACoveredButtonDoesNotReachIt) {
    int clicks = 0;
    MakeButton("Under", 100, 100, 400, 200, clicks);
    auto* cover =
        ColourBox("Cover", nullptr, 0, 0, 1080, 1920, Color{0, 0, 0, 0});  // invisible, still a target
    Click(150, 100);
    EXPECT_EQ(clicks, 0);
    // The cover stays where it is and only stops being a target, so the same click now reaches the
    // button below.
    cover->raycastTarget = false;
    Click(150, 100);
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, TouchesActLikeTheMouseButOnlyOneFingerPoints) {
    int clicks = 0;
    MakeButton("Tap", 0, 0, 540, 960, clicks);  // the top-left quarter of the surface
    // SDL gives finger positions as fractions of the window: 0.25, 0.25 is pixel 135, 240 on the
    // 540 x 960 surface, inside the button, and 0.75, 0.75 is 405, 720, outside it.
    auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        frontEnd->PostEvent(e);
    };
    finger(SDL_FINGERDOWN, 1, 0.25f, 0.25f);
    finger(SDL_FINGERDOWN, 2, 0.75f, 0.75f);  // a second finger is ignored
    // The second finger lifts while the first is still down. If its release were taken for the
    // first finger's, the press would end off the button and the click would be lost.
    finger(SDL_FINGERUP, 2, 0.75f, 0.75f);
    finger(SDL_FINGERUP, 1, 0.25f, 0.25f);
    frontEnd->Frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, DragAndWheelOnAScrollViewMoveItsContent) {
    auto* view = Box("Scroll", nullptr, 100, 100, 600, 600);  // pixels 50..350 x 50..350
    view->AddComponent<Image>()->color = Color::white();
    auto* viewport = Box("Viewport", view, 0, 0, 600, 600);
    viewport->AddComponent<RectMask2D>();
    // The content is 2400 units taller than the viewport, so neither the drag nor the wheel below
    // runs into the end of the scroll range.
    auto* content = Box("Content", viewport, 0, 0, 600, 3000);
    int clicks = 0;
    auto* item = ColourBox("Item", content, 0, 0, 600, 200, Color{1, 0, 0, 1});
    item->gameObject()->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    auto* sr = view->AddComponent<ScrollRect>();
    sr->viewport = Ref<RectTransform>(viewport->GetComponent<RectTransform>());
    sr->content = Ref<RectTransform>(content->GetComponent<RectTransform>());
    sr->horizontal = false;
    auto* rt = content->GetComponent<RectTransform>();
    const float start = rt->anchoredPosition.y;

    // Dragging up by 100 pixels (200 canvas units) shows what is further down.
    Mouse(SDL_MOUSEBUTTONDOWN, 200, 100);
    frontEnd->Frame();
    // Ten moves of 10 pixels, from 90 down to 0. The view's top edge is at pixel 50, so the drag
    // has to go on after the pointer leaves the view.
    for (int y = 90; y >= 0; y -= 10) Mouse(SDL_MOUSEMOTION, 200, y);
    frontEnd->Frame();
    Mouse(SDL_MOUSEBUTTONUP, 200, 0);
    frontEnd->Frame();
    EXPECT_NEAR(rt->anchoredPosition.y - start, 200, 1);
    EXPECT_EQ(clicks, 0);  // the drag started on the item's button but is no click

    // The wheel turned towards the user scrolls further down.
    float before = rt->anchoredPosition.y;
    Wheel(200, 200, -2);
    frontEnd->Frame();
    // Two notches move the content by twice the sensitivity; the sign shows that it goes the same
    // way as in the upward drag.
    EXPECT_NEAR(rt->anchoredPosition.y - before, 2 * sr->scrollSensitivity, 1);
}

TEST_F(InputTest, TypedTextGoesToTheFocusedFieldAndEnterEndsTheEdit) {
    auto* fieldObject = ColourBox("Field", nullptr, 100, 100, 800, 120, Color::white())->gameObject();
    auto* label = Box("Text", fieldObject, 0, 0, 800, 120)->AddComponent<Text>();
    auto* field = fieldObject->AddComponent<InputField>();
    field->textComponent = Ref<Text>(label);
    std::vector<std::string> ended;
    field->onEndEdit.AddListener([&](std::string t) { ended.push_back(t); });
    engine.Step();
    TypeText("ignored");  // nothing has the focus yet
    frontEnd->Frame();
    // The field covers pixels 50 to 450 across and 50 to 110 down, so this click gives it the
    // focus.
    Click(200, 80);
    ASSERT_TRUE(field->isFocused());
    TypeText("SVC1");
    TypeText("2x");
    // Removes the x, leaving SVC12 in the field; Esc then has to bring back the empty text from
    // before the edit.
    Key(SDLK_BACKSPACE);
    Key(SDLK_ESCAPE, 0);  // Esc with a field focused cancels the edit, closes nothing
    frontEnd->Frame();
    EXPECT_FALSE(frontEnd->quitRequested());
    EXPECT_EQ(field->text(), "");
    Click(200, 80);
    TypeText("SVC12");
    Key(SDLK_RETURN);
    frontEnd->Frame();
    EXPECT_EQ(field->text(), "SVC12");
    ASSERT_FALSE(ended.empty());
    // Only the last entry is compared, so the test does not depend on whether the cancelled edit
    // was reported too.
    EXPECT_EQ(ended.back(), "SVC12");
    EXPECT_FALSE(field->isFocused());
    // Focus moves away on a press elsewhere, which also ends the edit.
    Click(200, 80);
    TypeText("3");
    // Pixel row 800 is far below the field. The 3 typed just before joins the text kept from the
    // last edit, giving SVC123.
    Click(300, 800);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended.back(), "SVC123");
}

TEST_F(InputTest, SensorKeysPlayTheDevice) {
    std::vector<std::string> ar;
    // The listeners ignore the name they are given and record only the kind of event, so the list
    // shows order and number.
    frontEnd->ar().targetFound.AddListener([&](const std::string&) { ar.push_back("found"); });
    frontEnd->ar().targetLost.AddListener([&](const std::string&) { ar.push_back("lost"); });
    Key(SDLK_F2);
    frontEnd->Frame();
    EXPECT_EQ(Input::acceleration(), (Vector3{0, 0, -1}));
    Key(SDLK_F3);
    frontEnd->Frame();
    EXPECT_EQ(Input::acceleration(), (Vector3{0, -1, 0}));
    Key(SDLK_F4);
    frontEnd->Frame();
    // Only the z part is checked, and loosely: F4 must tilt the device well towards lying flat, at
    // no exact angle.
    EXPECT_LT(Input::acceleration().z, -0.5f);
    Key(SDLK_F5);
    Key(SDLK_F5);  // already found: no second event
    Key(SDLK_F6);
    frontEnd->Frame();
    // Comparing the whole list also proves that the repeated F5 added nothing and that the loss
    // came after the find.
    EXPECT_EQ(ar, (std::vector<std::string>{"found", "lost"}));
    Key(SDLK_F7);
    frontEnd->Frame();
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::LandscapeLeft);
    // Turning swaps 540 x 960 for 960 x 540, and both the drawing surface and the size the scene
    // sees must follow.
    EXPECT_EQ(frontEnd->surface().width(), 960);
    EXPECT_EQ(Screen::size(), (Vector2{960, 540}));
    Key(SDLK_F7);
    frontEnd->Frame();
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::Portrait);
    EXPECT_EQ(frontEnd->surface().height(), 960);
}

TEST_F(InputTest, F1ShowsTheKeyHelpOverTheCanvas) {
    // A white box over the whole canvas leaves no dark pixel, so any found later come from the
    // help.
    ColourBox("White", nullptr, 0, 0, 1080, 1920, Color::white());
    auto dark = [](Rgba p) { return p.r < 100 && p.g < 100 && p.b < 100; };
    EXPECT_EQ(Count(Shot(), 0, 0, 540, 960, dark), 0);
    Key(SDLK_F1);
    frontEnd->Frame();
    EXPECT_TRUE(frontEnd->help().visible);
    // The shot has 518400 pixels, so this asks for about 4 percent of them to be dark: a real
    // panel, not a few stray pixels.
    EXPECT_GT(Count(Shot(), 0, 0, 540, 960, dark), 20000);
    Key(SDLK_F1);
    frontEnd->Frame();
    EXPECT_EQ(Count(Shot(), 0, 0, 540, 960, dark), 0);
}

TEST_F(InputTest, DraggingOnThe3DViewOrbitsAndTheWheelZooms) {
    auto* camObject = GameObject::Create("Camera", *scene);
    camObject->AddComponent<Camera>();
    auto mesh = std::make_shared<Mesh>();
    mesh->vertices = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    mesh->triangles = {0, 1, 2, 0, 2, 3};
    // Has to follow the vertices, since the bounds are worked out from them.
    mesh->RecalculateBounds();
    auto* quad = GameObject::Create("Quad", *scene);
    quad->transform().localPosition = {0, 0, 5};
    quad->AddComponent<MeshFilter>()->mesh = mesh;
    quad->AddComponent<MeshRenderer>();
    Transform& cam = camObject->transform();

    // The drag starts at the middle of the 540 x 960 window, with no widget in the scene to take
    // it.
    Mouse(SDL_MOUSEBUTTONDOWN, 270, 480);
    Mouse(SDL_MOUSEMOTION, 370, 480);
    Mouse(SDL_MOUSEBUTTONUP, 370, 480);
    frontEnd->Frame();
    // Turned around the quad's centre: still 5 away from it, no longer straight in front.
    Vector3 offset = cam.position() - Vector3{0, 0, 5};
    EXPECT_NEAR(offset.Length(), 5, 1e-3);
    // The distance alone would also pass for a camera that never moved. The absolute value leaves
    // the direction of the turn open.
    EXPECT_GT(std::fabs(cam.position().x), 1);
    // Still looking at it.
    Vector3 forward = cam.rotation() * Vector3{0, 0, 1};
    // Both vectors have length 1, so a dot product of 1 means the camera points straight from its
    // new place at the quad.
    EXPECT_NEAR(Vector3::Dot(forward, (offset * -1.0f).Normalized()), 1, 1e-3);

    Wheel(270, 480, 1);  // towards the quad
    frontEnd->Frame();
    EXPECT_LT((cam.position() - Vector3{0, 0, 5}).Length(), 4.9f);

    // Over a widget the drag belongs to the widget, not the view.
    Vector3 before = cam.position();
    // The panel fills the window, so the wheel turn as well as the drag lands on it, and the
    // camera must stay exactly where it was.
    ColourBox("Panel", nullptr, 0, 0, 1080, 1920, Color::white());
    Mouse(SDL_MOUSEBUTTONDOWN, 270, 480);
    Mouse(SDL_MOUSEMOTION, 370, 480);
    Mouse(SDL_MOUSEBUTTONUP, 370, 480);
    Wheel(270, 480, 1);
    frontEnd->Frame();
    EXPECT_EQ(cam.position(), before);
}

}  // namespace
}  // namespace desktoptest
