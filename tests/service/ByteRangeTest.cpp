#include "service/ByteRange.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* header;
    std::uint64_t size;
    ByteRange::Kind kind;
    std::uint64_t first, last;
};

TEST(ByteRangeTest, JudgesSingleRangesAgainstTheFileSize) {
    using K = ByteRange::Kind;
    const Case cases[] = {
        {"bytes=0-9", 100, K::Partial, 0, 9},
        {"bytes=10-10", 100, K::Partial, 10, 10},
        {"bytes=90-", 100, K::Partial, 90, 99},
        {"bytes=95-200", 100, K::Partial, 95, 99},  // end clamped to the file
        {"bytes=-10", 100, K::Partial, 90, 99},     // suffix
        {"bytes=-500", 100, K::Partial, 0, 99},     // suffix longer than the file
        {"bytes= 5 - 6 ", 100, K::Partial, 5, 6},
        {"bytes=100-", 100, K::Unsatisfiable, 0, 0},  // starts at the end
        {"bytes=200-300", 100, K::Unsatisfiable, 0, 0},
        {"bytes=-0", 100, K::Unsatisfiable, 0, 0},
        {"bytes=0-0", 0, K::Unsatisfiable, 0, 0},  // nothing to give from an empty file
        {"bytes=-5", 0, K::Unsatisfiable, 0, 0},
        // Not served as ranges: the whole file goes out.
        {"bytes=0-1,5-6", 100, K::Whole, 0, 0},
        {"items=0-5", 100, K::Whole, 0, 0},
        {"bytes=9-3", 100, K::Whole, 0, 0},
        {"bytes=abc-", 100, K::Whole, 0, 0},
        {"bytes=-", 100, K::Whole, 0, 0},
        {"bytes=1", 100, K::Whole, 0, 0},
        {"bytes=99999999999999999999-", 100, K::Whole, 0, 0},
        {"", 100, K::Whole, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        auto r = ByteRange::Parse(c.header, c.size);
        EXPECT_EQ(r.kind, c.kind);
        if (c.kind == K::Partial) {
            EXPECT_EQ(r.first, c.first);
            EXPECT_EQ(r.last, c.last);
        }
    }
}

}  // namespace
