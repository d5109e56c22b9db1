#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ar/ArSimulator.h"
#include "ar/CameraArTracker.h"
#include "ar/SimulatedArTracker.h"
#include "core/Math.h"
#include "core/Result.h"
#include "desktop/HelpOverlay.h"
#include "desktop/OrbitController.h"
#include "device/Device.h"

class CommandList;
class Engine;
class EventSystem;
class FontSystem;
class RenderSurface;
class Renderer;
class Texture2D;

// The desktop front end of one run: a window (or, headless, an offscreen surface) that shows the
// loaded scenes, turns mouse, touch and keyboard input into the widgets' pointer and key events,
// plays the device for the app (acceleration, orientation and AR found/lost from keys), and keeps
// the surface the size of the device's screen in its current orientation.
//
// It hooks into the engine's frame: window input is delivered in the input phase and the window
// is drawn in the render phase, only when the frame differs from the last one drawn. RunWindow
// runs frames only while something is going on and otherwise sleeps until an event arrives.
class FrontEnd {
public:
    struct Options {
        bool headless = false;
        std::string title = "Fixlane";
        // The portrait surface headless, and the window's at 96 dpi when the display has room
        // (landscape swaps the sides); see WindowPlan.
        int portraitWidth = 540;
        int portraitHeight = 960;
        ScreenOrientation orientation = ScreenOrientation::Portrait;
        // Frames with the system clock are at most this often; manual clocks advance by it.
        double frameTime = 1.0 / 60.0;
        // While idle the loop still wakes this often (milliseconds), for timers nothing reports.
        int idleWakeMs = 1000;
        // A camera (V4L2 device or video file) to track printed markers with; empty: the simulator.
        std::string camera;
    };

    FrontEnd(Engine& engine, Options options);
    ~FrontEnd();
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // Opens the surface and the fonts and installs the input and render hooks; the reason when no
    // window or surface could be made.
    Result<void> Open();

    // One frame: window events are collected first (and delivered in the frame's input phase),
    // then the engine runs a frame. A manual clock advances by `dt` (the frame time when negative;
    // 0 runs a frame in which no time passes).
    void Frame(double dt = -1);
    // Runs the window until it is closed or Quit() is called.
    void RunWindow();
    void Quit() { quit_ = true; }
    bool quitRequested() const { return quit_; }

    // Whether something will change without new input: engine work (tasks, loads, starts,
    // destroys), web requests in flight, a video playing or opening, behaviours updating, or
    // window events not yet delivered.
    bool IsBusy() const;
    // Collects window events until `deadline` (or sleeps, headless), without running frames.
    void WaitUntil(std::chrono::steady_clock::time_point deadline);

    // Resizes the window (headless, the surface) as a user dragging its edge would, and waits until
    // the window has the new size; the layout follows, a wider-than-tall size turning the device to
    // landscape (and back). The reason when the size cannot be had.
    Result<void> ResizeTo(int width, int height);

    // Draws what is shown now and writes it as a PNG (through the same drawing path as the
    // window's frames).
    Result<void> Screenshot(const std::string& path);
    // Draws what is shown now into `pixels`.
    void Capture(Texture2D& pixels);

    // The surface size for an orientation: the surface's own size (at first the configured portrait
    // size, headless), its sides swapped when their order does not match the orientation.
    Vector2 SurfaceSizeFor(ScreenOrientation o) const;

