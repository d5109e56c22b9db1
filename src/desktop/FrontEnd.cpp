/*
 * Joins SDL's window and input to the engine, the UI event system and the 3D view's orbit, with an
 * offscreen surface instead of a window for headless runs. Open has to succeed before frames are
 * run: it builds fonts, surface, renderer and event system in that order and then hooks into the
 * engine. SDL events pass the filter in Interesting and wait in queue_ until the engine's Input
 * phase hands them to Handle. Size and orientation changes travel both ways between the surface
 * and Screen, and followingWindow_ keeps the two from chasing each other.
 */
#include "desktop/FrontEnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <cairo.h>

#include "core/Debug.h"
#include "desktop/X11Dpi.h"
#include "device/Device.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "kit/AppIcon.h"
#include "kit/UiKit.h"
#include "net/WebClient.h"
#include "render/FontSystem.h"
#include "render/RenderSurface.h"
#include "render/Renderer.h"
#include "ui/Canvas.h"
#include "ui/EventSystem.h"
#include "ui/FocusNavigation.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"
#include "ui/Selectable.h"
#include "ui/TextMeasurer.h"
#include "ui/UILayout.h"

namespace {

// Translates the editing and navigation keys. Other keys give nullopt and are dropped by
// HandleKey; typed characters arrive separately as SDL_TEXTINPUT.
std::optional<UIKey> ToUIKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_BACKSPACE:
            return UIKey::Backspace;
        case SDLK_DELETE:
            return UIKey::Delete;
        case SDLK_RETURN:
            return UIKey::Return;
        case SDLK_KP_ENTER:
            return UIKey::KeypadEnter;
        case SDLK_ESCAPE:
            return UIKey::Escape;
        case SDLK_TAB:
            return UIKey::Tab;
        case SDLK_LEFT:
            return UIKey::LeftArrow;
        case SDLK_RIGHT:
            return UIKey::RightArrow;
        case SDLK_HOME:
            return UIKey::Home;
        case SDLK_END:
            return UIKey::End;
        case SDLK_UP:
            return UIKey::UpArrow;
        case SDLK_DOWN:
            return UIKey::DownArrow;
        case SDLK_PAGEUP:
            return UIKey::PageUp;
        case SDLK_PAGEDOWN:
            return UIKey::PageDown;
        case SDLK_SPACE:
            return UIKey::Space;
        default:
            return std::nullopt;
    }
}

// The format may use up to three doubles. Output longer than 95 characters is cut off, not
// overrun.
std::string Format(const char* fmt, double a, double b, double c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

}  // namespace

FrontEnd::FrontEnd(Engine& engine, Options options) : engine_(engine), options_(std::move(options)) {
    // Without a camera name camera_ stays null, and StatusLines reports on tracker_ instead.
    if (options_.camera.empty()) return;
    CameraArTracker::Options camera = CameraArTracker::FromSettings();
    // The name from the options replaces the one from the settings; the other settings are kept.
    camera.camera = options_.camera;
    camera_ = std::make_unique<CameraArTracker>(std::move(camera));
}

FrontEnd::~FrontEnd() {
    // The hooks and the listener capture this, so they go first, before the objects they use are
    // destroyed.
    for (int id : hooks_) engine_.RemoveHook(id);
    if (orientationListener_) Screen::orientationChanged.RemoveListener(orientationListener_);
    // The text measurer and the screen size are global. They are put back only if Open got far
    // enough to replace them.
    if (open_) {
        TextMeasurer::Set(nullptr);
        Screen::ResetSize();
    }
    // The renderer was built on the surface, so it has to go before it.
    renderer_.reset();
    events_.reset();
    surface_.reset();
}

// Turns dots per inch into a scale in quarter steps, with 96 dpi as 1. For example 110 dpi gives
// 4.58 quarters, rounded to 5, so 1.25. The result is held between 0.75 and 4.
float FrontEnd::DisplayScale(float dpi) {
    // Written as a negated range so that NaN also ends up at 1, like 0 (unknown) and values
    // outside 48 to 800.
    if (!(dpi >= 48 && dpi <= 800)) return 1;
    return std::clamp(std::round(dpi / 96.0f * 4.0f) / 4.0f, 0.75f, 4.0f);
}

