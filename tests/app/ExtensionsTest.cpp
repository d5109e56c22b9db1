/*
 * Checks three kinds of small helper: white-space removal on UTF-8 text, the millisecond clock and
 * the search for an object's topmost ancestor. The white-space tests encode listed code points
 * with U8 and put each through both the code-point test and the string function, so the two must
 * agree. A table of whole strings then adds byte sequences that U8 would not produce. The clock is
 * bracketed by the standard library's time, and the ancestor search runs on a small tree in its
 * own engine.
 */
#include "kit/Extensions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "kit/GameObjectExtensions.h"
#include "kit/TimeUtils.h"

namespace {

// UTF-8 of one code point.
std::string U8(char32_t c) {
    // The size of the value picks the number of bytes: U+3000 falls in the third branch and gives
    // E3 80 80. The range is not checked, so callers pass code points up to U+10FFFF.
    std::string s;
    if (c < 0x80) {
        s.push_back(char(c));
    } else if (c < 0x800) {
        s.push_back(char(0xC0 | (c >> 6)));
        s.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        s.push_back(char(0xE0 | (c >> 12)));
        s.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(char(0x80 | (c & 0x3F)));
    } else {
        s.push_back(char(0xF0 | (c >> 18)));
        s.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        s.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(char(0x80 | (c & 0x3F)));
    }
    return s;
}

TEST(ExtensionsTest, RemovesEveryWhiteSpaceCodePoint) {
    const std::vector<char32_t> white = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                         0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                         0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                         0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t c : white) {
        EXPECT_TRUE(Extensions::IsWhiteSpace(c)) << std::hex << unsigned(c);
        // The code point stands between the letters and again at the end, so removal is checked
        // inside a string and on its last character.
        EXPECT_EQ(Extensions::RemoveWhitespace("a" + U8(c) + "b" + U8(c)), "ab") << std::hex << unsigned(c);
    }
}

TEST(ExtensionsTest, KeepsEverythingElse) {
    // Neighbours of the white-space ranges and look-alikes that .NET does not class as white space.
    const std::vector<char32_t> kept = {0x08,   0x0E,   0x1F,   0x21,   0x84,   0x86,   0x9F,   0xA1,
                                        0x180E, 0x1FFF, 0x200B, 0x200C, 0x200D, 0x2027, 0x202A, 0x202E,
                                        0x2060, 0x3001, 0xFEFF, 0xE9,   0x65E5, 0x1F600};
    for (char32_t c : kept) {
        EXPECT_FALSE(Extensions::IsWhiteSpace(c)) << std::hex << unsigned(c);
        std::string s = "a" + U8(c) + "b";
        EXPECT_EQ(Extensions::RemoveWhitespace(s), s) << std::hex << unsigned(c);
    }
}

TEST(ExtensionsTest, MixedTextAndInvalidBytes) {
    struct Case {
        std::string in, out;
    };
    // Some literals are split because a hex escape takes in the hex digits that follow it:
    // unsplit, the "e" of "el" would join \x80. The lengths 6 and 5 in the last row keep the zero
    // byte, where a plain literal would end.
    const std::vector<Case> cases = {
        {"", ""},
        {"   ", ""},
        {"Vorn Book 14 Pro", "VornBook14Pro"},
        {" \t Server  R740\r\n", "ServerR740"},
        {"Caf\xc3\xa9 \xc2\xa0"
         "Mod\xe3\x80\x80"
         "el",
         "Caf\xc3\xa9Model"},
        {"zero\xe2\x80\x8bwidth", "zero\xe2\x80\x8bwidth"},
        // Invalid UTF-8 stays byte for byte; white space around it still goes.
        {"a \xff b",
         "a\xff"
         "b"},
        {"\x80 \xbf", "\x80\xbf"},
        {"cut \xe2\x80", "cut\xe2\x80"},           // a sequence cut short at the end
        {"\xe2\x80 x", "\xe2\x80x"},               // cut short before a space
        {"over\xc0\xa0long", "over\xc0\xa0long"},  // overlong form of U+0020 is not a space
        {"sur\xed\xa0\x80rogate", "sur\xed\xa0\x80rogate"},
        {"big\xf4\x90\x80\x80", "big\xf4\x90\x80\x80"},  // past U+10FFFF
        {std::string("nul\0 x", 6), std::string("nul\0x", 5)},
    };
    for (const auto& c : cases) EXPECT_EQ(Extensions::RemoveWhitespace(c.in), c.out) << c.in;
}

TEST(TimeUtilsTest, MillisecondsSinceUnixEpoch) {
    // time() reads a coarse clock that may trail the precise one by a few milliseconds, hence the
    // one-second margin; what matters is the epoch and the unit.
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
    const std::int64_t now = TimeUtils::CurrentTimeMillis();
    const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
    EXPECT_GE(now, before - 1000);
    // time() drops the fraction of a second, so a reading at 5.999 s gives 5000. The upper bound
    // allows a second for that on top of the clock margin.
    EXPECT_LE(now, after + 2000);
}

TEST(GameObjectExtensionsTest, GetParentRootFindsTopmostAncestor) {
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.CreateScene("Test");
    GameObject* root = GameObject::Create("Root", scene);
    GameObject* mid = GameObject::Create("Mid", root);
    GameObject* leaf = GameObject::Create("Leaf", mid);
    GameObject* alone = GameObject::Create("Alone", scene);
    EXPECT_EQ(GameObjectExtensions::GetParentRoot(leaf), root);
    EXPECT_EQ(GameObjectExtensions::GetParentRoot(mid), root);
    EXPECT_EQ(GameObjectExtensions::GetParentRoot(root), root);
    EXPECT_EQ(GameObjectExtensions::GetParentRoot(alone), alone);
    EXPECT_EQ(GameObjectExtensions::GetParentRoot(nullptr), nullptr);
    // The answer must follow the current parent: a result remembered from the first call would
    // still say Root.
    leaf->SetParent(alone);
    EXPECT_EQ(GameObjectExtensions::GetParentRoot(leaf), alone);
}

}  // namespace
