/*
 * Looks for visible layout faults under one object and returns them as path and description. It
 * brings the layout up to date and takes the draw list, then checks each text's ink against its
 * box, its scroll content or the screen, and its mask. Next it walks the tree for controls and
 * probes them with the event system's raycast. The text pass also collects the visible line rects,
 * which the final pass compares pair by pair, so the order of the passes matters. Comparisons are
 * made in screen pixels with a small slack.
 */
#include "ui/LayoutCheck.h"

#include <algorithm>
#include <cstdio>

#include "engine/GameObject.h"
#include "ui/Canvas.h"
#include "ui/EventSystem.h"
#include "ui/Image.h"
#include "ui/RawImage.h"
#include "ui/RectTransform.h"
#include "ui/ScrollRect.h"
#include "ui/Selectable.h"
#include "ui/Text.h"
#include "ui/UILayout.h"

namespace {

constexpr float kSlack = LayoutCheck::kSlack;
// A line box is taller than its glyphs: this much of its height above and below is not ink.
constexpr float kLineLeading = 0.12f;

std::string Quote(const std::string& s) {
    return "\"" + s + "\"";
}

// Rounds to whole pixels for the message, so (12.4, 30.6) with size 100 x 20 reads "(12, 31, 100 x
// 20)". The checks themselves use the unrounded values.
std::string RectText(const Rect& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.0f, %.0f, %.0f x %.0f)", static_cast<double>(r.x),
                  static_cast<double>(r.y), static_cast<double>(r.width), static_cast<double>(r.height));
    return buf;
}

std::string SizeText(Vector2 s) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f x %.0f", static_cast<double>(s.x), static_cast<double>(s.y));
    return buf;
}

// An object counts as within itself; a null go gives false.
bool IsWithin(const GameObject* go, const GameObject* ancestor) {
    for (const GameObject* g = go; g; g = g->parent())
        if (g == ancestor) return true;
    return false;
}

// Each edge may stick out by kSlack: with an outer xMax of 100, an inner one of 100.8 passes and
// one of 101.5 fails.
bool Inside(const Rect& inner, const Rect& outer) {
    return inner.xMin() >= outer.xMin() - kSlack && inner.xMax() <= outer.xMax() + kSlack &&
           inner.yMin() >= outer.yMin() - kSlack && inner.yMax() <= outer.yMax() + kSlack;
}

// The shared area must exceed the slack in both directions, so texts that merely touch do not
// count. out is filled in either case.
bool Overlap(const Rect& a, const Rect& b, Rect& out) {
    out = IntersectRects(a, b);
    return out.width > kSlack && out.height > kSlack;
}

// The content of the innermost scroll view the object is scrolled in, if any.
RectTransform* ScrolledContent(const GameObject& go) {
    // Being below a ScrollRect is not enough: an object beside its content, such as a scroll bar,
    // does not move with it, so the walk goes on to the next scroll view outwards.
    for (const GameObject* g = go.parent(); g; g = g->parent())
        if (auto* sr = g->GetComponent<ScrollRect>(); sr && sr->isActiveAndEnabled() && sr->content)
            if (IsWithin(&go, sr->content->gameObject())) return sr->content.get();
    return nullptr;
}

// The nearest ancestor (or the object) whose rect clips it, for naming the mask that cuts a text.
const GameObject* Clipper(const GameObject& go) {
    for (const GameObject* g = go.parent(); g; g = g->parent())
        if (auto* rt = g->GetComponent<RectTransform>(); rt && rt->ClipsChildren()) return g;
    return nullptr;
}

struct TextEntry {
    // Points into Checker's items_, so that list must stay unchanged while entries exist.
    const UIDrawItem* item = nullptr;
    std::string path;
    // Each line's ink on screen, cut to what the clip lets through.
    std::vector<Rect> visibleLines;
};

// The lines that show, joined by " / ", for saying where a word was broken.
std::string LineTexts(const TextLayoutResult& layout) {
    std::string out;
    int line = -1;
    for (const auto& run : layout.runs) {
        if (run.line != line && line >= 0) out += " / ";
        line = run.line;
        out += run.text;
    }
    return out;
}

// Holds the state of a single check; Run moves the problems out at its end, so each check gets a
// new Checker.
class Checker {
public:
    Checker(GameObject& root, const EventSystem& events) : root_(root), events_(events) {}

    std::vector<LayoutProblem> Run() {
        // Computed before the list is taken, so that the rects and clips read from it match the
        // current tree.
        UILayout::Compute();
        items_ = UILayout::DrawList();
        // Only texts under root_ are checked, yet items_ keeps the whole list because a picture
        // elsewhere can hide a text.
        for (const auto& item : items_)
            if (auto* text = dynamic_cast<Text*>(item.graphic); text && IsWithin(text->gameObject(), &root_))
                CheckText(item, *text);
        CheckControls(root_);
        CheckOverlaps();
        return std::move(problems_);
    }

private:
    void Report(const std::string& path, std::string what) { problems_.push_back({path, std::move(what)}); }