// Finds how many pixels one UI unit takes. The starting point is the style guide's size times the
// display scale; it is only ever reduced, when the surface is too small to hold the minimum
// canvas.
float FrontEnd::UiScaleFor(float width, float height, float displayScale, int portraitWidth) {
    const float unit = static_cast<float>(portraitWidth) / UiKit::kReferenceWidth * displayScale;
    // With no area there is nothing to fit, so the unreduced unit is returned, or 0.5 if that is
    // not positive either. This also keeps the divisions below away from zero.
    if (width <= 0 || height <= 0 || unit <= 0) return unit > 0 ? unit : 0.5f;
    // The reference turned the way the surface is.
    const bool landscape = width > height;
    const float refW = landscape ? UiKit::kReferenceHeight : UiKit::kReferenceWidth;
    const float refH = landscape ? UiKit::kReferenceWidth : UiKit::kReferenceHeight;
    // Units the surface holds at the style guide's size, against the least the panels need.
    const float room = std::min(width / unit / (refW * kMinCanvas), height / unit / (refH * kMinCanvas));
    // The tighter direction decides. A room of 0.8 shrinks the unit to 80 percent, while 1.3
    // leaves it alone, so a larger window gains space and not larger widgets.
    return unit * std::min(1.0f, room);
}

// Chooses the first window size and UI scale from the work area. For a 400x800 portrait at 120 dpi
// the scale is 1.25 and the wish 500x1000; a work area of 1920x1040 leaves 1900x980 after the
// frame allowance, so the window becomes 500x980.
FrontEnd::WindowPlan FrontEnd::PlanWindow(int areaWidth, int areaHeight, float dpi, ScreenOrientation o,
                                          int portraitWidth, int portraitHeight) {
    const float ds = DisplayScale(dpi);
    const bool portrait = o == ScreenOrientation::Portrait;
    float w = std::round(static_cast<float>(portrait ? portraitWidth : portraitHeight) * ds);
    float h = std::round(static_cast<float>(portrait ? portraitHeight : portraitWidth) * ds);
    // An unknown work area comes in as 0x0 and sets no limit.
    if (areaWidth > 0 && areaHeight > 0) {
        // The window's frame and title bar take some of the work area.
        const float roomW = static_cast<float>(areaWidth) - std::round(16 * ds);
        const float roomH = static_cast<float>(areaHeight) - std::round(48 * ds);
        // Width and height are cut separately, so the shape may change. The lower bound of 1 keeps
        // a tiny work area from giving a zero or negative size.
        w = std::max(1.0f, std::min(w, roomW));
        h = std::max(1.0f, std::min(h, roomH));
    }
    WindowPlan plan;
    plan.width = static_cast<int>(w);
    plan.height = static_cast<int>(h);
    // Computed from the size after cutting, so the panels shrink along with a window that did not
    // get its full size.
    plan.scale = UiScaleFor(w, h, ds, portraitWidth);
    return plan;
}

// Once a surface exists its own sides count, not the options: the shorter is the portrait width. A
// 1000x600 window gives 600x1000 for portrait and 1000x600 for landscape, so turning keeps a size
// the user chose.
Vector2 FrontEnd::SurfaceSizeFor(ScreenOrientation o) const {
    const bool portrait = o == ScreenOrientation::Portrait;
    float w = static_cast<float>(options_.portraitWidth), h = static_cast<float>(options_.portraitHeight);
    if (surface_) {
        w = static_cast<float>(std::min(surface_->width(), surface_->height()));
        h = static_cast<float>(std::max(surface_->width(), surface_->height()));
    }
    return portrait ? Vector2{w, h} : Vector2{h, w};
}

