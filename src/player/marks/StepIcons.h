#pragma once

#include <memory>

#include "engine/Texture.h"
#include "formats/SequenceSteps.h"

// The pictures of the step buttons, drawn from code: one glyph per step family (a screw head for
// the screws, a plug for cables, a padlock, a clip for latches, an arrow for pulls, a roll of tape,
// a film camera for videos, a play mark, a warning sign for Cause, an information mark for Initial)
// on a disc, anti-aliased. The second and third member of a family carry one or two small dots.
class StepIcons {
public:
    enum class State {
        Default,    // a step still to come: white disc, primary outline and glyph
        Selected,   // a step already passed: primary disc, white glyph
        Highlight,  // the step on show: accent disc, dark glyph
    };
    static constexpr int kSize = 128;

    // The picture of `kind` in `state`; drawn once and shared.
    static std::shared_ptr<Sprite> Icon(SequenceSteps kind, State state);
    // The overlay of the step on show: an accent ring just outside the button's disc.
    static std::shared_ptr<Sprite> HighlightRing();
};
