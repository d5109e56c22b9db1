/*
 * Reads a data set from two texts, an XML list of target names and a JSON object describing one of
 * them, and returns the combined content or nothing plus a reason. Read loads both files and hands
 * them to Parse, which takes the XML first because the JSON's target must be among its names.
 * Markers are checked next, then the parts are merged into one bounding box. The first problem
 * ends the work, and content filled so far is discarded. No state outlives a call.
 */
#include "ar/ArDataSetFile.h"

#include <expat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <type_traits>

#include "storage/FileSystem.h"

namespace {

using Json = nlohmann::json;

// Returns false so that bool functions can report and leave in one statement; those returning an
// optional call it and then return nullopt. A null error means the caller doesn't want the reason.
bool Fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

// The description is read with expat. Data sets come from outside, so a document type declaration
// may declare no entity at all (no internal expansion, nothing external is ever fetched: expat
// reads only the bytes it is given, and parameter entities are never parsed); a document that
// tries is refused as a whole.
struct TargetReader {
    // Borrowed from ParseTargets, which owns the parser and frees it on return.
    XML_Parser parser = nullptr;
    std::vector<std::string>* targets = nullptr;
    std::set<std::string> seen;
    // Also serves as the refused flag: non-empty means the document is rejected, even if some
    // names were already collected.
    std::string failure;

    void Stop(std::string reason) {
        // Expat may still deliver some callbacks after a stop, so the first reason is kept and
        // later ones are ignored.
        if (failure.empty()) failure = std::move(reason);
        // XML_FALSE makes the stop final rather than a pause, and XML_Parse then returns an error
        // status.
        XML_StopParser(parser, XML_FALSE);
    }
};

void OnStart(void* user, const XML_Char* name, const XML_Char** attributes) {
    auto* r = static_cast<TargetReader*>(user);
    if (!r->failure.empty() || std::strcmp(name, "ModelTarget") != 0) return;
    std::string target;
    // Expat passes attributes as alternating name and value pointers ended by a null, hence the
    // step of two.
    for (const XML_Char** a = attributes; a && a[0]; a += 2)
        if (std::strcmp(a[0], "name") == 0) target = a[1];
    if (target.empty()) return r->Stop("a ModelTarget element of the description has no name");
    // The set only detects repeats; the vector keeps document order, which a sorted set would
    // lose.
    if (!r->seen.insert(target).second) return r->Stop("the description names target " + target + " twice");
    r->targets->push_back(std::move(target));
}

// Declarations come before the root element, so a refused document stops here before any target is
// collected.
void OnEntityDeclaration(void* user, const XML_Char* name, int, const XML_Char*, int, const XML_Char*,
                         const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<TargetReader*>(user)->Stop(std::string("the description declares entity ") + name +
                                           ", which data sets may not");
}

// Expat would otherwise report an undeclared reference in an internal subset as merely skipped.
void OnSkippedEntity(void* user, const XML_Char* name, int) {
    static_cast<TargetReader*>(user)->Stop(std::string("the description refers to entity ") + name +
                                           ", which is not one of XML's own");
}

// XML_Parse takes its length as an int, so a longer text must be refused before the cast below.
// Parse can be called directly, without the file size limit that Read applies.
bool ParseTargets(const std::string& xml, std::vector<std::string>& targets, std::string* error) {
    if (xml.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return Fail(error, "the description is too large");
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate(nullptr), &XML_ParserFree);
    if (!parser) return Fail(error, "no memory to read the description");
    TargetReader reader;
    reader.parser = parser.get();
    reader.targets = &targets;
    XML_SetUserData(parser.get(), &reader);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetStartElementHandler(parser.get(), &OnStart);
    XML_SetEntityDeclHandler(parser.get(), &OnEntityDeclaration);
    XML_SetSkippedEntityHandler(parser.get(), &OnSkippedEntity);
    // XML_TRUE marks this as the final piece, so a document cut off before its root closes is an
    // error.
    const XML_Status status = XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    // Checked before the status, because a handler's stop also yields an error status and would
    // otherwise be reported as malformed XML instead of with its own reason.
    if (!reader.failure.empty()) return Fail(error, reader.failure);
    if (status != XML_STATUS_OK)
        return Fail(error, "the description is not an XML document: " +
                               std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
                               std::to_string(XML_GetCurrentLineNumber(parser.get())));
    if (targets.empty()) return Fail(error, "the description names no ModelTarget");
    return true;
}

// Writes `out` only once all three numbers have passed, so a failed read leaves it unchanged. With
// nonNegative, zero is still accepted, which allows a flat part.
bool ReadTriple(const Json& part, const char* key, Vector3& out, bool nonNegative) {
    auto it = part.find(key);
    if (it == part.end() || !it->is_array() || it->size() != 3) return false;
    float v[3];
    for (int k = 0; k < 3; ++k) {
        if (!(*it)[k].is_number()) return false;
        v[k] = (*it)[k].get<float>();
        if (!std::isfinite(v[k]) || (nonNegative && v[k] < 0)) return false;
    }
    out = {v[0], v[1], v[2]};
    return true;
}

bool ReadMarkers(const Json& data, ArDataSetContent& content, std::string* error) {
    auto list = data.find("markers");
    // Without a marker list the dictionary isn't looked at; with one, even an empty list, it is
    // required.
    if (list == data.end()) return true;
    if (!list->is_array()) return Fail(error, "the target data's \"markers\" is not an array");
    auto dictionary = data.find("markerDictionary");
    if (dictionary == data.end() || !dictionary->is_string() || dictionary->get<std::string>().empty())
        return Fail(error, "the target data lists markers but names no \"markerDictionary\"");
    content.markerDictionary = dictionary->get<std::string>();
    std::set<int> ids;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json& m = (*list)[i];
        const std::string at = "marker " + std::to_string(i) + " of the target data";
        ArMarker marker;
        auto id = m.is_object() ? m.find("id") : m.end();
        // The range is tested as long long before narrowing to int; otherwise 4294967296 could
        // wrap to 0 and pass. A non-object entry also fails here, so the lookups below always work
        // on an object.
        if (id == m.end() || !id->is_number_integer() || id->get<long long>() < 0 ||
            id->get<long long>() > 100000)
            return Fail(error, at + " needs an \"id\" of 0 or more");
        marker.id = id->get<int>();
        auto size = m.find("size");
        if (size == m.end() || !size->is_number() || !(size->get<float>() > 0) ||
            !std::isfinite(size->get<float>()))
            return Fail(error, at + " needs a \"size\" above 0");
        marker.size = size->get<float>();
        if (!ReadTriple(m, "position", marker.position, false) ||
            !ReadTriple(m, "right", marker.right, false) || !ReadTriple(m, "up", marker.up, false))
            return Fail(error, at + " needs a \"position\", \"right\" and \"up\" of three numbers");
        const float r = marker.right.Length(), u = marker.up.Length();
        // Allows for rounded numbers in the file: a length of 0.995 passes, 1.02 doesn't. For unit
        // vectors, a dot product of 0.01 is about 0.6 degrees away from square.
        if (std::abs(r - 1) > 0.01f || std::abs(u - 1) > 0.01f ||
            std::abs(Vector3::Dot(marker.right, marker.up)) > 0.01f)
            return Fail(error, at + " needs \"right\" and \"up\" of unit length and square to each other");
        // Removes the length error let through above, so Corners gives edges of exactly `size`.
        // The small deviation from square stays.
        marker.right = marker.right * (1 / r);
        marker.up = marker.up * (1 / u);
        if (auto place = m.find("place"); place != m.end() && place->is_string()) marker.place = *place;
        if (!ids.insert(marker.id).second)
            return Fail(error, "the target data lists marker " + std::to_string(marker.id) + " twice");
        content.markers.push_back(std::move(marker));
    }
    return true;
}

}  // namespace

