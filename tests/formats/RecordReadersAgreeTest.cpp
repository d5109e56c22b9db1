/*
 * Reads the same JSON text into a record in two ways and compares the outcomes. One way parses a
 * complete document and converts it; the other walks the text straight into the record and falls
 * back to the tolerant reader when the walk gives up. Both results are reduced to a Reading, with
 * the record written back as JSON, so one comparison serves four record types. The test runs this
 * over a fixed table of files plus whatever else lies in four of the corpus folders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "codec/Json.h"
#include "formats/LanguageSourceData.h"
#include "formats/ModelSourceData.h"
#include "formats/ProductModule.h"
#include "formats/ProductVersion.h"

// The files the app reads are read by walking their text into the records; whatever the walk
// leaves goes through the document reader. On the sample content and on every seed of the fuzz
// corpora, both must give the same records and the same warnings, and the walk must take the
// well-formed files itself.

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, which the test rejects before comparing anything.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What one reader made of a text. The record is kept as JSON text, so two can be compared as
// strings and a mismatch is readable in the failure message; it stays empty when reading failed.
struct Reading {
    bool ok = false;
    bool walked = false;
    std::string record;
    std::vector<std::string> warnings;
};

// The reference side: a text that doesn't parse returns with ok false and no warnings, and walked
// stays false on this path.
template <class T>
Reading ByDocument(const std::string& text) {
    Reading r;
    auto j = JsonUtility::Parse(text);
    if (!j) return r;
    auto value = JsonUtility::FromJsonValueTolerant<T>(*j, r.warnings);
    r.ok = value.has_value();
    if (value) r.record = JsonUtility::ToJson(*value);
    return r;
}

template <class T>
Reading ByText(const std::string& text) {
    Reading r;
    {
        json_detail::StreamDocument doc(text);
        T value{};
        // Any outcome other than Read counts as not walked, even if part of the value was already
        // filled in; that value is dropped at the end of this block.
        r.walked = json_detail::StreamRead(doc, value, true, &r.warnings, JsonUtility::kMaxObjectKeys) ==
                   json_detail::StreamOutcome::Read;
        if (r.walked) {
            r.ok = true;
            r.record = JsonUtility::ToJson(value);
            return r;
        }
    }
    // The abandoned walk may already have added warnings. The fallback starts again from the
    // beginning of the text, so keeping them could report the same problem twice and break the
    // comparison.
    r.warnings.clear();
    auto value = JsonUtility::FromJsonTolerant<T>(text, r.warnings);
    r.ok = value.has_value();
    if (value) r.record = JsonUtility::ToJson(*value);
    return r;
}

enum class Kind { Catalogue, Language, ModuleData, Version };

// Two failures agree as well, as long as their warnings match. Without mustWalk the walk may
// succeed or give up; with it, a correct result that came through the fallback still fails.
template <class T>
void ExpectAgreement(const std::string& text, bool mustWalk) {
    const Reading document = ByDocument<T>(text);
    const Reading walked = ByText<T>(text);
    EXPECT_EQ(walked.ok, document.ok);
    EXPECT_EQ(walked.record, document.record);
    EXPECT_EQ(walked.warnings, document.warnings);
    if (mustWalk) {
        EXPECT_TRUE(walked.walked) << "left to the document reader";
    }
}

TEST(RecordReaders, AgreeOnTheSamplesAndTheFuzzSeeds) {
    const fs::path source = FIXLANE_SOURCE_DIR;
    struct Case {
        fs::path file;
        Kind kind;
        bool mustWalk;
    };
    // The seeds under fuzz/corpus/json are compared because they are listed here; that folder is
    // not among those scanned below, so a new seed there needs its own entry.
    std::vector<Case> cases = {
        {"samples/catalogue.json", Kind::Catalogue, true},
        {"samples/language.json", Kind::Language, true},
        {"fuzz/corpus/catalogue/samples.json", Kind::Catalogue, true},
        {"fuzz/corpus/catalogue/wrong-types.json", Kind::Catalogue, false},
        {"fuzz/corpus/language/repeated-block.json", Kind::Language, false},
        {"fuzz/corpus/language/samples-cut.json", Kind::Language, false},
        {"fuzz/corpus/moduledata/full.json", Kind::ModuleData, true},
        {"fuzz/corpus/moduledata/empty-language.json", Kind::ModuleData, false},
        {"fuzz/corpus/version/version.json", Kind::Version, true},
        {"fuzz/corpus/version/partial.json", Kind::Version, false},
        {"fuzz/corpus/json/catalogue.json", Kind::Catalogue, false},
        {"fuzz/corpus/json/language.json", Kind::Language, false},
        {"fuzz/corpus/json/nested.json", Kind::ModuleData, false},
        {"fuzz/corpus/json/scalars.json", Kind::Version, false},
    };
    // Seeds added to the corpora later are compared too, whether or not they are listed above.
    const std::vector<std::pair<const char*, Kind>> corpora = {{"fuzz/corpus/catalogue", Kind::Catalogue},
                                                               {"fuzz/corpus/language", Kind::Language},
                                                               {"fuzz/corpus/moduledata", Kind::ModuleData},
                                                               {"fuzz/corpus/version", Kind::Version}};
    // Taken before the scan appends to the table, so the search for known files covers the
    // original entries alone.
    const std::size_t listed = cases.size();
    for (const auto& [folder, kind] : corpora)
        for (const auto& entry : fs::directory_iterator(source / folder)) {
            // Made relative to match the form used in the table:
            // <source>/fuzz/corpus/version/partial.json becomes fuzz/corpus/version/partial.json,
            // is found there and keeps its listed mustWalk instead of being added a second time.
            const fs::path file = fs::relative(entry.path(), source);
            bool known = false;
            for (std::size_t i = 0; i < listed; ++i) known = known || cases[i].file == file;
            if (!known) cases.push_back({file, kind, false});
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        const std::string text = ReadText(source / c.file);
        ASSERT_FALSE(text.empty());
        // The record type is a template argument and has to be fixed at compile time, so the kind
        // is turned into one here. A new Kind needs a case, or its files would pass without being
        // compared.
        switch (c.kind) {
            case Kind::Catalogue:
                ExpectAgreement<ProductModule>(text, c.mustWalk);
                break;
            case Kind::Language:
                ExpectAgreement<LanguageSourceData>(text, c.mustWalk);
                break;
            case Kind::ModuleData:
                ExpectAgreement<ModelSourceData>(text, c.mustWalk);
                break;
            case Kind::Version:
                ExpectAgreement<ProductVersion>(text, c.mustWalk);
                break;
        }
    }
}

}  // namespace