// Builds everything a frame needs and reports the first failure. Screen gets its size before the
// orientation listener and the engine hooks are added, so neither runs on a half-built front end.
Result<void> FrontEnd::Open() {
    fonts_ = std::make_shared<FontSystem>();
    if (!fonts_->ok()) return Fail(fonts_->error());
    // Set before the listener is registered, so this does not call ApplyOrientation while there is
    // no surface.
    Screen::SetOrientation(options_.orientation);
    if (options_.headless) {
        Vector2 size = SurfaceSizeFor(options_.orientation);
        FX_TRY_ASSIGN(surface_,
                      RenderSurface::CreateOffscreen(static_cast<int>(size.x), static_cast<int>(size.y)));
    } else {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return Fail(std::string("cannot open a window: ") + SDL_GetError());
        // Without a display SDL falls back to drivers that show nothing; a window nobody can see
        // would run forever, so say so instead (unless that driver was asked for by name).
        std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return Fail(
                "cannot open a window: there is no display (DISPLAY and WAYLAND_DISPLAY are not set)");
        }
        SDL_Rect usable{0, 0, 0, 0};
        // A failed query counts as an unknown work area, which PlanWindow takes as no limit.
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
        float dpi = 0;
        if (SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) != 0) dpi = 0;
        // On X11 a missing value gets a second source. If that gives nothing usable either,
        // DisplayScale falls back to 1.
        if (dpi <= 0 && driver == "x11") dpi = X11DisplayDpi();
        displayScale_ = DisplayScale(dpi);
        const WindowPlan plan = PlanWindow(usable.w, usable.h, dpi, options_.orientation,
                                           options_.portraitWidth, options_.portraitHeight);
        Debug::Log("window " + std::to_string(plan.width) + "x" + std::to_string(plan.height) + " on a " +
                   std::to_string(usable.w) + "x" + std::to_string(usable.h) + " work area at " +
                   std::to_string(std::lround(dpi)) + " dpi");
        FX_TRY_ASSIGN(surface_,
                      RenderSurface::CreateWindow(options_.title + " - F1: keys", plan.width, plan.height));
        // Small enough for any screen, big enough that the panels still have room.
        SDL_SetWindowMinimumSize(surface_->window(), static_cast<int>(320 * displayScale_),
                                 static_cast<int>(320 * displayScale_));
        SetWindowIcon();
        // Turns on SDL_TEXTINPUT events, which bring typed characters with the keyboard layout
        // already applied.
        SDL_StartTextInput();
    }
    renderer_ = std::make_unique<Renderer>(*surface_, fonts_);
    // On failure the renderer is dropped before the surface it was built on, and open_ stays
    // false, so the destructor leaves the global screen state alone.
    if (auto ready = renderer_->Init(); !ready) {
        renderer_.reset();
        surface_.reset();
        return ready;
    }
    // The focus ring is recorded first, so the help panel covers it where they overlap. The
    // callback captures this, which holds because the front end owns the renderer.
    renderer_->SetOverlay([this](CommandList& out, float w, float h) {
        DrawFocusRing(out, w, h);
        help_.Draw(out, w, h, StatusLines());
    });
    events_ = std::make_unique<EventSystem>();
    TextMeasurer::Set(std::make_shared<PangoTextMeasurer>(fonts_));
    Screen::SetSize(static_cast<float>(surface_->width()), static_cast<float>(surface_->height()));
    Screen::SetUiScale(UiScaleFor(static_cast<float>(surface_->width()),
                                  static_cast<float>(surface_->height()), displayScale_,
                                  options_.portraitWidth));
    // From here on the destructor has global state to undo.
    open_ = true;

    orientationListener_ =
        Screen::orientationChanged.AddListener([this](ScreenOrientation o) { ApplyOrientation(o); });
    hooks_.push_back(engine_.AddHook(Engine::Phase::Input, [this] { DeliverQueued(); }));
    // Headless runs draw only when a screenshot is asked for; nobody looks at the other frames.
    if (!options_.headless)
        hooks_.push_back(engine_.AddHook(Engine::Phase::Render, [this] { renderer_->Render(); }));
    return Result<void>::Ok();
}

