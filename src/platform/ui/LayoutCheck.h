#pragma once

#include <string>
#include <vector>

class EventSystem;
class GameObject;

// What a user would see wrong with a panel's layout, found on the widget tree as it is drawn
// now (UILayout's draw list, the texts' own layouts, the event system's hit testing), for the
// Driver's `expect fits` and the app's layout check.
//
// The rules, for an object and every shown descendant:
// - a text's lines stay inside its rect (a little slack for the line box above and below the
//   glyphs), no line is cut by truncation, and no word is broken between two of its letters;
// - a text is not cut by a mask, nor drawn off screen; inside a scroll view it lies within the
//   scrolled content (else no scrolling reaches it), and the viewport may cut it;
// - a control that takes input lies wholly on screen (inside a scroll view: within the content),
//   and the pointer reaches it at its centre or around it, not something drawn over it;
// - no two texts' lines overlap where both can be seen (an opaque picture drawn between them
//   hides the lower one).
// Invisible things take no part: inactive objects, disabled graphics, empty texts and texts
// faded to nothing.
struct LayoutProblem {
    std::string path;  // the object at fault (the first of an overlapping pair)
    std::string what;  // what was found, with the numbers
};

class LayoutCheck {
public:
    // Slack in screen pixels before a rect counts as left.
    static constexpr float kSlack = 1.0f;
    static std::vector<LayoutProblem> Check(GameObject& root, const EventSystem& events);
    // "PATH: what" lines, one per problem.
    static std::string Describe(const std::vector<LayoutProblem>& problems);
};
