/*
 * Splits marked-up text into runs of uniform style. Parse scans the markup once, passes each
 * candidate tag to ApplyTag, and on success closes the current run and derives the next style from
 * the open tags with StyleOf. State tracks those open tags: counters for bold and italic, stacks
 * for colours and sizes. Whatever is not accepted as a tag stays in the output as plain text, so
 * malformed markup loses no characters.
 */
#include "ui/RichText.h"

#include <cctype>
#include <charconv>

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string_view Unquote(std::string_view s) {
    s = Trim(s);
    // The length check keeps a lone quote from being taken as both the opening and the closing
    // one.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct NamedColor {
    const char* name;
    unsigned rgb;
};

constexpr NamedColor kNamed[] = {
    {"aqua", 0x00FFFF},    {"black", 0x000000},    {"blue", 0x0000FF},      {"brown", 0xA52A2A},
    {"cyan", 0x00FFFF},    {"darkblue", 0x0000A0}, {"fuchsia", 0xFF00FF},   {"green", 0x008000},
    {"grey", 0x808080},    {"gray", 0x808080},     {"lightblue", 0xADD8E6}, {"lime", 0x00FF00},
    {"magenta", 0xFF00FF}, {"maroon", 0x800000},   {"navy", 0x000080},      {"olive", 0x808000},
    {"orange", 0xFFA500},  {"purple", 0x800080},   {"red", 0xFF0000},       {"silver", 0xC0C0C0},
    {"teal", 0x008080},    {"white", 0xFFFFFF},    {"yellow", 0xFFFF00},
};

// Counts and stacks let tags of one kind nest: after two opening b tags, one closing tag still
// leaves the text bold. Different kinds are independent, so they may overlap without being
// properly nested.
struct State {
    int bold = 0, italic = 0;
    std::vector<Color> colors;
    std::vector<int> sizes;
};

// Tags add to the base style and cannot remove it: a bold base with an i tag gives BoldItalic. For
// colour and size the innermost open tag wins. The base's text is not copied.
TextRun StyleOf(const State& st, const TextRun& base) {
    TextRun r;
    bool bold = st.bold > 0 || base.style == FontStyle::Bold || base.style == FontStyle::BoldItalic;
    bool italic = st.italic > 0 || base.style == FontStyle::Italic || base.style == FontStyle::BoldItalic;
    r.style = bold && italic ? FontStyle::BoldItalic
              : bold         ? FontStyle::Bold
              : italic       ? FontStyle::Italic
                             : FontStyle::Normal;
    r.color = st.colors.empty() ? base.color : st.colors.back();
    r.fontSize = st.sizes.empty() ? base.fontSize : st.sizes.back();
    return r;
}

// Applies one tag to the state; false when it is not a tag we know (it is then shown as text).
bool ApplyTag(std::string_view tag, State& st, int currentSize, std::string& lineBreak) {
    // The name must follow the "<" at once: "a < b > c" is text, not a tag.
    std::string_view body = tag;
    std::string lower = Lower(body);
    if (lower == "b") return ++st.bold, true;
    if (lower == "i") return ++st.italic, true;
    // A closing tag with nothing open is refused and so appears as text, even when the base style
    // itself is bold.
    if (lower == "/b") return st.bold > 0 ? (--st.bold, true) : false;
    if (lower == "/i") return st.italic > 0 ? (--st.italic, true) : false;
    if (lower == "br" || lower == "br/" || lower == "br /") return lineBreak = "\n", true;
    if (lower == "/color") return st.colors.empty() ? false : (st.colors.pop_back(), true);
    if (lower == "/size") return st.sizes.empty() ? false : (st.sizes.pop_back(), true);
    auto eq = body.find('=');
    if (eq == std::string_view::npos) return false;
    // The name is not trimmed, so a space before the equals sign makes the tag unknown; the value
    // may have spaces or quotes around it.
    std::string name = Lower(body.substr(0, eq));
    std::string_view value = Unquote(body.substr(eq + 1));
    if (name == "color") {
        auto c = RichText::ParseColor(value);
        if (!c) return false;
        st.colors.push_back(*c);
        return true;
    }
    if (name == "size") {
        bool percent = !value.empty() && value.back() == '%';
        if (percent) value.remove_suffix(1);
        double n = 0;
        auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The number must use up the whole value, so 12px is refused.
        if (ec != std::errc() || ptr != value.data() + value.size() || n <= 0 || n > 10000) return false;
        // A percentage applies to the size in force at the tag, so nested ones multiply: from 20,
        // 150% gives 30, and 50% inside that gives 15. Adding 0.5 rounds to the nearest whole
        // size.
        int size = percent ? static_cast<int>(currentSize * n / 100.0 + 0.5) : static_cast<int>(n + 0.5);
        // Tiny percentages can round to 0, so the size is held at 1 or more.
        st.sizes.push_back(std::max(1, size));
        return true;
    }
    return false;
}

}  // namespace

