// What lets a proxy, a CDN or the app keep static files: validators, 304 answers and the route's
// Cache-Control, against the real service.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "service/StaticFiles.h"
#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ServiceFixture;
using testsupport::WriteFile;

// The tag under test carries its quotes, and each entry of the header must match it quotes
// included, so the bare 1f-2a-3 and the entry with no closing quote both miss. A W/ prefix is
// ignored for the comparison, a lone * hits whatever the tag is, and an empty header hits nothing.
TEST(StaticFilesValidators, IfNoneMatchListsAndWeakTags) {
    const std::string tag = "\"1f-2a-3\"";
    struct Case {
        const char* header;
        bool hit;
    } cases[] = {
        {"\"1f-2a-3\"", true},
        {"W/\"1f-2a-3\"", true},
        {"*", true},
        {"\"other\", \"1f-2a-3\"", true},
        {"\"other\",W/\"1f-2a-3\"", true},
        {"\"other\"", false},
        {"\"1f-2a-3", false},
        {"1f-2a-3", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(StaticFiles::NoneMatchHits(c.header, tag), c.hit);
    }
}

// One second count is checked in both directions, so formatter and parser must agree on the exact
// text.
TEST(StaticFilesValidators, HttpDatesRoundTripAndOtherFormsCountAsAbsent) {
    EXPECT_EQ(StaticFiles::HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(StaticFiles::ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    // The first two entries are the obsolete HTTP date forms, which give no value rather than an
    // error. The last two differ from a good date only at the end: the zone must read GMT and
    // nothing may follow it.
    for (const char* bad : {"Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994", "yesterday", "",
                            "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 06 Nov 1994 08:49:37 GMTX"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(StaticFiles::ParseHttpDate(bad), std::nullopt);
    }
    // Size, time and inode each change the tag.
    const auto base = StaticFiles::EntityTag(10, 5, 7);
    EXPECT_NE(base, StaticFiles::EntityTag(11, 5, 7));
    EXPECT_NE(base, StaticFiles::EntityTag(10, 6, 7));
    EXPECT_NE(base, StaticFiles::EntityTag(10, 5, 8));
}

// One service and one root serve the whole suite, so a file written by one test stays there for
// the next. Each test therefore writes under names of its own; a new test that reused one could
// meet a copy the service already keeps.
class ConditionalRequests : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service = new ServiceFixture(); }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    // Construction happens once for the suite, but its outcome is asserted before each test: a
    // fatal failure here keeps the test body from running against a service that never came up.
    void SetUp() override { ASSERT_TRUE(service->ok()) << service->error(); }
    // Each call builds a new client, so no connection or header carries over from one request to
    // the next. The 20 second timeout turns a hung service into a failed request.
    static httplib::Client Client() {
        httplib::Client c("127.0.0.1", service->port());
        c.set_read_timeout(20);
        return c;
    }
    static ServiceFixture* service;
};

ServiceFixture* ConditionalRequests::service = nullptr;

// A plain GET first collects the validators, the table then replays them in conditional requests,
// and at last the file is rewritten to show that the old tag stops matching.
TEST_F(ConditionalRequests, AMatchingTagOrDateGets304UntilTheFileChanges) {
    WriteFile(service->root() / "bucket" / "cached.json", "{\"v\":1}");
    auto first = Client().Get("/bucket/cached.json");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);
    const std::string etag = first->get_header_value("ETag");
    const std::string lastModified = first->get_header_value("Last-Modified");
    ASSERT_EQ(etag.front(), '"') << "a strong tag, quoted";
    // The date has to be readable by the service's own parser. Otherwise the "not modified since"
    // case below would count as having no date and be answered 200.
    ASSERT_TRUE(StaticFiles::ParseHttpDate(lastModified)) << lastModified;
    EXPECT_EQ(first->get_header_value("Cache-Control"), "public, max-age=60");

    // Two precedence rules are in the table. When If-None-Match is present and misses, a matching
    // If-Modified-Since no longer earns a 304. When If-Range names another copy, the Range is
    // dropped and the whole file goes out with 200 instead of 206.
    struct Case {
        const char* what;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"matching tag", {{"If-None-Match", etag}}, 304},
        {"the tag among others", {{"If-None-Match", "\"x\", " + etag}}, 304},
        {"any tag", {{"If-None-Match", "*"}}, 304},
        {"another tag", {{"If-None-Match", "\"x\""}}, 200},
        {"not modified since", {{"If-Modified-Since", lastModified}}, 304},
        {"modified since", {{"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}}, 200},
        {"a date in no known form", {{"If-Modified-Since", "yesterday"}}, 200},
        {"the tag wins over the date",
         {{"If-None-Match", "\"x\""}, {"If-Modified-Since", lastModified}},
         200},
        {"a range of the same copy", {{"Range", "bytes=0-1"}, {"If-Range", etag}}, 206},
        {"a range of another copy", {{"Range", "bytes=0-1"}, {"If-Range", "\"x\""}}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Client().Get("/bucket/cached.json", c.headers);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        // The tag and the lifetime are expected on 200, 206 and 304 alike, since a cache that gets
        // a 304 refreshes its stored copy from these headers.
        EXPECT_EQ(r->get_header_value("ETag"), etag);
        EXPECT_EQ(r->get_header_value("Cache-Control"), "public, max-age=60");
        if (c.status == 304) {
            EXPECT_EQ(r->body, "");
            EXPECT_FALSE(r->has_header("Content-Length"));
        }
        if (c.status == 200) {
            EXPECT_EQ(r->body, "{\"v\":1}");
        }
    }
    // HEAD goes through the same validation as GET, so a matching tag gives 304 here too.
    auto head = Client().Head("/bucket/cached.json", {{"If-None-Match", etag}});
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 304);

    // Rewritten in place with as many bytes: a new tag, and the old one earns the new file.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Both texts are seven bytes long, so the size cannot tell them apart; the pause just before
    // gives the modification time room to differ.
    WriteFile(service->root() / "bucket" / "cached.json", "{\"v\":2}");
    auto changed = Client().Get("/bucket/cached.json", {{"If-None-Match", etag}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    EXPECT_EQ(changed->body, "{\"v\":2}");
    EXPECT_NE(changed->get_header_value("ETag"), etag);
    // The new tag must earn a 304 in turn, which shows that the service has settled on the new
    // copy and does not merely treat the file as changed from now on.
    auto current =
        Client().Get("/bucket/cached.json", {{"If-None-Match", changed->get_header_value("ETag")}});
    ASSERT_TRUE(current);
    EXPECT_EQ(current->status, 304);
}

// The first path segment alone does not settle the lifetime: under /bucket the picture gets an
// hour (3600) and the JSON file a minute (60). Clips and welcome videos get a day (86400).
TEST_F(ConditionalRequests, EachHostKeepsItsFilesAsLongAsTheyAreLikelyToHold) {
    WriteFile(service->root() / "bucket" / "ProductImgage" / "Cached.png", "png");
    WriteFile(service->root() / "bucket" / "BundleVersion" / "Cached.json", "{}");
    WriteFile(service->root() / "lang" / "Cached.json", "{}");
    WriteFile(service->root() / "clips" / "Folder" / "Cached.mp4", "mp4");
    WriteFile(service->root() / "welcome" / "Cached.mp4", "mp4");
    struct Case {
        const char* path;
        const char* cacheControl;
    } cases[] = {
        {"/bucket/ProductImgage/Cached.png", "public, max-age=3600"},
        {"/bucket/BundleVersion/Cached.json", "public, max-age=60"},
        {"/lang/Cached.json", "public, max-age=60"},
        {"/clips/Folder/Cached.mp4", "public, max-age=86400"},
        {"/welcome/Cached.mp4", "public, max-age=86400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = Client().Get(c.path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Cache-Control"), c.cacheControl);
        EXPECT_TRUE(r->has_header("ETag"));
        EXPECT_TRUE(r->has_header("Last-Modified"));
    }
}

// Small files are answered from memory once read; every way a file can change must show at once.
TEST_F(ConditionalRequests, AHotSmallFileFollowsEveryChange) {
    namespace fs = std::filesystem;
    const fs::path bucket = service->root() / "bucket";
    const fs::path file = bucket / "hot.json";
    // This folder lies outside the served root and holds the target of the symlink in the last
    // case, so it has to outlive the loop.
    testsupport::TempDir outside;
    WriteFile(outside / "secret.json", "outside");
    // Status and body are joined into one string, so a single comparison covers both, and a failed
    // request shows as "no answer" instead of being dereferenced.
    auto get = [&] {
        auto r = Client().Get("/bucket/hot.json");
        return r ? std::to_string(r->status) + " " + r->body : std::string("no answer");
    };
    WriteFile(file, "first");
    ASSERT_EQ(get(), "200 first");
    ASSERT_EQ(get(), "200 first");  // now from memory
    // The cases run in order and each starts from the file the one before left behind: "removed"
    // deletes the renamed file, "back again" creates it anew, and the link replaces that one.
    // Reordering them would break the expected answers.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string answer;
    } cases[] = {
        {"rewritten in place, as many bytes", [&] { WriteFile(file, "secnd"); }, "200 secnd"},
        {"grown", [&] { WriteFile(file, "a longer text"); }, "200 a longer text"},
        {"renamed over",
         [&] {
             // The new content is written under another name and then moved over the old one, so
             // hot.json becomes a different file instead of the same one with new bytes.
             WriteFile(bucket / "next.json", "renamed");
             fs::rename(bucket / "next.json", file);
         },
         "200 renamed"},
        {"removed", [&] { fs::remove(file); }, "404 not found\n"},
        {"back again", [&] { WriteFile(file, "back"); }, "200 back"},
        {"a link out of the root",
         [&] {
             // A symlink cannot be created over an existing name, so the file goes first. The 404
             // then shows that neither the link's target nor the remembered "back" is handed out.
             fs::remove(file);
             fs::create_symlink(outside / "secret.json", file);
         },
         "404 not found\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Time stamps tick in nanoseconds, but keep apart what a coarse clock would merge.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        c.change();
        // The first answer must notice that the remembered copy is stale; the second must not fall
        // back to it.
        EXPECT_EQ(get(), c.answer);
        EXPECT_EQ(get(), c.answer) << "the second answer, from memory";
    }
    // The same one-byte range is asked for twice and the second answer is examined: a repeat must
    // still be a 206 with just the first byte, not the whole file.
    auto range = Client().Get("/bucket/ProductsData_v1.5.4.json", {{"Range", "bytes=0-0"}});
    ASSERT_TRUE(range);
    auto again = Client().Get("/bucket/ProductsData_v1.5.4.json", {{"Range", "bytes=0-0"}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 206);
    EXPECT_EQ(again->body, "{");
}

}  // namespace

TEST(StaticFilesValidators, ReprDigestIsTheBase64Sha256BetweenColons) {
    // The example of the Digest Fields standard: {"hello": "world"} and its SHA-256.
    EXPECT_EQ(StaticFiles::ReprDigest("{\"hello\": \"world\"}"),
              "sha-256=:X48E9qOokqqrvdts8nOJRJN3OWDUoyWxBf7kbu9DBPE=:");
    // No bytes at all still have a digest, the SHA-256 of empty input, so an empty file is not a
    // special case.
    EXPECT_EQ(StaticFiles::ReprDigest(""), "sha-256=:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=:");
}

// Whole and partial answers name the digest of the whole file, small files answered from memory
// and large ones from disk alike, and a changed file gets the digest of its new bytes.
TEST_F(ConditionalRequests, EveryFileCarriesTheDigestOfItsWholeBytes) {
    // Three times the limit for remembered files plus 17 bytes keeps this file well above it. The
    // "bytes=70000-" case below also needs more than 70000 bytes here, which holds as long as the
    // limit is at least 23328.
    std::string large(StaticFiles::kCachedFileBytes * 3 + 17, '\0');
    // The low byte of i * 131 repeats every 256 bytes; mixing in i >> 7 stretches the pattern to
    // 32768, so a misplaced smaller block changes the digest.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 131) ^ (i >> 7));
    WriteFile(service->root() / "bucket" / "digest-small.json", "{\"hello\": \"world\"}");
    WriteFile(service->root() / "bucket" / "digest-large.bin", large);
    // Order matters: the first request for each file makes the service read it, and the later ones
    // can use what it kept. Ranges expect the digest of the whole file, not of the part. The empty
    // string in the last case stands for a missing header.
    struct Case {
        const char* what;
        const char* path;
        httplib::Headers headers;
        int status;
        std::string expected;
    } cases[] = {
        {"small, first read",
         "/bucket/digest-small.json",
         {},
         200,
         "sha-256=:X48E9qOokqqrvdts8nOJRJN3OWDUoyWxBf7kbu9DBPE=:"},
        {"small, from memory",
         "/bucket/digest-small.json",
         {},
         200,
         "sha-256=:X48E9qOokqqrvdts8nOJRJN3OWDUoyWxBf7kbu9DBPE=:"},
        {"small, a range",
         "/bucket/digest-small.json",
         {{"Range", "bytes=2-6"}},
         206,
         "sha-256=:X48E9qOokqqrvdts8nOJRJN3OWDUoyWxBf7kbu9DBPE=:"},
        {"large, first read", "/bucket/digest-large.bin", {}, 200, StaticFiles::ReprDigest(large)},
        {"large, kept", "/bucket/digest-large.bin", {}, 200, StaticFiles::ReprDigest(large)},
        {"large, a range",
         "/bucket/digest-large.bin",
         {{"Range", "bytes=70000-"}},
         206,
         StaticFiles::ReprDigest(large)},
        {"not modified: no body, no digest", "/bucket/digest-small.json", {{"If-None-Match", "*"}}, 304, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Client().Get(c.path, c.headers);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->get_header_value("Repr-Digest"), c.expected);
    }
    // Rewritten with as many bytes: the kept digest is not reused.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // One flipped bit in the middle leaves the length as it was, and a digest taken from only the
    // start or the end of the file would miss it.
    large[large.size() / 2] ^= 1;
    WriteFile(service->root() / "bucket" / "digest-large.bin", large);
    WriteFile(service->root() / "bucket" / "digest-small.json", "{\"hello\": \"World\"}");
    auto large2 = Client().Get("/bucket/digest-large.bin");
    ASSERT_TRUE(large2);
    EXPECT_EQ(large2->get_header_value("Repr-Digest"), StaticFiles::ReprDigest(large));
    // The check above ties the header to the file as written, this one to the bytes that actually
    // arrived.
    EXPECT_EQ(large2->get_header_value("Repr-Digest"), StaticFiles::ReprDigest(large2->body));
    auto small2 = Client().Get("/bucket/digest-small.json");
    ASSERT_TRUE(small2);
    EXPECT_EQ(small2->get_header_value("Repr-Digest"), StaticFiles::ReprDigest("{\"hello\": \"World\"}"));
}
