/*
 * Walks UTF-8 by lead byte: SequenceLength gives the length a lead announces, and Next cuts that
 * to the continuation bytes really present. Length, ByteOffset and Decode all step through Next,
 * so they agree on where a malformed string divides. Offsets passed in should be ones these
 * methods returned, as a position inside a sequence is read as a stray byte.
 */
#include "ui/Utf8.h"

std::size_t Utf8::SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // Also covers bytes from 0xF8 up, which announce no length handled here.
    return 1;
}

std::size_t Utf8::Next(std::string_view s, std::size_t byteOffset) {
    if (byteOffset >= s.size()) return s.size();
    std::size_t n = SequenceLength(static_cast<unsigned char>(s[byteOffset]));
    std::size_t end = byteOffset + 1;
    // Only real continuation bytes belong to the sequence; a truncated one ends early.
    while (end < s.size() && end < byteOffset + n && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        ++end;
    return end;
}

std::size_t Utf8::Length(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); i = Next(s, i)) ++count;
    return count;
}

std::size_t Utf8::ByteOffset(std::string_view s, std::size_t index) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < index && i < s.size(); ++n) i = Next(s, i);
    return i;
}

char32_t Utf8::Decode(std::string_view s, std::size_t byteOffset) {
    if (byteOffset >= s.size()) return 0;
    std::size_t end = Next(s, byteOffset);
    auto lead = static_cast<unsigned char>(s[byteOffset]);
    std::size_t n = SequenceLength(lead);
    // E2 82 at the end of a string announces three bytes but has two, so it gives U+FFFD.
    if (end - byteOffset != n) return 0xFFFD;
    if (n == 1) return lead < 0x80 ? lead : 0xFFFD;
    // Strips the length bits from the lead. For E2 82 AC, n is 3 and the mask 0x0F, leaving 2; the
    // loop then makes 0x82 and finally 0x20AC.
    char32_t cp = lead & (0x7F >> n);
    for (std::size_t i = byteOffset + 1; i < end; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return cp;
}

std::string Utf8::Encode(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Reverses Decode's shifts: 0x20AC splits into 2, 2 and 0x2C, giving E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

bool Utf8::BreaksAnywhere(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}
