/*
 * Pins how records are written to JSON and read back, strictly, tolerantly or over an existing
 * object. Each record lists its keys and members in one visitor template, and that one list serves
 * writing, reading and copying. Reading from text has two routes, a direct walk over the text and
 * a conversion through a parsed document; the later tests run both and require the same record,
 * warnings and errors. A strict read fails as a whole and names the path of the value at fault,
 * while a tolerant one keeps defaults and collects warnings. Limits on depth, keys per object and
 * number of warnings are checked as well.
 */
#include "codec/Json.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Event.h"
#include "core/Math.h"
#include "core/Object.h"
#include "core/Result.h"

namespace {

// The gap in the values shows that the number is what gets written: the second enumerator appears
// as 5, not as its position 1.
enum class Kind { First = 0, Second = 5 };
// The one-byte underlying type gives the range check something to refuse: 300 does not fit, while
// 7 does even though no enumerator has it.
enum class Small : std::uint8_t { A = 1 };

// The visitor is called once per member with its key and a reference, so one list drives every
// direction. The order of the calls is the order of the written keys, and a changed string changes
// the file format.
struct Model {
    std::string modelName;
    int modelId = 0;
    template <class V>
    void Fields(V& v) {
        v("modelName", modelName);
        v("modelId", modelId);
    }
};

struct Product {
    std::string productName;
    std::vector<Model> modelList;
    template <class V>
    void Fields(V& v) {
        v("productName", productName);
        v("modelList", modelList);
    }
};

// Together with the two records above this gives three levels of nesting, which the error paths in
// later tests spell out.
struct Catalogue {
    std::vector<Product> productList;
    template <class V>
    void Fields(V& v) {
        v("productList", productList);
    }
};

// Members are declared out of alphabetical order on purpose: output must follow declaration.
struct AllTypes {
    std::string zeta = "z";
    bool flag = false;
    std::int8_t i8 = 0;
    std::uint8_t u8 = 0;
    std::int16_t i16 = 0;
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    std::uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    Kind kind = Kind::First;
    std::vector<int> ints;
    std::vector<std::vector<std::string>> grid;
    std::optional<int> maybe;
    std::optional<Model> maybeModel;
    Vector3 position;
    Color tint;
    // This member and the three after it have types that are left out of the JSON. They are still
    // listed in the visitor, because copying between records goes through the same list and does
    // carry references across.
    Ref<Object> target;
    Event<int> changed;
    std::shared_ptr<int> resource;
    std::vector<Ref<Object>> targets;
    template <class V>
    void Fields(V& v) {
        v("zeta", zeta);
        v("flag", flag);
        v("i8", i8);
        v("u8", u8);
        v("i16", i16);
        v("i32", i32);
        v("i64", i64);
        v("u64", u64);
        v("f", f);
        v("d", d);
        v("kind", kind);
        v("ints", ints);
        v("grid", grid);
        v("maybe", maybe);
        v("maybeModel", maybeModel);
        v("position", position);
        v("tint", tint);
        v("target", target);
        v("changed", changed);
        v("resource", resource);
        v("targets", targets);
    }
};

// A vector of the type being defined is allowed as a member since C++17. The type can nest without
// limit, which is what the depth tests need.
struct Node {
    std::string name;
    std::vector<Node> children;
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("children", children);
    }
};

struct SmallRec {
    Small s = Small::A;
    template <class V>
    void Fields(V& v) {
        v("s", s);
    }
};

// One member of each floating width, so a test can check that each is written with the digits its
// own width needs.
struct FloatPair {
    float f = 0;
    double d = 0;
    template <class V>
    void Fields(V& v) {
        v("f", f);
        v("d", d);
    }
};

TEST(JsonTest, WritesCompactInDeclaredOrderAndReadsBack) {
    AllTypes a;
    a.zeta = "last letter";
    a.flag = true;
    // The integers sit at the limits of their types. The 64-bit ones also show that values do not
    // pass through a double, which is exact only up to 2 to the 53.
    a.i8 = -128;
    a.u8 = 255;
    a.i16 = -32768;
    a.i32 = 2147483647;
    a.i64 = std::numeric_limits<std::int64_t>::min();
    a.u64 = std::numeric_limits<std::uint64_t>::max();
    // Both must come out as 0.1. Widened to double first, the float would be written as
    // 0.10000000149011612.
    a.f = 0.1f;
    a.d = 0.1;
    a.kind = Kind::Second;
    a.ints = {1, 2, 3};
    a.grid = {{"a", "b"}, {}, {"c"}};
    a.maybe = 7;
    a.maybeModel = Model{"M", 4};
    a.position = {1, 2.5f, -3};
    a.tint = {0.5f, 0.25f, 1, 1};
    std::string json = JsonUtility::ToJson(a);
    // Whole floats keep a ".0", so they read as fractions and not as integers. The reference,
    // event and resource members leave no key behind, not even a null.
    EXPECT_EQ(
        json,
        R"({"zeta":"last letter","flag":true,"i8":-128,"u8":255,"i16":-32768,"i32":2147483647,)"
        R"("i64":-9223372036854775808,"u64":18446744073709551615,"f":0.1,"d":0.1,"kind":5,)"
        R"("ints":[1,2,3],"grid":[["a","b"],[],["c"]],"maybe":7,"maybeModel":{"modelName":"M","modelId":4},)"
        R"("position":{"x":1.0,"y":2.5,"z":-3.0},"tint":{"r":0.5,"g":0.25,"b":1.0,"a":1.0}})");

    std::string error;
    auto back = JsonUtility::FromJson<AllTypes>(json, &error);
    ASSERT_TRUE(back) << error;
    // Writing the record again and comparing the text covers all written members at once, without
    // an equality operator on the record.
    EXPECT_EQ(JsonUtility::ToJson(*back), json);
    EXPECT_EQ(back->u64, a.u64);
    EXPECT_EQ(back->i64, a.i64);
    EXPECT_EQ(back->kind, Kind::Second);
    EXPECT_EQ(back->maybeModel->modelName, "M");
    EXPECT_EQ(back->position, a.position);
}

TEST(JsonTest, KeysMissingUnknownOrDifferentlyCasedKeepDefaults) {
    struct Case {
        const char* json;
        std::string modelName;
        int modelId;
    };
    // The third case shows that the reader steps over a whole unknown value, nested objects
    // included. In the last case the key appears twice and the later value wins.
    const std::vector<Case> cases = {
        {R"({})", "", 0},
        {R"({"modelId":3})", "", 3},
        {R"({"modelName":"X","extra":{"deep":[1,2,{"x":null}]},"other":1.5})", "X", 0},
        {R"({"ModelName":"X","modelid":9})", "", 0},  // keys are case-sensitive
        {R"({"modelName":"A","modelName":"B"})", "B", 0},
    };
    for (const auto& c : cases) {
        std::string error;
        auto m = JsonUtility::FromJson<Model>(c.json, &error);
        ASSERT_TRUE(m) << c.json << ": " << error;
        EXPECT_EQ(m->modelName, c.modelName) << c.json;
        EXPECT_EQ(m->modelId, c.modelId) << c.json;
    }
}

