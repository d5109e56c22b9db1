/*
 * Assembles video displays out of UI objects created in code. The three scene-level builders each
 * set up a playback component and the texture it draws into, then pass both to AddClipSurface,
 * which adds the picture, captions and controls. Those parts share no state with one another
 * except the player pointer: the caption, the control strip and the seek bar each hold it. Fields
 * are filled right after a component is added, and surfaces that start hidden are deactivated only
 * once they are complete.
 */
#include "player/scene/VideoSurfaceBuilder.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "kit/FullScreenVideoPlayer.h"
#include "kit/UiKit.h"
#include "player/flow/ControlFlowManager.h"
#include "player/video/CustomVideoPlayer.h"
#include "player/video/NavigationVideoPlayer.h"
#include "player/video/VideoProgressBar.h"
#include "player/video/VideoProgressBarUI.h"
#include "player/video/VideoStatusCaption.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Image.h"
#include "ui/RawImage.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"
#include "video/MediaPlayer.h"
#include "video/VideoPlayer.h"

namespace VideoSurfaceBuilder {
namespace {

constexpr float kButtonSize = 96;
constexpr float kInset = 24;
constexpr float kTimeWidth = 250;
constexpr float kBarHeight = 64;  // the touch area; the track inside it is thinner
constexpr float kTrackHeight = 12;
constexpr float kKnobSize = 40;

// A rectangle of `size` anchored at `anchor` of its parent, its pivot there too, moved by `offset`.
RectTransform* Place(GameObject* obj, Vector2 anchor, Vector2 size, Vector2 offset = {0, 0}) {
    RectTransform* rt = UiKit::RectOf(obj);
    // Pivot equals anchor, so an offset is measured from the matching edge: anchor x = 1 with
    // offset -24 puts the object's right edge 24 units inside its parent's right edge.
    rt->anchorMin = rt->anchorMax = rt->pivot = anchor;
    rt->sizeDelta = size;
    rt->anchoredPosition = offset;
    return rt;
}

Text* Caption(GameObject* parent, std::string_view name, std::string_view text, int size, TextAnchor align) {
    GameObject* obj = UiKit::Child(parent, name);
    auto* t = obj->AddComponent<Text>();
    t->text = std::string(text);
    t->fontSize = size;
    t->color = Color::white();
    t->alignment = align;
    // Text takes no touches, so it cannot block a control lying beneath it.
    t->raycastTarget = false;
    return t;
}

// A white icon drawn from code: each pixel's coverage of `inside` (coordinates 0..1, y down),
// sampled 4 x 4 times, so the shape stays smooth when drawn small.
std::shared_ptr<Sprite> Icon(const std::function<bool(float, float)>& inside) {
    constexpr int N = 64, S = 4;
    auto tex = std::make_shared<Texture2D>(N, N);
    auto& px = tex->mutablePixels();
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            int hits = 0;
            // Sample points sit at the centres of a 4 x 4 grid within the pixel: for x = 0 they
            // are 0.125, 0.375, 0.625 and 0.875, each divided by 64 to reach the 0..1 range.
            for (int sy = 0; sy < S; ++sy)
                for (int sx = 0; sx < S; ++sx)
                    hits += inside((x + (sx + 0.5f) / S) / N, (y + (sy + 0.5f) / S) / N) ? 1 : 0;
            // Four bytes per pixel, row by row: x = 3, y = 2 starts at (2 * 64 + 3) * 4 = 524.
            const std::size_t at = (static_cast<std::size_t>(y) * N + x) * 4;
            // Colour stays white even where alpha is 0, so only alpha carries the shape and
            // smoothing at the edges does not mix in a dark colour.
            px[at] = px[at + 1] = px[at + 2] = 255;
            // Hits become alpha: 16 of 16 gives 255, 8 gives 127, none gives 0.
            px[at + 3] = static_cast<std::uint8_t>(hits * 255 / (S * S));
        }
    tex->Apply();
    return Sprite::Create(tex, Rect{0, 0, N, N}, {0.5f, 0.5f});
}

// The static local draws the icon on the first call; later calls return the same shared sprite, so
// surfaces built afterwards cost no new texture.
std::shared_ptr<Sprite> PlayIcon() {
    // A triangle pointing right, its centre of mass a little right of the middle as the eye expects.
    static const std::shared_ptr<Sprite> sprite = Icon([](float x, float y) {
        const float left = 0.3f, right = 0.78f;
        if (x < left || x > right) return false;
        // Half the triangle's height at this x shrinks linearly from 0.27 at the left edge to 0 at
        // the tip. At x = 0.54, midway, it is 0.135, so y from 0.365 to 0.635 is inside.
        const float half = 0.27f * (right - x) / (right - left);
        return y >= 0.5f - half && y <= 0.5f + half;
    });
    return sprite;
}

std::shared_ptr<Sprite> PauseIcon() {
    static const std::shared_ptr<Sprite> sprite = Icon([](float x, float y) {
        if (y < 0.24f || y > 0.76f) return false;
        // Two bars 0.15 wide with a gap of 0.14, mirrored about x = 0.5.
        return (x >= 0.28f && x <= 0.43f) || (x >= 0.57f && x <= 0.72f);
    });
    return sprite;
}

// A round primary button with an icon, at the left of the control row.
GameObject* RoundButton(GameObject* row, std::string_view name, std::shared_ptr<Sprite> icon,
                        const Ref<VideoProgressBarUI>& strip) {
    GameObject* obj = UiKit::Child(row, name);
    // Every button made here lands on the same spot, so play and pause overlap and only one should
    // be active at a time.
    Place(obj, {0, 0.5f}, {kButtonSize, kButtonSize}, {kInset, 0});
    auto* bg = obj->AddComponent<Image>();
    bg->color = UiKit::kPrimary;
    bg->cornerRadius = kButtonSize / 2;
    auto* button = obj->AddComponent<Button>();
    button->targetGraphic = bg;
    button->colors.pressedColor = Color{0.78f, 0.78f, 0.78f, 1};
    // Both buttons call the same Play_Pause, so the strip decides which way to switch. The lambda
    // keeps its own copy of the Ref and does nothing when that yields null.
    button->onClick.AddListener([strip] {
        if (VideoProgressBarUI* s = strip.get()) s->Play_Pause();
    });
    GameObject* glyph = UiKit::Child(obj, "Icon");
    UiKit::RectOf(glyph)->Stretch();
    auto* img = glyph->AddComponent<Image>();
    img->sprite = std::move(icon);
    img->raycastTarget = false;
    return obj;
}

}  // namespace

