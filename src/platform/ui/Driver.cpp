/*
 * Resolves object paths to widgets and plays user input on them through an EventSystem, reporting
 * each outcome as a result with a message. The pointer actions share one chain: Locate finds the
 * object, RequireShown tests that it is active, Aim lays out, scrolls and picks a screen point,
 * CheckReaches raycasts that point, and only then are events sent. A failing step returns its
 * message at once and ends the action. Handlers run inside those event calls and may destroy
 * widgets, so objects looked at afterwards are held in a Ref.
 */
#include "ui/Driver.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "ui/Canvas.h"
#include "ui/EventSystem.h"
#include "ui/InputField.h"
#include "ui/RectTransform.h"
#include "ui/ScrollRect.h"
#include "ui/Selectable.h"
#include "ui/Text.h"
#include "ui/Toggle.h"
#include "ui/UILayout.h"
#include "ui/Utf8.h"

namespace {

// Double quotes, as the headless script's messages (which are these) are documented.
std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

std::string PointText(Vector2 p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", static_cast<double>(p.x), static_cast<double>(p.y));
    return buf;
}

// Names at most twelve objects so that a failure message stays readable; a thirteenth turns into
// ", ..." and ends the list.
std::string NameList(const std::vector<GameObject*>& objects) {
    if (objects.empty()) return "none";
    std::string out;
    std::size_t shown = 0;
    for (GameObject* g : objects) {
        if (shown == 12) {
            out += ", ...";
            break;
        }
        // The post-increment is zero only for the first name, which therefore gets no separator.
        if (shown++) out += ", ";
        out += Quote(g->name);
    }
    return out;
}

std::string ComponentList(const GameObject& go) {
    std::string out;
    for (const auto& c : go.components()) {
        if (!out.empty()) out += ", ";
        out += std::string(c->TypeName());
    }
    return out.empty() ? "none" : out;
}

// The sibling a path segment names (see the path rules in Driver.h).
GameObject* Pick(const std::vector<GameObject*>& candidates, const std::string& segment) {
    // An exact name match wins over the index form, and an active match wins over an earlier
    // inactive one. Testing activeSelf is enough here, since siblings share the same ancestors.
    GameObject* firstInactive = nullptr;
    for (GameObject* g : candidates)
        if (g->name == segment) {
            if (g->activeSelf()) return g;
            if (!firstInactive) firstInactive = g;
        }
    if (firstInactive) return firstInactive;
    // The shortest indexed form is four characters, as in "a[0]". The tests below also demand a
    // non-empty base name and at least one digit between the brackets.
    if (segment.size() > 3 && segment.back() == ']') {
        std::size_t open = segment.rfind('[');
        if (open != std::string::npos && open > 0 && open + 2 < segment.size()) {
            std::string digits = segment.substr(open + 1, segment.size() - open - 2);
            // At most eight digits are accepted, which keeps std::stoul from throwing on a value
            // out of range.
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                digits.size() < 9) {
                std::string base = segment.substr(0, open);
                std::size_t index = std::stoul(digits);
                // The index counts down only on siblings whose name equals the base, inactive ones
                // included. For "Tile[2]" it goes 2, 1, 0 and the third "Tile" is returned; with
                // fewer siblings the loop runs out and the result is null.
                for (GameObject* g : candidates)
                    if (g->name == base && index-- == 0) return g;
            }
        }
    }
    return nullptr;
}

// The returned pointers are borrowed; the list that was passed in keeps ownership.
std::vector<GameObject*> Raw(const std::vector<std::unique_ptr<GameObject>>& list) {
    std::vector<GameObject*> out;
    for (const auto& g : list) out.push_back(g.get());
    return out;
}

// An object counts as within itself, so a hit directly on the target passes as well as one on a
// descendant.
bool IsWithin(const GameObject* go, const GameObject* ancestor) {
    for (const GameObject* g = go; g; g = g->parent())
        if (g == ancestor) return true;
    return false;
}

