/*
 * Lays out and draws the key help as one panel, sized from its own text. Draw measures the rows of
 * Keys() and the status lines first, then emits clipped draw commands from top to bottom. It keeps
 * no layout between calls, so a new window size or status takes effect at the next draw.
 */
#include "desktop/HelpOverlay.h"

#include <algorithm>
#include <cmath>

#include "render/DrawCommand.h"
#include "ui/TextMeasurer.h"

// Display text only: a row added here does not make its key do anything.
const std::vector<HelpOverlay::Key>& HelpOverlay::Keys() {
    static const std::vector<Key> keys = {
        {"Tab", "next control (Shift+Tab: previous); Enter or Space uses it"},
        {"Escape", "back, or close the pop-up or menu"},
        {"arrows", "scroll (Page Up/Down, Home, End); Left/Right: step back/next"},
        {"Ctrl+Q", "quit"},
        {"F1", "show or hide this help"},
        {"F2", "lay the device flat (acceleration 0, 0, -1 g)"},
        {"F3", "hold the device upright (acceleration 0, -1, 0 g)"},
        {"F4", "tilt the device (acceleration 0, -0.7, -0.7 g)"},
        {"F5", "AR: the target is found"},
        {"F6", "AR: the target is lost"},
        {"F7", "rotate the device (portrait / landscape)"},
        {"drag", "on the 3D view: orbit; wheel: zoom"},
    };
    return keys;
}

void HelpOverlay::Draw(CommandList& out, float width, float height,
                       const std::vector<std::string>& status) const {
    if (!visible) return;
    const TextMeasurer& m = TextMeasurer::Current();
    // Readable on the smallest window and not huge on the biggest.
    int px = std::clamp(static_cast<int>(std::lround(std::min(width, height) / 30.0f)), 11, 22);
    // A 540 x 960 surface gives 540 / 30 = 18 pixels, and `pad` takes the same value.
    float line = m.LineHeight(px, FontStyle::Normal) * 1.15f;
    float pad = static_cast<float>(px);
    float keyColumn = 0;
    // Measured in bold, as the keys are drawn, so the descriptions line up beyond the widest key.
    for (const auto& k : Keys()) keyColumn = std::max(keyColumn, m.Width(k.key, px, FontStyle::Bold));
    keyColumn += static_cast<float>(px);
    float textWidth = 0;
    for (const auto& k : Keys())
        textWidth = std::max(textWidth, keyColumn + m.Width(k.what, px, FontStyle::Normal));
    for (const auto& s : status) textWidth = std::max(textWidth, m.Width(s, px, FontStyle::Normal));
    // One row for the title and one spare with the status lines for the gap: 12 keys and 3 status
    // lines make 17.
    std::size_t rows = Keys().size() + (status.empty() ? 0 : status.size() + 1) + 1;
    float panelW = std::min(width - 2 * pad, textWidth + 2 * pad);
    float panelH = std::min(height - 2 * pad, static_cast<float>(rows) * line + 2 * pad);

    Rect panel{pad, pad, panelW, panelH};
    // Text is not wrapped, so on a small surface the clip cuts what passes the panel's edge.
    out.SetClip(panel);
    out.FillRoundedRect(panel, static_cast<float>(px) * 0.6f, Color{0.08f, 0.1f, 0.12f, 0.88f});
    float x = panel.x + pad, y = panel.y + pad;
    float ascent = m.Ascent(px, FontStyle::Normal);
    const Color white = Color::white(), accent = Color::FromHex(0xF2A900), grey = Color::FromHex(0xC9D1D6);
    out.DrawText("Keys", px, FontStyle::Bold, accent, x, y + ascent);
    y += line;
    for (const auto& k : Keys()) {
        out.DrawText(k.key, px, FontStyle::Bold, white, x, y + ascent);
        out.DrawText(k.what, px, FontStyle::Normal, white, x + keyColumn, y + ascent);
        y += line;
    }
    if (!status.empty()) {
        y += line * 0.5f;
        for (const auto& s : status) {
            out.DrawText(s, px, FontStyle::Normal, grey, x, y + ascent);
            y += line;
        }
    }
    // Lifts the clip so that commands added later are not cut to the panel.
    out.SetClip(std::nullopt);
}
