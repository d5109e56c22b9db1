/*
 * Looks up headers and query parameters of a request by linear search and decodes percent escapes.
 * Header names compare without case, query names exactly and after decoding.
 */
#include "service/HttpRequest.h"

#include <strings.h>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Sizes are compared first because string_view data need not end in a null.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string HttpRequest::Header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (SameName(n, name)) return v;
    return {};
}

bool HttpRequest::HasHeader(std::string_view name) const {
    for (const auto& h : headers)
        if (SameName(h.first, name)) return true;
    return false;
}

// The first pair with a matching name decides, so "a=1&a=2" gives "1". A pair whose name does not
// decode is skipped, but a matching name with a bad value gives an empty result.
std::string HttpRequest::QueryParameter(std::string_view name) const {
    std::string_view rest = query;
    while (!rest.empty()) {
        auto amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        auto eq = pair.find('=');
        std::string key;
        // Without '=' eq is npos, so the entire pair is the name and its value stays empty.
        if (!PercentDecode(pair.substr(0, eq), key, true) || key != name) continue;
        std::string value;
        if (eq != std::string_view::npos && !PercentDecode(pair.substr(eq + 1), value, true)) return {};
        return value;
    }
    return {};
}

bool HttpRequest::PercentDecode(std::string_view in, std::string& out, bool plusIsBlank) {
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            // Both digits must lie inside the input: "%41" passes, "%4" fails. On failure out
            // keeps what was decoded so far.
            if (i + 2 >= in.size()) return false;
            int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (c == '+' && plusIsBlank) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return true;
}