// Answers a change of Screen's orientation by turning the surface. SurfaceResized is the opposite
// direction, from surface to Screen.
void FrontEnd::ApplyOrientation(ScreenOrientation o) {
    if (!surface_) return;
    if (followingWindow_) return;  // the window has that shape already
    Vector2 size = SurfaceSizeFor(o);
    if (static_cast<int>(size.x) == surface_->width() && static_cast<int>(size.y) == surface_->height()) {
        // The surface already fits, but the layout for the new orientation may differ, so it is
        // still redrawn.
        renderer_->Invalidate();
        return;
    }
    if (!surface_->Resize(static_cast<int>(size.x), static_cast<int>(size.y))) {
        Debug::LogError(std::string("cannot resize the surface: ") + SDL_GetError());
        return;
    }
    // An offscreen surface has been replaced in size at once, so the renderer must be told here; a
    // window is not reset this way.
    if (!surface_->isWindow()) renderer_->SurfaceReset();
    // The window may take a moment to change; lay out for the size asked for meanwhile.
    Screen::SetSize(size.x, size.y);
    Screen::SetUiScale(UiScaleFor(size.x, size.y, displayScale_, options_.portraitWidth));
    renderer_->Invalidate();
}

// Brings Screen, the UI scale and the orientation in line with the surface's present size. Call it
// after the surface has really changed, since it reads the size from there. A square surface
// counts as portrait.
void FrontEnd::SurfaceResized() {
    const float w = static_cast<float>(surface_->width()), h = static_cast<float>(surface_->height());
    Screen::SetSize(w, h);
    Screen::SetUiScale(UiScaleFor(w, h, displayScale_, options_.portraitWidth));
    renderer_->Invalidate();
    // A window made wider than tall is a device turned to landscape, and back: the app lays out
    // the panels made for that shape.
    const ScreenOrientation shape = w > h ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait;
    if (shape != Screen::orientation()) {
        // Setting the orientation calls ApplyOrientation through the listener. The flag makes that
        // call return at once; otherwise it would resize the window the user is just dragging.
        followingWindow_ = true;
        Screen::SetOrientation(shape);
        followingWindow_ = false;
    }
}

// Resizes and returns only when the new size is in force. Offscreen that is immediate; for a
// window it waits up to 5 seconds and then fails, naming the size it actually has.
Result<void> FrontEnd::ResizeTo(int width, int height) {
    if (!surface_) return Fail("there is no window");
    if (width <= 0 || height <= 0) return Fail("a window needs a size above 0");
    if (!surface_->Resize(width, height)) return Fail(std::string("cannot resize: ") + SDL_GetError());
    if (!surface_->isWindow()) {
        renderer_->SurfaceReset();
        SurfaceResized();
        return Result<void>::Ok();
    }
    // The window system answers in its own time; its size-changed event re-lays the panels.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (surface_->width() != width || surface_->height() != height) {
        if (std::chrono::steady_clock::now() >= until)
            return Fail("the window is " + std::to_string(surface_->width()) + "x" +
                        std::to_string(surface_->height()) + ", not " + std::to_string(width) + "x" +
                        std::to_string(height) + ", after 5 s");
        // The wait also takes events from SDL, without which the window's size would not move on.
        // Those worth handling stay in queue_ for the next frame.
        WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    }
    // The size-changed event may still be queued and lead here again on the next frame; a repeat
    // with the same size just redraws.
    SurfaceResized();
    return Result<void>::Ok();
}

void FrontEnd::SetWindowIcon() {
    constexpr int kSide = 64;
    // The icon is decoration: if the surface cannot be made, the window simply keeps its default
    // one.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    // Cairo's ARGB32 is SDL's ARGB8888 (premultiplied, which the window system takes as it is).
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(icon->pixels), CAIRO_FORMAT_ARGB32, kSide, kSide, icon->pitch);
    cairo_t* cr = cairo_create(target);
    AppIcon::Draw(cr, kSide);
    cairo_destroy(cr);
    // Drawing has to be flushed to the shared memory before SDL reads it.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    SDL_SetWindowIcon(surface_->window(), icon);
    SDL_FreeSurface(icon);
}