ClipSurface AddClipSurface(GameObject* obj, Behaviour* player, std::shared_ptr<Texture2D> texture,
                           float controlsWidth) {
    // The result only reports what was built. The objects already hang under `obj`, so a caller
    // may ignore it, as the builders below do.
    ClipSurface parts;
    parts.root = obj;

    GameObject* picture = UiKit::Child(obj, "Picture");
    // The bottom edge is raised by kControlsHeight, which keeps the picture clear of the control
    // row.
    UiKit::RectOf(picture)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {0, kControlsHeight}, {0, 0});
    parts.picture = picture->AddComponent<RawImage>();
    parts.picture->texture = std::move(texture);
    parts.picture->raycastTarget = false;
    parts.picture->preserveAspect = true;  // a clip of another shape is letterboxed, never stretched

    GameObject* status = UiKit::Child(obj, "Status");
    UiKit::RectOf(status)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {UiKit::kMargin, kControlsHeight},
                                                {-UiKit::kMargin, 0});
    Text* loading = Caption(status, "LoadingTxt", kLoadingText, UiKit::kBodySize, TextAnchor::MiddleCenter);
    UiKit::RectOf(loading->gameObject())->Stretch();
    Text* error = Caption(status, "ErrorTxt", kErrorText, UiKit::kBodySize, TextAnchor::MiddleCenter);
    UiKit::RectOf(error->gameObject())->Stretch();
    loading->gameObject()->SetActive(false);
    error->gameObject()->SetActive(false);
    // The component sits on the parent of the two texts, so hiding either text leaves it active.
    parts.caption = status->AddComponent<VideoStatusCaption>();
    parts.caption->videoPlayer = player;
    parts.caption->loadingObj = loading->gameObject();
    parts.caption->errorObj = error->gameObject();

    // The control row: a dark strip with the button at the left, the time at the right and the seek
    // bar between them.
    GameObject* row = UiKit::Child(obj, "Controls");
    Place(row, {0.5f, 0}, {controlsWidth, kControlsHeight});
    auto* rowBg = row->AddComponent<Image>();
    rowBg->color = Color{0, 0, 0, 0.6f};
    rowBg->cornerRadius = UiKit::kCornerRadius;
    parts.strip = row->AddComponent<VideoProgressBarUI>();
    parts.strip->player = player;
    // The strip has to exist before its buttons, because their click handlers capture this Ref.
    Ref<VideoProgressBarUI> strip(parts.strip);
    parts.strip->playBut = RoundButton(row, "PlayBut", PlayIcon(), strip);
    parts.strip->pauseBut = RoundButton(row, "PauseBut", PauseIcon(), strip);
    // Starts with the play button showing, as nothing has been played yet.
    parts.strip->pauseBut->SetActive(false);

    Text* time = Caption(row, "DurationTxt", "00:00 / 00:00", UiKit::kCaptionSize, TextAnchor::MiddleRight);
    Place(time->gameObject(), {1, 0.5f}, {kTimeWidth, kControlsHeight}, {-kInset, 0});
    parts.strip->durationTxt = time;

    const float barLeft = kInset + kButtonSize + UiKit::kGap;
    // The bar gets what the button, time text, insets and gaps leave over: a row 1000 wide gives
    // 1000 - 24 - 96 - 24 - 250 = 606, less two gaps. On a very narrow row the length stops at the
    // knob's width instead of going negative.
    const float barLength = std::max(controlsWidth - barLeft - kInset - kTimeWidth - UiKit::kGap, kKnobSize);
    GameObject* bar = UiKit::Child(row, "SeekBar");
    // Built hidden, so the bar is first shown (and takes the knob's width off its length) once its
    // fields are set.
    bar->SetActive(false);
    Place(bar, {0, 0.5f}, {barLength, kBarHeight}, {barLeft, 0});
    bar->AddComponent<Image>()->color = Color::clear();  // the touch area
    GameObject* track = UiKit::Child(bar, "Track");
    Place(track, {0, 0.5f}, {barLength, kTrackHeight});
    auto* trackImg = track->AddComponent<Image>();
    trackImg->color = UiKit::kTrack;
    trackImg->cornerRadius = kTrackHeight / 2;
    // Track and fill ignore touches, leaving them to the taller transparent image on the bar.
    trackImg->raycastTarget = false;
    GameObject* fill = UiKit::Child(bar, "Progress");
    // Same rectangle as the track. Progress is shown through fillAmount, from 0 at the left to 1,
    // so the object itself never needs resizing.
    Place(fill, {0, 0.5f}, {barLength, kTrackHeight});
    auto* fillImg = fill->AddComponent<Image>();
    fillImg->color = UiKit::kAccent;
    fillImg->type = Image::Type::Filled;
    fillImg->fillMethod = Image::FillMethod::Horizontal;
    fillImg->fillOrigin = 0;
    fillImg->fillAmount = 0;
    fillImg->raycastTarget = false;
    GameObject* knob = UiKit::Child(bar, "Knob");
    RectTransform* knobRt = Place(knob, {0, 0.5f}, {kKnobSize, kKnobSize});
    auto* knobImg = knob->AddComponent<Image>();
    knobImg->color = Color::white();
    knobImg->cornerRadius = kKnobSize / 2;
    knobImg->outlineWidth = 4;
    knobImg->outlineColor = UiKit::kAccent;
    parts.seekBar = bar->AddComponent<VideoProgressBar>();
    parts.seekBar->videoPlayer = player;
    parts.seekBar->progress = fillImg;
    parts.seekBar->knobRect = knobRt;
    // Must match the width given to the bar and its track above, or the knob and the fill would
    // drift apart from the track.
    parts.seekBar->size = barLength;
    bar->SetActive(true);
    return parts;
}

