#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Text.h"

// A text with inline style tags:
//   <b>..</b>  <i>..</i>  <color=#RRGGBB>..</color> (also #RGB, #RGBA, #RRGGBBAA, quoted values
//   and the usual colour names: red, green, blue, black, white, grey, orange, ...)
//   <size=N>..</size> (N in canvas units, or N% of the size outside)  <br> (a line break)
// Tag names are case-insensitive. Tags nest; a closing tag ends the innermost open tag of its
// kind; tags still open at the end apply to the end of the text. Anything that is not a
// well-formed known tag, and a closing tag with nothing open, is shown as written.
class RichText : public Text {
    FX_COMPONENT(RichText)
public:
    RichText() { supportRichText = true; }

    // The runs of `markup`, starting from `base` (its text is ignored).
    static std::vector<TextRun> Parse(std::string_view markup, const TextRun& base);
    static std::string StripTags(std::string_view markup);
    // "#RRGGBB", "#RRGGBBAA", "#RGB", "#RGBA" or a colour name.
    static std::optional<Color> ParseColor(std::string_view value);
};