// Outlines the selected control while the event system says focus is to be shown. Runs as part of
// the renderer's overlay, so it works from the control's position at that moment.
void FrontEnd::DrawFocusRing(CommandList& out, float width, float height) const {
    if (!events_ || !events_->focusVisible()) return;
    Selectable* control = events_->selected();
    auto* rt =
        control && control->gameObject() ? control->gameObject()->GetComponent<RectTransform>() : nullptr;
    // Not around a control that is covered (a pop-up opened over it) or gone.
    if (!rt || !control->IsActive() || !rt->isUnderCanvas() || !FocusNavigation::IsReachable(*control))
        return;
    const Rect r = rt->screenRect();
    if (r.width <= 0 || r.height <= 0) return;
    const float scale = rt->rootCanvas()->scaleFactor();
    // Three pixels at scale 1, never below two: at 1.25 the 3.75 rounds to 4, at 0.75 the 2.25
    // rounds to 2.
    const float gap = std::max(2.0f, std::round(3 * displayScale_));
    const float line = std::max(2.0f, std::round(3 * displayScale_));
    float radius = 0;
    // A rounded image passes its corner radius on, scaled from UI units to pixels, so the ring can
    // follow its shape.
    if (auto* image = dynamic_cast<Image*>(control->targetGraphic.get()))
        radius = image->cornerRadius * scale;
    // Screen rects are bottom up; the overlay is drawn top down.
    Rect ring{r.x - gap, height - (r.y + r.height) - gap, r.width + 2 * gap, r.height + 2 * gap};
    // Held half a line inside the surface, so the ring of a control at the edge is not cut through
    // its stroke.
    ring = IntersectRects(ring, Rect{line / 2, line / 2, width - line, height - line});
    if (ring.width <= 0 || ring.height <= 0) return;
    // The radius grows by the gap so that the ring's corners run parallel to the control's.
    out.StrokeRoundedRect(ring, radius > 0 ? radius + gap : gap, line, UiKit::kAccent);
}

// Tells whether another frame has something to do. RunWindow sleeps when this is false, so any new
// source of ongoing work must be counted here or it will advance only at the idle wake-up.
bool FrontEnd::IsBusy() const {
    if (!queue_.empty()) return true;
    if (engine_.HasPendingWork()) return true;
    if (WebClient* web = WebClient::Current(); web && web->activeRequests() > 0) return true;
    // Players advance their clips in Update, so a running clip keeps the engine's update list busy.
    return engine_.HasUpdatingBehaviours();
}

// Runs one engine frame. A negative dt stands for the configured frame time; the step matters only
// with the manual clock, as otherwise the engine is called without one.
void FrontEnd::Frame(double dt) {
    // Events have to be collected before the engine runs, because its Input hook delivers what is
    // in the queue.
    if (!options_.headless) PumpEvents();
    if (dt < 0) dt = options_.frameTime;
    ++frames_;
    if (engine_.manualClock())
        engine_.Step(dt);
    else
        engine_.Frame();
}

void FrontEnd::PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (Interesting(e)) queue_.push_back(e);
}

// Sleeps until the deadline while still collecting window events. An event does not end the wait;
// it is queued and the loop goes on for the time left.
void FrontEnd::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (options_.headless) {
            std::this_thread::sleep_until(deadline);
            return;
        }
        SDL_Event e;
        // Less than a millisecond left rounds down to 0, which would make SDL return at once and
        // the loop spin. Waiting at least 1 ms avoids that, at the price of slightly overshooting.
        if (SDL_WaitEventTimeout(&e, static_cast<int>(std::max<long long>(1, ms))) && Interesting(e))
            queue_.push_back(e);
    }
}