NavigationVideoPlayer* BuildNavigationVideo(GameObject* parent, std::string_view name, float controlsWidth) {
    GameObject* obj = UiKit::Child(parent, name);
    obj->AddComponent<Image>()->color = Color::black();
    auto* media = obj->AddComponent<MediaPlayer>();
    auto* nav = obj->AddComponent<NavigationVideoPlayer>();
    nav->videoPlayer = media;
    // The media player's texture is bound to the picture once, here, and the same component also
    // serves as the transport for the controls.
    AddClipSurface(obj, media, media->texture(), controlsWidth);
    return nav;
}

GameObject* BuildFullScreenVideo(GameObject* landscapeCanvas) {
    GameObject* videoObj = UiKit::Child(landscapeCanvas, "FullScreenVideo");
    UiKit::RectOf(videoObj)->Stretch();
    videoObj->AddComponent<Image>()->color = Color::black();
    auto* media = videoObj->AddComponent<MediaPlayer>();
    videoObj->AddComponent<FullScreenVideoPlayer>()->videoPlayer = media;
    // On the landscape canvas the portrait reference height is the horizontal extent, so the
    // controls span that less a margin on both sides.
    AddClipSurface(videoObj, media, media->texture(), UiKit::kReferenceHeight - 2 * UiKit::kMargin);
    videoObj->SetActive(false);
    return videoObj;
}

