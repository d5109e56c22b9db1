#pragma once

#include <string>
#include <string_view>

class Extensions {
public:
    // `utf8` with every white-space code point removed, white space meaning exactly the set .NET's
    // char.IsWhiteSpace reports: U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A,
    // U+2028, U+2029, U+202F, U+205F and U+3000. Catalogue names become file, folder, key and URL
    // names through this, so it must agree with the names the content was published under.
    // Everything else is kept byte for byte, zero-width characters and invalid UTF-8 included.
    static std::string RemoveWhitespace(std::string_view utf8);

    static bool IsWhiteSpace(char32_t c);
};
