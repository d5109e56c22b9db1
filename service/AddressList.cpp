/*
 * Turns configured addresses and networks into bytes with a prefix length, and tests whether an
 * address falls into one of them. Parse and Contains both go through ParseAddress, so an
 * IPv4-mapped address becomes plain IPv4 on either side and the two forms match each other. One
 * bad entry refuses the whole list, and an empty list contains nothing.
 */
#include "service/AddressList.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace {

// The address's bytes: 4 for IPv4 (also when written as an IPv4-mapped IPv6 address), 16 for IPv6.
bool ParseAddress(std::string_view text, bool& v6, unsigned char* bytes) {
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    if (inet_pton(AF_INET, copy.c_str(), bytes) == 1) {
        v6 = false;
        return true;
    }
    unsigned char six[16];
    if (inet_pton(AF_INET6, copy.c_str(), six) != 1) return false;
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(six, kMapped, 12) == 0) {
        v6 = false;
        std::memcpy(bytes, six + 12, 4);
        return true;
    }
    v6 = true;
    std::memcpy(bytes, six, 16);
    return true;
}

}  // namespace

std::optional<AddressList> AddressList::Parse(const std::vector<std::string>& entries, std::string* error) {
    AddressList list;
    for (const auto& text : entries) {
        Entry e;
        std::string_view address = text;
        const auto slash = address.find('/');
        // -1 means no prefix was written and becomes the full width below; -2 marks an unreadable
        // one, such as "/" or "/8x", so that it is refused instead of taken as a single address.
        int prefix = -1;
        if (slash != std::string_view::npos) {
            std::string_view bits = address.substr(slash + 1);
            auto r = std::from_chars(bits.data(), bits.data() + bits.size(), prefix);
            if (r.ec != std::errc() || r.ptr != bits.data() + bits.size() || bits.empty()) prefix = -2;
            address = address.substr(0, slash);
        }
        const bool ok = ParseAddress(address, e.v6, e.bytes);
        const int width = e.v6 ? 128 : 32;
        if (prefix == -1) prefix = width;
        if (!ok || prefix < 0 || prefix > width) {
            if (error) *error = "\"" + text + "\" is no IP address or network";
            return std::nullopt;
        }
        e.prefix = prefix;
        list.entries_.push_back(e);
    }
    return list;
}

bool AddressList::Contains(std::string_view address) const {
    bool v6 = false;
    unsigned char bytes[16] = {};
    if (!ParseAddress(address, v6, bytes)) return false;
    for (const auto& e : entries_) {
        if (e.v6 != v6) continue;
        // A prefix of 0 compares no bytes and no bits, so it matches every address of its family.
        const int full = e.prefix / 8, rest = e.prefix % 8;
        if (std::memcmp(e.bytes, bytes, static_cast<std::size_t>(full)) != 0) continue;
        if (rest) {
            const unsigned char mask = static_cast<unsigned char>(0xFF << (8 - rest));
            if ((e.bytes[full] & mask) != (bytes[full] & mask)) continue;
        }
        return true;
    }
    return false;
}
