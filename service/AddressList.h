#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A list of IP addresses and networks ("127.0.0.1", "::1", "10.0.0.0/8", "fd00::/8"), for the
// settings that name who may do something: the proxies whose X-Forwarded-For is believed, the
// addresses that may read /metrics. An IPv4 address written as IPv6 ("::ffff:10.1.2.3", as a dual
// stack socket reports it) is judged as the IPv4 address.
class AddressList {
public:
    // None with `error` naming the first entry that is no address or network.
    static std::optional<AddressList> Parse(const std::vector<std::string>& entries, std::string* error);

    bool Contains(std::string_view address) const;
    bool empty() const { return entries_.empty(); }

private:
    struct Entry {
        bool v6 = false;
        unsigned char bytes[16] = {};
        int prefix = 0;  // bits that must match
    };
    std::vector<Entry> entries_;
};