std::optional<Color> RichText::ParseColor(std::string_view value) {
    value = Trim(value);
    if (!value.empty() && value.front() == '#') {
        std::string_view hex = value.substr(1);
        // Checked before any conversion, because HexDigit's -1 would otherwise end up in the
        // channel values.
        for (char c : hex)
            if (HexDigit(c) < 0) return std::nullopt;
        auto byteAt = [&](std::size_t i) {
            return static_cast<float>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1])) / 255.0f;
        };
        // Multiplying by 17 doubles the digit, so f80 gives 255, 136 and 0, the same as ff8800.
        auto nibbleAt = [&](std::size_t i) { return static_cast<float>(HexDigit(hex[i]) * 17) / 255.0f; };
        switch (hex.size()) {
            case 3:
                return Color{nibbleAt(0), nibbleAt(1), nibbleAt(2), 1};
            case 4:
                return Color{nibbleAt(0), nibbleAt(1), nibbleAt(2), nibbleAt(3)};
            case 6:
                return Color{byteAt(0), byteAt(2), byteAt(4), 1};
            case 8:
                return Color{byteAt(0), byteAt(2), byteAt(4), byteAt(6)};
            default:
                return std::nullopt;
        }
    }
    std::string lower = Lower(value);
    for (const auto& n : kNamed)
        if (lower == n.name) return Color::FromHex(n.rgb);
    return std::nullopt;
}

std::vector<TextRun> RichText::Parse(std::string_view markup, const TextRun& base) {
    std::vector<TextRun> runs;
    State st;
    TextRun current = StyleOf(st, base);
    // Neighbouring runs with equal style are joined, so a tag pair around nothing, or a line
    // break, does not split the text. Only the text is cleared; the style stays until the caller
    // replaces it.
    auto flush = [&] {
        if (current.text.empty()) return;
        if (!runs.empty() && runs.back().fontSize == current.fontSize && runs.back().style == current.style &&
            runs.back().color == current.color)
            runs.back().text += current.text;
        else
            runs.push_back(current);
        current.text.clear();
    };
    std::size_t i = 0;
    while (i < markup.size()) {
        if (markup[i] == '<') {
            std::size_t close = markup.find('>', i + 1);
            std::size_t nextOpen = markup.find('<', i + 1);
            // Another opening bracket before the closing one means this bracket starts no tag; it
            // is kept as text and the later one gets its own try.
            if (close != std::string_view::npos && (nextOpen == std::string_view::npos || nextOpen > close)) {
                // The tag is tried on a copy, and st is replaced only once the tag is accepted.
                State next = st;
                std::string lineBreak;
                if (ApplyTag(markup.substr(i + 1, close - i - 1), next, current.fontSize, lineBreak)) {
                    // A line break joins the run before it, and the flush must come before the
                    // style changes or the old text would take the new style.
                    current.text += lineBreak;
                    flush();
                    st = std::move(next);
                    current = StyleOf(st, base);
                    i = close + 1;
                    continue;
                }
            }
        }
        // Only this one character is taken as text; scanning resumes right after it.
        current.text += markup[i];
        ++i;
    }
    flush();
    return runs;
}

// Uses the same parser as display, so br tags become newlines and unknown tags remain. The default
// base affects styles, not text.
std::string RichText::StripTags(std::string_view markup) {
    std::string out;
    for (const auto& r : Parse(markup, TextRun{})) out += r.text;
    return out;
}
