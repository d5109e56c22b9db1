/*
 * Builds a zip archive in memory from entries kept in the order they were added. Finish makes one
 * pass, writing each entry's local header and data to the output while collecting its central
 * directory record in a second string. That directory and the end record follow the last entry,
 * since they need the offsets found on the way. Finish changes nothing in the object.
 */
#include "tools/pack/StoredZip.h"

#include <array>
#include <cstdint>

namespace {

// The standard zip CRC-32, taken a byte at a time through a table built on first use. Empty input,
// as for a directory, gives 0 because the two inversions cancel.
std::uint32_t Crc32(const std::string& bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Zip fields are little-endian, so the low byte goes first.
void Put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// 2020-01-01 00:00:00 in MS-DOS form.
constexpr std::uint32_t kDosTime = 0;
// Year since 1980, month and day in 7, 4 and 5 bits: 40, 1 and 1 give 0x5021.
constexpr std::uint32_t kDosDate = ((2020 - 1980) << 9) | (1 << 5) | 1;

}  // namespace

void StoredZip::Add(std::string name, std::string bytes) {
    entries_.emplace_back(std::move(name), std::move(bytes));
}

std::string StoredZip::Finish() const {
    std::string out, central;
    for (const auto& [name, bytes] : entries_) {
        const std::uint32_t crc = Crc32(bytes);
        const auto size = static_cast<std::uint32_t>(bytes.size());
        // Must be read before the header is written, as the directory points at the header's first
        // byte. A first entry named "a" with 2 bytes takes 30 + 1 + 2, so the next offset is 33.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const bool directory = !name.empty() && name.back() == '/';
        Put32(out, 0x04034b50);
        Put16(out, 20);      // version needed
        Put16(out, 0x0800);  // UTF-8 names
        Put16(out, 0);       // stored
        Put16(out, kDosTime);
        Put16(out, kDosDate);
        Put32(out, crc);
        // Compressed and plain size, equal because the data is stored.
        Put32(out, size);
        Put32(out, size);
        Put16(out, static_cast<std::uint32_t>(name.size()));
        Put16(out, 0);
        out += name;
        out += bytes;

        Put32(central, 0x02014b50);
        Put16(central, (3 << 8) | 20);  // made by Unix
        Put16(central, 20);
        Put16(central, 0x0800);
        Put16(central, 0);
        Put16(central, kDosTime);
        Put16(central, kDosDate);
        Put32(central, crc);
        Put32(central, size);
        Put32(central, size);
        Put16(central, static_cast<std::uint32_t>(name.size()));
        Put16(central, 0);  // extra
        Put16(central, 0);  // comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        // Unix mode in the high half: a regular file 0644 or a directory 0755.
        Put32(central, (directory ? 0040755u : 0100644u) << 16 | (directory ? 0x10u : 0u));
        Put32(central, offset);
        central += name;
    }
    // Taken before the directory is appended, so it marks where the directory starts.
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // Entries on this disk, then in the whole archive; a single-disk archive has the same count in
    // both.
    Put16(out, static_cast<std::uint32_t>(entries_.size()));
    Put16(out, static_cast<std::uint32_t>(entries_.size()));
    Put32(out, static_cast<std::uint32_t>(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}
