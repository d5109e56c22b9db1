/*
 * Turns styled runs into positioned lines in two passes. The first splits the runs into tokens and
 * gathers them into lines of measured pieces, holding spaces back until the next word shows
 * whether they stay. The second stacks the line boxes from the top, stops at truncation, then
 * aligns what is left and joins neighbouring pieces of a run for drawing. Tokens and pieces carry
 * an index into the input runs, through which style and metrics are looked up.
 */
#include "ui/TextLayout.h"

#include <algorithm>

#include "ui/Utf8.h"

namespace {

enum class TokenKind { Word, Space, Newline };

struct Token {
    TokenKind kind;
    std::size_t run;
    std::string text;
};

struct Piece {
    std::size_t run;
    std::string text;
    float width;
    bool space;
};

struct Line {
    std::vector<Piece> pieces;
    std::size_t styleRun = 0;  // gives an empty line its height
};

// A token never spans two runs, so two Word tokens in a row mean that no space or line break lies
// between them; Build relies on this to rejoin a word whose style changes midway.
std::vector<Token> Tokenise(const std::vector<TextRun>& runs) {
    std::vector<Token> out;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::string& s = runs[r].text;
        std::size_t i = 0;
        while (i < s.size()) {
            char c = s[i];
            if (c == '\n') {
                out.push_back({TokenKind::Newline, r, "\n"});
                ++i;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                // A tab counts as one space and '\r' vanishes, so "\r\n" gives a single line
                // break.
                if (c != '\r') out.push_back({TokenKind::Space, r, " "});
                ++i;
            } else {
                std::size_t j = i;
                while (j < s.size() && s[j] != '\n' && s[j] != ' ' && s[j] != '\t' && s[j] != '\r')
                    j = Utf8::Next(s, j);
                out.push_back({TokenKind::Word, r, s.substr(i, j - i)});
                i = j;
            }
        }
    }
    return out;
}

// Merges only pieces of the same run and the same kind. Spaces stay apart from words so that
// trailing ones can be left out by skipping whole pieces.
void AppendPiece(Line& line, Piece p) {
    if (!line.pieces.empty() && line.pieces.back().run == p.run && line.pieces.back().space == p.space) {
        line.pieces.back().text += p.text;
        line.pieces.back().width += p.width;
    } else {
        line.pieces.push_back(std::move(p));
    }
}

float ContentWidth(const Line& line) {
    // Trailing spaces do not count: they neither show nor push alignment.
    std::size_t end = line.pieces.size();
    while (end > 0 && line.pieces[end - 1].space) --end;
    float w = 0;
    for (std::size_t i = 0; i < end; ++i) w += line.pieces[i].width;
    return w;
}

// Unlike ContentWidth this counts trailing spaces, since they take up room once another word
// follows. A word of 20 and a space of 5 give 25 here and 20 there.
float RunningWidth(const Line& line) {
    float w = 0;
    for (const auto& p : line.pieces) w += p.width;
    return w;
}

}  // namespace