// The window's main loop, left once quit_ is set. Quit requests are ordinary queued events, so the
// loop ends after the frame that handles them.
void FrontEnd::RunWindow() {
    using Clock = std::chrono::steady_clock;
    const auto frameLength =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.frameTime));
    while (!quit_) {
        if (!IsBusy()) {
            // Nothing is going on: sleep until the user does something (or the idle wake-up).
            SDL_Event e;
            auto wakeAt = Clock::now() + std::chrono::milliseconds(options_.idleWakeMs);
            // Events that Interesting rejects wake SDL but not the app: the loop goes back to
            // sleep for the rest of the idle time.
            while (!quit_) {
                auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - Clock::now()).count();
                if (left <= 0) break;
                if (SDL_WaitEventTimeout(&e, static_cast<int>(left)) && Interesting(e)) {
                    queue_.push_back(e);
                    break;
                }
            }
        }
        // Measured from the start of the frame, so the time spent on the frame counts towards its
        // length.
        auto start = Clock::now();
        Frame();
        // At most one frame per frame time, however fast events arrive; they wait for the next one.
        WaitUntil(start + frameLength);
    }
}

// Decides which events are queued and may wake the idle loop. An event type that is handled in
// Handle but not let through here never gets there.
bool FrontEnd::Interesting(const SDL_Event& e) const {
    switch (e.type) {
        case SDL_QUIT:
        case SDL_KEYDOWN:
        case SDL_TEXTINPUT:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
            return true;
        case SDL_MOUSEMOTION:
            // Hovering lights the control under the pointer; a held button drags.
            return true;
        case SDL_FINGERMOTION:
            return touchActive_;
        case SDL_WINDOWEVENT:
            return e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                   e.window.event == SDL_WINDOWEVENT_LEAVE || e.window.event == SDL_WINDOWEVENT_RESTORED ||
                   e.window.event == SDL_WINDOWEVENT_SHOWN;
        default:
            return false;
    }
}

void FrontEnd::DeliverQueued() {
    // Handlers may post more (a key that rotates the device); those wait for the next frame.
    auto events = std::move(queue_);
    // A moved-from vector has no promised content, so it is cleared explicitly before handlers add
    // to it.
    queue_.clear();
    for (const auto& e : events) Handle(e);
}

// Mouse positions come in window units, which are fewer than the pixels on a high-density display:
// in a window 400 wide on a surface 800 wide, x 100 becomes 200. The lower bound of 1 prevents
// division by zero.
Vector2 FrontEnd::ToPixels(float x, float y) const {
    float sx =
        static_cast<float>(surface_->width()) / static_cast<float>(std::max(1, surface_->windowWidth()));
    float sy =
        static_cast<float>(surface_->height()) / static_cast<float>(std::max(1, surface_->windowHeight()));
    return {x * sx, y * sy};
}

Vector2 FrontEnd::SurfaceSize() const {
    return {static_cast<float>(surface_->width()), static_cast<float>(surface_->height())};
}

// Pixels count down from the top, the UI counts up from the bottom: at height 800, y 100 becomes
// 700. The orbit takes the unflipped pixels.
Vector2 FrontEnd::ToScreen(Vector2 pixel) const {
    return {pixel.x, static_cast<float>(surface_->height()) - pixel.y};
}

// Shared by the left button and the first finger. The widgets get every press; the orbit starts
// only where the raycast hits none.
void FrontEnd::PointerDown(Vector2 pixel) {
    pointerDown_ = true;
    Vector2 at = ToScreen(pixel);
    events_->PointerDown(at);
    // A press that no widget catches is on the 3D view.
    if (!events_->Raycast(at).isValid()) orbit_.Begin(pixel, false, SurfaceSize());
}

void FrontEnd::PointerMove(Vector2 pixel) {
    // Without a button held this only moves the hover.
    events_->PointerMove(ToScreen(pixel));
    // A drag that began on a widget never started the orbit, so it cannot turn the view when it
    // leaves the widget.
    if (pointerDown_ && orbit_.active()) orbit_.Drag(pixel);
}

