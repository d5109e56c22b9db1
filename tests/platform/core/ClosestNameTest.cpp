/*
 * Checks that ClosestName offers a known name for a near miss, and an empty string when nothing is
 * near enough.
 */
#include "core/ClosestName.h"

#include <gtest/gtest.h>

namespace {

TEST(ClosestName, SuggestsTheLikelyTypoOnly) {
    const std::vector<std::string> known = {"tokenSalt", "serviceSecret", "storageBucketUrl", "caFile",
                                            "logLevel"};
    struct Case {
        const char* name;
        const char* closest;
    } cases[] = {
        {"tokenSlat", "tokenSalt"},                // swapped neighbours
        {"tokensalt", "tokenSalt"},                // case only
        {"servicesecrets", "serviceSecret"},       // one letter more
        {"storageBucketURL", "storageBucketUrl"},  // case of a run
        {"cafile", "caFile"},
        {"loglvl", "logLevel"},
        {"colour", ""},  // nothing near
        {"", ""},
        {"x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClosestName(c.name, known), c.closest);
    }
    // With no known names there is nothing to suggest, even for a well-formed name.
    EXPECT_EQ(ClosestName("tokenSalt", {}), "");
    // A very long input must simply find no match; its length alone puts it far from each known
    // name.
    EXPECT_EQ(ClosestName(std::string(10000, 'a'), known), "");
}

}  // namespace