TEST(JsonTest, WrongTypeFailsWholeReadNamingThePath) {
    struct Case {
        std::string json;
        std::string error;
    };
    // This piece is valid and is put in front of the faulty one twice, so the index 2 in the
    // expected path proves that elements are counted and not just reported as the first.
    const std::string good = R"({"productName":"p","modelList":[{"modelName":"m","modelId":1}]})";
    // A path joins member names with dots and gives list positions in brackets from zero. A fault
    // in the document itself has no path, so its message starts directly with what was expected.
    const std::vector<Case> cases = {
        {R"({"productList":[)" + good + "," + good + R"(,{"modelList":[{"modelName":5}]}]})",
         "productList[2].modelList[0].modelName: expected string, found number"},
        {R"({"productList":{}})", "productList: expected array, found object"},
        {R"({"productList":[[]]})", "productList[0]: expected object, found array"},
        {R"({"productList":[{"modelList":[{"modelId":"1"}]}]})",
         "productList[0].modelList[0].modelId: expected integer, found string"},
        {R"({"productList":[{"productName":null}]})",
         "productList[0].productName: expected string, found null"},
        {R"({"productList":null})", "productList: expected array, found null"},
        {R"([])", "expected object, found array"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(JsonUtility::FromJson<Catalogue>(c.json, &error)) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
    }
    // A top-level list names its elements by index.
    std::string error;
    EXPECT_FALSE(
        JsonUtility::FromJson<std::vector<Model>>(R"([{"modelName":"a"},{"modelName":true}])", &error));
    // With a list at the top there is no member name to begin with, so the path opens with the
    // bracket.
    EXPECT_EQ(error, "[1].modelName: expected string, found boolean");
}

TEST(JsonTest, NumbersAreTypeAndRangeChecked) {
    struct Case {
        std::string json;
        bool ok;
        std::string errorFragment;
    };
    // An integer field takes only numbers written as integers: 2.0 and 1e2 are refused although
    // they are whole. For floats the rounded value decides: 3.4028235e38 lies slightly above the
    // largest float but rounds down to it, whereas 3.4028236e38 is past the halfway point and
    // would round to infinity.
    const std::vector<Case> cases = {
        {R"({"i8":127,"u8":0})", true, ""},
        {R"({"i8":128})", false, "i8: integer out of range [-128, 127], found 128"},
        {R"({"i8":-129})", false, "i8: integer out of range"},
        {R"({"u8":256})", false, "u8: integer out of range [0, 255], found 256"},
        {R"({"u8":-1})", false, "u8: integer out of range"},
        {R"({"i32":2147483648})", false, "i32: integer out of range"},
        {R"({"i64":9223372036854775808})", false, "i64: integer out of range"},
        {R"({"u64":-1})", false, "u64: integer out of range"},
        {R"({"u64":18446744073709551615})", true, ""},
        {R"({"i32":1.5})", false, "i32: expected integer, found number"},
        {R"({"i32":2.0})", false, "i32: expected integer, found number"},
        {R"({"i32":1e2})", false, "i32: expected integer, found number"},
        {R"({"i32":true})", false, "i32: expected integer, found boolean"},
        {R"({"flag":1})", false, "flag: expected boolean, found number"},
        {R"({"f":3,"d":-7})", true, ""},
        {R"({"f":1e39})", false, "f: number out of range"},
        {R"({"f":3.4028235e38})", true, ""},  // rounds to FLT_MAX
        {R"({"f":-3.4028236e38})", false, "f: number out of range"},
        {R"({"d":1e300})", true, ""},
        {R"({"f":"1"})", false, "f: expected number, found string"},
        {R"({"kind":5})", true, ""},
        {R"({"kind":"Second"})", false, "kind: expected integer, found string"},
        {R"({"kind":2.5})", false, "kind: expected integer, found number"},
        {R"({"maybe":1.5})", false, "maybe: expected integer, found number"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto r = JsonUtility::FromJson<AllTypes>(c.json, &error);
        EXPECT_EQ(r.has_value(), c.ok) << c.json << " -> " << error;
        if (!c.ok) {
            // Only a fragment is looked for, so a row can leave out the range text; the rows that
            // include it pin the full wording.
            EXPECT_NE(error.find(c.errorFragment), std::string::npos) << c.json << " -> " << error;
        }
    }
    // An enum is checked against the range of its underlying type and not against its enumerators,
    // so 7 is stored although it has no name.
    EXPECT_FALSE(JsonUtility::FromJson<SmallRec>(R"({"s":300})"));
    EXPECT_EQ(JsonUtility::FromJson<SmallRec>(R"({"s":7})")->s, static_cast<Small>(7));
    // The table above only shows that integers are accepted for floating members; this shows that
    // the values arrive too.
    auto ints = JsonUtility::FromJson<AllTypes>(R"({"f":3,"d":-7})");
    EXPECT_EQ(ints->f, 3.0f);
    EXPECT_EQ(ints->d, -7.0);
}

TEST(JsonTest, MalformedTextGivesParserMessage) {
    for (const char* text : {"", "{", R"({"a":1,})", "[1,]", "{}x", R"({"a":tru})", "{'a':1}", "\xff"}) {
        std::string error;
        EXPECT_FALSE(JsonUtility::FromJson<Model>(text, &error)) << text;
        // The message keeps the parser's own words, which other code can search for, but loses the
        // library's bracketed exception prefix.
        EXPECT_NE(error.find("parse error"), std::string::npos) << text << " -> " << error;
        EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
    }
}

TEST(JsonTest, ParseErrorsCanDropTheQuotedInput) {
    std::string error;
    // The text stops inside a string, so the last token the parser read, and therefore quotes,
    // contains the value itself.
    EXPECT_FALSE(JsonUtility::Parse(R"({"tokenSalt": "s3cret)", &error));
    EXPECT_NE(error.find("s3cret"), std::string::npos);  // nlohmann quotes what it read
    std::string clean = JsonUtility::WithoutInputText(error);
    EXPECT_EQ(clean.find("s3cret"), std::string::npos) << clean;
    // The position survives the removal, so the message still tells where to look in the input.
    EXPECT_NE(clean.find("line 1"), std::string::npos) << clean;
    // A misspelled literal is quoted in the same way as a string, so the removal must not depend
    // on quotation marks in the input.
    EXPECT_FALSE(JsonUtility::Parse(R"({"a": tru3})", &error));
    clean = JsonUtility::WithoutInputText(error);
    EXPECT_EQ(clean.find("tru"), std::string::npos) << clean;
    // A message with no quoted input comes back unchanged, so callers can pass on whatever error
    // they have.
    EXPECT_EQ(JsonUtility::WithoutInputText("plain message"), "plain message");
}

TEST(JsonTest, StringsEscapeAndRoundTrip) {
    // The string with a zero byte needs its length of 10 to keep the second half. The literal
    // before the "e" is split on purpose: a hex escape takes as many digits as follow, and would
    // swallow that letter.
    const std::vector<std::string> values = {
        "plain",
        "quote \" and backslash \\ and slash /",
        "line\nfeed\ttab\rreturn\bback\fform",
        std::string("nul\0inside", 10),
        "\x01\x1f\x7f",
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",  // Grüße 日本 😀
        "</script>",
    };
    for (const auto& s : values) {
        Model m{s, 1};
        std::string json = JsonUtility::ToJson(m);
        auto back = JsonUtility::FromJson<Model>(json);
        ASSERT_TRUE(back) << json;
        EXPECT_EQ(back->modelName, s) << json;
    }
    std::string json =
        JsonUtility::ToJson(Model{"a\"b\\c\nd\x01"
                                  "\xc3\xbc",
                                  0});
    // Only what JSON requires is escaped: the quote, the backslash and control characters. The two
    // bytes of the accented letter go out as plain UTF-8.
    EXPECT_EQ(json, "{\"modelName\":\"a\\\"b\\\\c\\nd\\u0001\xc3\xbc\",\"modelId\":0}");
    // Invalid UTF-8 cannot be JSON text: it is replaced, and writing never throws.
    std::string bad =
        JsonUtility::ToJson(Model{"x\xff"
                                  "y",
                                  0});
    // The single invalid byte turns into the three bytes of the replacement character U+FFFD, so
    // such a string does not survive a round trip.
    EXPECT_EQ(bad, "{\"modelName\":\"x\xef\xbf\xbdy\",\"modelId\":0}");
}

TEST(JsonTest, FloatsReadBackBitForBit) {
    // The pairs cover the largest, smallest normal and smallest subnormal values, and negative
    // zero. The float 123456789 is really stored as 123456792, and it is that stored value that
    // must return.
    const std::vector<std::pair<float, double>> cases = {
        {0.1f, 0.1},
        {1.0f / 3.0f, 1.0 / 3.0},
        {FLT_MAX, DBL_MAX},
        {FLT_MIN, DBL_MIN},
        {std::numeric_limits<float>::denorm_min(), std::numeric_limits<double>::denorm_min()},
        {-0.0f, -0.0},
        {123456789.0f, 1e21},
        {-2.5e-7f, 6.02214076e23},
    };
    for (const auto& [f, d] : cases) {
        std::string json = JsonUtility::ToJson(FloatPair{f, d});
        auto back = JsonUtility::FromJson<FloatPair>(json);
        ASSERT_TRUE(back) << json;
        // The bytes are compared because == treats -0.0 and 0.0 as equal and would miss a lost
        // sign.
        EXPECT_EQ(std::memcmp(&back->f, &f, sizeof f), 0) << json;
        EXPECT_EQ(std::memcmp(&back->d, &d, sizeof d), 0) << json;
    }
    EXPECT_EQ(JsonUtility::ToJson(FloatPair{0.1f, 0.5}), R"({"f":0.1,"d":0.5})");
    // JSON has no NaN or infinity: they are written as null and read back as NaN.
    std::string json = JsonUtility::ToJson(FloatPair{std::numeric_limits<float>::infinity(), std::nan("")});
    EXPECT_EQ(json, R"({"f":null,"d":null})");
    auto back = JsonUtility::FromJson<FloatPair>(json);
    ASSERT_TRUE(back);
    // The infinity does not come back as infinity: it shares the null with NaN, and null reads as
    // NaN.
    EXPECT_TRUE(std::isnan(back->f));
    EXPECT_TRUE(std::isnan(back->d));
}

TEST(JsonTest, OptionalsAndSkippedFields) {
    auto a = JsonUtility::FromJson<AllTypes>(R"({"maybe":null,"maybeModel":{"modelId":2}})");
    ASSERT_TRUE(a);
    // An explicit null empties an optional. The object given for the other one creates a record
    // from defaults, so a single key is enough to make it present.
    EXPECT_FALSE(a->maybe);
    ASSERT_TRUE(a->maybeModel);
    EXPECT_EQ(a->maybeModel->modelId, 2);

    AllTypes with;
    // The optional starts out filled, so the check below proves that null clears it, while a
    // missing key would have left the 3 alone.
    with.maybe = 3;
    ASSERT_TRUE(JsonUtility::FromJsonOverwrite(R"({"maybe":null})", with));
    EXPECT_FALSE(with.maybe);

    // References, events and resources are not part of the JSON form, either way.
    Object obj;
    AllTypes b;
    b.target = Ref<Object>(&obj);
    b.targets.push_back(Ref<Object>(&obj));
    b.resource = std::make_shared<int>(1);
    int calls = 0;
    b.changed.AddListener([&](int) { ++calls; });
    std::string json = JsonUtility::ToJson(b);
    for (const char* key : {"target", "changed", "resource"})
        EXPECT_EQ(json.find(std::string("\"") + key + "\""), std::string::npos) << key;
    // These values have the wrong shape for their members, yet the read succeeds, because keys of
    // members outside the JSON form are passed over like unknown ones.
    ASSERT_TRUE(JsonUtility::FromJsonOverwrite(R"({"target":"x","changed":1,"resource":[],"targets":5})", b));
    EXPECT_EQ(b.target.get(), &obj);
    EXPECT_EQ(b.targets.size(), 1u);
}

TEST(JsonTest, OverwriteKeepsMissingValuesAndLeavesObjectUntouchedOnFailure) {
    Product p;
    p.productName = "keep";
    p.modelList = {{"a", 1}, {"b", 2}};
    ASSERT_TRUE(JsonUtility::FromJsonOverwrite(R"({"modelList":[{"modelName":"c"}]})", p));
    EXPECT_EQ(p.productName, "keep");
    ASSERT_EQ(p.modelList.size(), 1u);  // lists are replaced, not merged
    EXPECT_EQ(p.modelList[0].modelName, "c");
    // The new element starts from defaults and not from the element that stood at its index, whose
    // id was 1.
    EXPECT_EQ(p.modelList[0].modelId, 0);

    // The first field is valid and would be written; the failure later must leave everything as it was.
    std::string error;
    EXPECT_FALSE(
        JsonUtility::FromJsonOverwrite(R"({"productName":"new","modelList":[{"modelId":"x"}]})", p, &error));
    EXPECT_EQ(error, "modelList[0].modelId: expected integer, found string");
    // The name comes before the fault in the text. For it to keep its old value, nothing may reach
    // the object until the whole read has succeeded.
    EXPECT_EQ(p.productName, "keep");
    ASSERT_EQ(p.modelList.size(), 1u);
    EXPECT_EQ(p.modelList[0].modelName, "c");

    EXPECT_FALSE(JsonUtility::FromJsonOverwrite("{oops", p, &error));
    EXPECT_EQ(p.productName, "keep");
}

TEST(JsonTest, ValueLevelApiNestsInOtherDocuments) {
    // This is the library's ordinary document type, which sorts its keys, so the id comes before
    // the name. Fields are found by key, and the order does not matter when reading.
    nlohmann::json plain = nlohmann::json::parse(R"({"modelName":"n","modelId":4})");
    auto m = JsonUtility::FromJsonValue<Model>(plain);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->modelId, 4);

    JsonValue doc = JsonValue::object();
    // A record turned into a value can be placed inside a larger document and taken out again
    // without going through text.
    doc["model"] = JsonUtility::ToJsonValue(Model{"x", 1});
    EXPECT_EQ(JsonUtility::Dump(doc), R"({"model":{"modelName":"x","modelId":1}})");
    auto back = JsonUtility::FromJsonValue<Model>(doc["model"]);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->modelName, "x");
    // The second argument switches to the indented form, with four spaces per level and a space
    // after each colon.
    EXPECT_EQ(JsonUtility::ToJson(Model{"x", 1}, true),
              "{\n    \"modelName\": \"x\",\n    \"modelId\": 1\n}");
}

TEST(JsonTest, DeeplyNestedRecordsAreBounded) {
    // Each step opens an object and a list, so a depth of 50 already means 100 open brackets
    // around the innermost object.
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += R"({"children":[)";
        s += "{}";
        for (int i = 0; i < depth; ++i) s += "]}";
        return s;
    };
    EXPECT_TRUE(JsonUtility::FromJson<Node>(nested(50)));
    std::string error;
    EXPECT_FALSE(JsonUtility::FromJson<Node>(nested(5000), &error));
    // The message is cut for the failure output, since a path through thousands of levels could
    // make it very long.
    EXPECT_NE(error.find("nesting too deep"), std::string::npos) << error.substr(0, 200);
}