DriverResult RequireShown(const GameObject& go, std::string_view path) {
    if (go.activeInHierarchy()) return DriverResult::Ok();
    const GameObject* topInactive = nullptr;
    // The loop keeps overwriting its find on the way up, so the outermost inactive object is
    // reported. If both A and B are inactive in A/B/C, the message names A, because activating B
    // alone would not show C.
    for (const GameObject* g = &go; g; g = g->parent())
        if (!g->activeSelf()) topInactive = g;
    if (topInactive == &go) return DriverResult::Fail(Quote(path) + " is not shown: it is inactive");
    return DriverResult::Fail(
        Quote(path) + " is not shown: " + Quote(topInactive ? topInactive->Path() : "?") + " is inactive");
}

}  // namespace

// The event system is chosen once, here; one that becomes current later is not picked up. A passed
// or current system is borrowed and must outlive the driver. Creating an own one also makes it the
// current one, as its constructor does that.
Driver::Driver(Engine& engine, EventSystem* events) : engine_(engine) {
    events_ = events ? events : EventSystem::current();
    if (!events_) {
        own_ = std::make_unique<EventSystem>();
        events_ = own_.get();
    }
}

// Defined here because the header only forward-declares EventSystem, and the unique_ptr needs the
// complete type to delete it.
Driver::~Driver() = default;

// Cuts at unescaped slashes: "A/B\/C" gives "A" and "B/C". A backslash before any other character
// stays in the name as it is.
std::vector<std::string> Driver::SplitPath(std::string_view path) {
    std::vector<std::string> out;
    std::string current;
    // Tells an empty path, which gives no names, from one ending in a slash: "A/" gives "A" and an
    // empty name.
    bool any = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '\\' && i + 1 < path.size() && (path[i + 1] == '/' || path[i + 1] == '\\')) {
            current += path[++i];
            any = true;
        } else if (c == '/') {
            out.push_back(std::move(current));
            current.clear();
            any = true;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) out.push_back(std::move(current));
    return out;
}

// Finds the object whether or not it is active; callers that need it shown test that themselves.
// `out` is set only on success and is null after each failure.
DriverResult Driver::Locate(std::string_view path, GameObject*& out) const {
    out = nullptr;
    auto names = SplitPath(path);
    if (names.empty()) return DriverResult::Fail("empty object path");
    Scene* scene = nullptr;
    std::string loaded;
    // The loop goes on after a match so that the failure message can list all loaded scenes; the
    // first scene with the name is kept.
    for (Scene* s : engine_.LoadedScenes()) {
        if (!loaded.empty()) loaded += ", ";
        loaded += Quote(s->name());
        if (!scene && s->name() == names[0]) scene = s;
    }
    if (!scene)
        return DriverResult::Fail("no loaded scene " + Quote(names[0]) + " for " + Quote(path) +
                                  " (loaded: " + (loaded.empty() ? "none" : loaded) + ")");
    if (names.size() == 1) return DriverResult::Fail(Quote(path) + " names a scene, not an object");
    auto roots = Raw(scene->rootObjects());
    GameObject* go = Pick(roots, names[1]);
    if (!go)
        return DriverResult::Fail("no object " + Quote(path) + ": scene " + Quote(names[0]) +
                                  " has no root " + Quote(names[1]) + " (roots: " + NameList(roots) + ")");
    // names[0] was the scene and names[1] the root, so the descent starts at index 2. Each level
    // is resolved by Pick, and a miss lists the children that were there.
    for (std::size_t i = 2; i < names.size(); ++i) {
        auto children = Raw(go->children());
        GameObject* next = Pick(children, names[i]);
        if (!next)
            return DriverResult::Fail("no object " + Quote(path) + ": " + Quote(go->Path()) +
                                      " has no child " + Quote(names[i]) +
                                      " (children: " + NameList(children) + ")");
        go = next;
    }
    out = go;
    return DriverResult::Ok();
}

// The result can be ignored because Locate leaves the pointer null when it fails.
GameObject* Driver::Find(std::string_view path) const {
    GameObject* go = nullptr;
    Locate(path, go);
    return go;
}

bool Driver::IsShown(std::string_view path) const {
    GameObject* go = Find(path);
    return go && go->activeInHierarchy();
}

DriverResult Driver::Shown(std::string_view path) const {
    GameObject* go = nullptr;
    if (auto r = Locate(path, go); !r) return r;
    return RequireShown(*go, path);
}

