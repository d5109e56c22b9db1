#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

// FNV-1a, 64 bit, over bytes and plain values: a fast digest for telling whether what is drawn
// changed from one frame to the next. Not for anything an adversary chooses or where a collision
// does harm (a collision here costs at most one frame not redrawn).
class Fnv1a {
public:
    static constexpr std::uint64_t kOffsetBasis = 14695981039346656037ull;
    static constexpr std::uint64_t kPrime = 1099511628211ull;

    Fnv1a& Bytes(const void* data, std::size_t size) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            h_ ^= b[i];
            h_ *= kPrime;
        }
        return *this;
    }
    // The value's bytes as they lie in memory (so only for types without padding).
    template <class T>
    Fnv1a& Value(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>, "hash the members of a type that is not plain bytes");
        return Bytes(&v, sizeof(T));
    }
    // -0 and 0 draw the same, so they hash the same.
    Fnv1a& Float(float f) {
        if (f == 0) f = 0;
        return Value(f);
    }
    // One 64-bit word at once (FNV-1a over words rather than bytes): cheaper where the inputs are
    // digests themselves.
    Fnv1a& Word(std::uint64_t w) {
        h_ = (h_ ^ w) * kPrime;
        return *this;
    }
    // The length first, so that ("ab", "c") and ("a", "bc") differ.
    Fnv1a& Str(std::string_view s) {
        Value(s.size());
        return Bytes(s.data(), s.size());
    }

    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = kOffsetBasis;
};
