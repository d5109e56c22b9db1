#pragma once

#include <string>

// Why packing failed: the source file at fault (relative to the source folder when it is one) and
// what is wrong with it.
struct PackError {
    std::string file;
    std::string reason;

    std::string Text() const { return file.empty() ? reason : file + ": " + reason; }
};