// An object without a Selectable passes, so a plain click handler can still be clicked. The tests
// run from the component's own state outwards, and so IsInteractable failing last points to a
// CanvasGroup.
DriverResult Driver::Interactable(GameObject& go, std::string_view path) const {
    auto* s = go.GetComponent<Selectable>();
    if (!s) return DriverResult::Ok();
    if (!s->enabled())
        return DriverResult::Fail(Quote(path) + " has its " + std::string(s->TypeName()) + " disabled");
    if (!s->interactable) return DriverResult::Fail(Quote(path) + " is not interactable");
    if (!s->IsInteractable())
        return DriverResult::Fail(Quote(path) +
                                  " is not interactable: a CanvasGroup above it blocks interaction");
    return DriverResult::Ok();
}

DriverResult Driver::Aim(GameObject& go, Vector2 at, Vector2& point) {
    // The screen rects and clip rects read below depend on an up-to-date layout.
    UILayout::Compute();
    std::string path = go.Path();
    auto* rt = go.GetComponent<RectTransform>();
    if (!rt) return DriverResult::Fail(Quote(path) + " is not a UI object (it has no RectTransform)");
    Canvas* canvas = rt->rootCanvas();
    if (!canvas) return DriverResult::Fail(Quote(path) + " is not under a canvas");
    if (!canvas->isDrawing()) return DriverResult::Fail(Quote(path) + " is under a canvas that is not drawn");
    auto pointAt = [&](const Rect& r) {
        // Exactly 1 would land on the open far edge, just outside the rect.
        float fx = at.x == 1.0f ? 0.9999f : at.x, fy = at.y == 1.0f ? 0.9999f : at.y;
        // For a rect at x 100 with width 200, a fraction of 0.25 gives 150, and a fraction of 1
        // gives 299.98.
        return Vector2{r.x + r.width * fx, r.y + r.height * fy};
    };
    Rect screen = rt->screenRect();
    if (screen.width <= 0 || screen.height <= 0)
        return DriverResult::Fail(Quote(path) + " has an empty rect on screen");
    // No clip rect means nothing cuts the object off. The slack of 0.01 keeps rounding from making
    // an object flush with the clip edge look clipped and start a scroll.
    auto fullyVisible = [&] {
        auto clip = rt->clipRect();
        Rect s = rt->screenRect();
        return !clip || (s.xMin() >= clip->xMin() - 0.01f && s.xMax() <= clip->xMax() + 0.01f &&
                         s.yMin() >= clip->yMin() - 0.01f && s.yMax() <= clip->yMax() + 0.01f);
    };
    if (!fullyVisible()) {
        // Scroll the enclosing scroll views, innermost first, as a user would to reach it.
        for (GameObject* g = go.parent(); g; g = g->parent())
            if (auto* sr = g->GetComponent<ScrollRect>(); sr && sr->isActiveAndEnabled())
                sr->ScrollToReveal(*rt);
    }
    // Scrolling may have moved the object, so the rect is read again before the point is taken.
    screen = rt->screenRect();
    point = pointAt(screen);
    // The clip is enforced only for fractions within 0..1. A point meant to lie beyond the
    // object's edges skips this test and is left to the screen test and the raycast.
    if (auto clip = rt->clipRect();
        clip && !clip->Contains(point) && at.x >= 0 && at.x <= 1 && at.y >= 0 && at.y <= 1)
        return DriverResult::Fail(Quote(path) + " is outside the visible area at " + PointText(point));
    // The screen is half-open like a rect: at a width of 800, x may be 0 but not 800.
    Vector2 screenSize = canvas->screenSize();
    if (point.x < 0 || point.y < 0 || point.x >= screenSize.x || point.y >= screenSize.y)
        return DriverResult::Fail(Quote(path) + " is off screen at " + PointText(point));
    return DriverResult::Ok();
}

// Asks the same question the EventSystem will ask when the event is sent: who gets a pointer event
// at this point? With void, a hit on the target or one of its descendants is enough. With a
// handler type, the nearest handler above the hit must be the target itself, so a label inside a
// button passes, while a child with its own handler counts as a cover.
template <class Handler>
DriverResult Driver::CheckReaches(GameObject& target, Vector2 point, std::string_view path) const {
    RaycastResult hit = events_->Raycast(point);
    if (!hit.isValid())
        return DriverResult::Fail("nothing catches the pointer on " + Quote(path) + " at " +
                                  PointText(point) + " (no raycast target there)");
    bool reaches;
    if constexpr (std::is_void_v<Handler>)
        reaches = IsWithin(hit.gameObject, &target);
    else
        reaches = ExecuteEvents::GetEventHandler<Handler>(hit.gameObject) == &target;
    if (reaches) return DriverResult::Ok();
    return DriverResult::Fail(Quote(path) + " is covered at " + PointText(point) + " by " +
                              Quote(hit.gameObject->Path()));
}

