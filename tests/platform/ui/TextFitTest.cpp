/*
 * Checks how text is fitted into a box: full size if possible, then smaller, and at the minimum
 * size cut with an ellipsis. A table of cases goes through one helper that lays out a single run,
 * and other helpers turn the result back into lines and words to compare with the source. The
 * approximate measurer makes widths depend only on the number of code points, so expected sizes
 * can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ApproximateTextMeasurer.h"
#include "ui/TextFit.h"
#include "ui/Utf8.h"

namespace {

// With the approximation every code point is 0.55 em wide and a line is 1.17 em tall.
std::vector<std::string> Lines(const TextLayoutResult& r) {
    // Sized from the line list, so a line without runs stays as an empty string.
    std::vector<std::string> out(r.lines.size());
    for (const auto& run : r.runs) out[static_cast<std::size_t>(run.line)] += run.text;
    return out;
}

std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> out;
    std::string w;
    for (char c : s) {
        // Spaces and newlines are single bytes that never occur inside a multi-byte UTF-8
        // character, so going byte by byte is enough. Repeated separators give no empty words.
        if (c == ' ' || c == '\n') {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

bool EndsWith(const std::string& s, const std::string& end) {
    // The length is compared first, as the unsigned subtraction would wrap for a shorter string.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TextFitResult FitText(const std::string& text, Vector2 box, int size = 10) {
    TextFit::Settings s;
    s.box = box;
    return TextFit::Fit({TextRun{text, size, FontStyle::Normal, Color::black()}}, s,
                        ApproximateTextMeasurer());
}

const std::string kLongName(320, 'x');
std::string LongWords() {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "Latitude ";
    // The cut at 320 falls inside a word: 35 whole words with their spaces take 315 characters,
    // leaving "Latit" at the end.
    return s.substr(0, 320);
}

TEST(TextFitTest, TextKeepsItsSizeShrinksToAMinimumThenEndsInAnEllipsisAndNeverBreaksAWord) {
    struct Case {
        const char* name;
        std::string text;
        Vector2 box;
        float scale;  // expected size as a fraction of the text's own
        bool ellipsized;
        int lines;  // -1: any number
    } cases[] = {
        {"fits as it is", "one two", {100, 20}, 1.0f, false, 1},
        {"shrinks until the lines fit the height", "one two three four", {60, 22}, 0.9f, false, 2},
        {"a three-line title shrinks into two lines",
         "APRIETE LOS TORNILLOS DE LA BANDEJA",
         {100, 24},
         0.8f,
         false,
         2},
        {"shrinks until the longest word fits the width", "Unbreakablewordhere", {80, 0}, 0.7f, false, 1},
        {"a word too long even at the minimum is cut, not broken",
         std::string(40, 'w'),
         {80, 0},
         0.6f,
         true,
         1},
        {"320 characters in one word", kLongName, {200, 40}, 0.6f, true, 1},
        {"320 characters of words in two lines", LongWords(), {200, 16}, 0.6f, true, 2},
        {"Chinese breaks between characters at full size",
         "请拧紧托盘的螺丝然后关闭机箱",
         {40, 0},
         1.0f,
         false,
         -1},
        {"Arabic words wrap between words", "شد براغي الدرج ثم أغلق الغطاء", {60, 0}, 1.0f, false, -1},
        {"a height of 0 only fits the width", "one two three four five six", {30, 0}, 1.0f, false, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextFitResult r = FitText(c.text, c.box);
        EXPECT_NEAR(r.scale, c.scale, 0.001f);
        EXPECT_EQ(r.ellipsized, c.ellipsized);
        if (c.lines >= 0) {
            EXPECT_EQ(static_cast<int>(r.layout.lines.size()), c.lines);
        }
        // Inside the box, whatever happened.
        for (const auto& line : r.layout.lines) EXPECT_LE(line.width, c.box.x + 0.01f);
        // A height of 0 means no limit, so there is nothing to compare with.
        if (c.box.y > 0) {
            EXPECT_LE(r.layout.height, c.box.y + 0.01f);
        }
        auto lines = Lines(r.layout);
        ASSERT_FALSE(lines.empty());
        // Adding a half before the cast rounds to the nearest size, so a product just under 7
        // still gives 7.
        for (const auto& run : r.layout.runs) EXPECT_EQ(run.fontSize, static_cast<int>(10 * c.scale + 0.5f));
        if (c.ellipsized) {
            EXPECT_TRUE(EndsWith(lines.back(), TextFit::kEllipsis));
        }
        // Words are whole: every word shown is a word of the text, but for the last one when cut
        // and the characters of scripts written without spaces.
        if (c.lines < 0) continue;
        auto source = Words(c.text);
        std::vector<std::string> shown;
        for (const auto& l : lines)
            for (const auto& w : Words(l)) shown.push_back(w);
        // Fatal, because the loop indexes the source words by position in the shown ones.
        ASSERT_LE(shown.size(), source.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(shown[i]);
            if (c.ellipsized && i + 1 == shown.size()) {
                // Drops the three bytes of the ellipsis and checks that the rest begins the source
                // word; rfind from position 0 can match only at the start.
                EXPECT_EQ(source[i].rfind(shown[i].substr(0, shown[i].size() - 3), 0), 0u);
            } else {
                EXPECT_EQ(shown[i], source[i]);
            }
        }
    }
}

TEST(TextFitTest, AnEmptyTextOrAnEmptyBoxLaysOutAsItIs) {
    EXPECT_TRUE(FitText("", {100, 20}).layout.lines.empty());
    // A zero width does not wrap and a zero height does not shrink, so the text stays on one line
    // at full size.
    TextFitResult r = FitText("one two", {0, 0});
    EXPECT_EQ(Lines(r.layout), std::vector<std::string>{"one two"});
    EXPECT_FLOAT_EQ(r.scale, 1.0f);
}

}  // namespace
