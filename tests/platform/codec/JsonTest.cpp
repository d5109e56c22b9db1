#include "codec/Json.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Event.h"
#include "core/Math.h"
#include "core/Object.h"

namespace {

enum class Kind { First = 0, Second = 5 };
enum class Small : std::uint8_t { A = 1 };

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
    a.i8 = -128;
    a.u8 = 255;
    a.i16 = -32768;
    a.i32 = 2147483647;
    a.i64 = std::numeric_limits<std::int64_t>::min();
    a.u64 = std::numeric_limits<std::uint64_t>::max();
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
    EXPECT_EQ(
        json,
        R"({"zeta":"last letter","flag":true,"i8":-128,"u8":255,"i16":-32768,"i32":2147483647,)"
        R"("i64":-9223372036854775808,"u64":18446744073709551615,"f":0.1,"d":0.1,"kind":5,)"
        R"("ints":[1,2,3],"grid":[["a","b"],[],["c"]],"maybe":7,"maybeModel":{"modelName":"M","modelId":4},)"
        R"("position":{"x":1.0,"y":2.5,"z":-3.0},"tint":{"r":0.5,"g":0.25,"b":1.0,"a":1.0}})");

    std::string error;
    auto back = JsonUtility::FromJson<AllTypes>(json, &error);
    ASSERT_TRUE(back) << error;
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
    const std::string good = R"({"productName":"p","modelList":[{"modelName":"m","modelId":1}]})";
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
    EXPECT_EQ(error, "[1].modelName: expected string, found boolean");
}

TEST(JsonTest, NumbersAreTypeAndRangeChecked) {
    struct Case {
        std::string json;
        bool ok;
        std::string errorFragment;
    };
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
            EXPECT_NE(error.find(c.errorFragment), std::string::npos) << c.json << " -> " << error;
        }
    }
    EXPECT_FALSE(JsonUtility::FromJson<SmallRec>(R"({"s":300})"));
    EXPECT_EQ(JsonUtility::FromJson<SmallRec>(R"({"s":7})")->s, static_cast<Small>(7));
    auto ints = JsonUtility::FromJson<AllTypes>(R"({"f":3,"d":-7})");
    EXPECT_EQ(ints->f, 3.0f);
    EXPECT_EQ(ints->d, -7.0);
}

TEST(JsonTest, MalformedTextGivesParserMessage) {
    for (const char* text : {"", "{", R"({"a":1,})", "[1,]", "{}x", R"({"a":tru})", "{'a':1}", "\xff"}) {
        std::string error;
        EXPECT_FALSE(JsonUtility::FromJson<Model>(text, &error)) << text;
        EXPECT_NE(error.find("parse error"), std::string::npos) << text << " -> " << error;
        EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
    }
}

TEST(JsonTest, ParseErrorsCanDropTheQuotedInput) {
    std::string error;
    EXPECT_FALSE(JsonUtility::Parse(R"({"tokenSalt": "s3cret)", &error));
    EXPECT_NE(error.find("s3cret"), std::string::npos);  // nlohmann quotes what it read
    std::string clean = JsonUtility::WithoutInputText(error);
    EXPECT_EQ(clean.find("s3cret"), std::string::npos) << clean;
    EXPECT_NE(clean.find("line 1"), std::string::npos) << clean;
    EXPECT_FALSE(JsonUtility::Parse(R"({"a": tru3})", &error));
    clean = JsonUtility::WithoutInputText(error);
    EXPECT_EQ(clean.find("tru"), std::string::npos) << clean;
    EXPECT_EQ(JsonUtility::WithoutInputText("plain message"), "plain message");
}

TEST(JsonTest, StringsEscapeAndRoundTrip) {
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
    EXPECT_EQ(json, "{\"modelName\":\"a\\\"b\\\\c\\nd\\u0001\xc3\xbc\",\"modelId\":0}");
    // Invalid UTF-8 cannot be JSON text: it is replaced, and writing never throws.
    std::string bad =
        JsonUtility::ToJson(Model{"x\xff"
                                  "y",
                                  0});
    EXPECT_EQ(bad, "{\"modelName\":\"x\xef\xbf\xbdy\",\"modelId\":0}");
}

TEST(JsonTest, FloatsReadBackBitForBit) {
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
        EXPECT_EQ(std::memcmp(&back->f, &f, sizeof f), 0) << json;
        EXPECT_EQ(std::memcmp(&back->d, &d, sizeof d), 0) << json;
    }
    EXPECT_EQ(JsonUtility::ToJson(FloatPair{0.1f, 0.5}), R"({"f":0.1,"d":0.5})");
    // JSON has no NaN or infinity: they are written as null and read back as NaN.
    std::string json = JsonUtility::ToJson(FloatPair{std::numeric_limits<float>::infinity(), std::nan("")});
    EXPECT_EQ(json, R"({"f":null,"d":null})");
    auto back = JsonUtility::FromJson<FloatPair>(json);
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::isnan(back->f));
    EXPECT_TRUE(std::isnan(back->d));
}

TEST(JsonTest, OptionalsAndSkippedFields) {
    auto a = JsonUtility::FromJson<AllTypes>(R"({"maybe":null,"maybeModel":{"modelId":2}})");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->maybe);
    ASSERT_TRUE(a->maybeModel);
    EXPECT_EQ(a->maybeModel->modelId, 2);

    AllTypes with;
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
    EXPECT_EQ(p.modelList[0].modelId, 0);

    // The first field is valid and would be written; the failure later must leave everything as it was.
    std::string error;
    EXPECT_FALSE(
        JsonUtility::FromJsonOverwrite(R"({"productName":"new","modelList":[{"modelId":"x"}]})", p, &error));
    EXPECT_EQ(error, "modelList[0].modelId: expected integer, found string");
    EXPECT_EQ(p.productName, "keep");
    ASSERT_EQ(p.modelList.size(), 1u);
    EXPECT_EQ(p.modelList[0].modelName, "c");

    EXPECT_FALSE(JsonUtility::FromJsonOverwrite("{oops", p, &error));
    EXPECT_EQ(p.productName, "keep");
}

TEST(JsonTest, ValueLevelApiNestsInOtherDocuments) {
    nlohmann::json plain = nlohmann::json::parse(R"({"modelName":"n","modelId":4})");
    auto m = JsonUtility::FromJsonValue<Model>(plain);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->modelId, 4);

    JsonValue doc = JsonValue::object();
    doc["model"] = JsonUtility::ToJsonValue(Model{"x", 1});
    EXPECT_EQ(JsonUtility::Dump(doc), R"({"model":{"modelName":"x","modelId":1}})");
    auto back = JsonUtility::FromJsonValue<Model>(doc["model"]);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->modelName, "x");
    EXPECT_EQ(JsonUtility::ToJson(Model{"x", 1}, true),
              "{\n    \"modelName\": \"x\",\n    \"modelId\": 1\n}");
}

TEST(JsonTest, DeeplyNestedRecordsAreBounded) {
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
    EXPECT_NE(error.find("nesting too deep"), std::string::npos) << error.substr(0, 200);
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
    JsonUtility::CopyFields(from, to);
    EXPECT_EQ(to.zeta, "copied");
    EXPECT_EQ(to.grid, from.grid);
    EXPECT_EQ(to.maybeModel->modelId, 9);
    EXPECT_EQ(to.target.get(), &obj);
    EXPECT_EQ(to.changed.GetListenerCount(), 0u);
    JsonUtility::CopyFields(to, to);  // self-copy is harmless
    EXPECT_EQ(to.zeta, "copied");
}

}  // namespace