// Half an edge along each direction from the centre. With size 0.05, position (0.06, 0.3, -0.195)
// and the default axes, the top left corner is (0.035, 0.325, -0.195).
std::vector<Vector3> ArMarker::Corners() const {
    const Vector3 r = right * (size * 0.5f), u = up * (size * 0.5f);
    return {position - r + u, position + r + u, position + r - u, position - r - u};
}

// Only a lower-case ".xml" ending is replaced: "a/b.xml" gives "a/b.dat", while "a/b.XML" gives
// "a/b.XML.dat".
std::string ArDataSetFile::TargetDataPath(const std::string& xmlPath) {
    std::string stem = xmlPath;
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

std::optional<ArDataSetContent> ArDataSetFile::Parse(const std::string& xml, const std::string& dat,
                                                     std::string* error) {
    ArDataSetContent content;
    if (!ParseTargets(xml, content.targets, error)) return std::nullopt;

    // The false argument turns exceptions off, so malformed JSON comes back as a discarded value,
    // tested next.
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
    for (const std::string& t : content.targets) listed |= t == content.describedTarget;
    if (!listed) {
        Fail(error, "the target data describes " + content.describedTarget +
                        ", which the description does not list");
        return std::nullopt;
    }
    // Must come before the parts, since a target without parts returns early below and would lose
    // its markers.
    if (!ReadMarkers(data, content, error)) return std::nullopt;
    auto parts = data.find("parts");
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
            Fail(error, "part " + std::to_string(i) +
                            " of the target data needs a \"position\" and a \"size\" of three numbers");
            return std::nullopt;
        }
        Vector3 a = centre - size * 0.5f, b = centre + size * 0.5f;
        // The first part sets both corners; starting from zero would pull the origin into the box.
        // Parts spanning x 1 to 3 and 4 to 6 give 1 to 6, so centre 3.5 and size 5.
        if (i == 0) {
            lo = a;
            hi = b;
        } else {
            lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
            hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
        }
    }
    // An empty array leaves lo and hi without a real box, so the default bounds stay, as when
    // "parts" is absent.
    if (!parts->empty()) content.bounds = {(lo + hi) * 0.5f, hi - lo};
    return content;
}