DriverResult Driver::Click(std::string_view path) {
    GameObject* go = nullptr;
    if (auto r = Locate(path, go); !r) return r;
    if (auto r = RequireShown(*go, path); !r) return r;
    if (auto r = Interactable(*go, path); !r) return r;
    // Tested before Aim, so a target that cannot be clicked is reported without scrolling any
    // view.
    if (!ExecuteEvents::CanHandle<IPointerClickHandler>(go))
        return DriverResult::Fail(
            Quote(path) + " has no Button, Toggle or other click handler (components: " + ComponentList(*go) +
            ")");
    Vector2 point;
    if (auto r = Aim(*go, {0.5f, 0.5f}, point); !r) return r;
    if (auto r = CheckReaches<IPointerClickHandler>(*go, point, path); !r) return r;
    // A handler may destroy the object during the click, so the later comparison goes through a
    // Ref and not through the raw pointer.
    Ref<GameObject> target(go);
    // The count is needed besides lastClicked(), which may still name this object from an earlier
    // click. Both together show that this press and release ended in a click here.
    int before = events_->clickCount();
    events_->PointerDown(point);
    events_->PointerUp(point);
    if (events_->clickCount() == before || events_->lastClicked() != target.get())
        return DriverResult::Fail("the click at " + PointText(point) + " did not reach " + Quote(path) +
                                  " (the press changed what is under the pointer)");
    return DriverResult::Ok();
}

// Unlike Click, this asks for no handler and no interactable control, so Ok means that the press
// and release were sent, not that something reacted.
DriverResult Driver::Tap(std::string_view path, Vector2 at) {
    GameObject* go = nullptr;
    if (auto r = Locate(path, go); !r) return r;
    if (auto r = RequireShown(*go, path); !r) return r;
    Vector2 point;
    if (auto r = Aim(*go, at, point); !r) return r;
    if (auto r = CheckReaches<void>(*go, point, path); !r) return r;
    events_->PointerDown(point);
    events_->PointerUp(point);
    return DriverResult::Ok();
}

DriverResult Driver::Drag(std::string_view path, Vector2 from, Vector2 to, int steps) {
    GameObject* go = nullptr;
    if (auto r = Locate(path, go); !r) return r;
    if (auto r = RequireShown(*go, path); !r) return r;
    Vector2 start;
    if (auto r = Aim(*go, from, start); !r) return r;
    if (auto r = CheckReaches<void>(*go, start, path); !r) return r;
    // Read after Aim, which may have scrolled the object. Aim has also made sure that the
    // RectTransform exists. The end point is fixed before the press, so it stays put even if the
    // drag moves the object; it is not checked against the clip or the screen.
    Rect screen = go->GetComponent<RectTransform>()->screenRect();
    Vector2 end{screen.x + screen.width * to.x, screen.y + screen.height * to.y};
    // A count of zero or less still gives one move, straight to the end.
    steps = std::max(1, steps);
    events_->PointerDown(start);
    // Starting at 1 skips the press position. Four steps from x 0 to x 100 move to 25, 50, 75 and
    // 100.
    for (int i = 1; i <= steps; ++i)
        events_->PointerMove(Vector2::Lerp(start, end, static_cast<float>(i) / static_cast<float>(steps)));
    events_->PointerUp(end);
    return DriverResult::Ok();
}

DriverResult Driver::Hover(std::string_view path) {
    GameObject* go = nullptr;
    if (auto r = Locate(path, go); !r) return r;
    if (auto r = RequireShown(*go, path); !r) return r;
    // While a button is held, PointerMove feeds a drag and never updates the hover.
    if (events_->isPointerDown()) return DriverResult::Fail("the pointer is held down");
    Vector2 point;
    if (auto r = Aim(*go, {0.5f, 0.5f}, point); !r) return r;
    if (auto r = CheckReaches<void>(*go, point, path); !r) return r;
    events_->PointerMove(point);
    return DriverResult::Ok();
}

