/*
 * Turns the current UI and cameras into one finished frame, redoing as little as it can. Render
 * builds list_, Damage hashes it into row bands and compares them with the previous bands_, and
 * the damaged rows then pass from the Cairo painter to the GL frame, where they are composed with
 * the 3D view. The flags uiValid_, sceneValid_ and outputValid_ say which of those stages still
 * hold usable contents; clearing one forces that stage to be redone. Damage overwrites bands_ and
 * inked_, so it has to run once per Render, after the painter's size and the background are
 * settled.
 */
#include "render/Renderer.h"

#include <algorithm>
#include <cmath>

#include "core/Fnv.h"
#include "engine/Camera.h"
#include "render/FontSystem.h"
#include "render/RenderSurface.h"
#include "render/WidgetDrawer.h"
#include "ui/UILayout.h"

Renderer::Renderer(RenderSurface& surface, std::shared_ptr<FontSystem> fonts)
    : surface_(surface),
      fonts_(std::move(fonts)),
      painter_(fonts_),
      frame_(surface.gles()),
      view3D_(surface.gles()) {
    view3D_.SetFonts(fonts_);
}

Renderer::~Renderer() {
    // GL objects are deleted by the members' destructors, in this surface's context.
    surface_.MakeCurrent();
}

Result<void> Renderer::Init() {
    surface_.MakeCurrent();
    const std::string context = "cannot build the renderer's shaders on " + surface_.glVersion();
    if (auto built = frame_.Init(); !built) return std::move(built).Context(context);
    return view3D_.Init().Context(context);
}

// Goes further than Invalidate, which just prevents the skip: here the UI layer, the 3D view and
// the composite are given up as well, so the next Render repaints every band.
void Renderer::SurfaceReset() {
    hasLast_ = false;
    uiValid_ = false;
    sceneValid_ = false;
    outputValid_ = false;
}

std::vector<Rect> Renderer::Damage(int width, int height) {
    // Rounded up, so a partial band at the bottom counts: 1080 rows give 1095 / 16 = 68 bands, the
    // last covering rows 1072 to 1079.
    const int count = (height + kBandRows - 1) / kBandRows;
    std::vector<Fnv1a> bands(static_cast<std::size_t>(count));
    inked_.assign(static_cast<std::size_t>(count), false);
    std::optional<Rect> clip;
    for (const DrawCommand& c : list_.commands()) {
        if (c.kind == DrawCommand::Kind::Clip) {
            clip = c.clip;
            continue;
        }
        std::optional<Rect> b = CommandList::Bounds(c, *fonts_);
        if (!b) continue;
        float y0 = b->y, y1 = b->yMax();
        if (clip) {
            y0 = std::max(y0, std::round(clip->y));
            y1 = std::min(y1, std::round(clip->yMax()));
            if (b->x >= std::round(clip->xMax()) || b->xMax() <= std::round(clip->x)) continue;
        }
        if (y1 <= y0 || b->x >= static_cast<float>(width) || b->xMax() <= 0) continue;
        // The row just before y1 picks the last band: a command from y 16 to 32 has last = 31 / 16
        // = 1 and leaves band 2 alone. The clamps would pull a command wholly above or below the
        // surface onto an edge band, so the row test after them drops it.
        int first = std::clamp(static_cast<int>(std::floor(y0)) / kBandRows, 0, count - 1);
        int last = std::clamp(static_cast<int>(std::ceil(y1) - 1) / kBandRows, 0, count - 1);
        if (y1 <= 0 || y0 >= static_cast<float>(height)) continue;
        const std::uint64_t h = CommandList::Hash(c, clip);
        for (int i = first; i <= last; ++i) {
            bands[static_cast<std::size_t>(i)].Word(h);
            inked_[static_cast<std::size_t>(i)] = true;
        }
    }
    // A changed band count also means everything is damaged, which keeps the lookups in bands_
    // below within its size.
    const bool all = !uiValid_ || bands_.size() != bands.size();
    std::vector<Rect> damage;
    for (int i = 0; i < count;) {
        if (!all && bands[static_cast<std::size_t>(i)].value() == bands_[static_cast<std::size_t>(i)]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < count &&
               (all || bands[static_cast<std::size_t>(j)].value() != bands_[static_cast<std::size_t>(j)]))
            ++j;
        float y0 = static_cast<float>(i * kBandRows),
              y1 = static_cast<float>(std::min(height, j * kBandRows));
        damage.push_back({0, y0, static_cast<float>(width), y1 - y0});
        i = j;
    }
    bands_.clear();
    for (const Fnv1a& band : bands) bands_.push_back(band.value());
    return damage;
}

std::vector<Rect> Renderer::Rows(const std::function<bool(int)>& band, int width, int height) const {
    std::vector<Rect> rows;
    const int count = static_cast<int>(inked_.size());
    for (int i = 0; i < count;) {
        if (!band(i)) {
            ++i;
            continue;
        }
        int j = i;
        while (j < count && band(j)) ++j;
        float y0 = static_cast<float>(i * kBandRows),
              y1 = static_cast<float>(std::min(height, j * kBandRows));
        rows.push_back({0, y0, static_cast<float>(width), y1 - y0});
        i = j;
    }
    return rows;
}