// nlohmann stops at a NUL byte as if the text ended there; anything after the value but white space
// means the file is not what it claims to be (a cut-and-joined download, a padded payload).
TEST(JsonTest, OnlyWhiteSpaceMayFollowTheValue) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        const char* errorFragment;  // empty: accepted
    };
    // The s suffix keeps the bytes after the zero, which a plain literal would lose on conversion.
    // Columns count from one: the value before the first zero byte is 7 bytes long, so the zero is
    // at column 8.
    const std::vector<Case> cases = {
        {"white space", "{\"a\":1} \n\t\r ", ""},
        {"NUL and garbage", "{\"a\":1}\0garbage"s, "line 1, column 8: unexpected NUL byte"},
        {"a lone NUL", "{\"a\":1}\0"s, "unexpected NUL byte"},
        {"NUL on a later line", "{\"a\":\n1}\n\0"s, "line 3, column 1: unexpected NUL byte"},
        {"NUL inside the value", "{\"a\":\0 1}"s, "unexpected NUL byte"},
        {"a second value", "{\"a\":1} {}", "expected end of input"},
        {"a word", "[1] x", "expected end of input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto doc = JsonUtility::Parse(c.text, &error);
        // The expected fragment is a C string, so a first character of zero means that it is empty
        // and the text should be accepted.
        if (!*c.errorFragment) {
            ASSERT_TRUE(doc) << error;
            EXPECT_EQ((*doc)["a"], 1);
            continue;
        }
        EXPECT_FALSE(doc);
        EXPECT_NE(error.find(c.errorFragment), std::string::npos) << error;
        EXPECT_NE(error.find("parse error"), std::string::npos) << error;
        EXPECT_FALSE(JsonUtility::FromJson<Model>(c.text));
    }
}

