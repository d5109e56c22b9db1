/*
 * Checks the Fnv1a hash against known digests and then the rules its typed methods add on top,
 * with calls chained on one object and value() read at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Fnv.h"

namespace {

// The published FNV-1a 64-bit test vectors.
TEST(Fnv1a, MatchesThePublishedValues) {
    struct Case {
        std::string input;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.input + "\"");
        EXPECT_EQ(Fnv1a().Bytes(c.input.data(), c.input.size()).value(), c.digest);
    }
}

TEST(Fnv1a, EqualThingsHashEqualAndNeighboursApart) {
    // The two zeros compare equal but differ in their sign bit, so hashing the raw bits would tell
    // them apart.
    EXPECT_EQ(Fnv1a().Float(-0.0f).value(), Fnv1a().Float(0.0f).value()) << "-0 and 0 draw the same";
    EXPECT_NE(Fnv1a().Float(1.0f).value(), Fnv1a().Float(-1.0f).value());
    // Without the length both chains would feed the same bytes, "abc".
    EXPECT_NE(Fnv1a().Str("ab").Str("c").value(), Fnv1a().Str("a").Str("bc").value())
        << "a string's length keeps the boundary between strings";
    EXPECT_EQ(Fnv1a().Str("ab").value(), Fnv1a().Str(std::string("ab")).value());
    EXPECT_NE(Fnv1a().Word(1).Word(2).value(), Fnv1a().Word(2).Word(1).value()) << "order counts";
    // A word is mixed in one step, xor and then multiply, not byte by byte.
    EXPECT_EQ(Fnv1a().Word(7).value(), (Fnv1a::kOffsetBasis ^ 7) * Fnv1a::kPrime);
}

}  // namespace