void FrontEnd::PointerUp(Vector2 pixel) {
    // A release without a press seen here is ignored, so the widgets do not get an unmatched one.
    if (!pointerDown_) return;
    pointerDown_ = false;
    events_->PointerUp(ToScreen(pixel));
    orbit_.End();
}

// Over a widget the wheel scrolls, elsewhere it zooms the 3D view, using the vertical part only.
void FrontEnd::Wheel(Vector2 pixel, Vector2 delta) {
    Vector2 at = ToScreen(pixel);
    UILayout::Compute();
    if (events_->Raycast(at).isValid())
        events_->Scroll(at, delta);
    else
        orbit_.Zoom(delta.y);
}

// Runs in the engine's Input phase, one event at a time in order of arrival. Mouse and touch are
// brought to surface pixels here, so the pointer methods need not know the source.
void FrontEnd::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_MOUSEBUTTONDOWN: {
            // Touches arrive as fingers; SDL's mouse copies of them would press twice.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            const Vector2 at = ToPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            if (e.button.button == SDL_BUTTON_RIGHT) {
                // The other button pans the 3D view; widgets take only the main one.
                if (!events_->Raycast(ToScreen(at)).isValid()) {
                    panning_ = true;
                    orbit_.Begin(at, true, SurfaceSize());
                }
                break;
            }
            if (e.button.button != SDL_BUTTON_LEFT) break;
            PointerDown(at);
            // A double click on the 3D view frames it again.
            if (e.button.clicks >= 2 && orbit_.active()) orbit_.Reset();
            break;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            // While the right button pans, the motion goes to the orbit alone and the widgets'
            // hover stands still.
            if (panning_) {
                orbit_.Drag(ToPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                break;
            }
            PointerMove(ToPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            // A right release without panning falls through to the next test and is dropped there.
            if (e.button.button == SDL_BUTTON_RIGHT && panning_) {
                panning_ = false;
                orbit_.End();
                break;
            }
            if (e.button.button != SDL_BUTTON_LEFT) break;
            PointerUp(ToPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            break;
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            // Some systems report the wheel reversed and flag it; the sign is turned back so that
            // both settings give the same direction here.
            float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Wheel(ToPixels(static_cast<float>(e.wheel.mouseX), static_cast<float>(e.wheel.mouseY)),
                  {e.wheel.preciseX * flip, e.wheel.preciseY * flip});
            break;
        }
        case SDL_FINGERDOWN:
            // One finger is the pointer; others are ignored (no gestures).
            if (touchActive_) break;
            touchActive_ = true;
            finger_ = e.tfinger.fingerId;
            // Finger positions run from 0 to 1 across the window, so they are multiplied by the
            // surface size directly: 0.5 on a width of 800 is pixel 400.
            PointerDown({e.tfinger.x * static_cast<float>(surface_->width()),
                         e.tfinger.y * static_cast<float>(surface_->height())});
            break;
        case SDL_FINGERMOTION:
            if (!touchActive_ || e.tfinger.fingerId != finger_) break;
            PointerMove({e.tfinger.x * static_cast<float>(surface_->width()),
                         e.tfinger.y * static_cast<float>(surface_->height())});
            break;
        case SDL_FINGERUP:
            // Only the finger that began the press can end it; lifting another one changes
            // nothing.
            if (!touchActive_ || e.tfinger.fingerId != finger_) break;
            touchActive_ = false;
            PointerUp({e.tfinger.x * static_cast<float>(surface_->width()),
                       e.tfinger.y * static_cast<float>(surface_->height())});
            break;
        case SDL_TEXTINPUT:
            events_->TextInput(e.text.text);
            break;
        case SDL_KEYDOWN:
            HandleKey(e.key);
            break;
        case SDL_WINDOWEVENT:
            // A minimised window is the desktop's paused application: the AR camera stops.
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) activeTracker().SetPaused(true);
            if (e.window.event == SDL_WINDOWEVENT_RESTORED) activeTracker().SetPaused(false);
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                events_->PointerExit();
                break;
            }
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                SurfaceResized();
            else
                renderer_->Invalidate();  // exposed again: its pixels may be gone
            break;
        default:
            break;
    }
}