// Builds one flat object whose values equal their index: two keys give {"k0":0,"k1":1} and none
// gives {}. The closing brace is always the last character, so callers can overwrite it and append
// further members.
std::string ObjectOfKeys(std::size_t n, const std::string& prefix = "k") {
    std::string s = "{";
    for (std::size_t i = 0; i < n; ++i)
        s += (i ? ",\"" : "\"") + prefix + std::to_string(i) + "\":" + std::to_string(i);
    return s + "}";
}

// Objects are built in one pass; one object may hold up to kMaxObjectKeys keys and the order of
// first appearance is kept for writing back.
TEST(JsonTest, ManyKeysParseInOrderAndTooManyAreRefused) {
    const std::size_t cap = JsonUtility::kMaxObjectKeys;
    std::string error;
    auto full = JsonUtility::Parse(ObjectOfKeys(cap), &error);
    ASSERT_TRUE(full) << error;
    ASSERT_EQ(full->size(), cap);
    std::size_t i = 0;
    for (auto it = full->begin(); it != full->end(); ++it, ++i) {
        // The loop stops at the first difference, because one shifted key would otherwise report a
        // failure for each of the many members after it.
        if (it.key() != "k" + std::to_string(i) || *it != i) {
            ADD_FAILURE() << "member " << i << " is " << it.key();
            break;
        }
    }
    EXPECT_FALSE(JsonUtility::Parse(ObjectOfKeys(cap + 1), &error));
    // The number in this message is the limit written out, so a change to the constant has to be
    // repeated here.
    EXPECT_EQ(error, "object has more than 100000 keys");

    // A record read out of a padded object finds its fields among the padding.
    std::string padded = ObjectOfKeys(5000);
    // Overwriting the closing brace with a comma lets the two real fields follow the 5000 unknown
    // ones in the same object.
    padded.back() = ',';
    padded += R"("modelName":"found","modelId":7})";
    auto model = JsonUtility::FromJson<Model>(padded, &error);
    ASSERT_TRUE(model) << error;
    EXPECT_EQ(model->modelName, "found");
    EXPECT_EQ(model->modelId, 7);

    // The bound is the caller's to choose; the cases below use a small one.
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty: accepted
    };
    // The bound applies to each object separately, not to the document: the nested rows fail on an
    // inner object of 11 keys while those around it are small. The message then carries the path
    // to that object, and none when it is the top one.
    const std::vector<Case> cases = {
        {"at the bound", ObjectOfKeys(10), ""},
        {"one past it", ObjectOfKeys(11), "object has more than 10 keys"},
        {"nested", R"({"productList":[{},{"modelList":[)" + ObjectOfKeys(11) + "]}]}",
         "productList[1].modelList[0]: object has more than 10 keys"},
        {"in an object of a list", "[[1]," + ObjectOfKeys(3) + ",{\"a\":" + ObjectOfKeys(11) + "}]",
         "[2].a: object has more than 10 keys"},
        // Repeats count, so a file cannot pass the bound by naming one key again and again.
        {"one key repeated", R"({"a":1,"a":2,"a":3,"a":4,"a":5,"a":6,"a":7,"a":8,"a":9,"a":10,"a":11})",
         "object has more than 10 keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument replaces the default bound, which lets these texts stay short.
        auto doc = JsonUtility::Parse(c.text, &error, 10);
        EXPECT_EQ(doc.has_value(), c.error.empty()) << error;
        if (!doc) {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(JsonTest, ARepeatedKeyKeepsItsFirstPlaceAndItsLastValue) {
    // Short objects are searched in place, longer ones through an index: both behave alike.
    for (std::size_t padding : {0u, 40u}) {
        SCOPED_TRACE(padding);
        std::string text = ObjectOfKeys(padding, "p");
        // Without padding the text is just {}, and a comma after the opening brace would be
        // malformed, so a space takes the brace's place.
        text.back() = padding ? ',' : ' ';
        text += R"("a":1,"b":{"x":1},"a":2,"c":3,"b":{"y":2}})";
        std::string error;
        auto doc = JsonUtility::Parse(text, &error);
        ASSERT_TRUE(doc) << error;
        // Five members are appended, but two of them repeat an earlier key, so only a, b and c add
        // to the size.
        EXPECT_EQ(doc->size(), padding + 3);
        std::vector<std::string> tail;
        for (auto it = doc->begin(); it != doc->end(); ++it)
            if (it.key()[0] != 'p') tail.push_back(it.key());
        EXPECT_EQ(tail, (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ((*doc)["a"], 2);
        // The second object replaces the first one completely. A merge would have kept x as well.
        EXPECT_EQ(JsonUtility::Dump((*doc)["b"]), R"({"y":2})");
    }
}

// Outside files are read tolerantly: a value that does not fit its field reads as if its key were
// absent, with one warning naming where it was.
TEST(JsonTest, TolerantReadKeepsDefaultsForWrongTypesAndNamesEachPath) {
    struct Case {
        const char* name;
        std::string json;
        std::vector<std::string> warnings;
        std::function<void(const AllTypes&)> check;
    };
    // A bad list element still takes its place, filled with the default, so [1,"two",3,null] reads
    // as 1, 0, 3, 0 and later indexes stay right. A value of the wrong kind is dropped whole,
    // while a record with one bad member keeps the others.
    const std::vector<Case> cases = {
        {"null integer",
         R"({"i32":null,"zeta":"read"})",
         {"i32: expected integer, found null; ignored"},
         [](const AllTypes& a) {
             EXPECT_EQ(a.i32, 0);
             EXPECT_EQ(a.zeta, "read");
         }},
        {"text for a boolean",
         R"({"flag":"yes","i8":3})",
         {"flag: expected boolean, found string; ignored"},
         [](const AllTypes& a) {
             EXPECT_FALSE(a.flag);
             EXPECT_EQ(a.i8, 3);
         }},
        {"fractional integer",
         R"({"i64":2.5})",
         {"i64: expected integer, found number; ignored"},
         [](const AllTypes& a) { EXPECT_EQ(a.i64, 0); }},
        {"integer out of range",
         R"({"u8":300})",
         {"u8: integer out of range [0, 255], found 300; ignored"},
         [](const AllTypes& a) { EXPECT_EQ(a.u8, 0); }},
        {"float out of range",
         R"({"f":1e39,"d":2})",
         {"f: number out of range, found 1e+39; ignored"},
         [](const AllTypes& a) {
             EXPECT_EQ(a.f, 0.0f);
             EXPECT_EQ(a.d, 2.0);
         }},
        {"enum as text",
         R"({"kind":"Second"})",
         {"kind: expected integer, found string; ignored"},
         [](const AllTypes& a) { EXPECT_EQ(a.kind, Kind::First); }},
        {"optional of the wrong type",
         R"({"maybe":"x","maybeModel":{"modelId":"x","modelName":"m"}})",
         {"maybe: expected integer, found string; ignored",
          "maybeModel.modelId: expected integer, found string; ignored"},
         [](const AllTypes& a) {
             EXPECT_FALSE(a.maybe);
             ASSERT_TRUE(a.maybeModel);
             EXPECT_EQ(a.maybeModel->modelName, "m");
         }},
        {"list elements keep their places",
         R"({"ints":[1,"two",3,null],"grid":[["a"],7,["b",false]]})",
         {"ints[1]: expected integer, found string; ignored",
          "ints[3]: expected integer, found null; ignored", "grid[1]: expected array, found number; ignored",
          "grid[2][1]: expected string, found boolean; ignored"},
         [](const AllTypes& a) {
             EXPECT_EQ(a.ints, (std::vector<int>{1, 0, 3, 0}));
             EXPECT_EQ(a.grid, (std::vector<std::vector<std::string>>{{"a"}, {}, {"b", ""}}));
         }},
        {"a list that is no list",
         R"({"ints":{"0":1},"zeta":"read"})",
         {"ints: expected array, found object; ignored"},
         [](const AllTypes& a) {
             EXPECT_TRUE(a.ints.empty());
             EXPECT_EQ(a.zeta, "read");
         }},
        {"a record that is no record",
         R"({"position":[1,2,3],"tint":{"r":0.5,"g":"x"}})",
         {"position: expected object, found array; ignored",
          "tint.g: expected number, found string; ignored"},
         [](const AllTypes& a) {
             EXPECT_EQ(a.position.x, 0.0f);
             EXPECT_EQ(a.tint.r, 0.5f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        std::string error;
        // The two outputs differ in meaning: warnings list values that were passed over in a
        // successful read, and the error is set only when the document as a whole is refused.
        auto read = JsonUtility::FromJsonTolerant<AllTypes>(c.json, warnings, &error);
        ASSERT_TRUE(read) << error;
        // The whole list is compared, so the order of the warnings and the absence of extra ones
        // are checked too.
        EXPECT_EQ(warnings, c.warnings);
        c.check(*read);
        // The strict read refuses the same text.
        EXPECT_FALSE(JsonUtility::FromJson<AllTypes>(c.json));
    }
}

TEST(JsonTest, TolerantReadStillRefusesWhatIsNotTheDocumentItClaims) {
    struct Case {
        const char* name;
        std::string text;
        const char* errorFragment;
    };
    // The text nests lists inside the one member that can nest, and its innermost list is empty.
    // It is well-formed, so its depth is the only reason to refuse it.
    std::string deep;
    for (int i = 0; i < 500; ++i) deep += R"({"children":[)";
    for (int i = 0; i < 500; ++i) deep += "]}";
    const std::vector<Case> cases = {
        {"an array", "[1,2]", "expected object, found array"},
        {"a number", "7", "expected object, found number"},
        {"null", "null", "expected object, found null"},
        {"not JSON", "{\"a\":", "parse error"},
        {"trailing NUL", std::string("{}\0x", 4), "NUL byte"},
        {"too deep", deep, "nesting too deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        std::string error;
        // The self-nesting record is used because here the depth lies in a declared member, where
        // the reader has to follow it.
        EXPECT_FALSE(JsonUtility::FromJsonTolerant<Node>(c.text, warnings, &error));
        EXPECT_NE(error.find(c.errorFragment), std::string::npos) << error;
    }
}

TEST(JsonTest, TolerantReadBoundsItsWarnings) {
    std::string text = R"({"ints":[)";
    for (int i = 0; i < 100; ++i) text += i ? ",\"x\"" : "\"x\"";
    text += "]}";
    std::vector<std::string> warnings;
    auto read = JsonUtility::FromJsonTolerant<AllTypes>(text, warnings);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ints, std::vector<int>(100, 0));
    // Twenty warnings name their element and one more sums up the rest: 100 bad elements less 20
    // leaves the 80 in the last line.
    ASSERT_EQ(warnings.size(), 21u);
    EXPECT_EQ(warnings[19], "ints[19]: expected integer, found string; ignored");
    EXPECT_EQ(warnings[20], "and 80 more values of the wrong type ignored");
}

// Records are read from text by walking it (simdjson) and, for whatever the walk leaves, through a
// document. Both must give the same record and the same warnings; the walk must really take the
// ordinary files, and leave the oddities whose verdict is the document reader's.
struct ReadBy {
    // The result of one read in a form that can be compared. Keeping the record as written text
    // avoids an equality operator and also covers nested members.
    bool ok = false;
    std::string record;  // the record as written back
    std::vector<std::string> warnings;
    std::string error;
};

// Takes the long way on purpose: text to document, then document to record. If the text does not
// parse, the result holds the parser's error and an empty record. This is the reference the other
// two readers are measured against.
template <class T>
ReadBy ReadThroughDocument(const std::string& text, bool tolerant) {
    ReadBy r;
    auto j = JsonUtility::Parse(text, &r.error);
    if (!j) return r;
    std::optional<T> value = tolerant ? JsonUtility::FromJsonValueTolerant<T>(*j, r.warnings, &r.error)
                                      : JsonUtility::FromJsonValue<T>(*j, &r.error);
    r.ok = value.has_value();
    if (value) r.record = JsonUtility::ToJson(*value);
    return r;
}

// Reads the way callers do, leaving the choice of route to the library, and fills the same
// structure so that the results can be compared member by member.
template <class T>
ReadBy ReadThroughPublicApi(const std::string& text, bool tolerant) {
    ReadBy r;
    std::optional<T> value = tolerant ? JsonUtility::FromJsonTolerant<T>(text, r.warnings, &r.error)
                                      : JsonUtility::FromJson<T>(text, &r.error);
    r.ok = value.has_value();
    if (value) r.record = JsonUtility::ToJson(*value);
    return r;
}

// Runs the walk alone. An empty result says only that the walk left the text to the document
// reader, not that the text is bad, and whatever the local value holds by then is dropped.
template <class T>
std::optional<ReadBy> ReadByWalking(const std::string& text, bool tolerant) {
    ReadBy r;
    json_detail::StreamDocument doc(text);
    T value{};
    // The pointer to the warnings also selects the mode: null makes the read strict.
    if (json_detail::StreamRead(doc, value, true, tolerant ? &r.warnings : nullptr,
                                JsonUtility::kMaxObjectKeys) != json_detail::StreamOutcome::Read)
        return std::nullopt;
    r.ok = true;
    r.record = JsonUtility::ToJson(value);
    return r;
}

TEST(JsonTest, WalkingReaderAgreesWithTheDocumentReader) {
    using namespace std::string_literals;
    // The deep part sits under a key the record does not declare, so it tests how values are
    // skipped and not how members are read.
    std::string deepUnknown = R"({"zeta":"z2","x":)";
    for (int i = 0; i < 2000; ++i) deepUnknown += "[";
    for (int i = 0; i < 2000; ++i) deepUnknown += "]";
    deepUnknown += "}";
    // The last column pins the route as well as the result. Without it, a walk that handed
    // everything over would still pass the comparisons.
    struct Case {
        const char* name;
        std::string text;
        bool tolerant;
        bool walked;  // the walk reads it itself, rather than leaving it to the document reader
    };
    // A text the walk leaves is not always refused: a repeated declared key is still read, with
    // the later value. A repeated unknown key stays with the walk, because its values are skipped
    // anyway. The number 18446744073709551616 is 2 to the 64, one more than an unsigned 64-bit
    // integer can hold.
    const std::vector<Case> cases = {
        {"every type",
         R"({"zeta":"last","flag":true,"i8":-128,"u8":255,"i16":-32768,"i32":2147483647,)"
         R"("i64":-9223372036854775808,"u64":18446744073709551615,"f":0.1,"d":1e-300,"kind":5,)"
         R"("ints":[1,2,3],"grid":[["a","b"],[],["c"]],"maybe":7,"maybeModel":{"modelName":"M","modelId":4},)"
         R"("position":{"x":1.0,"y":2.5,"z":-3.0},"tint":{"r":0.5,"g":0.25,"b":1.0,"a":1.0}})",
         false, true},
        {"long mantissas", R"({"f":0.1234567890123456789012,"d":1.345678901234567890,"ints":[1,2]})", false,
         true},
        {"numbers followed by white space", "{\"f\":1.5 ,\"d\":2e3\n}", false, true},
        {"white space everywhere", " \n{ \"zeta\" :\t\"a\" , \"ints\" : [ 1 , 2 ] }\r\n ", false, true},
        {"negative zero and integers for floats", R"({"i32":-0,"f":-0,"d":12345678901234567890,"kind":0})",
         false, true},
        {"escapes in keys and strings", R"({"\u007aeta":"\u00e9\ud83d\ude00\n\"\\\/\u0000x","flag":false})",
         false, true},
        {"strings taken as they stand or unescaped",
         "{\"zeta\":\"\" ,\"grid\":[[\"a b\" \n, "
         "\"c\\\"\",\"d\\\\\"\t],[\"\\\\\\\"\"]],\"maybeModel\":{\"modelName\":\"\\u00e9t\\u00e9\"}}",
         false, true},
        {"unknown keys of every kind",
         R"({"a":{"b":[1,-2.5e-3,"s",true,false,null,{}]},"c":[],"zeta":"kept","e":"\u0041"})", false, true},
        {"skipped field names are unknown keys", R"({"target":{"$ref":"x"},"changed":[1],"resource":null})",
         false, true},
        {"a repeated unknown key", R"({"u":1,"u":"two","zeta":"z"})", false, true},
        {"nulls where they are allowed", R"({"maybe":null,"maybeModel":null,"f":null,"d":null})", false,
         true},
        {"wrong types, tolerant",
         R"({"zeta":{"deep":[1,{"x":"y"}]},"flag":"yes","u8":300,"i32":null,"i64":2.5,"f":1e39,"kind":"Second",)"
         R"("ints":[1,"two",3,null],"grid":[["a"],7,["b",false]],"maybe":"x",)"
         R"("maybeModel":{"modelName":"m","modelId":"x"},"position":[1,2,3],"tint":{"r":0.5,"g":"x"}})",
         true, true},
        // The document reader lists warnings in the order fields are declared.
        {"wrong types out of declared order, tolerant", R"({"i32":null,"flag":"yes","zeta":7})", true, false},
        {"keys out of declared order, nothing wrong", R"({"i32":1,"flag":true,"zeta":"z"})", true, true},
        {"many warnings, tolerant",
         R"({"ints":[)" + std::string(R"("x",)") +
             R"("x","x","x","x","x","x","x","x","x","x","x","x","x","x","x","x","x","x","x","x","x","x","x"]})",
         true, true},
        {"wrong type, strict", R"({"u8":300})", false, false},
        {"a repeated declared key", R"({"zeta":"first","i32":1,"zeta":"second"})", false, false},
        {"a repeated declared key, tolerant", R"({"i32":1,"i32":"x"})", true, false},
        {"an integer past 64 bits", R"({"u64":18446744073709551616})", true, false},
        {"an unknown integer past 64 bits", R"({"x":-9223372036854775809,"zeta":"a"})", false, false},
        {"trailing bytes", R"({"zeta":"a"} x)", false, false},
        {"a second document", R"({"zeta":"a"}{})", false, false},
        {"a NUL after the value", "{\"zeta\":\"a\"}\0"s, false, false},
        {"a byte order mark", "\xEF\xBB\xBF{\"zeta\":\"a\"}", false, false},
        {"malformed inside an unknown value", R"({"x":[tru],"zeta":"a"})", false, false},
        {"a bad escape inside an unknown value", R"({"x":"\q","zeta":"a"})", false, false},
        {"a lone surrogate", R"({"zeta":"\ud800"})", true, false},
        {"cut off", R"({"zeta":"a","ints":[1,2)", false, false},
        {"nesting past the walk's bound inside an unknown value", deepUnknown, false, false},
        {"not an object", "[1,2]", true, false},
        {"a scalar document", "7", true, false},
        {"empty", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadBy document = ReadThroughDocument<AllTypes>(c.text, c.tolerant);
        const ReadBy api = ReadThroughPublicApi<AllTypes>(c.text, c.tolerant);
        // The public read must match the reference for refused texts too, down to the error, so a
        // caller cannot tell which route was taken.
        EXPECT_EQ(api.ok, document.ok) << api.error << " / " << document.error;
        EXPECT_EQ(api.record, document.record);
        EXPECT_EQ(api.warnings, document.warnings);
        EXPECT_EQ(api.error, document.error);
        const std::optional<ReadBy> walked = ReadByWalking<AllTypes>(c.text, c.tolerant);
        EXPECT_EQ(walked.has_value(), c.walked);
        if (walked) {
            // The walk may decline a text, but it must not accept one that the document reader
            // refuses.
            EXPECT_TRUE(document.ok) << document.error;
            EXPECT_EQ(walked->record, document.record);
            EXPECT_EQ(walked->warnings, document.warnings);
        }
    }
}

// Documents are built by walking the text when it is plain JSON; the walk gives exactly the
// document the document reader gives (values, their kinds, member order), and leaves it whatever it
// is not sure of.
TEST(JsonTest, WalkedDocumentsAreTheDocumentReadersDocuments) {
    using namespace std::string_literals;
    // The closing brace is left off so that a row can add a repeated key or simply end the object.
    std::string manyKeys = "{";
    for (int i = 0; i < 40; ++i)
        manyKeys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "[";
    for (int i = 0; i < 600; ++i) deep += "]";
    struct Case {
        const char* name;
        std::string text;
        bool walked;
    };
    // The number rows stand at the edges: the largest unsigned and smallest signed 64-bit integers
    // are walked, and one step beyond either is left alone. The short and the 40-key object each
    // have a row with a repeated key, because a repeat has to be noticed at both sizes.
    const std::vector<Case> cases = {
        {"every kind of value",
         R"({"s":"text","e":"","n":null,"t":true,"f":false,"a":[1,-2,3.5,"x",[],{}],"o":{"z":1,"a":2}})",
         true},
        {"integers: unsigned unless signed, -0 signed, the 64-bit limits",
         R"([0,-0,7,-7,18446744073709551615,-9223372036854775808,9223372036854775807])", true},
        {"fractions and exponents from their text",
         R"([0.1,1e-300,-2.5E+3,1.7976931348623157e308,0.1234567890123456789012,5e-324])", true},
        {"escapes", R"({"\u00e9":"\ud83d\ude00\n\"\\\/\u0000x","k\"ey":"\t"})", true},
        {"white space everywhere", " \n{ \"a\" :\t[ 1 , \"b\" ] ,\"c\" : \"d\" }\r\n ", true},
        {"members keep their order", R"({"b":1,"a":2,"c":{"z":[],"y":null}})", true},
        {"many keys in one object", manyKeys + "}", true},
        {"a repeated key", R"({"a":1,"b":2,"a":3})", false},
        {"a repeated key among many", manyKeys + ",\"k3\":\"again\"}", false},
        {"an integer past 64 bits", "[18446744073709551616]", false},
        {"a negative integer past 64 bits", "[-9223372036854775809]", false},
        {"a number out of range", "[1e400]", false},
        {"nesting past the walk's bound", deep, false},
        {"a scalar document", "\"just text\"", false},
        {"trailing bytes", R"({"a":1} x)", false},
        {"malformed", R"({"a":[1,2})", false},
        {"a lone surrogate", R"(["\ud800"])", false},
        {"a NUL after the value", "{\"a\":1}\0"s, false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string documentError, apiError;
        // This call always uses the document reader, while the plain parse further down chooses
        // its own route. That makes it the fixed side of the comparison.
        const auto document =
            json_detail::ParseByDocumentReader(c.text, &documentError, JsonUtility::kMaxObjectKeys);
        const auto walked = json_detail::WalkDocument(c.text, JsonUtility::kMaxObjectKeys);
        const auto api = JsonUtility::Parse(c.text, &apiError);
        EXPECT_EQ(walked.has_value(), c.walked);
        ASSERT_EQ(api.has_value(), document.has_value());
        EXPECT_EQ(apiError, documentError);
        // Both sides refused the text with the same message, so there are no documents left to
        // compare.
        if (!document) continue;
        EXPECT_EQ(api->dump(), document->dump());
        if (!walked) continue;
        // Equality alone is not enough: the library treats a signed 7 and an unsigned 7 as equal,
        // and text shows no difference either, which is why the kinds are compared below.
        EXPECT_EQ(*walked, *document);
        EXPECT_EQ(walked->dump(), document->dump());
        // Kinds too: an unsigned integer stays unsigned, a signed one signed.
        std::vector<std::pair<const JsonValue*, const JsonValue*>> pending = {{&*walked, &*document}};
        // An explicit stack of pairs replaces recursion. The pointers stay valid because neither
        // document is changed while the loop runs.
        while (!pending.empty()) {
            auto [w, d] = pending.back();
            pending.pop_back();
            ASSERT_EQ(w->type(), d->type()) << d->dump();
            ASSERT_EQ(w->size(), d->size());
            if (w->is_object()) {
                // Both iterators advance together. The sizes were found equal just above, so the
                // second cannot run past its end.
                auto wi = w->begin();
                for (auto di = d->begin(); di != d->end(); ++di, ++wi) {
                    ASSERT_EQ(wi.key(), di.key());
                    pending.emplace_back(&wi.value(), &di.value());
                }
            } else if (w->is_array()) {
                for (std::size_t i = 0; i < w->size(); ++i) pending.emplace_back(&(*w)[i], &(*d)[i]);
            }
        }
    }
    // Past the key bound the walk leaves the object to the document reader, which says where it is.
    std::string error;
    // The object has 40 keys, so a bound of 39 is exceeded by exactly one.
    EXPECT_FALSE(json_detail::WalkDocument(manyKeys + "}", 39));
    EXPECT_FALSE(JsonUtility::Parse(manyKeys + "}", &error, 39));
    EXPECT_NE(error.find("more than 39 keys"), std::string::npos) << error;
}

// Field names of the lengths around the walk's 8-byte words and its longest in-place name, none
// the start of another.
struct NameLengths {
    // The number in a member's name is the length of its key, so n8 is read from a key of eight
    // letters and the others follow suit.
    std::string a, n7, n8, n9, n15, n16, n31, n32, n40;
    template <class V>
    void Fields(V& v) {
        v("a", a);
        v("bbbbbbb", n7);
        v("cccccccc", n8);
        v("ddddddddd", n9);
        v("eeeeeeeeeeeeeee", n15);
        v("ffffffffffffffff", n16);
        v("ggggggggggggggggggggggggggggggg", n31);
        v("hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh", n32);
        v("iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii", n40);
    }
};

// Keys are matched to the next declared field in place, a word at a time: a key one letter short
// or long, one naming the field through an escape, or one cut off by the end of the text, is still
// told apart, whatever the name's length.
TEST(JsonTest, WalkingReaderTellsKeysApartAtEveryNameLength) {
    // These are the declared keys in the declared order. The position of a name becomes its value,
    // so the sixth, with 16 letters, carries "v5". Keep this list in step with the visitor above.
    const std::vector<std::string> names = {std::string(1, 'a'),  std::string(7, 'b'),  std::string(8, 'c'),
                                            std::string(9, 'd'),  std::string(15, 'e'), std::string(16, 'f'),
                                            std::string(31, 'g'), std::string(32, 'h'), std::string(40, 'i')};
    // Builds an object with one member per name and passes each name through the given function
    // first, so a row only has to say how its keys differ.
    auto object = [&](auto&& keyOf) {
        std::string text = "{";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) text += ",";
            text += "\"" + keyOf(names[i]) + "\":\"v" + std::to_string(i) + "\"";
        }
        return text + "}";
    };
    struct Case {
        const char* name;
        std::string text;
        bool walked;
    };
    // The checks at the end pick rows by position: 0 is exact, 1 to 3 are near misses and 4 is
    // escaped. A new row belongs after these. Shortening the one-letter name gives an empty key,
    // which is still valid JSON.
    const std::vector<Case> cases = {
        {"every key as declared", object([](const std::string& n) { return n; }), true},
        {"every key one letter short", object([](const std::string& n) { return n.substr(0, n.size() - 1); }),
         true},
        {"every key one letter long", object([](const std::string& n) { return n + "x"; }), true},
        {"every key with its last letter changed",
         object([](const std::string& n) { return n.substr(0, n.size() - 1) + "_"; }), true},
        {"every key's first letter escaped", object([](const std::string& n) {
             return "\\u006" + std::string(1, char('1' + (n[0] - 'a'))) + n.substr(1);
         }),
         true},
        {"a key cut off by the end of the text", R"({"a":"x","bbbbbbb)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadBy document = ReadThroughDocument<NameLengths>(c.text, false);
        const std::optional<ReadBy> walked = ReadByWalking<NameLengths>(c.text, false);
        EXPECT_EQ(walked.has_value(), c.walked);
        if (walked) {
            ASSERT_TRUE(document.ok) << document.error;
            EXPECT_EQ(walked->record, document.record);
        }
    }
    // The keys as declared fill every field; the near misses fill none (the escaped ones fill all).
    const std::optional<ReadBy> exact = ReadByWalking<NameLengths>(cases[0].text, false);
    ASSERT_TRUE(exact);
    auto read = JsonUtility::FromJson<NameLengths>(cases[0].text);
    ASSERT_TRUE(read);
    // The samples come from different positions in the list, so a value that slipped to a
    // neighbouring field would be noticed.
    EXPECT_EQ(read->a, "v0");
    EXPECT_EQ(read->n8, "v2");
    EXPECT_EQ(read->n32, "v7");
    EXPECT_EQ(read->n40, "v8");
    for (std::size_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        auto near = JsonUtility::FromJson<NameLengths>(cases[i].text);
        ASSERT_TRUE(near);
        // The near misses must read as unknown keys. Equality with an untouched record shows that
        // no field took a value, and the read as such still succeeds.
        EXPECT_EQ(JsonUtility::ToJson(*near), JsonUtility::ToJson(NameLengths{}));
    }
    auto escaped = JsonUtility::FromJson<NameLengths>(cases[4].text);
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->n16, "v5");
    EXPECT_EQ(escaped->n40, "v8");
}

// A vector of booleans packs its elements and hands out proxies instead of real references, so
// filling it in place needs handling that other lists do not.
struct Bits {
    std::vector<bool> bits;
    std::vector<Model> models;
    template <class V>
    void Fields(V& v) {
        v("bits", bits);
        v("models", models);
    }
};

// Lists are read element by element in place, lists of booleans included, and positions hold.
TEST(JsonTest, WalkingReaderFillsListsInPlace) {
    // The third bit and the second model have the wrong type. Each is left at its default, so the
    // fourth bit and the third model keep their positions.
    const std::string text = R"({"bits":[true,false,"x",true],"models":[{"modelName":"a"},7,{"modelId":2}]})";
    const std::optional<ReadBy> walked = ReadByWalking<Bits>(text, true);
    ASSERT_TRUE(walked);
    const ReadBy document = ReadThroughDocument<Bits>(text, true);
    EXPECT_EQ(walked->record, document.record);
    EXPECT_EQ(walked->warnings, document.warnings);
    EXPECT_EQ(
        walked->record,
        R"({"bits":[true,false,false,true],"models":[{"modelName":"a","modelId":0},{"modelName":"","modelId":0},)"
        R"({"modelName":"","modelId":2}]})");
}

// A caller may require a shape of the document before its record counts as read; both readers
// check it alike, and it comes ahead of any complaint about values.
TEST(JsonTest, TopLevelRuleRefusesDocumentsWithoutTheListAskedFor) {
    // The rule sees only the kind of the document and of its top-level members, not a finished
    // record, and returns a failure whose text becomes the error of the read.
    const auto needsList = [](const JsonTopLevel& top) -> Result<void> {
        // The kind of the document comes first, so a member is asked for only when there is an
        // object to hold it.
        if (top.document != JsonKind::Object || top.Member("productList") != JsonKind::Array)
            return Fail("no productList at the top level");
        return Result<void>::Ok();
    };
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty: read
    };
    // When the key is repeated, the rule judges the last value, the same one the record would
    // take. Text that does not parse gets the parser's message instead of the rule's.
    const std::vector<Case> cases = {
        {"the list", R"({"productList":[{"productName":"p"}]})", ""},
        {"no list", R"({"other":[]})", "no productList at the top level"},
        {"not a list", R"({"productList":{"productName":"p"}})", "no productList at the top level"},
        {"the last value counts", R"({"productList":[],"productList":7})", "no productList at the top level"},
        {"an array document", R"([{"productList":[]}])", "no productList at the top level"},
        {"malformed", R"({"productList":[)", "parse error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        std::string error;
        auto read = JsonUtility::FromJsonTolerant<Catalogue>(c.text, warnings, &error, needsList);
        EXPECT_EQ(read.has_value(), c.error.empty()) << error;
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        // A refused document leaves no warnings behind, so callers do not report passed-over
        // values of a record they never received.
        if (!read) {
            EXPECT_TRUE(warnings.empty());
        }
    }
}

TEST(JsonTest, CopyFieldsCopiesDeclaredFieldsButNoListeners) {
    Object obj;
    AllTypes from;
    from.zeta = "copied";
    from.grid = {{"g"}};
    from.maybeModel = Model{"m", 9};
    from.target = Ref<Object>(&obj);
    int calls = 0;
    from.changed.AddListener([&](int) { ++calls; });
    AllTypes to;
    // The copy goes member by member through the visitor and not through JSON, which is why the
    // reference below arrives although it is never written.
    JsonUtility::CopyFields(from, to);
    EXPECT_EQ(to.zeta, "copied");
    EXPECT_EQ(to.grid, from.grid);
    EXPECT_EQ(to.maybeModel->modelId, 9);
    EXPECT_EQ(to.target.get(), &obj);
    // Listeners belong to the object they were added to. If they were copied, one handler would
    // answer for both records.
    EXPECT_EQ(to.changed.GetListenerCount(), 0u);
    JsonUtility::CopyFields(to, to);  // self-copy is harmless
    EXPECT_EQ(to.zeta, "copied");
}

}  // namespace