    Vector2 ScreenOf(const UIDrawItem& item) const {
        Canvas* root = item.canvas ? item.canvas->rootCanvas() : nullptr;
        return root ? root->screenSize() : Vector2{0, 0};
    }

    // A line's glyphs on screen: the line box without its leading.
    static Rect LineInk(const UIDrawItem& item, const TextLine& line) {
        const float inset = line.height * kLineLeading;
        // line.y counts down from the top of the box and Rect starts at its lower edge, so the
        // line's height is subtracted as well.
        Rect local{item.localRect.xMin() + line.x, item.localRect.yMax() - line.y - line.height + inset,
                   line.width, std::max(0.0f, line.height - 2 * inset)};
        return item.toScreen.Apply(local);
    }

    void CheckText(const UIDrawItem& item, const Text& text) {
        if (text.plainText().empty() || item.color.a < 0.05f) return;
        const std::string path = text.gameObject()->Path();
        const TextLayoutResult& layout = text.GetLayout();
        if (layout.brokenWords > 0) Report(path, "breaks a word inside: " + Quote(LineTexts(layout)));
        // The total is dropped plus kept lines: 2 dropped and 3 kept reads "2 of 5".
        if (layout.droppedLines > 0)
            Report(path, "is clipped: " + std::to_string(layout.droppedLines) + " of " +
                             std::to_string(layout.droppedLines + static_cast<int>(layout.lines.size())) +
                             " lines do not fit its " + SizeText(item.localRect.size()) + " box");
        Rect ink{};
        bool any = false;
        TextEntry entry{&item, path, {}};
        for (const auto& line : layout.lines) {
            // Blank lines have no ink and would only stretch the union.
            if (line.width <= 0) continue;
            Rect r = LineInk(item, line);
            // The union grows from uncut line rects, so the checks below see the text's full
            // extent; only visibleLines is cut to the clip. The first line must start it, as an
            // empty rect at the origin would pull the union towards (0, 0).
            ink = any ? Rect::MinMax(std::min(ink.xMin(), r.xMin()), std::min(ink.yMin(), r.yMin()),
                                     std::max(ink.xMax(), r.xMax()), std::max(ink.yMax(), r.yMax()))
                      : r;
            any = true;
            Rect visible = item.clip ? IntersectRects(r, *item.clip) : r;
            if (visible.width > 0 && visible.height > 0) entry.visibleLines.push_back(visible);
        }
        if (!any) return;
        if (!Inside(ink, item.screenRect))
            Report(path, "overflows its box: the text takes " + RectText(ink) + ", the box is " +
                             RectText(item.screenRect));
        // Scrolled text is held against the content rather than the screen or viewport, because
        // scrolling can bring a cut part into view.
        if (RectTransform* content = ScrolledContent(*text.gameObject())) {
            if (!Inside(ink, content->screenRect()))
                Report(path, "lies outside its scroll view's content " +
                                 Quote(content->gameObject()->Path()) +
                                 ", where no scrolling reaches it: the text takes " + RectText(ink) +
                                 ", the content is " + RectText(content->screenRect()));
        } else {
            const Vector2 screen = ScreenOf(item);
            // Leaving the screen takes precedence over being cut by a mask, so one text gets at
            // most one of these two reports.
            if (!Inside(ink, Rect{0, 0, screen.x, screen.y}))
                Report(path, "is off screen: the text takes " + RectText(ink) + " on a " + SizeText(screen) +
                                 " screen");
            else if (item.clip && !Inside(ink, *item.clip)) {
                const GameObject* mask = Clipper(*text.gameObject());
                Report(path, "is clipped by " + Quote(mask ? mask->Path() : "a mask") + ": the text takes " +
                                 RectText(ink) + ", the visible area is " + RectText(*item.clip));
            }
        }
        if (!entry.visibleLines.empty()) texts_.push_back(std::move(entry));
    }

    void CheckControls(GameObject& go) {
        // An inactive object ends the walk for its whole subtree. A control that is merely
        // disabled or not interactable is skipped while its children are still visited.
        if (!go.activeInHierarchy()) return;
        if (auto* control = go.GetComponent<Selectable>();
            control && control->isActiveAndEnabled() && control->IsInteractable())
            CheckControl(go);
        for (const auto& child : go.children()) CheckControls(*child);
    }