// The wheel event goes to the nearest scroll handler from the hit object upwards, often an
// ancestor of the target. Whether one was found is not reported.
DriverResult Driver::Scroll(std::string_view path, Vector2 delta) {
    GameObject* go = nullptr;
    if (auto r = Locate(path, go); !r) return r;
    if (auto r = RequireShown(*go, path); !r) return r;
    Vector2 point;
    if (auto r = Aim(*go, {0.5f, 0.5f}, point); !r) return r;
    if (auto r = CheckReaches<void>(*go, point, path); !r) return r;
    events_->Scroll(point, delta);
    return DriverResult::Ok();
}

DriverResult Driver::Type(std::string_view path, std::string_view text, bool replace) {
    GameObject* go = nullptr;
    if (auto r = Locate(path, go); !r) return r;
    if (auto r = RequireShown(*go, path); !r) return r;
    auto* field = go->GetComponent<InputField>();
    if (!field)
        return DriverResult::Fail(Quote(path) + " has no InputField (components: " + ComponentList(*go) +
                                  ")");
    if (auto r = Interactable(*go, path); !r) return r;
    if (field->readOnly) return DriverResult::Fail(Quote(path) + " is read-only");
    // Focusing, clearing and typing can all run handlers that destroy the field, hence the
    // repeated tests of this Ref.
    Ref<InputField> keep(field);
    // A field already being edited is not tapped again, which also skips the aiming and cover
    // checks.
    if (!field->isFocused()) {
        Vector2 point;
        if (auto r = Aim(*go, {0.5f, 0.5f}, point); !r) return r;
        if (auto r = CheckReaches<IPointerDownHandler>(*go, point, path); !r) return r;
        events_->PointerDown(point);
        events_->PointerUp(point);
        if (!keep || !keep->isFocused())
            return DriverResult::Fail("tapping " + Quote(path) + " did not focus it");
    }
    if (replace && !keep->text().empty()) keep->SetText("");
    if (!keep) return DriverResult::Fail(Quote(path) + " was destroyed while its text was cleared");
    // The caret goes behind the existing text, so without `replace` the new text is appended. The
    // position comes from Utf8::Length and not from the byte size.
    keep->SetCaretPosition(static_cast<int>(Utf8::Length(keep->text())));
    std::size_t typed = 0;
    // Steps by whole code points: for "a" followed by a two-byte letter, i goes 0, 1, 3 and two
    // inputs are sent. The focus is tested before each one, so the message can say how many were
    // typed.
    for (std::size_t i = 0; i < text.size(); i = Utf8::Next(text, i), ++typed) {
        if (!keep || !keep->isFocused())
            return DriverResult::Fail(Quote(path) + " lost the focus after " + std::to_string(typed) +
                                      " typed characters");
        events_->TextInput(text.substr(i, Utf8::Next(text, i) - i));
    }
    if (!keep) return DriverResult::Fail(Quote(path) + " was destroyed while typing");
    // The last character may itself have ended the edit, which is not a failure; then there is
    // nothing left to do.
    if (keep->isFocused()) {
        // Going through SetFocus also clears the event system's record of the focused field. A
        // field that is focused without being that record is deactivated directly.
        if (events_->focusedInputField() == keep.get())
            events_->SetFocus(nullptr);
        else
            keep->DeactivateInputField();
    }
    return DriverResult::Ok();
}

// Does not ask for the object to be shown, only for a field that is being edited.
DriverResult Driver::EndEdit(std::string_view path) {
    GameObject* go = nullptr;
    if (auto r = Locate(path, go); !r) return r;
    auto* field = go->GetComponent<InputField>();
    if (!field) return DriverResult::Fail(Quote(path) + " has no InputField");
    if (!field->isFocused()) return DriverResult::Fail(Quote(path) + " is not being edited");
    if (events_->focusedInputField() == field)
        events_->SetFocus(nullptr);
    else
        field->DeactivateInputField();
    return DriverResult::Ok();
}

