#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

// Reading packages.json: every helper names the place of a fault ("kinds.desktop.parts[2].size")
// by throwing SourceFault, which the packer turns into the run's error.
namespace package_source {

using Json = nlohmann::json;

struct SourceFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A name that is one plain file-name piece of letters, digits and underscores.
bool FileSystemSafe(const std::string& name);

const Json& Member(const Json& j, const char* key, const std::string& at);
// The array at `key`; an empty one when it is missing (a fault when `required`).
const Json& Array(const Json& j, const char* key, const std::string& at, bool required = false);
int Integer(const Json& j, const char* key, const std::string& at, int fallback = 0);
bool Flag(const Json& j, const char* key, const std::string& at);
float Number(const Json& j, const char* key, const std::string& at, float fallback);
std::string Plain(const Json& j, const char* key, const std::string& at);
// A text in one language: a plain string is every language's; an object maps language ids
// ("0", "1", ...) to texts, and a language it leaves out gets the English ("0") text.
std::string Localised(const Json& j, const char* key, const std::string& at, int language);
// A list of plain names (part names, for instance); empty when missing.
std::vector<std::string> Names(const Json& j, const char* key, const std::string& at);
// "#RRGGBB" as three components from 0 to 1.
void HexColor(const Json& j, const char* key, const std::string& at, float out[3]);

}  // namespace package_source