// Tries the Ctrl shortcuts first, then the function keys that stand in for a device's sensors, and
// passes the rest to the UI. Handled keys return early, so widgets do not see them as well.
void FrontEnd::HandleKey(const SDL_KeyboardEvent& key) {
    SDL_Keycode k = key.keysym.sym;
    bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    if (ctrl && k == SDLK_q) {
        quit_ = true;
        return;
    }
    if (ctrl && k == SDLK_v) {
        // SDL allocates the clipboard text and it must be released with SDL_free, hence the copy
        // first. The paste then takes the same path as typed text.
        if (char* clip = SDL_GetClipboardText()) {
            std::string text = clip;
            SDL_free(clip);
            // One line fields take pasted text without its line breaks.
            std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
            if (!text.empty()) events_->TextInput(text);
        }
        return;
    }
    switch (k) {
        case SDLK_F1:
            help_.Toggle();
            return;
        case SDLK_F2:
            // The acceleration is in g and has length 1 in each of the three positions; F4 lies
            // halfway between F2 and F3, as 0.7071 squared twice adds up to 1.
            Input::SetAcceleration({0, 0, -1});
            return;
        case SDLK_F3:
            Input::SetAcceleration({0, -1, 0});
            return;
        case SDLK_F4:
            Input::SetAcceleration({0, -0.7071f, -0.7071f});
            return;
        case SDLK_F5:
            ar_.FireFound();
            return;
        case SDLK_F6:
            ar_.FireLost();
            return;
        case SDLK_F7:
            // This goes through Screen, so the listener turns the surface just as for a change
            // made by the app.
            Screen::SetOrientation(Screen::orientation() == ScreenOrientation::Portrait
                                       ? ScreenOrientation::LandscapeLeft
                                       : ScreenOrientation::Portrait);
            return;
        default:
            break;
    }
    // A field being edited takes the keys; else they move the focus, act on it, go back (Escape)
    // or scroll (see EventSystem).
    if (auto ui = ToUIKey(k)) events_->KeyDown(*ui, {shift, ctrl});
}

// Builds the lines for the help panel anew on each draw, so they show the current state.
std::vector<std::string> FrontEnd::StatusLines() const {
    Vector3 a = Input::acceleration();
    std::vector<std::string> lines;
    lines.push_back(Format("acceleration %.2f, %.2f, %.2f g", a.x, a.y, a.z));
    lines.push_back(std::string("orientation ") +
                    (Screen::orientation() == ScreenOrientation::Portrait ? "portrait" : "landscape"));
    auto tracked = ar_.trackedTargets();
    std::string ar = "AR target: ";
    if (tracked.empty()) {
        ar += "not found";
    } else {
        // A target without a name shows as plain "found": an unnamed one followed by "a" gives
        // "found, a found".
        for (std::size_t i = 0; i < tracked.size(); ++i)
            ar += (i ? ", " : "") + (tracked[i].empty() ? std::string("found") : tracked[i] + " found");
    }
    lines.push_back(ar);
    const ArTracker& active = camera_ ? static_cast<const ArTracker&>(*camera_) : tracker_;
    auto anchored = active.TrackedTargets();
    std::string tracking = "AR tracking: ";
    if (!active.IsCameraRunning())
        tracking += "camera off";
    else if (anchored.empty())
        tracking += "no target tracked";
    for (std::size_t i = 0; i < anchored.size(); ++i) tracking += (i ? ", " : "") + anchored[i];
    lines.push_back(tracking);
    return lines;
}

// Draws a frame into the given texture. Headless runs have no Render hook, so this is where their
// picture is made.
void FrontEnd::Capture(Texture2D& pixels) {
    renderer_->Render(true, &pixels);
}

Result<void> FrontEnd::Screenshot(const std::string& path) {
    Texture2D pixels;
    Capture(pixels);
    return RenderSurface::WritePng(pixels, path);
}
