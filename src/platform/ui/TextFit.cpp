#include "ui/TextFit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/Utf8.h"

namespace {

std::vector<TextRun> Scaled(const std::vector<TextRun>& runs, float scale) {
    std::vector<TextRun> out = runs;
    for (auto& r : out) r.fontSize = std::max(1, static_cast<int>(std::lround(r.fontSize * scale)));
    return out;
}

// The widest word (a stretch without spaces or line breaks, across runs), ignoring words of
// scripts that break anywhere.
float WidestWord(const std::vector<TextRun>& runs, const TextMeasurer& m) {
    float widest = 0, current = 0;
    bool anywhere = false;
    auto endWord = [&] {
        if (!anywhere) widest = std::max(widest, current);
        current = 0;
        anywhere = false;
    };
    for (const auto& r : runs) {
        const std::string& s = r.text;
        for (std::size_t i = 0; i < s.size();) {
            std::size_t j = Utf8::Next(s, i);
            char32_t c = Utf8::Decode(s, i);
            if (c == ' ' || c == '\n' || c == '\t') {
                endWord();
            } else {
                anywhere = anywhere || Utf8::BreaksAnywhere(c);
                current += m.Width(std::string_view(s).substr(i, j - i), r.fontSize, r.style);
            }
            i = j;
        }
    }
    endWord();
    return widest;
}

TextLayoutResult Lay(const std::vector<TextRun>& runs, const TextFit::Settings& s, bool truncate,
                     const TextMeasurer& m) {
    TextLayout::Settings ls;
    ls.wrapWidth = s.box.x;
    ls.lineSpacing = s.lineSpacing;
    ls.alignment = s.alignment;
    ls.boxSize = s.box;
    ls.truncate = truncate;
    return TextLayout::Build(runs, ls, m);
}

bool Fits(const TextLayoutResult& r, const std::vector<TextRun>& runs, const TextFit::Settings& s,
          const TextMeasurer& m) {
    if (s.box.y > 0 && r.height > s.box.y + 0.01f) return false;
    return WidestWord(runs, m) <= s.box.x + 0.01f;
}

// Cuts the text after `keep` visible code points (counted over all runs) and appends the
// ellipsis in the style of the run it ends in.
std::vector<TextRun> CutAfter(const std::vector<TextRun>& runs, std::size_t keep) {
    std::vector<TextRun> out;
    for (const auto& r : runs) {
        std::size_t n = Utf8::Length(r.text);
        if (keep >= n) {
            out.push_back(r);
            keep -= n;
            continue;
        }
        TextRun cut = r;
        cut.text = r.text.substr(0, Utf8::ByteOffset(r.text, keep));
        while (!cut.text.empty() && (cut.text.back() == ' ' || cut.text.back() == '\n')) cut.text.pop_back();
        cut.text += TextFit::kEllipsis;
        out.push_back(std::move(cut));
        return out;
    }
    return out;
}

std::size_t Length(const std::vector<TextRun>& runs) {
    std::size_t n = 0;
    for (const auto& r : runs) n += Utf8::Length(r.text);
    return n;
}

// No line break inside a word: the text is a single line per '\n' when the box is a single line
// tall, else wrapped; either way the longest prefix (plus "…") whose layout fits is kept.
TextLayoutResult Ellipsize(const std::vector<TextRun>& runs, const TextFit::Settings& s,
                           const TextMeasurer& m) {
    std::size_t lo = 0, hi = Length(runs);
    // Binary search over the number of code points kept.
    while (lo < hi) {
        std::size_t mid = (lo + hi + 1) / 2;
        auto cut = CutAfter(runs, mid);
        if (Fits(Lay(cut, s, false, m), cut, s, m))
            lo = mid;
        else
            hi = mid - 1;
    }
    auto cut = CutAfter(runs, lo);
    return Lay(cut, s, s.box.y > 0, m);
}

}  // namespace

TextFitResult TextFit::Fit(const std::vector<TextRun>& runs, const Settings& settings,
                           const TextMeasurer& measurer) {
    TextFitResult result;
    int largest = 0;
    for (const auto& r : runs) largest = std::max(largest, r.fontSize);
    if (largest <= 0 || settings.box.x <= 0) {
        result.layout = Lay(runs, settings, false, measurer);
        return result;
    }
    // One font size at a time, from the given size down to the minimum.
    const int smallest = std::max(1, static_cast<int>(std::ceil(largest * settings.minScale)));
    for (int size = largest; size >= smallest; --size) {
        float scale = static_cast<float>(size) / static_cast<float>(largest);
        auto scaled = Scaled(runs, scale);
        TextLayoutResult laid = Lay(scaled, settings, false, measurer);
        if (Fits(laid, scaled, settings, measurer)) {
            result.layout = std::move(laid);
            result.scale = scale;
            return result;
        }
    }
    float scale = static_cast<float>(smallest) / static_cast<float>(largest);
    result.scale = scale;
    result.layout = Ellipsize(Scaled(runs, scale), settings, measurer);
    result.ellipsized = true;
    return result;
}