    // The window for a display. Text is drawn at the style guide's sizes in points: a canvas unit
    // is `portraitWidth` / 1080 pixels at 96 dpi (0.5: the 540-pixel portrait window) times the
    // display's scale, so at 192 dpi everything takes twice the pixels. The window asks for the
    // reference canvas (1080 x 1920 units, turned for landscape) at that scale, and takes less in
    // either direction when the work area, less the window's frame, has less room; the canvas
    // then has fewer units on that side (the layout follows) while the text keeps its size, until
    // the canvas would be smaller than kMinCanvas of the reference, below which the UI scale
    // drops so that the canvas keeps that size.
    struct WindowPlan {
        int width = 0, height = 0;  // pixels
        float scale = 0.5f;         // Screen::uiScale: pixels per canvas unit
    };
    static constexpr float kMinCanvas = 0.7f;
    // The desktop's scale for a display of `dpi` dots per inch: dpi / 96 in steps of a quarter,
    // from 0.75 to 4; 1 for a DPI that is unknown (0) or implausible.
    static float DisplayScale(float dpi);
    static WindowPlan PlanWindow(int areaWidth, int areaHeight, float dpi, ScreenOrientation o,
                                 int portraitWidth = 540, int portraitHeight = 960);
    // The UI scale of a surface of that size at that display scale (see WindowPlan).
    static float UiScaleFor(float width, float height, float displayScale, int portraitWidth = 540);
    // The display scale the front end works at (1 headless).
    float displayScale() const { return displayScale_; }

    // Takes an event as if the window had sent it (delivered in the next frame's input phase).
    void PostEvent(const SDL_Event& e) { queue_.push_back(e); }

    bool headless() const { return options_.headless; }
    Engine& engine() { return engine_; }
    RenderSurface& surface() { return *surface_; }
    Renderer& renderer() { return *renderer_; }
    EventSystem& events() { return *events_; }
    ArSimulator& ar() { return ar_; }
    SimulatedArTracker& tracker() { return tracker_; }
    // The camera tracker when a camera is configured, else null.
    CameraArTracker* cameraTracker() { return camera_.get(); }
    // The tracker the app uses: the camera's when there is one, else the simulated one.
    ArTracker& activeTracker() { return camera_ ? static_cast<ArTracker&>(*camera_) : tracker_; }
    HelpOverlay& help() { return help_; }
    OrbitController& orbit() { return orbit_; }
    long framesRun() const { return frames_; }

private:
    void PumpEvents();
    void DeliverQueued();
    void Handle(const SDL_Event& e);
    void HandleKey(const SDL_KeyboardEvent& key);
    void PointerDown(Vector2 pixel);
    void PointerMove(Vector2 pixel);
    void PointerUp(Vector2 pixel);
    void Wheel(Vector2 pixel, Vector2 delta);
    // Window coordinates (what mouse events carry) to surface pixels.
    Vector2 ToPixels(float windowX, float windowY) const;
    Vector2 ToScreen(Vector2 pixel) const;
    Vector2 SurfaceSize() const;
    void ApplyOrientation(ScreenOrientation o);
    void SurfaceResized();
    void SetWindowIcon();
    // The ring around the control with the keyboard focus, in surface pixels.
    void DrawFocusRing(CommandList& out, float width, float height) const;
    std::vector<std::string> StatusLines() const;
    bool Interesting(const SDL_Event& e) const;

    Engine& engine_;
    Options options_;
    float displayScale_ = 1;
    // Set while the window's own new shape turns the device, so the turn does not resize it again.
    bool followingWindow_ = false;
    std::shared_ptr<FontSystem> fonts_;
    std::unique_ptr<RenderSurface> surface_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<EventSystem> events_;
    ArSimulator ar_;
    // The app's AR tracker: what ar_ says the camera sees, over the open package's data sets.
    SimulatedArTracker tracker_{ar_};
    // Made after tracker_, so it is the current tracker while it lives.
    std::unique_ptr<CameraArTracker> camera_;
    HelpOverlay help_;
    OrbitController orbit_;
    std::vector<SDL_Event> queue_;
    std::vector<int> hooks_;
    int orientationListener_ = 0;
    bool pointerDown_ = false;
    bool panning_ = false;  // the other mouse button is held on the 3D view
    bool touchActive_ = false;
    SDL_FingerID finger_ = 0;
    bool quit_ = false;
    bool open_ = false;
    long frames_ = 0;
};
