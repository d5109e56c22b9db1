#include "core/Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

Result<int> ParsePositive(const std::string& text) {
    if (text.empty()) return Fail("empty text");
    int value = std::stoi(text);
    if (value <= 0) return Fail("not positive: " + text);
    return value;
}

Result<int> DoubledThroughTry(const std::string& text) {
    int value = 0;
    FX_TRY_ASSIGN(value, ParsePositive(text));
    return value * 2;
}

Result<void> CheckThroughTry(const std::string& text) {
    FX_TRY(ParsePositive(text));
    return {};
}

}  // namespace

// Rule 1: exactly one of a value or a non-empty error text.
TEST(ResultTest, HoldsAValueOrANonEmptyErrorText) {
    Result<int> good = ParsePositive("4");
    ASSERT_TRUE(good.IsOk());
    EXPECT_EQ(*good, 4);

    Result<int> bad = ParsePositive("-1");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.ErrorText(), "not positive: -1");

    Result<std::string> emptyFailure = Fail("");
    EXPECT_EQ(emptyFailure.ErrorText(), "failed");
    Result<void> emptyVoidFailure = Fail("");
    EXPECT_EQ(emptyVoidFailure.ErrorText(), "failed");
}

// Rule 2: reading the wrong side aborts instead of returning a default.
TEST(ResultDeathTest, ReadingTheWrongSideAborts) {
    EXPECT_DEATH({ (void)ParsePositive("").Value(); }, "Value\\(\\) on an error Result");
    EXPECT_DEATH({ (void)ParsePositive("3").ErrorText(); }, "ErrorText\\(\\) on a successful Result");
}

// Rule 3: context goes in front; the innermost cause stays last.
TEST(ResultTest, ContextPrefixesTheCause) {
    Result<int> r = ParsePositive("").Context("reading count").Context("opening model");
    EXPECT_EQ(r.ErrorText(), "opening model: reading count: empty text");
    Result<int> ok = ParsePositive("2").Context("reading count");
    EXPECT_EQ(ok.Value(), 2);
}

// Rule 4: FX_TRY and FX_TRY_ASSIGN pass the error on across Result types.
TEST(ResultTest, TryPassesTheErrorOnAndTheValueThrough) {
    EXPECT_EQ(DoubledThroughTry("5").Value(), 10);
    EXPECT_EQ(DoubledThroughTry("0").ErrorText(), "not positive: 0");
    EXPECT_TRUE(CheckThroughTry("1").IsOk());
    EXPECT_EQ(CheckThroughTry("").ErrorText(), "empty text");
}

TEST(ResultTest, MoveOnlyValuesMoveOut) {
    Result<std::unique_ptr<int>> r = std::make_unique<int>(7);
    std::unique_ptr<int> p = std::move(r).Value();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, 7);
}
