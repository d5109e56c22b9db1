#include "net/PictureCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "engine/ImageConversion.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A w x h picture of one colour, as PNG bytes.
std::string Png(int w, int h, std::uint8_t shade) {
    Texture2D texture(w, h);
    for (std::size_t i = 0; i < texture.pixels().size(); ++i) texture.mutablePixels()[i] = shade;
    return ImageConversion::EncodeToPNG(texture);
}

class Pictures : public NetTest {
protected:
    void SetUp() override {
        // /pic/N is an N-shaded 16x16 picture; /broken is not a picture; /missing is a 404.
        server->Get(R"(/pic/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            Count(req.path);
            res.set_content(Png(16, 16, static_cast<std::uint8_t>(std::stoi(req.matches[1]))), "image/png");
        });
        server->Get("/held", [this](const httplib::Request& req, httplib::Response& res) {
            Count(req.path);
            gate.Wait();
            res.set_content(Png(4, 4, 9), "image/png");
        });
        server->Get("/broken", [this](const httplib::Request& req, httplib::Response& res) {
            Count(req.path);
            res.set_content("<html>not a picture</html>", "text/html");
        });
        server->Get("/missing", [this](const httplib::Request& req, httplib::Response& res) {
            Count(req.path);
            res.status = 404;
        });
        server.Start();
    }
    void TearDown() override {
        cache.reset();
        NetTest::TearDown();
    }

    void Count(const std::string& path) {
        std::lock_guard lock(mutex);
        ++hits[path];
    }
    int Hits(const std::string& path) {
        std::lock_guard lock(mutex);
        return hits[path];
    }
    // Asks for `path` and keeps the ticket; the delivered texture lands in `got[path]`.
    void Ask(const std::string& path, const fs::path& storeAt = {}) {
        tickets.push_back(cache->Request(
            server.Url(path), storeAt,
            [this, path](std::shared_ptr<Texture2D> t) { got[path].push_back(std::move(t)); }));
    }
    bool AllDelivered() {
        return std::all_of(tickets.begin(), tickets.end(), [](const auto& t) { return t->delivered(); });
    }

    std::mutex mutex;
    std::map<std::string, int> hits;
    std::map<std::string, std::vector<std::shared_ptr<Texture2D>>> got;
    std::vector<std::shared_ptr<PictureCache::Ticket>> tickets;
    testsupport::TempDir dir;
    std::unique_ptr<PictureCache> cache = std::make_unique<PictureCache>(engine);
};

TEST_F(Pictures, EachDistinctAddressIsFetchedAndDecodedOnceAndShared) {
    // Ten thousand tiles over three pictures, as a big catalogue with few distinct pictures asks.
    for (int i = 0; i < 10000; ++i) Ask("/pic/" + std::to_string(i % 3));
    ASSERT_TRUE(RunUntil([&] { return AllDelivered(); }));
    EXPECT_EQ(cache->requestsSent(), 3u);
    EXPECT_EQ(cache->decodes(), 3u);
    for (int n = 0; n < 3; ++n) {
        const std::string path = "/pic/" + std::to_string(n);
        SCOPED_TRACE(path);
        EXPECT_EQ(Hits(path), 1);
        ASSERT_FALSE(got[path].empty());
        ASSERT_NE(got[path][0], nullptr);
        EXPECT_EQ(got[path][0]->pixels()[0], n);
        for (const auto& texture : got[path]) EXPECT_EQ(texture, got[path][0]);
    }
    // Asked again once decoded: delivered at once, from memory.
    bool atOnce = false;
    auto ticket = cache->Request(server.Url("/pic/1"), {},
                                 [&](std::shared_ptr<Texture2D> t) { atOnce = t == got["/pic/1"][0]; });
    EXPECT_TRUE(atOnce);
    EXPECT_EQ(cache->requestsSent(), 3u);
}

