// ValidateEmail: the .NET address pattern, matched by PCRE2 after its mechanical translation.

#include <gtest/gtest.h>

#include <string>

#include "support/CloudEmailConfig.h"
#include "support/DotNetRegex.h"

namespace {

TEST(ValidateEmailTest, ThePatternIsTheOneOfOneHundredAndNinetyOneCharacters) {
    EXPECT_EQ(std::string(CloudEmailConfig::EmailAddressValidator).size(), 191u);
}

TEST(ValidateEmailTest, EachBranchOfThePattern) {
    struct Case {
        const char* label;
        std::string address;
        bool valid;
    } cases[] = {
        // Plain local parts: letters, digits and the listed symbols, starting and ending with a
        // letter or digit, no two dots in a row.
        {"plain", "ana@example.com", true},
        {"dotted", "ana.maria@example.com", true},
        {"two dots", "ana..maria@example.com", false},
        {"leading dot", ".ana@example.com", false},
        {"trailing dot", "ana.@example.com", false},
        {"symbols inside", "a!#$%&'*+/=?^`{}|~-_b@example.com", true},
        {"symbol at the end", "ana-@example.com", false},
        {"symbol at the start", "-ana@example.com", false},
        {"underscore (a word character)", "ana_maria@example.com", true},
        {"blank", "ana maria@example.com", false},
        {"no at sign", "ana.example.com", false},
        {"two at signs", "ana@b@example.com", false},
        // Quoted local parts: anything between quotes, the closing quote not escaped.
        {"quoted with a blank", "\"ana maria\"@example.com", true},
        {"quoted with an escaped quote", "\"ana\\\"maria\"@example.com", true},
        {"closing quote escaped", "\"ana\\\"@example.com", false},
        {"empty quotes", "\"\"@example.com", false},
        {"quoted with an at sign", "\"ana@home\"@example.com", true},
        // Domains: labels, then a top-level label of 2 to 24.
        {"subdomains", "ana@mail.eu.example.com", true},
        {"hyphen in a label", "ana@my-mail.example.com", true},
        {"label starting with a hyphen", "ana@-mail.example.com", false},
        {"top-level label of 1", "ana@example.c", false},
        {"top-level label of 2", "ana@example.co", true},
        {"top-level label of 24", "ana@example." + std::string(24, 'x'), true},
        {"top-level label of 25", "ana@example." + std::string(25, 'x'), false},
        {"top-level label ending with a hyphen", "ana@example.co-", false},
        {"no dot in the domain", "ana@localhost", false},
        // Bracketed IPv4 addresses.
        {"bracketed address", "ana@[192.168.0.1]", true},
        {"three parts", "ana@[192.168.0]", false},
        {"four digits", "ana@[1921.168.0.1]", false},
        {"unclosed bracket", "ana@[192.168.0.1", false},
        // Case does not matter.
        {"upper case", "ANA.MARIA@EXAMPLE.COM", true},
        {"mixed case", "Ana@Example.Com", true},
        // Word characters as .NET defines them: letters and decimal digits of every script...
        {"accented letter inside", "aäb@example.com", true},
        {"accented letter last", "aä@example.com", false},
        {"Arabic-Indic digit inside", "a\u0661b@example.com", true},
        {"combining mark inside", "ae\u0301b@example.com", true},
        // ...but not other numbers such as a superscript two.
        {"superscript two", "a\u00B2b@example.com", false},
        // "$" also matches before a final line feed, as in .NET.
        {"final line feed", "ana@example.com\n", true},
        {"inner line feed", "ana@exa\nmple.com", false},
        {"not UTF-8",
         "a\xFF"
         "b@example.com",
         false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CloudEmailConfig::ValidateEmail(c.address), c.valid) << c.address;
    }
}

TEST(DotNetRegexTest, TheTranslationRewritesOnlyWhatDiffers) {
    struct Case {
        const char* dotNet;
        const char* pcre;
    } cases[] = {
        {R"(\w+)", R"([\p{L}\p{Mn}\p{Nd}\p{Pc}]+)"},
        {R"([-\w.])", R"([-\p{L}\p{Mn}\p{Nd}\p{Pc}.])"},
        {R"(\d{1,3}\D)", R"(\p{Nd}{1,3}\P{Nd})"},
        {R"(\W)", R"([^\p{L}\p{Mn}\p{Nd}\p{Pc}])"},
        {R"((?(")a|b))", R"((?(?=")a|b))"},
        {R"((?(\[)a|b))", R"((?(?=\[)a|b))"},
        {R"((?(1)a|b))", R"((?(1)a|b))"},
        {R"((?(?=x)a|b))", R"((?(?=x)a|b))"},
        {R"([\]\w])", R"([\]\p{L}\p{Mn}\p{Nd}\p{Pc}])"},
        {R"(\\w)", R"(\\w)"},
        {R"(\.\$\{)", R"(\.\$\{)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dotNet);
        auto translated = DotNetRegex::Translate(c.dotNet);
        ASSERT_TRUE(translated) << translated.ErrorText();
        EXPECT_EQ(*translated, c.pcre);
    }
    auto untranslatable = DotNetRegex::Translate(R"([\W])");
    ASSERT_FALSE(untranslatable);
    EXPECT_NE(untranslatable.ErrorText().find("\\W"), std::string::npos);
    auto unclosed = DotNetRegex::Compile("(unclosed", false);
    ASSERT_FALSE(unclosed);
    EXPECT_NE(unclosed.ErrorText().find("offset"), std::string::npos);
}

}  // namespace
