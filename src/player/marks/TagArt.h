#pragma once

#include <memory>

#include "core/Math.h"
#include "engine/Mesh.h"
#include "engine/Texture.h"
#include "formats/StepType.h"

// The pictures of the step markers, drawn from code with the platform's path painter (anti-aliased,
// straight-alpha RGBA):
//
// - a tag is a round pin in its kind's colour with a white rim and a white icon, and a point below
//   that touches the thing it marks: a cross-head screw, a latch (a shackle over its body), a cable
//   plug on its lead, a cross-hair for a locating point, a roll of tape;
// - a flag is a white label plate with a rim and a square cap in its kind's colour holding the same
//   icon, and a point under its middle; the label's text is drawn over the plate's white part by
//   the text widget the flag carries (kFlagTextCentre, kFlagTextWidth).
//
// Larger sizes are drawn at more pixels, so every size stays sharp at the size it is shown.
namespace TagArt {

// The kind's colour: the step families' colours of the app's palette.
Color KindColor(StepType kind);

// Tag picture: width x (width * kTagAspect) pixels, the point at the bottom centre.
constexpr float kTagAspect = 1.3f;
std::shared_ptr<Texture2D> TagPicture(StepType kind, TagType size);

// Flag picture: width x (width * kFlagAspect) pixels, the point at the bottom centre.
constexpr float kFlagAspect = 0.3125f;
// Where the text goes on the plate, as fractions of the picture's width and height from its
// bottom-left corner, and how wide it may be (fraction of the picture's width).
constexpr float kFlagTextCentreX = 0.617f, kFlagTextCentreY = 0.6f, kFlagTextWidth = 0.66f;
std::shared_ptr<Texture2D> FlagPicture(StepType kind, TagType size);

// The plain plate of the tag shared by a sequence's tagged steps (its text is the sequence's tag
// name): a primary-coloured label with a point, same layout as a flag without the cap.
std::shared_ptr<Texture2D> SharedTagPicture();

// A quad in the xy plane, `width` x `height`, with its pivot at the middle of its bottom edge and
// its picture the right way up: the mesh of every marker picture.
std::shared_ptr<Mesh> MarkerQuad(float width, float height);

}  // namespace TagArt
