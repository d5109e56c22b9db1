/*
 * Checks how BinaryFormatterUtlitity turns a SavedProduct list into .NET's binary serialisation
 * format and back. FixedList is the shared reference: its encoding must equal a checked-in fixture
 * byte for byte, and decoding that fixture must give it back. Malformed files are either patched
 * copies of that encoding or put together record by record with Bytes. The later tests go through
 * ConfigSave and ConfigLoad on disk, with a writer killed part-way, and exchange files with a C#
 * program run under Mono. A change to FixedList therefore has to be made in SavedProducts.cs and
 * the fixture too.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "content/BinaryFormatterUtlitity.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

std::filesystem::path FixtureDir() {
    return testsupport::SourceDir() / "tests/content/fixtures/nrbf";
}

// The last three parameters are all plain strings, so swapped arguments still compile; only the
// comparison with the fixture would show the mistake.
Download_Ref Ref(std::string dir, std::vector<std::string> files, std::string name, std::string image,
                 std::string position) {
    Download_Ref r;
    r.directory = std::move(dir);
    r.fileName = std::move(files);
    r.productModelName = std::move(name);
    r.imagePath = std::move(image);
    r.positionPath = std::move(position);
    return r;
}

// The list SavedProducts.cs writes in "write" mode (the checked-in fixture).
SavedProduct FixedList() {
    // This record leaves factorName unset but sets typeName to an empty string, so the list holds
    // both a null and an empty string, which must stay distinct. The leading space in the model
    // name is data and has to survive as well.
    OfflineProductData a;
    a.ProductModelName = " AB1234";
    a.productName = "Ardrel Desktop";
    a.typeName = "";
    a.factorIndex = 1;
    a.modelIndex = 2;
    a.isFactorAvaialble = true;
    a.download_Ref = Ref(
        "/data/SupportFiles/1.5.1//AB1234/", {"AB1234.zip", "AB1234.corvex", "AB1234Data.json"}, " AB1234",
        "/data/SupportFiles/ProductImage/ab1234.png", "/data/SupportFiles/PositionImage/ab1234_pos.png");
    OfflineProductData b;
    b.ProductModelName = " M1 TypeA";
    // These 14 characters take 17 bytes in UTF-8, so an encoder that counted characters for the
    // string length would fail the byte comparison.
    b.productName = "Gr\u00f6\u00dfe Laptop \u00f1";
    b.typeName = "Type A";
    b.proudctIndex = 3;
    b.factorIndex = -1;
    b.typeIndex = 1;
    b.isTypeAvailable = true;
    b.isCategoryAvailable = true;
    b.categoryIndex = 2;
    b.download_Ref = Ref("/data/SupportFiles/1.5.1//M1/TypeA/",
                         {"TypeA.zip", "TypeA.corvex", "TypeAData.json"}, " M1 TypeA", "", "");
    return SavedProduct{{a, b}};
}

TEST(SavedProductsFile, WritesTheBytesADotNetWriterWritesForTheSameList) {
    std::string fixture = ReadFile(FixtureDir() / "fixed-list.gd");
    std::string ours = BinaryFormatterUtlitity::Encode(FixedList());
    // The sizes are compared first so that fixture[i] stays in range below. Comparing byte by byte
    // then gives the offset of the first difference.
    ASSERT_EQ(ours.size(), fixture.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_EQ(ours[i], fixture[i]) << "first difference at byte " << i;
}

TEST(SavedProductsFile, ReadsTheFileADotNetWriterWrote) {
    Result<SavedProduct> read = BinaryFormatterUtlitity::Decode(ReadFile(FixtureDir() / "fixed-list.gd"));
    ASSERT_TRUE(read) << read.ErrorText();
    EXPECT_EQ(*read, FixedList());
    EXPECT_FALSE(read->productList[0].factorName.has_value()) << "a null member reads as none";
}

TEST(SavedProductsFile, RoundTripsListsOfEveryShape) {
    OfflineProductData plain;
    plain.ProductModelName = "Solo";
    OfflineProductData filled = FixedList().productList[1];
    // An empty string where FixedList leaves a null, so both forms of this member make the round
    // trip.
    filled.factorName = "";
    filled.productImagePath = "/pictures/\u6f22\u5b57.png";
    filled.proudctIndex = std::numeric_limits<std::int32_t>::min();
    filled.categoryIndex = std::numeric_limits<std::int32_t>::max();
    OfflineProductData repeated = filled;  // every string shared with the record before it
    repeated.ProductModelName = " Rack 7";
    struct Case {
        const char* name;
        SavedProduct list;
    } cases[] = {
        {"empty list", {}},
        {"one record with defaults", {{plain}}},
        {"nulls, empty and non-ASCII strings, extreme integers", {{filled}}},
        {"several records sharing strings", {{FixedList().productList[0], filled, repeated, plain}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = BinaryFormatterUtlitity::Encode(c.list);
        Result<SavedProduct> back = BinaryFormatterUtlitity::Decode(bytes);
        ASSERT_TRUE(back) << back.ErrorText();
        // The whole list is compared by value, so records that share strings in the file must each
        // come back with their full text.
        EXPECT_EQ(*back, c.list);
    }
}

// ---- hostile files

// Builds small files record by record.
struct Bytes {
    // Every helper appends here and returns *this, so the order of the chained calls is the order
    // of the bytes. The temporary lives to the end of the full expression, which is why b can be
    // handed straight to Decode.
    std::string b;
    Bytes& U8(int v) {
        b.push_back(static_cast<char>(v));
        return *this;
    }
    // Writes the low byte first: 2 becomes 02 00 00 00 and -1 becomes ff ff ff ff. The cast to
    // unsigned keeps the shift of a negative value well defined.
    Bytes& I32(std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff));
        return *this;
    }
    Bytes& Raw(std::string_view s) {
        b.append(s);
        return *this;
    }
    // A single byte holds the length, so "x" becomes 01 78. From 128 bytes on, the top bit would
    // tell the reader that another length byte follows.
    Bytes& Str(std::string_view s) {
        U8(static_cast<int>(s.size()));  // short strings only
        return Raw(s);
    }
    // The default ids of the helpers fit together: the header names root 1, Library defines 2, and
    // Root is object 1 pointing at list 3. Cases break one link by passing another id or leaving
    // out a call. The last two numbers are the format version, 1.0 here.
    Bytes& Header(std::int32_t root = 1) { return U8(0).I32(root).I32(-1).I32(1).I32(0); }
    Bytes& Library(std::int32_t id = 2) { return U8(12).I32(id).Str("Any Library, Version=1.0.0.0"); }
    // The root record whose only member refers to object `listRef`.
    Bytes& Root(std::int32_t id = 1, std::int32_t listRef = 3) {
        // Writes the object id, class name, member count, member name, and the member's type with
        // its class name. Both closing numbers refer to library 2, so without a Library() call
        // before it this record names an undefined library.
        U8(5)
            .I32(id)
            .Str("SavedProduct")
            .I32(1)
            .Str("productList")
            .U8(4)
            .Str("OfflineProductData[]")
            .I32(2)
            .I32(2);
        return U8(9).I32(listRef);
    }
    // Writes only the array's head. The caller has to append as many elements as length claims, so
    // List(3, 0) is complete while List(3, 1) needs one more record.
    Bytes& List(std::int32_t id, std::int32_t length) {
        return U8(7).I32(id).U8(0).I32(1).I32(length).U8(4).Str("OfflineProductData").I32(2);
    }
    Bytes& End() { return U8(11); }
};

// Replaces the nth match, counted from zero, and adjusts nothing else in the file. Text swaps
// therefore keep the length: "proudctIndex" and "productIndex" both have 12 characters, so the
// length byte before them stays right.
std::string Patched(std::string bytes, std::string_view from, std::string_view to, std::size_t nth = 0) {
    std::size_t at = 0;
    for (std::size_t i = 0;; ++i) {
        at = bytes.find(from, at);
        // ADD_FAILURE records the failure but does not leave the function, so the next line has to
        // end the loop. Otherwise adding from.size() to npos would wrap round and the search would
        // start again near the front.
        if (at == std::string::npos) ADD_FAILURE() << "pattern not in the file";
        if (at == std::string::npos || i == nth) break;
        at += from.size();
    }
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
}

// The library name is made up, which shows that Decode does not insist on a particular one. With
// no elements, the file needs no definition of the record class either.
TEST(SavedProductsFile, AcceptsAnEmptyListFromAnyLibrary) {
    auto read = BinaryFormatterUtlitity::Decode(Bytes().Header().Library().Root().List(3, 0).End().b);
    ASSERT_TRUE(read) << read.ErrorText();
    EXPECT_TRUE(read->productList.empty());
}

TEST(SavedProductsFile, RefusesEveryHostileOrMalformedFileWithTheReason) {
    const std::string valid = BinaryFormatterUtlitity::Encode(FixedList());
    const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // The cases that claim 2147483647 bytes or elements are themselves only a few dozen bytes
    // long, and the expected reason names the claimed count.
    struct Case {
        const char* name;
        // Patterns with zero bytes are built with an explicit length, because a string made from a
        // bare literal stops at the first zero. In "one record used twice", the reference to
        // object 5 becomes one to object 4, so both list entries name the same record.
        std::string bytes;
        // A part of the error text, enough to tell this refusal from another. Length bytes carry
        // seven bits each, low ones first: ff ff ff ff 07 gives 28 one bits plus 7 shifted left by
        // 28, which is 2147483647. With ff as the fifth byte the length claims to go on, hence
        // "malformed".
        const char* reason;
    } cases[] = {
        {"empty file", "", "ends inside a record"},
        {"no header", Bytes().Library().End().b, "no serialisation header"},
        {"another format version", Bytes().U8(0).I32(1).I32(-1).I32(2).I32(0).End().b, "format version 2.0"},
        {"method call record", Bytes().Header().Library().U8(21).I32(0).End().b, "record type 21"},
        {"method return record", Bytes().Header().Library().U8(22).I32(0).End().b, "record type 22"},
        {"unknown record type", Bytes().Header().Library().U8(99).End().b, "record type 99"},
        {"unknown class", Patched(valid, "SavedProduct", "SavedProducX"), "class \"SavedProducX\""},
        {"unknown member", Patched(valid, "proudctIndex", "productIndex"), "member \"productIndex\""},
        {"member of another type",
         Patched(valid, std::string("\x01\x01\x01\x01\x00\x00", 6),
                 std::string("\x02\x01\x01\x01\x00\x00", 6)),
         "has type 2"},
        {"member of another primitive type",
         Patched(valid, std::string("\x08\x08\x08\x08\x01\x01", 6),
                 std::string("\x09\x08\x08\x08\x01\x01", 6)),
         "primitive type 9"},
        {"undefined library", Bytes().Header().Root().List(3, 0).End().b, "library id 2 was never defined"},
        {"duplicate object id", Bytes().Header().Library().Root().List(1, 0).End().b,
         "object id 1 defined twice"},
        {"duplicate library id", Bytes().Header().Library().Library().Root().List(3, 0).End().b,
         "library id 2 defined twice"},
        {"reference never defined", Bytes().Header().Library().Root(1, 9).End().b,
         "object 9, which is never defined"},
        {"reference to itself", Bytes().Header().Library().Root(1, 1).End().b, "not of the type"},
        {"one record used twice",
         Patched(valid, std::string("\x09\x05\x00\x00\x00", 5), std::string("\x09\x04\x00\x00\x00", 5)),
         "referenced more than once"},
        {"class id with no metadata",
         Bytes().Header().Library().Root().List(3, 1).U8(9).I32(4).U8(1).I32(4).I32(77).End().b,
         "metadata id 77"},
        {"string of 2^31-1 bytes",
         Bytes().Header().Library().U8(6).I32(5).Raw("\xff\xff\xff\xff\x07").End().b, "2147483647 bytes"},
        {"malformed 7-bit length",
         Bytes().Header().Library().U8(6).I32(5).Raw("\xff\xff\xff\xff\xff").End().b,
         "malformed string length"},
        {"array of 2^31-1 elements", Bytes().Header().Library().Root().List(3, kMax).U8(14).I32(kMax).End().b,
         "2147483647 elements"},
        {"negative array length", Bytes().Header().Library().Root().List(3, -1).End().b, "-1 elements"},
        {"null run past the array", Bytes().Header().Library().Root().List(3, 2).U8(13).U8(5).End().b,
         "null run of 5"},
        {"null run over a primitive member",
         Patched(valid, std::string("\x06\x06\x00\x00\x00", 5), std::string("\x0d\x05", 2)), "null run"},
        {"a string where a record belongs",
         Bytes().Header().Library().Root().List(3, 1).U8(6).I32(4).Str("x").End().b, "record type 6"},
        {"bytes after the end", valid + "x", "1 bytes after the end record"},
        {"no end record", valid.substr(0, valid.size() - 1), "ends inside a record"},
        {"multi-dimensional array", Bytes().Header().Library().Root().U8(7).I32(3).U8(2).I32(2).End().b,
         "single-dimension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<SavedProduct> read = BinaryFormatterUtlitity::Decode(c.bytes);
        // An accepted file ends the test here, since there would be no error text to read; a wrong
        // reason only marks a failure and the next case still runs.
        ASSERT_FALSE(read);
        EXPECT_NE(read.ErrorText().find(c.reason), std::string::npos) << "error was: " << read.ErrorText();
    }
}

TEST(SavedProductsFile, RefusesTheFileCutShortAtEveryByte) {
    const std::string valid = ReadFile(FixtureDir() / "fixed-list.gd");
    // Starts with the empty file and stops one byte short of the whole, which would be valid. The
    // last cut lacks only the one-byte end record, so a file with all its data is still refused.
    for (std::size_t n = 0; n < valid.size(); ++n) {
        Result<SavedProduct> read = BinaryFormatterUtlitity::Decode(std::string_view(valid).substr(0, n));
        ASSERT_FALSE(read) << "cut at " << n;
        ASSERT_FALSE(read.ErrorText().empty());
    }
}

// ---- the file on disk

TEST(SavedProductsFile, SaveAndLoadThroughTheFileAndAMissingFileGivesNone) {
    // ConfigLoad answers on two levels: the Result says whether loading failed, and the optional
    // inside says whether there was a file. Check the Result before looking at the optional.
    TempDir dir;
    auto none = BinaryFormatterUtlitity::ConfigLoad(dir / "none.gd");
    ASSERT_TRUE(none) << "a missing file is not an error: " << none.ErrorText();
    EXPECT_FALSE(none->has_value());
    ASSERT_TRUE(BinaryFormatterUtlitity::ConfigSave(FixedList(), dir / "list.gd"));
    auto back = BinaryFormatterUtlitity::ConfigLoad(dir / "list.gd");
    ASSERT_TRUE(back) << back.ErrorText();
    ASSERT_TRUE(back->has_value());
    EXPECT_EQ(back->value(), FixedList());
    testsupport::WriteFile(dir / "list.gd", "not a saved-products file");
    auto refused = BinaryFormatterUtlitity::ConfigLoad(dir / "list.gd");
    ASSERT_FALSE(refused) << "a file that is there but refused is an error, not none";
    EXPECT_FALSE(refused.ErrorText().empty());
}

// A writer killed at random moments leaves the old list or the new one, never a damaged file.
TEST(SavedProductsFile, AKillDuringAWriteLeavesTheOldOrTheNewList) {
    // One list is saved before the first round, so a file exists even if a child is killed before
    // it writes anything. Later rounds start from whatever the round before left behind.
    TempDir dir;
    const auto file = dir / "ProductDownloadData.gd";
    SavedProduct older = FixedList();
    SavedProduct newer = FixedList();
    newer.productList.push_back(newer.productList[0]);
    newer.productList.back().ProductModelName = " Added";
    ASSERT_TRUE(BinaryFormatterUtlitity::ConfigSave(older, file));

    std::mt19937 random(20261224);
    // Delays of up to 4 ms let the kill land before, during or between saves. The fixed seed
    // repeats the delays, but not the exact point the child has reached.
    std::uniform_int_distribution<int> delayMicros(0, 4000);
    for (int round = 0; round < 40; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writes the newer list first, then alternates. The loop has no exit because the child
            // must not return into the test runner; the signal ends it.
            for (bool flip = false;; flip = !flip)
                BinaryFormatterUtlitity::ConfigSave(flip ? older : newer, file);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so no save is still running when the file is
        // loaded below.
        waitpid(child, &status, 0);
        auto read = BinaryFormatterUtlitity::ConfigLoad(file);
        ASSERT_TRUE(read) << "round " << round << ": " << read.ErrorText();
        ASSERT_TRUE(read->has_value()) << "round " << round;
        ASSERT_TRUE(read->value() == older || read->value() == newer) << "round " << round;
    }
}

// ---- .NET both ways, with Mono as the peer

class MonoPeer : public ::testing::Test {
protected:
    // A skip or a failed assertion in SetUp keeps googletest from running the test body, so the
    // tests can rely on exe_ being built. Each test has its own fixture object and so compiles the
    // program afresh.
    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/mcs") || !std::filesystem::exists("/usr/bin/mono"))
            GTEST_SKIP() << "Mono is not installed (scripts/setup.sh installs it)";
        exe_ = dir_ / "Fixlane.exe";
        std::string output;
        ASSERT_EQ(testsupport::Run({"/usr/bin/mcs", "-nologo", "-out:" + exe_.string(),
                                    (FixtureDir() / "SavedProducts.cs").string()},
                                   &output),
                  0)
            << output;
    }
    TempDir dir_;
    std::filesystem::path exe_;
};

TEST_F(MonoPeer, DotNetReadsTheFileWeWrite) {
    SavedProduct list = FixedList();
    list.productList[1].productImagePath = "/x/\u00e9t\u00e9.png";
    ASSERT_TRUE(BinaryFormatterUtlitity::ConfigSave(list, dir_ / "ours.gd"));
    std::string printed;
    ASSERT_EQ(
        testsupport::Run({"/usr/bin/mono", exe_.string(), "read", (dir_ / "ours.gd").string()}, &printed), 0)
        << printed;
    // The program prints a null as <null> and an empty string as [], so the two stay
    // distinguishable on the .NET side.
    for (const char* line :
         {"count=2", "ProductModelName=[ AB1234]", "factorName=<null>", "typeName=[]",
          "productName=[Gr\u00f6\u00dfe Laptop \u00f1]", "factorIndex=[-1]", "isTypeAvailable=[True]",
          "productImagePath=[/x/\u00e9t\u00e9.png]", "fileName=[TypeAData.json]",
          "positionPath=[/data/SupportFiles/PositionImage/ab1234_pos.png]"}) {
        // The added newline ties the match to the end of a line; without it "count=2" would also
        // match "count=20".
        EXPECT_NE(printed.find(std::string(line) + "\n"), std::string::npos) << line << " missing from:\n"
                                                                             << printed;
    }
}

TEST_F(MonoPeer, WeReadTheFileDotNetWrites) {
    std::string output;
    ASSERT_EQ(
        testsupport::Run({"/usr/bin/mono", exe_.string(), "write", (dir_ / "theirs.gd").string()}, &output),
        0)
        << output;
    auto read = BinaryFormatterUtlitity::ConfigLoad(dir_ / "theirs.gd");
    ASSERT_TRUE(read) << read.ErrorText();
    ASSERT_TRUE(read->has_value());
    // Compares values, not bytes, and so also shows that the C# program's list and FixedList still
    // agree.
    EXPECT_EQ(read->value(), FixedList());
}

}  // namespace
