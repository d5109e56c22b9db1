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
        // The portrait surface when the display has room (landscape swaps the sides); the window
        // shrinks, keeping the shape, to fit a smaller display.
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

    // Draws what is shown now and writes it as a PNG (through the same drawing path as the
    // window's frames).
    Result<void> Screenshot(const std::string& path);
    // Draws what is shown now into `pixels`.
    void Capture(Texture2D& pixels);

    // The surface size for an orientation: the configured portrait size, fitted to the display.
    Vector2 SurfaceSizeFor(ScreenOrientation o) const;
    // How much a window of the portrait size must shrink (1 = not at all) to fit a display of that
    // usable size in either orientation, leaving room for the window's decorations.
    static float FitToDisplay(int displayWidth, int displayHeight, int portraitWidth, int portraitHeight);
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
    std::vector<std::string> StatusLines() const;
    bool Interesting(const SDL_Event& e) const;

    Engine& engine_;
    Options options_;
    float fit_ = 1;  // how much the configured size was shrunk to fit the display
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
