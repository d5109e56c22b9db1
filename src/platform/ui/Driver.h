#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "ui/EventInterfaces.h"
#include "ui/LayoutCheck.h"

class Engine;
class EventSystem;
class GameObject;
class RectTransform;

// The outcome of a driver action: ok, or a message that says what was found instead.
struct DriverResult {
    bool ok = true;
    std::string message;

    explicit operator bool() const { return ok; }
    static DriverResult Ok(std::string message = {}) { return {true, std::move(message)}; }
    static DriverResult Fail(std::string message) { return {false, std::move(message)}; }
};

struct DriverText {
    bool ok = true;
    std::string message;
    std::string text;
    explicit operator bool() const { return ok; }
};

// Acts as a user on the widget trees of the loaded scenes, through the EventSystem, for tests
// and the headless script mode.
//
// Paths name a loaded scene (the persistent one is "DontDestroyOnLoad"), then object names from
// a root down: "MainScene/Canvas/HomePanel/StartBut". Names may contain spaces; write a '/' in a
// name as "\/" and a backslash as "\\". Among siblings of the same name the first one active in
// the hierarchy is taken (else the first); "Tile[2]" picks the third sibling named "Tile" when
// no object is literally named "Tile[2]".
//
// Every action first runs the layout pass, and acts at the centre of the target's on-screen
// rect, after scrolling enclosing scroll views to bring it into view when it is clipped. An
// action fails, touching nothing, when the target is missing, not active in the hierarchy, has
// no control of the right kind, is not interactable, or is covered by another raycast target
// at that point (the message names the cover).
class Driver {
public:
    // Uses `events` when given, else the current EventSystem, else one of its own.
    explicit Driver(Engine& engine, EventSystem* events = nullptr);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Frame length for RunUntil, Advance and Frames (manual clocks advance by it).
    double frameTime = 1.0 / 60.0;

    GameObject* Find(std::string_view path) const;
    // Exists and is active in the hierarchy.
    bool IsShown(std::string_view path) const;
    // The same, failing with what was found instead: the part of the path that is missing (with
    // the names there are), or the inactive object that hides it.
    DriverResult Shown(std::string_view path) const;

    // A click on a Button, Toggle or other click handler.
    DriverResult Click(std::string_view path);
    // Pointer down and up at a point of the object's rect given as a fraction of it (0..1 from
    // the bottom-left; values outside reach past its edges). Needs no control, only that the
    // object (or a child) is what the pointer hits there.
    DriverResult Tap(std::string_view path, Vector2 at = {0.5f, 0.5f});
    // Presses at `from` and drags to `to` (fractions of the object's rect, as for Tap) in
    // `steps` moves, then releases there.
    DriverResult Drag(std::string_view path, Vector2 from, Vector2 to, int steps = 8);
    // Moves the pointer, with no button held, to the object's centre (hover).
    DriverResult Hover(std::string_view path);
    // Turns the scroll wheel over the object.
    DriverResult Scroll(std::string_view path, Vector2 delta);
    // Focuses the input field as a tap would, optionally empties it, types `text` one code point
    // at a time (onValueChanged for each accepted one) and ends the edit (onEndEdit).
    DriverResult Type(std::string_view path, std::string_view text, bool replace = false);
    // Ends the edit of the input field when it is focused.
    DriverResult EndEdit(std::string_view path);
    // Clicks the toggle when its value differs; fails when the click does not give `value`.
    DriverResult SetToggle(std::string_view path, bool value);
    // The text of a Text or RichText (with its tags), or of an InputField, on the object; else
    // of the first active text among its descendants (a button's label).
    DriverText GetText(std::string_view path) const;
    // What is wrong with the layout of PATH and its shown descendants, as LayoutCheck finds it
    // (after the layout pass); fails when PATH is not shown.
    DriverResult CheckFits(std::string_view path, std::vector<LayoutProblem>& problems) const;
    // Ok when nothing is wrong, else fails listing every problem, one per line.
    DriverResult Fits(std::string_view path) const;
    // A key to the focused input field.
    DriverResult PressKey(UIKey key);

    // Runs frames of `dt` (frameTime when 0) until `condition` holds, at most `maxFrames`; the
    // condition is checked before each frame and after the last.
    DriverResult RunUntil(const std::function<bool()>& condition, int maxFrames = 600, double dt = 0);
    // Runs frames of frameTime until `seconds` have passed on the manual clock (the last frame
    // shortened to land on it). Fails without a manual clock.
    DriverResult Advance(double seconds);
    void Frames(int count, double dt = 0);

    EventSystem& events() { return *events_; }
    // Splits a path into names, undoing the escapes.
    static std::vector<std::string> SplitPath(std::string_view path);

private:
    DriverResult Locate(std::string_view path, GameObject*& out) const;
    // Brings the object into view and gives the screen point at `at` of its rect.
    DriverResult Aim(GameObject& go, Vector2 at, Vector2& point);
    // Checks that the topmost hit at `point` leads to `target` (through a handler of kind H
    // when given). Names the cover otherwise.
    template <class Handler>
    DriverResult CheckReaches(GameObject& target, Vector2 point, std::string_view path) const;
    DriverResult Interactable(GameObject& go, std::string_view path) const;

    Engine& engine_;
    std::unique_ptr<EventSystem> own_;
    EventSystem* events_ = nullptr;
};
