#pragma once

#include <vector>

#include "core/Math.h"
#include "ui/UILayout.h"

class CommandList;
class Image;
class RawImage;
class Text;

// Turns the UI model's draw list into drawing commands: images (sprite or colour, rounded,
// outlined, with linear and radial fills), raw images (video frames and other textures), texts
// and rich texts, drop shadows, and the caret of the focused input field. Everything is drawn
// in list order inside each item's clip, so canvases stack by sorting order and scroll views
// clip their content.
class WidgetDrawer {
public:
    // `screenHeight` flips the model's y-up screen space to the surface's top-left origin.
    explicit WidgetDrawer(float screenHeight) : screenHeight_(screenHeight) {}

    void Draw(const std::vector<UIDrawItem>& items, CommandList& out) const;

    // Pixel rect (top-left origin) of a rect in an item's local space.
    Rect ToPixels(const UIDrawItem& item, const Rect& local) const;
    Vector2 ToPixels(const UIDrawItem& item, Vector2 local) const;

private:
    void DrawShadow(const UIDrawItem& item, const Rect& local, float radius, CommandList& out) const;
    void DrawImage(const UIDrawItem& item, const Image& image, CommandList& out) const;
    void DrawRawImage(const UIDrawItem& item, const RawImage& image, CommandList& out) const;
    void DrawText(const UIDrawItem& item, const Text& text, CommandList& out) const;
    void DrawCaret(const UIDrawItem& item, const Text& text, int caret, CommandList& out) const;

    float screenHeight_;
};
