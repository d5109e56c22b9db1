#pragma once

#include <memory>
#include <string_view>

#include "engine/Texture.h"

class Behaviour;
class ControlFlowManager;
class GameObject;
class NavigationVideoPlayer;
class RawImage;
class Scene;
class VideoProgressBar;
class VideoProgressBarUI;
class VideoStatusCaption;

// Builds the clip surfaces of the player in Fixlane's look: a black area showing the clip, a caption
// over it while the clip opens or when it cannot be played, and below it the control row: the
// play/pause button, the seek bar and the time read-out ("mm:ss / mm:ss").
//
// Objects (under the surface `name`): Picture, Status/LoadingTxt, Status/ErrorTxt, Controls/PlayBut,
// Controls/PauseBut, Controls/SeekBar (with Track, Progress and Knob), Controls/DurationTxt.
namespace VideoSurfaceBuilder {

// Height of the control row, in canvas units.
constexpr float kControlsHeight = 120;
constexpr const char* kLoadingText = "Loading video...";
constexpr const char* kErrorText = "This video could not be played.";

struct ClipSurface {
    GameObject* root = nullptr;
    RawImage* picture = nullptr;
    VideoProgressBar* seekBar = nullptr;
    VideoProgressBarUI* strip = nullptr;
    VideoStatusCaption* caption = nullptr;
};

// Fills `obj` (which the caller places and sizes) with the picture of `texture` above a control row
// `controlsWidth` wide, centred at its bottom, driving `player` (a component offering the clip
// transport: the engine's video player or the media player).
ClipSurface AddClipSurface(GameObject* obj, Behaviour* player, std::shared_ptr<Texture2D> texture,
                           float controlsWidth);

// The navigation panel's clip surface: object `name` under `parent` with a media player, its
// NavigationVideoPlayer and the controls `controlsWidth` wide. The caller sizes the object.
NavigationVideoPlayer* BuildNavigationVideo(GameObject* parent, std::string_view name, float controlsWidth);

// The full-screen clip of video steps on the landscape canvas ("FullScreenVideo", hidden): a media
// player with its FullScreenVideoPlayer and the controls (the procedure panels' builder adds its close
// control).
GameObject* BuildFullScreenVideo(GameObject* landscapeCanvas);

// The phone-down clip of the procedure scene: a canvas of its own over the panels holding the hidden
// "SequenceVideoPanel" (the engine's video player, its CustomVideoPlayer and the controls), wired
// into `player` as its sequence video object and player.
void BuildSequenceVideo(Scene& scene, ControlFlowManager& player);

}  // namespace VideoSurfaceBuilder