    void CheckControl(GameObject& go) {
        auto* rt = go.GetComponent<RectTransform>();
        Canvas* canvas = rt ? rt->rootCanvas() : nullptr;
        if (!canvas || !canvas->isDrawing()) return;
        const std::string path = go.Path();
        const Rect rect = rt->screenRect();
        if (rect.width <= 0 || rect.height <= 0) return;
        // Unlike the off-screen case below, a control outside its content still goes on to the
        // pointer test.
        if (RectTransform* content = ScrolledContent(go)) {
            if (!Inside(rect, content->screenRect()))
                Report(path, "lies outside its scroll view's content " +
                                 Quote(content->gameObject()->Path()) +
                                 ", where no scrolling reaches it: the control is " + RectText(rect) +
                                 ", the content " + RectText(content->screenRect()));
        } else {
            const Vector2 screen = canvas->screenSize();
            if (!Inside(rect, Rect{0, 0, screen.x, screen.y})) {
                Report(path, "is off screen: the control is " + RectText(rect) + " on a " + SizeText(screen) +
                                 " screen");
                // Points off the screen would tell nothing about what covers the control, so the
                // pointer test is skipped.
                return;
            }
        }
        // The centre, else any of four points around it: a blocker behind a pop-up is still
        // reached beside the pop-up.
        auto clip = rt->clipRect();
        // Fractions of the control's rect: for one at (100, 100) sized 200 x 50, the centre is
        // (200, 125) and the next point (140, 110).
        const Vector2 points[] = {{0.5f, 0.5f}, {0.2f, 0.2f}, {0.8f, 0.2f}, {0.2f, 0.8f}, {0.8f, 0.8f}};
        GameObject* cover = nullptr;
        bool tried = false;
        for (Vector2 f : points) {
            const Vector2 p{rect.x + rect.width * f.x, rect.y + rect.height * f.y};
            if (clip && !clip->Contains(p)) continue;  // scrolled out of view
            tried = true;
            RaycastResult hit = events_.Raycast(p);
            // A hit on a child, such as a button's label, counts as reaching the control, and one
            // such point is enough.
            if (hit.isValid() && IsWithin(hit.gameObject, &go)) return;
            // Keeps the first foreign object hit; with the centre tried first, that is usually
            // what lies over the middle.
            if (hit.isValid() && !cover) cover = hit.gameObject;
        }
        // With every point clipped away the control is scrolled out of view, which is no fault.
        if (!tried) return;
        if (!cover)
            Report(path, "catches no pointer");
        else
            Report(path, "is under " + Quote(cover->Path()));
    }

    // An opaque picture drawn after `below` and before `above` that covers `area`.
    bool Hidden(int below, int above, const Rect& area) const {
        // One picture must cover the area alone; two that each hide half do not add up. The strict
        // depth bounds leave out both texts' own depths.
        for (const auto& item : items_) {
            if (item.depth <= below || item.depth >= above) continue;
            if (!dynamic_cast<Image*>(item.graphic) && !dynamic_cast<RawImage*>(item.graphic)) continue;
            if (item.color.a < 0.98f) continue;
            // A picture hides only where its own mask lets it show.
            Rect visible = item.clip ? IntersectRects(item.screenRect, *item.clip) : item.screenRect;
            if (Inside(area, visible)) return true;
        }
        return false;
    }

    void CheckOverlaps() {
        // Starting j after i compares each pair once and no text with itself.
        for (std::size_t i = 0; i < texts_.size(); ++i)
            for (std::size_t j = i + 1; j < texts_.size(); ++j) CheckPair(texts_[i], texts_[j]);
    }

    void CheckPair(const TextEntry& a, const TextEntry& b) {
        // Drawing order decides which text could be hidden, while the report below keeps a and b
        // in the order they were collected.
        const TextEntry& low = a.item->depth < b.item->depth ? a : b;
        const TextEntry& high = &low == &a ? b : a;
        for (const Rect& la : low.visibleLines)
            for (const Rect& lb : high.visibleLines) {
                Rect common;
                if (!Overlap(la, lb, common) || Hidden(low.item->depth, high.item->depth, common)) continue;
                Report(a.path, "overlaps the text " + Quote(b.path) + " at " + RectText(common));
                // One overlap is enough for a pair; further lines would repeat the same fault.
                return;
            }
    }

    GameObject& root_;
    const EventSystem& events_;
    std::vector<UIDrawItem> items_;
    std::vector<TextEntry> texts_;
    std::vector<LayoutProblem> problems_;
};

}  // namespace

std::vector<LayoutProblem> LayoutCheck::Check(GameObject& root, const EventSystem& events) {
    return Checker(root, events).Run();
}

std::string LayoutCheck::Describe(const std::vector<LayoutProblem>& problems) {
    // Line breaks go between entries only, so no problems give an empty string and the last line
    // has no trailing break.
    std::string out;
    for (const auto& p : problems) {
        if (!out.empty()) out += "\n";
        out += Quote(p.path) + " " + p.what;
    }
    return out;
}
