/*
 * Reads typed values out of parsed JSON and throws a SourceFault when one has the wrong form. The
 * caller passes the object's own path in `at`, and the messages are built by adding the key to it.
 * A missing key usually yields a fallback or an empty value, but Member, HexColor and a required
 * Array treat it as a fault. Names and HexColor read through Array and Plain, so they share those
 * checks.
 */
#include "tools/pack/PackageSource.h"

#include <cstdint>

namespace package_source {

bool FileSystemSafe(const std::string& name) {
    return !name.empty() &&
           name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") ==
               std::string::npos;
}

// The reference points into `j`, which has to outlive it. Only presence is checked: a null value
// counts as present and is returned.
const Json& Member(const Json& j, const char* key, const std::string& at) {
    auto it = j.find(key);
    if (it == j.end()) throw SourceFault(at + " needs \"" + key + "\"");
    return *it;
}

const Json& Array(const Json& j, const char* key, const std::string& at, bool required) {
    // Static, so the reference returned for a missing key stays valid after the call.
    static const Json empty = Json::array();
    auto it = j.find(key);
    if (it == j.end()) {
        if (required) throw SourceFault(at + " needs an array \"" + key + "\"");
        return empty;
    }
    if (!it->is_array()) throw SourceFault(at + "." + key + " must be an array");
    return *it;
}

int Integer(const Json& j, const char* key, const std::string& at, int fallback) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    // Checked at 64 bits before narrowing: 3000000000 is an integer in JSON but above INT32_MAX,
    // so it faults instead of wrapping.
    if (!it->is_number_integer() || it->get<std::int64_t>() < INT32_MIN ||
        it->get<std::int64_t>() > INT32_MAX)
        throw SourceFault(at + "." + key + " must be an integer");
    return it->get<int>();
}

bool Flag(const Json& j, const char* key, const std::string& at) {
    auto it = j.find(key);
    if (it == j.end()) return false;
    if (!it->is_boolean()) throw SourceFault(at + "." + key + " must be true or false");
    return it->get<bool>();
}

float Number(const Json& j, const char* key, const std::string& at, float fallback) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_number()) throw SourceFault(at + "." + key + " must be a number");
    return it->get<float>();
}

std::string Plain(const Json& j, const char* key, const std::string& at) {
    auto it = j.find(key);
    if (it == j.end()) return {};
    if (!it->is_string()) throw SourceFault(at + "." + key + " must be a string");
    return it->get<std::string>();
}

std::string Localised(const Json& j, const char* key, const std::string& at, int language) {
    auto it = j.find(key);
    if (it == j.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (!it->is_object())
        throw SourceFault(at + "." + key + " must be a string or an object of texts by language id");
    // All entries are checked before one is chosen, so a bad text faults whichever language is
    // asked for.
    for (const auto& [id, text] : it->items())
        if (!text.is_string()) throw SourceFault(at + "." + key + "." + id + " must be a string");
    if (auto own = it->find(std::to_string(language)); own != it->end()) return own->get<std::string>();
    if (auto english = it->find("0"); english != it->end()) return english->get<std::string>();
    return {};
}

std::vector<std::string> Names(const Json& j, const char* key, const std::string& at) {
    std::vector<std::string> names;
    for (const Json& n : Array(j, key, at)) {
        if (!n.is_string() || n.get_ref<const std::string&>().empty())
            throw SourceFault(at + "." + key + " must hold names");
        names.push_back(n.get<std::string>());
    }
    return names;
}

void HexColor(const Json& j, const char* key, const std::string& at, float out[3]) {
    const std::string hex = Plain(j, key, at);
    // Plain gives an empty string for a missing key, which fails the length check, so the colour
    // is mandatory. Past this test std::stoul sees six hex digits and cannot throw.
    if (hex.size() != 7 || hex[0] != '#' ||
        hex.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        throw SourceFault(at + "." + key + " must be \"#RRGGBB\"");
    // "#FF8000" splits into 255, 128 and 0, which become 1.0, about 0.502 and 0.0.
    const unsigned long rgb = std::stoul(hex.substr(1), nullptr, 16);
    out[0] = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(rgb & 0xFF) / 255.0f;
}

}  // namespace package_source
