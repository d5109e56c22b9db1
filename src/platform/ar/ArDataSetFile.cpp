/*
 * Loads an AR data set from two files: an XML description that lists target names, and a JSON file
 * beside it that describes one of those targets and its parts. Read fetches both and hands their
 * contents to Parse, which collects the names, checks that the described target is among them and
 * merges the part boxes into one. The XML is scanned by hand for the few tags and attributes
 * needed, not validated as a document. A failure yields no content, and the reason goes to the
 * caller's string if one was given.
 */
#include "ar/ArDataSetFile.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "storage/FileSystem.h"

namespace {

using Json = nlohmann::json;

// Returns false so that a check can report and leave in one statement; a null error just discards
// the reason.
bool Fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Decodes the predefined entities of an attribute value; false on any other '&'.
bool DecodeEntities(std::string_view raw, std::string& out) {
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    out.clear();
    // A single pass, so decoded output is not decoded again: "&amp;lt;" becomes "&lt;", not "<".
    // Numeric references such as "&#65;" are not in the table and make the decoding fail.
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] != '&') {
            out.push_back(raw[i++]);
            continue;
        }
        bool known = false;
        for (const auto& [entity, c] : kEntities)
            if (raw.substr(i, entity.size()) == entity) {
                out.push_back(c);
                i += entity.size();
                known = true;
                break;
            }
        if (!known) return false;
    }
    return true;
}

// The value of attribute `name` inside one start tag's text (after the element name), or none.
std::optional<std::string_view> Attribute(std::string_view tag, std::string_view name) {
    std::size_t i = 0;
    while (i < tag.size()) {
        while (i < tag.size() && (IsSpace(tag[i]) || tag[i] == '/')) ++i;
        std::size_t start = i;
        while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '=' && tag[i] != '/') ++i;
        std::string_view key = tag.substr(start, i - start);
        while (i < tag.size() && IsSpace(tag[i])) ++i;
        if (i >= tag.size() || tag[i] != '=') {
            // Spaces and slashes were skipped above, so an empty key here means that the tag's
            // text is used up.
            if (key.empty()) return std::nullopt;
            continue;  // an attribute without a value: not XML, but nothing of ours
        }
        ++i;
        while (i < tag.size() && IsSpace(tag[i])) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return std::nullopt;
        // The value runs to the next quote of the same kind, so the other kind may appear inside
        // it.
        char quote = tag[i++];
        std::size_t end = tag.find(quote, i);
        if (end == std::string_view::npos) return std::nullopt;
        // The whole key is compared, so a search for "name" passes over "fullname". The returned
        // view points into the tag's text, with its entities still encoded.
        if (key == name) return tag.substr(i, end - i);
        i = end + 1;
    }
    return std::nullopt;
}

bool ParseTargets(const std::string& xml, std::vector<std::string>& targets, std::string* error) {
    static constexpr std::string_view kElement = "ModelTarget";
    std::set<std::string> seen;
    bool anyElement = false;
    for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at)) {
        std::string_view rest = std::string_view(xml).substr(at);
        // Comments, declarations and processing instructions hold no targets.
        const char* close = nullptr;
        // The order matters: "<!" is also the start of a comment and of a CDATA section. Tested
        // first, it would end a comment at any ">" inside it, and a target that was commented out
        // after that point would be listed.
        if (rest.starts_with("<!--"))
            close = "-->";
        else if (rest.starts_with("<![CDATA["))
            close = "]]>";
        else if (rest.starts_with("<?"))
            close = "?>";
        else if (rest.starts_with("<!"))
            close = ">";
        if (close) {
            std::size_t end = xml.find(close, at);
            if (end == std::string::npos)
                return Fail(error, "the description ends inside a comment or declaration");
            at = end + std::strlen(close);
            continue;
        }
        std::size_t end = xml.find('>', at);
        if (end == std::string::npos) return Fail(error, "the description ends inside a tag");
        std::string_view tag = std::string_view(xml).substr(at + 1, end - at - 1);
        at = end + 1;
        if (tag.empty() || tag[0] == '/') continue;
        // Noted for any opening tag, so that text without elements and a document without targets
        // give different errors.
        anyElement = true;
        if (!tag.starts_with(kElement)) continue;
        std::string_view after = tag.substr(kElement.size());
        if (!after.empty() && !IsSpace(after[0]) && after[0] != '/') continue;  // <ModelTargetX>
        auto raw = Attribute(after, "name");
        std::string name;
        // A missing name, an entity that cannot be decoded and an empty name all end in the same
        // error.
        if (!raw || !DecodeEntities(*raw, name) || name.empty())
            return Fail(error, "a ModelTarget element of the description has no name");
        // Names are compared after decoding, so two spellings of one name count as a repeat. The
        // set only detects repeats; the vector keeps the document's order.
        if (!seen.insert(name).second) return Fail(error, "the description names target " + name + " twice");
        targets.push_back(std::move(name));
    }
    if (!anyElement) return Fail(error, "the description is not an XML document");
    if (targets.empty()) return Fail(error, "the description names no ModelTarget");
    return true;
}

