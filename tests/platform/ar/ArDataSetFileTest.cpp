/*
 * Checks how ArDataSetFile turns a data set's XML description and the JSON target data beside it
 * into one content object, or refuses them with a reason. Parse gets both texts directly: good
 * input is compared field by field, bad input must yield no content and an error holding a given
 * phrase. Read is tried on a temporary folder that gains its files one at a time. Tables of cases
 * name the failing row through SCOPED_TRACE.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ar/ArDataSetFile.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Names the same target as kDat. Parse refuses target data that describes a target the XML does
// not list, so a rename here must be made there too.
const char* kXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<QCARConfig>
  <Tracking>
    <ModelTarget name="Latitude_Base" />
  </Tracking>
</QCARConfig>
)";
// A part is a box given by its centre and full size, so Battery at y 0.2 with height 0.1 fills
// 0.15 to 0.25.
const char* kDat =
    R"({"target": "Latitude_Base", "parts": [{"name": "BaseCover", "position": [0, 0.06, 0], "size": [3.4, 0.12, 2.3]},
                                              {"name": "Battery", "position": [0, 0.2, -0.6], "size": [2.4, 0.1, 0.8]}]})";

TEST(ArDataSetFile, ReadsTheTargetsAndTheBoxAroundTheParts) {
    std::string error;
    auto content = ArDataSetFile::Parse(kXml, kDat, &error);
    ASSERT_TRUE(content) << error;
    EXPECT_EQ(content->targets, std::vector<std::string>{"Latitude_Base"});
    EXPECT_EQ(content->describedTarget, "Latitude_Base");
    // x -1.7..1.7, y 0..0.25, z -1.15..1.15
    EXPECT_NEAR(content->bounds.centre.x, 0, 1e-6);
    // The cover starts at 0.06 - 0.06 = 0 and the battery ends at 0.2 + 0.05 = 0.25, so the middle
    // is 0.125. Averaging the part centres would give 0.13 instead.
    EXPECT_NEAR(content->bounds.centre.y, 0.125f, 1e-6);
    EXPECT_NEAR(content->bounds.size.x, 3.4f, 1e-6);
    EXPECT_NEAR(content->bounds.size.y, 0.25f, 1e-6);
    EXPECT_NEAR(content->bounds.size.z, 2.3f, 1e-6);

    // Leaving out "parts" is allowed, while a "parts" that is not an array is refused further
    // down.
    auto bare = ArDataSetFile::Parse(kXml, R"({"target": "Latitude_Base"})", &error);
    ASSERT_TRUE(bare) << error;
    EXPECT_EQ(bare->bounds.size, (Vector3{1, 1, 1})) << "no parts: a unit box";
}

// Runs well-formed descriptions through Parse and compares the names in document order. Tags
// inside a comment or CDATA add no target, and ModelTargets is a different element. References are
// decoded: decimal 65 is A and hexadecimal 42 is B, giving AB.
TEST(ArDataSetFile, DescriptionsInOtherShapesOfXml) {
    struct Case {
        const char* what;
        const char* xml;
        std::vector<std::string> targets;
    } cases[] = {
        {"single quotes, other attributes first", "<Root><ModelTarget size='1' name='A' /></Root>", {"A"}},
        {"entities", R"(<Root><ModelTarget name="A&amp;B &lt;2&gt;"/></Root>)", {"A&B <2>"}},
        {"several, in order",
         R"(<R><Tracking><ModelTarget name="B"/><ModelTarget name="A"></ModelTarget></Tracking></R>)",
         {"B", "A"}},
        {"comments and similar names ignored",
         R"(<R><!-- <ModelTarget name="X"/> --><ModelTargets name="Y"/><ModelTarget name="A"/></R>)",
         {"A"}},
        {"character references, CDATA and a processing instruction",
         R"(<?xml version="1.0"?><?tool x?><R><![CDATA[<ModelTarget name="X"/>]]><ModelTarget name="&#65;&#x42;"/></R>)",
         {"AB"}},
        {"a document type naming an outside DTD, which is not read",
         R"(<?xml version="1.0"?><!DOCTYPE R SYSTEM "http://127.0.0.1:9/none.dtd"><R><ModelTarget name="A"/></R>)",
         {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name goes into the JSON unescaped, so a case's first target must hold no quote or
        // backslash. It is the decoded name, so the entities case passes when Parse compares it
        // with the decoded attribute, not the raw text.
        std::string dat = R"({"target": ")" + c.targets.front() + R"("})";
        std::string error;
        auto content = ArDataSetFile::Parse(c.xml, dat, &error);
        ASSERT_TRUE(content) << error;
        EXPECT_EQ(content->targets, c.targets);
    }
}

// Except for the repeated target, the XML rows pair with kDat, whose target they do not list, yet
// the XML's own fault must be the one reported. The rows about target data use the well-formed
// kXml.
TEST(ArDataSetFile, MalformedDataSetsAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::string xml, dat;
        // A phrase the error must contain. Parts are counted from 0, so "part 0" is the first.
        const char* reason;
    } cases[] = {
        {"not XML", "plain text", kDat, "not an XML document"},
        {"no target", "<QCARConfig><Tracking/></QCARConfig>", kDat, "names no ModelTarget"},
        {"a target without a name", R"(<R><ModelTarget id="1"/></R>)", kDat, "has no name"},
        {"an empty name", R"(<R><ModelTarget name=""/></R>)", kDat, "has no name"},
        {"an unknown entity", R"(<R><ModelTarget name="A&nbsp;"/></R>)", kDat, "undefined entity"},
        {"a target twice", R"(<R><ModelTarget name="A"/><ModelTarget name="A"/></R>)", R"({"target": "A"})",
         "twice"},
        {"cut off in a tag", R"(<R><ModelTarget name="A")", kDat, "not an XML document"},
        {"cut off in a comment", R"(<R><!-- )", kDat, "not an XML document"},
        {"unbalanced elements", R"(<R><ModelTarget name="A"></R>)", kDat, "mismatched tag at line 1"},
        // Entities a document declares itself are never expanded nor fetched: the document is refused.
        {"nested entities (billion laughs)",
         R"(<?xml version="1.0"?><!DOCTYPE R [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">]>
            <R><ModelTarget name="&b;"/></R>)",
         kDat, "declares entity a"},
        {"an external entity",
         R"(<?xml version="1.0"?><!DOCTYPE R [<!ENTITY x SYSTEM "file:///etc/hostname">]><R><ModelTarget name="&x;"/></R>)",
         kDat, "declares entity x"},
        {"an external parameter entity",
         R"(<?xml version="1.0"?><!DOCTYPE R [<!ENTITY % p SYSTEM "file:///etc/hostname"> %p;]><R/>)", kDat,
         "declares entity p"},
        {"target data not JSON", kXml, "{", "not a JSON object"},
        {"target data an array", kXml, "[]", "not a JSON object"},
        {"no target named", kXml, R"({"parts": []})", "names no \"target\""},
        {"another target described", kXml, R"({"target": "Other"})", "does not list"},
        {"parts not an array", kXml, R"({"target": "Latitude_Base", "parts": {}})", "not an array"},
        {"a part without a size", kXml, R"({"target": "Latitude_Base", "parts": [{"position": [0, 0, 0]}]})",
         "part 0"},
        {"a negative size", kXml,
         R"({"target": "Latitude_Base", "parts": [{"position": [0, 0, 0], "size": [1, -1, 1]}]})", "part 0"},
        {"two numbers", kXml,
         R"({"target": "Latitude_Base", "parts": [{"position": [0, 0], "size": [1, 1, 1]}]})", "part 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(ArDataSetFile::Parse(c.xml, c.dat, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// Calls Read after each change to the folder: nothing there, the XML alone, a folder in place of
// the .dat, then both files. The order matters, as a missing description and missing target data
// have different messages.
TEST(ArDataSetFile, ReadsBothFilesBesideEachOther) {
    testsupport::TempDir dir;
    const fs::path xml = dir / "Latitude_Base.xml";
    EXPECT_EQ(ArDataSetFile::TargetDataPath(xml.string()), (dir / "Latitude_Base.dat").string());
    std::string error;
    EXPECT_FALSE(ArDataSetFile::Read(xml.string(), &error));
    EXPECT_NE(error.find("no data set description"), std::string::npos) << error;
    testsupport::WriteFile(xml, kXml);
    EXPECT_FALSE(ArDataSetFile::Read(xml.string(), &error));
    EXPECT_NE(error.find("no target data"), std::string::npos) << error;
    // A check for mere existence would take this folder as the target data.
    fs::create_directory(dir / "Latitude_Base.dat");
    EXPECT_FALSE(ArDataSetFile::Read(xml.string(), &error)) << "a folder is no target data";
    fs::remove(dir / "Latitude_Base.dat");
    testsupport::WriteFile(dir / "Latitude_Base.dat", kDat);
    auto content = ArDataSetFile::Read(xml.string(), &error);
    ASSERT_TRUE(content) << error;
    EXPECT_EQ(content->describedTarget, "Latitude_Base");
}

}  // namespace

namespace {

// Reads two markers and checks where their corners fall, then feeds in marker lists that are
// refused. "place" may be left out, as the second marker shows.
TEST(ArDataSetFile, MarkersAreReadWithTheirCornersAndBadOnesRefused) {
    const std::string xml = R"(<R><ModelTarget name="A"/></R>)";
    std::string error;
    auto content =
        ArDataSetFile::Parse(xml, R"({"target": "A", "markerDictionary": "DICT_4X4_250", "markers": [
        {"id": 3, "size": 0.04, "position": [0, 0.2, -0.1], "right": [1, 0, 0], "up": [0, 1, 0], "place": "front"},
        {"id": 4, "size": 0.04, "position": [0, 0.3, 0], "right": [0, 0, 1], "up": [-1, 0, 0]}]})",
                             &error);
    ASSERT_TRUE(content) << error;
    EXPECT_EQ(content->markerDictionary, "DICT_4X4_250");
    ASSERT_EQ(content->markers.size(), 2u);
    EXPECT_EQ(content->markers[0].place, "front");
    // Corners run from the top left to the top right, bottom right and bottom left. The first is
    // position - right * size / 2 + up * size / 2: half of 0.04 is 0.02, giving x -0.02 and y 0.2
    // + 0.02 = 0.22. The second marker gives (-0.02, 0.3, -0.02) the same way.
    const std::vector<Vector3> corners = content->markers[0].Corners();
    const Vector3 expected[] = {
        {-0.02f, 0.22f, -0.1f}, {0.02f, 0.22f, -0.1f}, {0.02f, 0.18f, -0.1f}, {-0.02f, 0.18f, -0.1f}};
    for (int k = 0; k < 4; ++k) EXPECT_LT((corners[k] - expected[k]).Length(), 1e-6f) << "corner " << k;
    // Turned: its right runs along +z and its top edge lies towards -x.
    EXPECT_LT((content->markers[1].Corners()[0] - Vector3{-0.02f, 0.3f, -0.02f}).Length(), 1e-6f);

    // Even an empty "markers" list needs a dictionary, and a size of zero counts as none. Right
    // (1, 0, 0) and up (0.7, 0.7, 0) have the dot product 0.7 instead of 0, so they are not
    // square; right (2, 0, 0) is square to up but twice too long.
    struct Case {
        const char* what;
        const char* markers;
        const char* reason;
    } cases[] = {
        {"no dictionary", R"("markers": [])", "markerDictionary"},
        {"not a list", R"("markerDictionary": "D", "markers": {})", "not an array"},
        {"no id",
         R"("markerDictionary": "D", "markers": [{"size": 1, "position": [0,0,0], "right": [1,0,0], "up": [0,1,0]}])",
         "\"id\""},
        {"a negative id",
         R"("markerDictionary": "D", "markers": [{"id": -1, "size": 1, "position": [0,0,0], "right": [1,0,0], "up": [0,1,0]}])",
         "\"id\""},
        {"no size",
         R"("markerDictionary": "D", "markers": [{"id": 1, "size": 0, "position": [0,0,0], "right": [1,0,0], "up": [0,1,0]}])",
         "\"size\""},
        {"no up",
         R"("markerDictionary": "D", "markers": [{"id": 1, "size": 1, "position": [0,0,0], "right": [1,0,0]}])",
         "\"up\""},
        {"axes not square",
         R"("markerDictionary": "D", "markers": [{"id": 1, "size": 1, "position": [0,0,0], "right": [1,0,0], "up": [0.7,0.7,0]}])",
         "square"},
        {"axes not of unit length",
         R"("markerDictionary": "D", "markers": [{"id": 1, "size": 1, "position": [0,0,0], "right": [2,0,0], "up": [0,1,0]}])",
         "unit length"},
        {"an id twice",
         R"("markerDictionary": "D", "markers": [{"id": 1, "size": 1, "position": [0,0,0], "right": [1,0,0], "up": [0,1,0]},
                                                              {"id": 1, "size": 1, "position": [1,0,0], "right": [1,0,0], "up": [0,1,0]}])",
         "twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row's text is spliced in after "target", so it holds members without the outer
        // braces.
        auto bad = ArDataSetFile::Parse(xml, std::string(R"({"target": "A", )") + c.markers + "}", &error);
        EXPECT_FALSE(bad);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