DriverResult Driver::SetToggle(std::string_view path, bool value) {
    GameObject* go = nullptr;
    if (auto r = Locate(path, go); !r) return r;
    if (auto r = RequireShown(*go, path); !r) return r;
    auto* toggle = go->GetComponent<Toggle>();
    if (!toggle)
        return DriverResult::Fail(Quote(path) + " has no Toggle (components: " + ComponentList(*go) + ")");
    // Nothing is sent in this case, so it succeeds even when the toggle is not interactable.
    if (toggle->isOn() == value)
        return DriverResult::Ok(Quote(path) + " was already " + (value ? "on" : "off"));
    Ref<Toggle> keep(toggle);
    if (auto r = Click(path); !r) return r;
    if (!keep) return DriverResult::Fail(Quote(path) + " was destroyed by its click");
    // A click that arrived need not change the value, so the value is read back. Turning a toggle
    // off is where its group can refuse.
    if (keep->isOn() != value)
        return DriverResult::Fail(Quote(path) + " stayed " + (value ? "off" : "on") +
                                  (!value && keep->group() ? " (its ToggleGroup keeps one toggle on)" : ""));
    return DriverResult::Ok();
}

// Works on hidden objects too. An InputField is asked first, so its own text is returned before
// that of a Text on the same object or below it.
DriverText Driver::GetText(std::string_view path) const {
    GameObject* go = nullptr;
    if (auto r = Locate(path, go); !r) return {false, r.message, {}};
    if (auto* f = go->GetComponent<InputField>()) return {true, {}, f->text()};
    if (auto* t = go->GetComponent<Text>()) return {true, {}, t->text};
    // Under an inactive object no descendant is active in the hierarchy, so inactive ones are let
    // in only then.
    Text* label = go->GetComponentInChildren<Text>(!go->activeInHierarchy());
    if (label) return {true, {}, label->text};
    return {false,
            Quote(path) + " has no Text, RichText or InputField (components: " + ComponentList(*go) + ")",
            {}};
}

DriverResult Driver::CheckFits(std::string_view path, std::vector<LayoutProblem>& problems) const {
    // Cleared before the path is looked up, so a failure does not leave the caller with problems
    // from an earlier call.
    problems.clear();
    GameObject* go = nullptr;
    if (auto r = Locate(path, go); !r) return r;
    if (auto r = RequireShown(*go, path); !r) return r;
    problems = LayoutCheck::Check(*go, *events_);
    return DriverResult::Ok();
}

DriverResult Driver::Fits(std::string_view path) const {
    std::vector<LayoutProblem> problems;
    if (auto r = CheckFits(path, problems); !r) return r;
    if (problems.empty()) return DriverResult::Ok();
    return DriverResult::Fail(std::to_string(problems.size()) +
                              (problems.size() == 1 ? " problem" : " problems") + " in the layout of " +
                              Quote(path) + ":\n" + LayoutCheck::Describe(problems));
}

DriverResult Driver::PressKey(UIKey key) {
    // Without a focused field, KeyDown would treat the key as navigation, a shortcut or scrolling.
    if (!events_->focusedInputField()) return DriverResult::Fail("no input field has the focus");
    events_->KeyDown(key);
    return DriverResult::Ok();
}

DriverResult Driver::RunUntil(const std::function<bool()>& condition, int maxFrames, double dt) {
    if (engine_.RunUntil(condition, maxFrames, dt > 0 ? dt : frameTime)) return DriverResult::Ok();
    return DriverResult::Fail("the condition did not hold within " + std::to_string(maxFrames) + " frames");
}

DriverResult Driver::Advance(double seconds) {
    if (!engine_.manualClock()) return DriverResult::Fail("Advance needs an engine with a manual clock");
    double remaining = seconds;
    // The tolerance stops rounding leftovers from adding a tiny extra frame. With a frameTime of
    // 0.02, advancing 0.05 seconds steps 0.02, 0.02 and 0.01. frameTime has to be positive for the
    // loop to end.
    while (remaining > 1e-9) {
        double dt = std::min(frameTime, remaining);
        engine_.Step(dt);
        remaining -= dt;
    }
    return DriverResult::Ok();
}

// A `dt` of zero or less stands for frameTime, and a count of zero or less runs nothing.
void Driver::Frames(int count, double dt) {
    for (int i = 0; i < count; ++i) engine_.Step(dt > 0 ? dt : frameTime);
}