// Accepts exactly three numbers and writes `out` only when all of them pass, so a failure leaves
// it untouched.
bool ReadTriple(const Json& part, const char* key, Vector3& out, bool nonNegative) {
    auto it = part.find(key);
    if (it == part.end() || !it->is_array() || it->size() != 3) return false;
    float v[3];
    for (int k = 0; k < 3; ++k) {
        if (!(*it)[k].is_number()) return false;
        v[k] = (*it)[k].get<float>();
        // JSON has no infinity, so the finite check is there for numbers beyond the range of a
        // float, such as 1e39. Negative values are refused only where the caller asks, as for
        // sizes.
        if (!std::isfinite(v[k]) || (nonNegative && v[k] < 0)) return false;
    }
    out = {v[0], v[1], v[2]};
    return true;
}

}  // namespace

std::string ArDataSetFile::TargetDataPath(const std::string& xmlPath) {
    std::string stem = xmlPath;
    // "sets/car.xml" gives "sets/car.dat". Any other ending is kept, and the comparison is
    // case-sensitive: "car.XML" gives "car.XML.dat". The length test comes first because the
    // subtraction would wrap on a shorter path.
    if (stem.size() >= 4 && stem.compare(stem.size() - 4, 4, ".xml") == 0) stem.resize(stem.size() - 4);
    return stem + ".dat";
}

std::optional<ArDataSetContent> ArDataSetFile::Read(const std::string& xmlPath, std::string* error) {
    std::string why;
    auto xml = FileSystem::ReadAllBytes(xmlPath, &why, kMaxFileBytes);
    if (!xml) {
        Fail(error, "no data set description at " + xmlPath + (why.empty() ? "" : ": " + why));
        return std::nullopt;
    }
    const std::string datPath = TargetDataPath(xmlPath);
    auto dat = FileSystem::ReadAllBytes(datPath, &why, kMaxFileBytes);
    if (!dat) {
        Fail(error, "no target data at " + datPath + (why.empty() ? "" : ": " + why));
        return std::nullopt;
    }
    return Parse(*xml, *dat, error);
}

// Works on contents already in memory and touches no files. The steps run from names to target to
// parts, and the first failure ends the call with no partial result.
std::optional<ArDataSetContent> ArDataSetFile::Parse(const std::string& xml, const std::string& dat,
                                                     std::string* error) {
    ArDataSetContent content;
    if (!ParseTargets(xml, content.targets, error)) return std::nullopt;

    Json data = Json::parse(dat, nullptr, false);
    if (data.is_discarded() || !data.is_object()) {
        Fail(error, "the target data is not a JSON object");
        return std::nullopt;
    }
    auto target = data.find("target");
    if (target == data.end() || !target->is_string()) {
        Fail(error, "the target data names no \"target\"");
        return std::nullopt;
    }
    content.describedTarget = target->get<std::string>();
    bool listed = false;
    // The described target must match a listed name exactly, or the two files do not belong
    // together.
    for (const std::string& t : content.targets) listed |= t == content.describedTarget;
    if (!listed) {
        Fail(error, "the target data describes " + content.describedTarget +
                        ", which the description does not list");
        return std::nullopt;
    }
    auto parts = data.find("parts");
    // Parts are optional: without them, or with an empty array, the bounds keep their default
    // value.
    if (parts == data.end()) return content;
    if (!parts->is_array()) {
        Fail(error, "the target data's \"parts\" is not an array");
        return std::nullopt;
    }
    Vector3 lo, hi;
    for (std::size_t i = 0; i < parts->size(); ++i) {
        const Json& p = (*parts)[i];
        Vector3 centre, size;
        if (!p.is_object() || !ReadTriple(p, "position", centre, false) ||
            !ReadTriple(p, "size", size, true)) {
            // The index in the message counts from 0, like the JSON array.
            Fail(error, "part " + std::to_string(i) +
                            " of the target data needs a \"position\" and a \"size\" of three numbers");
            return std::nullopt;
        }
        // A part is given by its centre and full size, so half the size goes each way: position 1
        // and size 4 on an axis span -1 to 3.
        Vector3 a = centre - size * 0.5f, b = centre + size * 0.5f;
        // The first part seeds the box. Growing it from a fixed starting point would stretch it to
        // include that point even when no part is near.
        if (i == 0) {
            lo = a;
            hi = b;
        } else {
            lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
            hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
        }
    }
    // Turns the corners back into centre and size: -1 and 5 on an axis give centre 2 and size 6.
    if (!parts->empty()) content.bounds = {(lo + hi) * 0.5f, hi - lo};
    return content;
}
