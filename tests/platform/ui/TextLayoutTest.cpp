/*
 * Checks text layout and rich-text parsing without a real font. Layout takes styled runs and
 * settings and returns lines plus positioned runs that refer to their line by index; parsing takes
 * markup and a base style and returns the kind of runs that layout consumes.
 * ApproximateTextMeasurer makes widths simple multiples of the font size, so expected positions
 * can be worked out by hand. Most cases sit in tables, with the case name traced so that a failure
 * says which row broke.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ApproximateTextMeasurer.h"
#include "ui/RichText.h"
#include "ui/TextLayout.h"

namespace {

// With the approximation at size 10 every code point is 5.5 wide and a line is 11.7 tall.
std::vector<std::string> LineTexts(const TextLayoutResult& r) {
    // Sized from the lines, not the runs, so a blank line without any run still shows up as an
    // empty entry.
    std::vector<std::string> out(r.lines.size());
    // Runs sharing a line are joined, so the result shows where lines break and not how they are
    // divided into runs.
    for (const auto& run : r.runs) out[static_cast<std::size_t>(run.line)] += run.text;
    return out;
}

// A wrap of 0 turns wrapping off. The box matters for alignment and truncation, so tests that look
// only at line breaks leave it at zero.
TextLayoutResult Lay(const std::string& text, float wrap, TextAnchor align = TextAnchor::UpperLeft,
                     Vector2 box = {0, 0}, bool truncate = false) {
    TextLayout::Settings s;
    s.wrapWidth = wrap;
    s.alignment = align;
    s.boxSize = box;
    s.truncate = truncate;
    return TextLayout::Build({TextRun{text, 10, FontStyle::Normal, Color::black()}}, s,
                             ApproximateTextMeasurer());
}

struct WrapCase {
    const char* name;
    std::string text;
    // In the same units as the measurer's widths; 0 means no wrapping.
    float wrap;
    std::vector<std::string> lines;
};

TEST(TextLayoutTest, BreaksLinesAtNewlinesAndBeforeOverflowingWords) {
    // Widths follow from 5.5 per code point. "one two" is 7 * 5.5 = 38.5, which fits 40 and
    // exactly fits 38.5, while adding " three" makes 71.5. A width of 22 holds four letters, so
    // ten split as 4, 4 and 2. The accented letters take two bytes but count once: two are 11 wide
    // and fit 12, a third would need 16.5.
    const WrapCase cases[] = {
        {"no wrap keeps one line", "one two three", 0, {"one two three"}},
        {"wraps before the word that overflows", "one two three", 40, {"one two", "three"}},
        {"exact fit stays on the line", "one two", 38.5f, {"one two"}},
        {"newlines always break", "a\nb\n\nc", 0, {"a", "b", "", "c"}},
        {"a word longer than a line is split", "abcdefghij", 22, {"abcd", "efgh", "ij"}},
        {"spaces at a wrap are dropped", "aa    bb", 20, {"aa", "bb"}},
        {"leading spaces are kept", "  aa", 0, {"  aa"}},
        {"multi-byte characters are never split",
         "\xC3\xA9\xC3\xA9\xC3\xA9",
         12,
         {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
        {"empty text has no lines", "", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Lay(c.text, c.wrap);
        EXPECT_EQ(LineTexts(r), c.lines);
    }
}

TEST(TextLayoutTest, MeasuresAndAlignsLines) {
    auto r = Lay("one two three", 40, TextAnchor::MiddleCenter, {100, 50});
    ASSERT_EQ(r.lines.size(), 2u);
    // The block is as wide as its widest line.
    EXPECT_NEAR(r.width, 38.5f, 1e-4f);       // "one two"
    EXPECT_NEAR(r.height, 2 * 11.7f, 1e-4f);  // two line boxes
    // Centred: each line by its own width, the block by its height.
    EXPECT_NEAR(r.lines[0].x, (100 - 38.5f) / 2, 1e-4f);
    // "three" is 5 * 5.5 = 27.5 wide, so it starts at 36.25, further in than the first line's
    // 30.75.
    EXPECT_NEAR(r.lines[1].x, (100 - 27.5f) / 2, 1e-4f);
    // y is measured downwards from the top of the box: (50 - 23.4) / 2 = 13.3 above the block.
    EXPECT_NEAR(r.lines[0].y, (50 - 23.4f) / 2, 1e-4f);
    EXPECT_NEAR(r.lines[1].y, r.lines[0].y + 11.7f, 1e-4f);
    ASSERT_EQ(r.runs.size(), 2u);
    EXPECT_NEAR(r.runs[0].x, r.lines[0].x, 1e-4f);
    EXPECT_NEAR(r.runs[0].y, r.lines[0].y, 1e-4f);  // one size: glyph box top is the line top

    auto right = Lay("ab", 0, TextAnchor::LowerRight, {100, 50});
    // 100 less the 11 that two letters take.
    EXPECT_NEAR(right.lines[0].x, 89, 1e-4f);
    EXPECT_NEAR(right.lines[0].y, 50 - 11.7f, 1e-4f);
}

TEST(TextLayoutTest, TruncationDropsLinesThatDoNotFit) {
    // Three lines need 35.1 and the box has 25; two need 23.4, so the third is dropped whole.
    auto r = Lay("a\nb\nc", 0, TextAnchor::UpperLeft, {50, 25}, true);
    EXPECT_EQ(LineTexts(r), (std::vector<std::string>{"a", "b"}));
}

TEST(TextLayoutTest, MixedSizesShareABaseline) {
    TextLayout::Settings s;
    std::vector<TextRun> runs{{"small ", 10, FontStyle::Normal, Color::black()},
                              {"BIG", 20, FontStyle::Bold, Color::white()}};
    auto r = TextLayout::Build(runs, s, ApproximateTextMeasurer());
    ASSERT_EQ(r.runs.size(), 2u);
    // The larger run sets the line height: 2 * 11.7.
    EXPECT_NEAR(r.lines[0].height, 23.4f, 1e-4f);
    // Each run's y is the top of its own glyph box, so the tops differ and y plus ascent is what
    // must agree.
    EXPECT_NEAR(r.runs[0].y + r.runs[0].ascent, r.runs[1].y + r.runs[1].ascent, 1e-4f);
    EXPECT_NEAR(r.runs[1].x, 33, 1e-4f);  // after "small " at 5.5 per code point
    // Bold is measured wider: three letters at size 20 would be 33 in the normal style, and here
    // each takes 12 instead of 11.
    EXPECT_NEAR(r.runs[1].width, 36, 1e-4f);
    EXPECT_EQ(r.runs[1].color, Color::white());
}

// The parts of a parsed run that are compared, written out in full so each case also shows what is
// inherited from the base.
struct RunExpect {
    std::string text;
    FontStyle style;
    int size;
    Color color;
};

struct RichCase {
    const char* name;
    std::string markup;
    std::vector<RunExpect> runs;
};

TEST(RichTextTest, ParsesTagsIntoStyledRuns) {
    const Color base = Color::black();
    const Color red = Color::FromHex(0xFF0000);
    // Relative sizes are taken from the base of 30, so 50% gives 15, and a hex alpha of 80 is 128
    // of 255. Markup that is not understood stays in the text and does not split the run, which is
    // why those cases expect a single run. In "<<b>x" the first sign is kept as text and the tag
    // after it still works.
    const RichCase cases[] = {
        {"plain", "hello", {{"hello", FontStyle::Normal, 30, base}}},
        {"bold then plain",
         "<b>bold</b> plain",
         {{"bold", FontStyle::Bold, 30, base}, {" plain", FontStyle::Normal, 30, base}}},
        {"nested bold italic",
         "<b>a<i>b</i></b>c",
         {{"a", FontStyle::Bold, 30, base},
          {"b", FontStyle::BoldItalic, 30, base},
          {"c", FontStyle::Normal, 30, base}}},
        {"colour hex",
         "x<color=#FF0000>red</color>y",
         {{"x", FontStyle::Normal, 30, base},
          {"red", FontStyle::Normal, 30, red},
          {"y", FontStyle::Normal, 30, base}}},
        {"colour name, quoted, upper-case tag",
         "<COLOR=\"red\">r</COLOR>",
         {{"r", FontStyle::Normal, 30, red}}},
        {"colour with alpha",
         "<color=#0000FF80>a</color>",
         {{"a", FontStyle::Normal, 30, Color{0, 0, 1, 128.0f / 255.0f}}}},
        {"absolute and relative size",
         "<size=40>big</size><size=50%>half</size>",
         {{"big", FontStyle::Normal, 40, base}, {"half", FontStyle::Normal, 15, base}}},
        {"line break", "a<br>b", {{"a\nb", FontStyle::Normal, 30, base}}},
        {"unclosed tag runs to the end",
         "a<b>b",
         {{"a", FontStyle::Normal, 30, base}, {"b", FontStyle::Bold, 30, base}}},
        {"stray closing tag is text", "a</b>b", {{"a</b>b", FontStyle::Normal, 30, base}}},
        {"unknown tag is text", "<u>x</u>", {{"<u>x</u>", FontStyle::Normal, 30, base}}},
        {"bad colour is text",
         "<color=nope>x</color>",
         {{"<color=nope>x</color>", FontStyle::Normal, 30, base}}},
        {"comparison signs are text", "a < b > c", {{"a < b > c", FontStyle::Normal, 30, base}}},
        {"tag opened inside a tag",
         "<<b>x",
         {{"<", FontStyle::Normal, 30, base}, {"x", FontStyle::Bold, 30, base}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument supplies the size, style and colour of text outside any tag, and
        // closing a tag returns to them.
        auto runs = RichText::Parse(c.markup, TextRun{"", 30, FontStyle::Normal, base});
        // Must stop the test on a mismatch, because the loop indexes both lists by the same i.
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].text);
            EXPECT_EQ(runs[i].style, c.runs[i].style);
            EXPECT_EQ(runs[i].fontSize, c.runs[i].size);
            EXPECT_NEAR(runs[i].color.r, c.runs[i].color.r, 1e-4f);
            EXPECT_NEAR(runs[i].color.b, c.runs[i].color.b, 1e-4f);
            // Compared with a tolerance since a value such as 128/255 has no exact float form.
            EXPECT_NEAR(runs[i].color.a, c.runs[i].color.a, 1e-4f);
        }
    }
}

TEST(RichTextTest, StripsTagsAndKeepsTheRestAsWritten) {
    // A line break tag becomes a newline instead of vanishing, so the two steps do not run
    // together.
    EXPECT_EQ(RichText::StripTags("<b>Step 1</b>: remove <color=#F2A900>4 screws</color><br>then lift"),
              "Step 1: remove 4 screws\nthen lift");
    EXPECT_EQ(RichText::StripTags("5 < 6"), "5 < 6");
}

TEST(RichTextTest, ABaseStyleCombinesWithTags) {
    auto runs = RichText::Parse("a<i>b</i>", TextRun{"", 20, FontStyle::Bold, Color::black()});
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].style, FontStyle::Bold);
    // The italic tag adds to the bold base and does not replace it.
    EXPECT_EQ(runs[1].style, FontStyle::BoldItalic);
}

}  // namespace