void BuildSequenceVideo(Scene& scene, ControlFlowManager& player) {
    // Over the panels and under the loading screen, whatever the orientation.
    GameObject* canvasObj = GameObject::Create("SequenceVideoCanvas", scene);
    auto* canvas = canvasObj->AddComponent<Canvas>();
    canvas->referenceResolution = {UiKit::kReferenceWidth, UiKit::kReferenceHeight};
    canvas->matchWidthOrHeight = 0.5f;
    canvas->sortingOrder = 5;
    UiKit::RectOf(canvasObj);

    GameObject* panel = UiKit::Child(canvasObj, "SequenceVideoPanel");
    UiKit::RectOf(panel)->Stretch();
    panel->AddComponent<Image>()->color = UiKit::kDim;
    // A 16:9 picture the width of the portrait screen less its margins, the controls below it.
    const float width = UiKit::kReferenceWidth - 2 * UiKit::kMargin;
    GameObject* card = UiKit::Child(panel, "Card");
    // AddClipSurface takes kControlsHeight off the bottom, so adding it here leaves exactly 16:9
    // for the picture: a width of 960 gives 540 + 120 = 660.
    Place(card, {0.5f, 0.5f}, {width, width * 9 / 16 + kControlsHeight});
    auto* cardBg = card->AddComponent<Image>();
    cardBg->color = Color::black();
    cardBg->cornerRadius = UiKit::kCornerRadius;

    // One texture joins both ends: the video player renders into it and the card's picture
    // displays it. It is cleared before either uses it.
    auto texture = std::make_shared<Texture2D>();
    VideoPlayer::ClearRenderTexture(*texture);
    // Playback components live on the panel while the visible surface is built on the card, so
    // activating or hiding the panel affects both together.
    auto* video = panel->AddComponent<VideoPlayer>();
    video->targetTexture = texture;
    auto* custom = panel->AddComponent<CustomVideoPlayer>();
    custom->player = video;
    AddClipSurface(card, video, texture, width);
    panel->SetActive(false);

    player.sequenceVideoObj = panel;
    player.sequenceVideoPlayer = custom;
}

}  // namespace VideoSurfaceBuilder
