#pragma once

#include <cstddef>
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

    // Length of the well-formed UTF-8 sequence at s[i] and its code point; 0 when the bytes there
    // are not one (stray continuation, overlong form, surrogate, past U+10FFFF, cut short).
    static std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& out);
    static void AppendUtf8(std::string& out, char32_t cp);
};
