/*
 * Turns a Range header value and a file size into a whole-file, partial or unsatisfiable result.
 * Input that does not parse as one well-formed range falls back to the whole file.
 */
#include "service/ByteRange.h"

#include <charconv>

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool Number(std::string_view s, std::uint64_t& out) {
    // Any 19 digits fit in 64 bits, so the conversion cannot overflow; a longer number makes the
    // header ignored.
    if (s.empty() || s.size() > 19) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

ByteRange ByteRange::Parse(std::string_view header, std::uint64_t size) {
    ByteRange whole;
    header = Trim(header);
    constexpr std::string_view kUnit = "bytes=";
    if (header.substr(0, kUnit.size()) != kUnit) return whole;
    std::string_view spec = Trim(header.substr(kUnit.size()));
    if (spec.find(',') != std::string_view::npos) return whole;
    auto dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    std::string_view a = Trim(spec.substr(0, dash)), b = Trim(spec.substr(dash + 1));

    ByteRange r;
    r.kind = Kind::Partial;
    if (a.empty()) {
        // Suffix form: the last n bytes.
        std::uint64_t n = 0;
        if (!Number(b, n)) return whole;
        if (n == 0 || size == 0) return {Kind::Unsatisfiable, 0, 0};
        // With size 1000, "-200" gives 800 to 999 and "-5000" gives 0 to 999.
        r.first = n >= size ? 0 : size - n;
        r.last = size - 1;
        return r;
    }
    std::uint64_t first = 0, last = 0;
    if (!Number(a, first)) return whole;
    if (b.empty()) {
        // An open end such as "500-" is clamped to the last byte below.
        last = UINT64_MAX;
    } else if (!Number(b, last) || last < first) {
        return whole;  // syntactically invalid: ignored
    }
    // This also catches an empty file, so size - 1 below cannot wrap round.
    if (first >= size) return {Kind::Unsatisfiable, 0, 0};
    r.first = first;
    r.last = last >= size ? size - 1 : last;
    return r;
}
