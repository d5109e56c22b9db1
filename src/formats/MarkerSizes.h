#pragma once

#include "formats/StepType.h"

// Sizes in metres, the module scenes' unit: tags 2, 2.8 and 3.6 cm high (over screws of a few
// millimetres), flags 7, 9 and 11 cm wide (an em of their text is an eighth of that), so a whole
// machine on a phone's screen still shows them readably. The player's marker templates and the
// packer, which places the sample scenes' flags, share them.
namespace TagTemplates {

// World height of a tag and world width of a flag for a size.
constexpr float TagHeight(TagType size) {
    return size == TagType::Small ? 0.02f : size == TagType::Medium ? 0.028f : 0.036f;
}
constexpr float FlagWidth(TagType size) {
    return size == TagType::Small ? 0.07f : size == TagType::Medium ? 0.09f : 0.11f;
}

}  // namespace TagTemplates
