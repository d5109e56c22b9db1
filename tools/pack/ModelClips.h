#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/pack/ModelPictures.h"
#include "tools/pack/ModuleScene.h"

// Clips of a sequence's steps drawn from the machine's parts: each step the time of kStepSeconds,
// its parts highlighted, tags on screws, latches, cables and locks, the step's title as the
// caption, and the parts it takes out moving out along their removal direction (in, for an
// installation; a latch or lock moves and comes back). Parts an earlier step took out stay out of
// the picture; parts a later installation step puts in are not there yet. The camera stays put for
// the whole list of steps, framed on everything that moves in it, so a step's own clip is the same
// stretch of its sequence's clip.
namespace ModelClips {

constexpr double kStepSeconds = 2.0;

struct Format {
    int width = 1280;
    int height = 720;
    int fps = 30;
};

// The frames of the clip, in order, for a callback (a test looks at them; Make encodes them).
bool Render(ModelPictures& renderer, const std::vector<MeshPart>& parts, const ClipNeed& clip, int fps,
            const std::function<bool(const Texture2D&)>& frame, std::string* error);

// Renders and encodes the clip into `output` (.mp4).
bool Make(ModelPictures& renderer, const std::vector<MeshPart>& parts, const ClipNeed& clip, int fps,
          const std::filesystem::path& output, std::string* error);

// Several clips of one list of steps (a sequence's clip and its steps' own clips) drawn in one pass:
// each frame is rendered once and goes to every clip whose steps it belongs to.
struct Output {
    ClipNeed clip;
    std::filesystem::path path;
};
bool MakeAll(ModelPictures& renderer, const std::vector<MeshPart>& parts, const std::vector<Output>& outputs,
             int fps, std::string* error);

// What decides the clip's bytes, as a hex digest for the clip cache.
std::string Fingerprint(const std::vector<MeshPart>& parts, const ClipNeed& clip, const Format& format);

// The direction a part leaves the machine by: outward along the axis on which it lies nearest the
// machine's side.
Vector3 RemovalDirection(const std::vector<MeshPart>& parts, const MeshPart& part);

}  // namespace ModelClips