TextLayoutResult TextLayout::Build(const std::vector<TextRun>& runs, const Settings& settings,
                                   const TextMeasurer& measurer) {
    TextLayoutResult result;
    // No text, no lines: an empty label takes no room in a layout.
    bool anyText = false;
    for (const auto& r : runs) anyText = anyText || !r.text.empty();
    // A lone "\n" is still text: it passes this check and gives two empty lines.
    if (!anyText) return result;
    auto width = [&](std::size_t run, std::string_view text) {
        return measurer.Width(text, runs[run].fontSize, runs[run].style);
    };
    bool wrap = settings.wrapWidth > 0;
    std::vector<Token> tokens = Tokenise(runs);

    std::vector<Line> lines(1);
    lines[0].styleRun = 0;
    bool wrappedStart = false;  // the current line began at a wrap: leading spaces are dropped
    // Spaces wait here until the next word is placed: they join the line if the word stays on it
    // and are discarded if it wraps.
    std::vector<Piece> pendingSpaces;
    // Growing the vector can move the lines, so a Line pointer taken earlier must be fetched again
    // after this call. Pending spaces are cleared too, so a caller that wants them must append
    // them first.
    auto newLine = [&](std::size_t styleRun, bool byWrap) {
        lines.emplace_back();
        lines.back().styleRun = styleRun;
        wrappedStart = byWrap;
        pendingSpaces.clear();
    };

    for (std::size_t t = 0; t < tokens.size();) {
        const Token& tok = tokens[t];
        if (tok.kind == TokenKind::Newline) {
            for (auto& s : pendingSpaces) AppendPiece(lines.back(), s);
            newLine(tok.run, false);
            ++t;
            continue;
        }
        if (tok.kind == TokenKind::Space) {
            pendingSpaces.push_back({tok.run, tok.text, width(tok.run, tok.text), true});
            ++t;
            continue;
        }
        // A word may continue across runs ("<b>bo</b>ld" is one word for wrapping).
        std::vector<Piece> group;
        float groupWidth = 0;
        while (t < tokens.size() && tokens[t].kind == TokenKind::Word) {
            float w = width(tokens[t].run, tokens[t].text);
            group.push_back({tokens[t].run, tokens[t].text, w, false});
            groupWidth += w;
            ++t;
        }
        float spacesWidth = 0;
        for (const auto& s : pendingSpaces) spacesWidth += s.width;
        Line* line = &lines.back();
        bool lineEmpty = line->pieces.empty();
        // At a wrap width of 100, a line of 60 with a space of 10 takes a word of 30 (exactly 100)
        // but wraps one of 40. An empty line is exempt, as wrapping there would only leave a blank
        // line behind.
        if (wrap && !lineEmpty && RunningWidth(*line) + spacesWidth + groupWidth > settings.wrapWidth) {
            newLine(group.front().run, true);
            line = &lines.back();
            lineEmpty = true;
        } else if (!(lineEmpty && wrappedStart)) {
            // Spaces at the start of the text or after '\n' are kept as indentation.
            for (auto& s : pendingSpaces) AppendPiece(*line, s);
        }
        pendingSpaces.clear();
        // When this holds, the line is empty or has only leading spaces, whose width counts as
        // well.
        if (wrap && RunningWidth(*line) + groupWidth > settings.wrapWidth) {
            // Longer than a whole line: break between code points.
            bool broken = false;
            char32_t previous = 0;
            for (const auto& piece : group) {
                for (std::size_t i = 0; i < piece.text.size();) {
                    std::size_t j = Utf8::Next(piece.text, i);
                    std::string cp = piece.text.substr(i, j - i);
                    char32_t c = Utf8::Decode(piece.text, i);
                    float w = width(piece.run, cp);
                    // A code point wider than the whole line still goes on an empty line, so no
                    // blank lines arise. The code reads lines.back() each time because newLine may
                    // have moved the lines.
                    if (!lines.back().pieces.empty() && RunningWidth(lines.back()) + w > settings.wrapWidth) {
                        newLine(piece.run, true);
                        broken = broken || !(Utf8::BreaksAnywhere(previous) || Utf8::BreaksAnywhere(c));
                    }
                    AppendPiece(lines.back(), {piece.run, cp, w, false});
                    previous = c;
                    i = j;
                }
            }
            // Counts words, not breaks: five letters of 20 in a width of 50 split 2, 2 and 1,
            // which is two breaks but one broken word.
            if (broken) ++result.brokenWords;
        } else {
            for (auto& p : group) AppendPiece(*line, p);
        }
    }
    for (auto& s : pendingSpaces) AppendPiece(lines.back(), s);

    // Place lines: box height from the tallest run on the line, baselines aligned.
    float top = 0;
    // Filled in step with result.lines, so both share one index when the baselines are set below.
    std::vector<float> lineAscent;
    for (const Line& line : lines) {
        float lh = 0, asc = 0;
        if (line.pieces.empty()) {
            // An empty line has no piece to measure, so the run that held its '\n' gives the
            // height.
            const TextRun& r = runs[std::min(line.styleRun, runs.size() - 1)];
            lh = measurer.LineHeight(r.fontSize, r.style);
            asc = measurer.Ascent(r.fontSize, r.style);
        }
        for (const auto& p : line.pieces) {
            lh = std::max(lh, measurer.LineHeight(runs[p.run].fontSize, runs[p.run].style));
            asc = std::max(asc, measurer.Ascent(runs[p.run].fontSize, runs[p.run].style));
        }
        // Spacing scales the box but not the ascent, so the extra room falls below the text: a
        // line height of 40 at 1.5 takes 60 with the baseline unmoved.
        float boxHeight = lh * settings.lineSpacing;
        // In a box 100 tall, the third line of 40 would end at 120, so it and the lines after it
        // are dropped. Even the first line can go, leaving no lines. The small margin absorbs
        // rounding.
        if (settings.truncate && top + boxHeight > settings.boxSize.y + 0.01f) {
            result.droppedLines = static_cast<int>(lines.size() - result.lines.size());
            break;
        }
        TextLine tl;
        tl.y = top;
        tl.height = boxHeight;
        tl.width = ContentWidth(line);
        result.lines.push_back(tl);
        lineAscent.push_back(asc);
        top += boxHeight;
    }
    result.height = top;
    for (const auto& l : result.lines) result.width = std::max(result.width, l.width);

    float alignX = AlignmentOnAxis(settings.alignment, 0);
    float alignY = AlignmentOnAxis(settings.alignment, 1);
    // Uses the height of the kept lines only. A text of 60 centred in 100 moves down 20; one
    // taller than its box gets a negative offset and sticks out equally at both ends.
    float offsetY = (settings.boxSize.y - result.height) * alignY;
    for (std::size_t li = 0; li < result.lines.size(); ++li) {
        TextLine& tl = result.lines[li];
        tl.x = (settings.boxSize.x - tl.width) * alignX;
        tl.y += offsetY;
        float x = tl.x;
        float baseline = tl.y + lineAscent[li];
        // Truncation drops lines only from the end, so li means the same line in both lists.
        std::size_t end = lines[li].pieces.size();
        while (end > 0 && lines[li].pieces[end - 1].space) --end;
        // Consecutive pieces of one run (words and the spaces between them) are drawn as one run.
        for (std::size_t pi = 0; pi < end;) {
            const Piece& first = lines[li].pieces[pi];
            const TextRun& r = runs[first.run];
            PlacedTextRun placed;
            placed.x = x;
            for (; pi < end && lines[li].pieces[pi].run == first.run; ++pi) {
                placed.text += lines[li].pieces[pi].text;
                placed.width += lines[li].pieces[pi].width;
            }
            float asc = measurer.Ascent(r.fontSize, r.style);
            placed.fontSize = r.fontSize;
            placed.style = r.style;
            placed.color = r.color;
            // Runs of different size share the baseline: with ascents of 30 and 20 on one line,
            // the smaller run starts 10 lower.
            placed.y = baseline - asc;
            placed.height = measurer.LineHeight(r.fontSize, r.style);
            placed.ascent = asc;
            placed.line = static_cast<int>(li);
            x += placed.width;
            result.runs.push_back(std::move(placed));
        }
    }
    return result;
}
