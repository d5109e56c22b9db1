/*
 * Prints which call was misused, then aborts the process.
 */
#include "core/Result.h"

#include <cstdio>
#include <cstdlib>

void ResultMisuse(const char* what) {
    std::fprintf(stderr, "Result misuse: %s\n", what);
    std::abort();
}