TEST_F(Pictures, StoredFilesAreUsedAndOnlyPicturesAreStored) {
    struct Case {
        std::string name, path;
        std::string stored;  // the file's content before the ask ("" for none)
        bool delivered;      // a picture comes out
        int requests;        // requests to the server
        bool storedAfter;    // a decodable file is on disk afterwards
    };
    const std::string good = Png(8, 8, 77);
    const Case cases[] = {
        {"a stored picture, no request", "/pic/5", good, true, 0, true},
        {"nothing stored: fetched and stored", "/pic/6", "", true, 1, true},
        {"a stored file that is not a picture: fetched again", "/pic/7", "garbage", true, 1, true},
        {"a body that is not a picture", "/broken", "", false, 1, false},
        {"an HTTP error", "/missing", "", false, 1, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path storeAt = dir / ("picture" + std::to_string(n++) + ".png");
        if (!c.stored.empty()) testsupport::WriteFile(storeAt, c.stored);
        tickets.clear();
        Ask(c.path, storeAt);
        ASSERT_TRUE(RunUntil([&] { return AllDelivered(); }));
        ASSERT_EQ(got[c.path].size(), 1u);
        EXPECT_EQ(got[c.path][0] != nullptr, c.delivered);
        EXPECT_EQ(Hits(c.path), c.requests);
        EXPECT_EQ(fs::exists(storeAt) && ImageConversion::Decode(testsupport::ReadFile(storeAt)) != nullptr,
                  c.storedAfter);
    }
    EXPECT_EQ(testsupport::ReadFile(dir / "picture0.png"), good);
    // No temporary files are left beside the stored ones.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
    // What could not be had is forgotten: the next ask tries again.
    tickets.clear();
    Ask("/missing");
    ASSERT_TRUE(RunUntil([&] { return AllDelivered(); }));
    EXPECT_EQ(Hits("/missing"), 2);
}

TEST_F(Pictures, DecodedPicturesStayWithinTheBudgetExceptThoseOnShow) {
    const std::size_t picture = 16 * 16 * 4;
    cache = std::make_unique<PictureCache>(engine, 3 * picture);
    std::vector<fs::path> stored;
    for (int i = 0; i < 8; ++i) {
        stored.push_back(dir / ("p" + std::to_string(i) + ".png"));
        Ask("/pic/" + std::to_string(i), stored.back());
    }
    ASSERT_TRUE(RunUntil([&] { return AllDelivered(); }));
    // Two stay on show (held, as a widget's sprite holds its texture); the rest scroll away.
    std::vector<std::shared_ptr<Texture2D>> shown = {got["/pic/0"][0], got["/pic/1"][0]};
    got.clear();
    tickets.clear();
    Ask("/pic/8");  // one more delivery makes the cache trim
    ASSERT_TRUE(RunUntil([&] { return AllDelivered(); }));
    got.clear();
    EXPECT_LE(cache->decodedBytes(), cache->budgetBytes());
    EXPECT_EQ(cache->Find(server.Url("/pic/0")), shown[0]);
    EXPECT_EQ(cache->Find(server.Url("/pic/1")), shown[1]);
    EXPECT_EQ(cache->Find(server.Url("/pic/2")), nullptr)
        << "a picture no one shows was kept over the budget";
    // A dropped picture comes back from its stored file, not the network.
    const std::size_t requests = cache->requestsSent();
    tickets.clear();
    Ask("/pic/2", stored[2]);
    ASSERT_TRUE(RunUntil([&] { return AllDelivered(); }));
    ASSERT_NE(got["/pic/2"][0], nullptr);
    EXPECT_EQ(cache->requestsSent(), requests);
    EXPECT_EQ(Hits("/pic/2"), 1);
}

TEST_F(Pictures, ADroppedTicketGetsNoDeliveryWhileTheOthersStillGetThePicture) {
    int delivered = 0;
    auto dropped = cache->Request(server.Url("/pic/9"), {}, [&](std::shared_ptr<Texture2D>) { ++delivered; });
    Ask("/pic/9");  // a second asker of the same address keeps its interest
    dropped.reset();
    ASSERT_TRUE(RunUntil([&] { return AllDelivered(); }));
    EXPECT_EQ(delivered, 0);
    ASSERT_EQ(got["/pic/9"].size(), 1u);
    EXPECT_NE(got["/pic/9"][0], nullptr);
    EXPECT_EQ(cache->Find(server.Url("/pic/9")), got["/pic/9"][0]);
    EXPECT_EQ(Hits("/pic/9"), 1);
}

TEST_F(Pictures, ADownloadNobodyWaitsForAnyMoreIsCancelledAndStoresNothing) {
    const fs::path storeAt = dir / "held.png";
    Ask("/held", storeAt);
    Ask("/held", storeAt);
    ASSERT_TRUE(RunUntil([&] { return Hits("/held") == 1; }));
    tickets.pop_back();
    EXPECT_EQ(cache->entries(), 1u) << "one asker still waits";
    tickets.clear();
    EXPECT_EQ(cache->entries(), 0u);
    gate.Open();
    for (int i = 0; i < 30; ++i) engine.Step();
    EXPECT_FALSE(fs::exists(storeAt));
    EXPECT_TRUE(got.empty());
    // The next ask starts afresh.
    Ask("/held", storeAt);
    ASSERT_TRUE(RunUntil([&] { return AllDelivered(); }));
    EXPECT_EQ(Hits("/held"), 2);
    EXPECT_TRUE(fs::exists(storeAt));
}

}  // namespace