bool Renderer::Render(bool force, Texture2D* capture) {
    surface_.MakeCurrent();
    const int W = std::max(1, surface_.width()), H = std::max(1, surface_.height());
    const float w = static_cast<float>(W), h = static_cast<float>(H);
    list_.Clear();
    UILayout::Compute();
    WidgetDrawer(h).Draw(UILayout::DrawList(), list_);
    if (overlay_) overlay_(list_, w, h);

    // This has to come before Damage, which reads uiValid_: a resized painter image has to be
    // repainted in full.
    if (painter_.EnsureSize(W, H)) uiValid_ = false;
    // Without a 3D view the UI layer is drawn on the background itself, opaque, and shown as it is
    // (the cheapest composite); with one it is transparent and blended over the view.
    const bool opaqueUi = Camera::allCameras().empty();
    if (opaqueUi != opaqueUi_) {
        opaqueUi_ = opaqueUi;
        uiValid_ = false;
        outputValid_ = false;
    }
    if (opaqueUi && !(uiBackground_ == background)) {
        uiBackground_ = background;
        uiValid_ = false;
    }
    std::vector<Rect> damage = Damage(W, H);
    std::uint64_t scene = view3D_.Digest(w, h);
    scene ^= static_cast<std::uint64_t>(std::lround(background.r * 255)) << 8 ^
             static_cast<std::uint64_t>(std::lround(background.g * 255)) << 16 ^
             static_cast<std::uint64_t>(std::lround(background.b * 255)) << 24;
    // Damage has already stored the new digests, but with no damaged band they equal the old ones,
    // so returning here loses nothing.
    if (!force && !capture && hasLast_ && damage.empty() && scene == lastScene_) {
        ++skipped_;
        return false;
    }
    if (!damage.empty()) {
        painter_.Begin(damage, opaqueUi ? std::optional<Color>(background) : std::nullopt);
        list_.Paint(painter_, *fonts_, uiValid_ ? &damage : nullptr);
        painter_.End();
    }
    if (frame_.Resize(W, H)) {
        sceneValid_ = false;
        outputValid_ = false;
        uiValid_ = false;
    }
    // A resized frame needs the whole UI image again, even where Damage found a single changed
    // band. The painter's image is complete by now, so uploading rows 0 to H is enough.
    if (!uiValid_) {
        frame_.UploadUi(painter_.data(), painter_.stride(), 0, H);
    } else {
        for (const Rect& d : damage)
            frame_.UploadUi(painter_.data(), painter_.stride(), static_cast<int>(d.y),
                            static_cast<int>(d.yMax()));
    }
    uiValid_ = true;
    // The 3D view is drawn again only when it changed; the composite covers only the damaged rows
    // unless the view under them changed too.
    const bool sceneChanged = !opaqueUi && (force || !sceneValid_ || scene != lastScene_);
    if (sceneChanged) {
        frame_.BeginScene(background);
        view3D_.Draw(frame_);
        sceneValid_ = true;
    }
    if (opaqueUi) sceneValid_ = false;
    // The rows to compose again: all of them when the view changed, else the damaged ones. Over a
    // 3D view only rows that hold some UI need the UI layer blended in; the rest take the view.
    std::vector<Rect> all{{0, 0, w, h}};
    // rows refers to one of two local vectors, and comparing addresses below tells which. damage
    // is moved into damage_ only after the composite has used it.
    const std::vector<Rect>& rows = sceneChanged || !outputValid_ ? all : damage;
    std::vector<Rect> uiRows = rows;
    if (!opaqueUi) {
        const bool everything = &rows == &all;
        std::vector<bool> damaged(inked_.size(), everything);
        for (const Rect& d : damage)
            for (int i = static_cast<int>(d.y) / kBandRows; i * kBandRows < static_cast<int>(d.yMax()); ++i)
                if (i < static_cast<int>(damaged.size())) damaged[static_cast<std::size_t>(i)] = true;
        uiRows = Rows(
            [&](int i) {
                return inked_[static_cast<std::size_t>(i)] && damaged[static_cast<std::size_t>(i)];
            },
            W, H);
    }
    // A forced frame with no camera and no damage arrives here without rows; the output still
    // holds the right picture and is shown again.
    if (!rows.empty()) frame_.Composite(rows, uiRows, opaqueUi);
    outputValid_ = true;
    damage_ = std::move(damage);
    if (surface_.isWindow()) {
        frame_.BlitToWindow();
        // Read before Present, since a swap leaves the back buffer's contents undefined.
        if (capture) *capture = frame_.ReadWindow();
        surface_.Present();
    } else if (capture) {
        *capture = frame_.ReadPixels();
    }
    lastScene_ = scene;
    hasLast_ = true;
    ++drawn_;
    return true;
}
