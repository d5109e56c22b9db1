#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 helpers for text widgets: input fields count and edit code points, not bytes, and line
// breaking must never split a multi-byte sequence.
class Utf8 {
public:
    // Byte length of the sequence that starts with `lead` (1 for stray continuation bytes, so a
    // malformed string still advances).
    static std::size_t SequenceLength(unsigned char lead);
    // Number of code points.
    static std::size_t Length(std::string_view s);
    // Byte offset of code point `index` (the byte length when index >= Length).
    static std::size_t ByteOffset(std::string_view s, std::size_t index);
    // Byte offset of the code point after the one that starts at `byteOffset`.
    static std::size_t Next(std::string_view s, std::size_t byteOffset);
    // Decodes the code point at `byteOffset` (U+FFFD for malformed bytes).
    static char32_t Decode(std::string_view s, std::size_t byteOffset);
    static std::string Encode(char32_t cp);
    // Characters of scripts written without spaces between words (Chinese, Japanese, Korean),
    // where a line may break between any two of them.
    static bool BreaksAnywhere(char32_t c);
};
