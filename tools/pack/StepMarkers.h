#pragma once

#include <vector>

#include "tools/pack/ModuleScene.h"
#include "tools/pack/PackageSource.h"

// Puts the player's step markers into a built module scene: a tag on every part a Screw, Latch,
// Lock, Cable or Tape step shows (a ContentTag of that kind, anchored on the part's top face), a flag
// over the first part of every step with a flag text (a ContentFlag the merge fills with that text,
// standing above the step's tag), a pulsing glow on the parts a step shows beside its content (its
// "extra" arrows), and the outline effect on every sequence's outline object.
//
// Sizes follow the parts: screws get small tags, latches and cables medium ones, tape the large.
// Flags take their step's kind, or the locating colour for steps of other kinds.
namespace StepMarkers {

void Add(package_source::Json& scene, const std::vector<MeshPart>& parts);

}  // namespace StepMarkers
