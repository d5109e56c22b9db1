#pragma once

#include <string>
#include <vector>

#include "formats/LanguageEnum.h"

// The app's own English texts, one list per text block: the English (id 0) block of the language
// file the repository ships (samples/language.json), built into the program. The scene builders
// give every localised panel its texts from here, so a panel reads exactly as the English block
// says before any language file is read, and in a language that lacks its block. Wording is
// changed in that one file.
class BuiltInTexts {
public:
    // The English texts of `block`; null when the built-in file has no such block.
    static const std::vector<std::string>* English(LanguageEnum block);
};
