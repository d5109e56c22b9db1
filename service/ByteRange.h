#pragma once

#include <cstdint>
#include <string_view>

// One "Range: bytes=..." request header judged against a file of `size` bytes. Only single ranges are
// served as 206; a header we do not serve (another unit, several ranges) is ignored and the whole
// file goes out, which a client must accept.
struct ByteRange {
    enum class Kind { Whole, Partial, Unsatisfiable };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0;  // Partial: inclusive bounds, clamped to the file
    std::uint64_t last = 0;

    static ByteRange Parse(std::string_view header, std::uint64_t size);
    std::uint64_t Length() const { return last - first + 1; }
};
