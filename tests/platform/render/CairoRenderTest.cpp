#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "render/FontSystem.h"
#include "render/Renderer.h"
#include "support/TestSupport.h"
#include "ui/Shadow.h"
#include "ui/Text.h"
#include "ui/TextMeasurer.h"

// The UI layer as Cairo and Pango draw it, checked on pixels rather than against stored pictures.
namespace rendertest {
namespace {

using CairoRenderTest = RenderTest;

bool IsBackground(Rgba p) {
    return p == Rgba{255, 255, 255, 255};
}

// An outlined rounded box: no ink where the rounded shape is not (the square corner stays empty),
// partial coverage along the arc (anti-aliased), and the band itself present at the corner's
// middle, for radii from below the outline's width to half the box.
TEST_F(CairoRenderTest, RoundedOutlinesStayRoundAtEveryRadius) {
    ColourBox("White", nullptr, 0, 0, 1080, 1920, Color::white());
    const float radii[] = {3, 8, 24, 28, 60, 100};
    auto* box = ColourBox("Box", nullptr, 200, 200, 200, 200, Color::clear());  // pixels 100..200
    box->outlineWidth = 4;                                                      // 2 pixels
    box->outlineColor = Color{0, 0, 0, 1};
    for (float radius : radii) {
        SCOPED_TRACE("radius " + std::to_string(radius));
        box->cornerRadius = radius;
        Texture2D t = Shot();
        const float r = radius / 2;  // in pixels
        const float cx = 100 + r, cy = 100 + r;
        int partial = 0, outside = 0;
        for (int y = 100; y < 100 + static_cast<int>(std::ceil(r)); ++y)
            for (int x = 100; x < 100 + static_cast<int>(std::ceil(r)); ++x) {
                // Distance of the pixel's nearest point from the corner's centre.
                float dx = std::max(0.0f, cx - (static_cast<float>(x) + 1)),
                      dy = std::max(0.0f, cy - (static_cast<float>(y) + 1));
                Rgba p = PixelAt(t, x, y);
                if (std::hypot(dx, dy) > r && !IsBackground(p)) ++outside;
                if (!IsBackground(p) && p.r > 20) ++partial;
            }
        EXPECT_EQ(outside, 0) << "ink outside the rounded corner";
        if (r >= 2) {
            EXPECT_TRUE(IsBackground(PixelAt(t, 100, 100))) << "the square corner is inked";
            EXPECT_GT(partial, 0) << "no anti-aliased pixels on the arc";
        }
        // The band at 45 degrees, one pixel in from the edge.
        float d = r - 1;
        int mx = static_cast<int>(std::floor(cx - d * 0.7071f)),
            my = static_cast<int>(std::floor(cy - d * 0.7071f));
        EXPECT_LT(PixelAt(t, mx, my).r, 160) << "the outline is missing at the corner";
        // The straight edges are solid and the inside is empty.
        EXPECT_LT(PixelAt(t, 150, 100).r, 10);
        EXPECT_TRUE(IsBackground(PixelAt(t, 150, 150)));
    }
}

TEST_F(CairoRenderTest, ShadowsAreSoftAndFallOffOutwards) {
    ColourBox("White", nullptr, 0, 0, 1080, 1920, Color::white());
    auto* tile =
        ColourBox("Tile", nullptr, 200, 200, 400, 200, Color::white());  // pixels 100..300 x 100..200
    tile->cornerRadius = 24;
    auto* shadow = tile->gameObject()->AddComponent<Shadow>();
    shadow->effectDistance = {0, 0};
    shadow->blurRadius = 24;  // 12 pixels
    Texture2D t = Shot();
    // Below the tile the shadow gets lighter step by step, with several grey levels (no hard edge).
    int previous = -1, levels = 0;
    for (int y = 200; y < 216; ++y) {
        int v = PixelAt(t, 200, y).r;
        EXPECT_GE(v, previous) << "row " << y;
        if (v != previous) ++levels;
        previous = v;
    }
    EXPECT_GE(levels, 5);
    EXPECT_LT(PixelAt(t, 200, 201).r, 250);
    EXPECT_TRUE(IsBackground(PixelAt(t, 200, 230)));
}

// Hebrew and Arabic are set right to left: in a box aligned to the upper left, their line ends at
// the box's right edge, as a paragraph in those scripts is set.
TEST_F(CairoRenderTest, RightToLeftTextEndsAtTheRightEdge) {
    ColourBox("White", nullptr, 0, 0, 1080, 1920, Color::white());
    const char* texts[] = {"שלום עולם", "مرحبا بالعالم", "Hello world"};
    auto* text = Box("Label", nullptr, 100, 100, 800, 100)->AddComponent<Text>();  // pixels 50..450 x 50..100
    text->fontSize = 48;
    text->color = Color::black();
    for (const char* s : texts) {
        SCOPED_TRACE(s);
        text->text = s;
        Texture2D t = Shot();
        auto inked = [](Rgba p) { return p.r < 160; };
        bool rtl = std::string(s) != "Hello world";
        int nearLeft = Count(t, 50, 50, 90, 100, inked), nearRight = Count(t, 410, 50, 450, 100, inked);
        EXPECT_EQ(rtl ? nearLeft : nearRight, 0);
        EXPECT_GT(rtl ? nearRight : nearLeft, 10);
        EXPECT_EQ(CountOutside(t, 50, 50, 450, 100, inked), 0);
    }
}

TEST_F(CairoRenderTest, JoinedScriptsAreShaped) {
    const TextMeasurer& m = TextMeasurer::Current();
    // Arabic letters take their joined forms when they touch; kept apart by zero-width non-joiners
    // they take isolated forms, which are wider.
    float joined = m.Width("سلام", 48, FontStyle::Normal);
    float apart = m.Width("س\u200cل\u200cا\u200cم", 48, FontStyle::Normal);
    EXPECT_GT(joined, 0);
    EXPECT_LT(joined, apart - 2);
    // Widths scale with the size (no hinting), so the model's line breaks hold when drawn smaller.
    float big = m.Width("Choose Your System", 72, FontStyle::Bold),
          small = m.Width("Choose Your System", 36, FontStyle::Bold);
    EXPECT_NEAR(big, 2 * small, 0.05f);
}

TEST_F(CairoRenderTest, TruncatedParagraphEndsWithAnEllipsis) {
    ColourBox("White", nullptr, 0, 0, 1080, 1920, Color::white());
    auto* text = Box("Label", nullptr, 100, 100, 600, 100)->AddComponent<Text>();
    text->text = "A paragraph far too long for its box, which has room for two lines only and must say so";
    text->fontSize = 36;
    text->color = Color::black();
    text->verticalOverflow = Text::VerticalWrapMode::Truncate;
    Shot();
    int ellipsised = 0;
    for (const auto& c : display->renderer().lastFrame().commands())
        if (c.kind == DrawCommand::Kind::Text && c.maxWidth > 0) {
            ++ellipsised;
            EXPECT_EQ(c.text.substr(c.text.size() - 3), "\u2026");
            EXPECT_LE(c.rect.x + c.maxWidth, 50 + 300 + 0.5f);
        }
    EXPECT_EQ(ellipsised, 1);
    // A text that fits gets none.
    text->text = "Short";
    Shot();
    for (const auto& c : display->renderer().lastFrame().commands()) EXPECT_EQ(c.maxWidth, 0);
}

// Only the rows a change reaches are drawn again, and the result is the same as a full redraw.
TEST_F(CairoRenderTest, OneChangeRedrawsOnlyItsBandsAndMatchesAFullRedraw) {
    ColourBox("White", nullptr, 0, 0, 1080, 1920, Color::white());
    std::vector<Image*> tiles;
    for (int i = 0; i < 8; ++i) {
        auto* tile =
            ColourBox("Tile" + std::to_string(i), nullptr, 48, 48 + i * 220.0f, 984, 180, Color::white());
        tile->cornerRadius = 24;
        tile->gameObject()->AddComponent<Shadow>();
        auto* label = Box("Label", tile->gameObject(), 40, 40, 800, 100)->AddComponent<Text>();
        label->text = "Tile number " + std::to_string(i);
        label->color = Color::black();
        tiles.push_back(tile);
    }
    Shot();
    tiles[3]->color = Color::FromHex(0x0B6E79);
    Texture2D partial = Shot();
    const auto& damage = display->renderer().lastDamage();
    ASSERT_FALSE(damage.empty());
    float rows = 0;
    for (const Rect& d : damage) {
        rows += d.height;
        // Tile 3 spans pixels 354..444 (with its shadow a little more).
        EXPECT_GE(d.y, 320);
        EXPECT_LE(d.yMax(), 480);
    }
    EXPECT_LT(rows, 960 / 4);
    display->renderer().SurfaceReset();
    Texture2D full = Shot();
    EXPECT_EQ(display->renderer().lastDamage().size(), 1u);
    EXPECT_EQ(partial.pixels(), full.pixels());
}

// The app's fonts and font settings come with it: a host configuration that turns anti-aliasing
// off does not reach the app's text.
TEST(CairoFonts, TheHostsFontConfigurationIsNotUsed) {
    testsupport::TempDir dir;
    std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?><fontconfig><match target=\"font\">"
                                         "<edit name=\"antialias\" mode=\"assign\"><bool>false</bool></edit>"
                                         "</match></fontconfig>";
    const char* old = std::getenv("FONTCONFIG_FILE");
    std::string saved = old ? old : "";
    ::setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
    auto fonts = std::make_shared<FontSystem>();
    ASSERT_TRUE(fonts->ok()) << fonts->error();
    CairoPainter painter(fonts);
    painter.EnsureSize(200, 60);
    painter.Begin({{0, 0, 200, 60}});
    painter.DrawText("Anti-aliased", 24, FontStyle::Normal, Color::black(), 4, 40);
    painter.End();
    if (old)
        ::setenv("FONTCONFIG_FILE", saved.c_str(), 1);
    else
        ::unsetenv("FONTCONFIG_FILE");
    int grey = 0, inked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            unsigned a = painter.data()[y * painter.stride() + x * 4 + 3];
            inked += a > 0;
            grey += a > 0 && a < 255;
        }
    EXPECT_GT(inked, 100);
    EXPECT_GT(grey, inked / 4) << "text drawn without grey-scale anti-aliasing";
}

// Scripts the shipped faces lack fall back to the system's installed faces (the test setup
// installs a CJK and an Arabic face): Pango finds a glyph for every character, and what is drawn
// differs from the boxes drawn for characters no face has.
TEST(CairoFonts, ChineseJapaneseKoreanArabicAndHebrewAreDrawnWithGlyphsNotBoxes) {
    auto fonts = std::make_shared<FontSystem>();
    ASSERT_TRUE(fonts->ok()) << fonts->error();
    auto draw = [&](const std::string& text) {
        CairoPainter painter(fonts);
        painter.EnsureSize(400, 60);
        painter.Begin({{0, 0, 400, 60}});
        painter.DrawText(text, 32, FontStyle::Normal, Color::black(), 4, 44);
        painter.End();
        std::vector<unsigned char> alpha;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 400; ++x) alpha.push_back(painter.data()[y * painter.stride() + x * 4 + 3]);
        return alpha;
    };
    struct Case {
        const char* script;
        std::string text;
        std::string boxes;  // as many characters that no face has
    } cases[] = {
        {"Chinese", "\u9009\u62e9\u4ea7\u54c1", "\uE000\uE001\uE002\uE003"},
        {"Japanese", "\u88fd\u54c1\u3092\u9078\u629e", "\uE000\uE001\uE002\uE003\uE004"},
        {"Korean", "\uc81c\ud488 \uc120\ud0dd", "\uE000\uE001 \uE002\uE003"},
        {"Arabic", "\u0627\u062e\u062a\u0631 \u0627\u0644\u0645\u0646\u062a\u062c",
         "\uE000\uE001\uE002\uE003 \uE004\uE005\uE006\uE007\uE008\uE009"},
        {"Hebrew", "\u05d1\u05d7\u05e8 \u05de\u05d5\u05e6\u05e8",
         "\uE000\uE001\uE002 \uE003\uE004\uE005\uE006"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        PangoLayout* layout = fonts->Layout(c.text, 32, FontStyle::Normal);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << "a character has no glyph in any face";
        auto glyphs = draw(c.text), boxes = draw(c.boxes);
        const long inked = std::count_if(glyphs.begin(), glyphs.end(), [](unsigned char a) { return a > 0; });
        EXPECT_GT(inked, 100);
        EXPECT_NE(glyphs, boxes);
    }
}

}  // namespace
}  // namespace rendertest
