/*
 * Rewrites a .NET pattern into PCRE2's spelling, compiles the result once and then matches
 * subjects against the compiled code. Compile runs Translate first and hands a translation failure
 * straight back, so PCRE2 sees only translated text and the offsets in its error messages count in
 * that text, not in the .NET pattern. Copies of a DotNetRegex share one compiled pattern; IsMatch
 * only reads it and creates its own match data for each call.
 */
#include "support/DotNetRegex.h"

// Must be defined before pcre2.h is included: it makes the plain pcre2_ names stand for the 8-bit
// functions, which take the UTF-8 bytes held here.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

// Kept without brackets so it can be dropped into an open class as well as wrapped in "[...]" or
// "[^...]".
constexpr std::string_view kWordClass = "\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}";

}  // namespace

struct DotNetRegex::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

Result<std::string> DotNetRegex::Translate(std::string_view p) {
    std::string out;
    bool inClass = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        // Escapes are handled before the class state, so "\]" does not end a class and "\[" does
        // not start one. A lone backslash at the end of the pattern fails this test and is copied
        // as it is, leaving PCRE2 to judge it.
        if (c == '\\' && i + 1 < p.size()) {
            char e = p[++i];
            switch (e) {
                case 'w':
                    out += inClass ? std::string(kWordClass) : "[" + std::string(kWordClass) + "]";
                    break;
                case 'W':
                    if (inClass) return Fail("\\W inside a character class has no translation");
                    out += "[^" + std::string(kWordClass) + "]";
                    break;
                case 'd':
                    out += "\\p{Nd}";
                    break;
                case 'D':
                    out += "\\P{Nd}";
                    break;
                default:
                    // Both characters are consumed together, so in "\\w" the second backslash is
                    // not read as the start of a "\w".
                    out += c;
                    out += e;
            }
            continue;
        }
        if (inClass) {
            if (c == ']') inClass = false;
            out += c;
            continue;
        }
        if (c == '[') {
            inClass = true;
            out += c;
            // A ']' first in a class (after an optional '^') is a literal, in both engines.
            if (i + 1 < p.size() && p[i + 1] == '^') out += p[++i];
            if (i + 1 < p.size() && p[i + 1] == ']') out += p[++i];
            continue;
        }
        // For "(?(a)b|c)", i moves to the second "(", next is 'a', and the output becomes
        // "(?(?=a)b|c)". "(?(1)" gets nothing inserted because of the digit.
        if (p.substr(i, 3) == "(?(") {
            out += "(?(";
            i += 2;
            char next = i + 1 < p.size() ? p[i + 1] : '\0';
            if (next != '?' && !(next >= '0' && next <= '9')) out += "?=";
            continue;
        }
        out += c;
    }
    return out;
}

Result<DotNetRegex> DotNetRegex::Compile(std::string_view dotNetPattern, bool ignoreCase) {
    Result<std::string> translated = Translate(dotNetPattern);
    if (!translated) return std::move(translated).TakeFailure();
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    // Fixes the newline whatever default the PCRE2 library was built with; "." and "$" depend on
    // it.
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    uint32_t options = PCRE2_UTF | PCRE2_UCP | (ignoreCase ? PCRE2_CASELESS : 0u);
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated->data()), translated->size(),
                                         options, &code, &offset, context);
    pcre2_compile_context_free(context);
    if (!compiled) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(code, buffer, sizeof buffer);
        return Fail(reinterpret_cast<const char*>(buffer) + std::string(" at offset ") +
                    std::to_string(offset));
    }
    // The result is not checked because JIT is only a speed-up: without it pcre2_match uses the
    // interpreter.
    pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE);
    auto holder = std::make_shared<Code>();
    holder->code = compiled;
    return DotNetRegex(std::move(holder));
}

bool DotNetRegex::IsMatch(std::string_view subject) const {
    // A moved-from object has an empty code_ and matches nothing.
    if (!code_ || !code_->code) return false;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
    int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                         data, nullptr);
    pcre2_match_data_free(data);
    // Negative: no match, or a subject that is not valid UTF-8 (refused as a whole).
    return rc >= 0;
}
