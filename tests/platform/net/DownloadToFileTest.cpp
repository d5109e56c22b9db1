/*
 * Downloads bodies from a loopback server straight into a file and checks what is left on disk. A
 * success must put the whole body at the target, while a failure or a dropped request must leave
 * the folder as it was. SetUp registers one route for each kind of response, Download sets the
 * target before sending, and Listing shows the whole folder, so a stray temporary file is noticed
 * whatever its name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "NetFixture.h"
#include "support/TestSupport.h"

namespace {

using Result = WebRequest::Result;
namespace fs = std::filesystem;

// Multiplying by 31 alone would repeat every 256 bytes. The i / 977 term shifts the pattern at
// each multiple of 977, so lost or swapped chunks show up: byte 977 is (30287 + 1) mod 256 = 80,
// where the plain product would give 79.
std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 31 + i / 977);
    return s;
}

class DownloadToFile : public NetTest {
protected:
    void SetUp() override {
        server->Get("/pkg", [this](const httplib::Request&, httplib::Response& res) {
            // Runs on a server thread. The body is filled before the server starts and not changed
            // afterwards, so no lock is needed.
            res.set_content(body, "application/octet-stream");
        });
        server->Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 301;
            res.set_header("Location", "/pkg");
            // The redirect has a body of its own, which must reach neither the file nor the byte
            // count.
            res.set_content("redirect page", "text/plain");
        });
        server->Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "text/plain");
        });
        server->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such package", "text/plain");
        });
        // Promises 100000 bytes, sends part of them, then hangs up.
        server->Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100000, "application/octet-stream",
                                     [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // The provider is called again with the offset reached so
                                         // far. The first call writes 40000 bytes, and the second,
                                         // at offset 40000, returns false, which ends the response
                                         // 60000 bytes short.
                                         if (offset > 0) return false;
                                         std::string part(40000, 'p');
                                         return sink.write(part.data(), part.size());
                                     });
        });
        server.Start();
    }

    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
        return names;
    }
    std::shared_ptr<WebRequest> Download(const std::string& url, const fs::path& target) {
        auto req = WebRequest::Get(url);
        req->DownloadToFile(target);
        return Send(req);
    }

    std::string body = Pattern(300 * 1024);
    testsupport::TempDir dir;
    fs::path target = dir / "pkg.bin";
};

TEST_F(DownloadToFile, WritesTheWholeBodyAndLeavesNoTemporaryFile) {
    for (const char* path : {"/pkg", "/moved"}) {
        SCOPED_TRACE(path);
        // Written anew for each path, so the second round cannot pass on the file left by the
        // first, and a success has to replace existing content.
        testsupport::WriteFile(target, "earlier content");
        auto req = Download(server.Url(path), target);
        EXPECT_EQ(req->result(), Result::Success) << req->error();
        // The body went to the file, so none of it is kept as text. For "/moved" the count covers
        // the final 307200 bytes only.
        EXPECT_EQ(req->text(), "");
        EXPECT_EQ(req->downloadedBytes(), body.size());
        EXPECT_TRUE(testsupport::ReadFile(target) == body) << "file differs from the body";
        EXPECT_EQ(Listing(), std::set<std::string>{"pkg.bin"});
    }
}

TEST_F(DownloadToFile, EmptySuccessfulBodyGivesAnEmptyFile) {
    auto req = Download(server.Url("/empty"), target);
    EXPECT_EQ(req->result(), Result::Success);
    // No body bytes arrive here, yet the success must still create the target.
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(DownloadToFile, FailuresLeaveNoFileAndKeepAnEarlierOne) {
    struct Case {
        std::string name, url;
        Result result;
    };
    // Nothing is expected to listen on a port that was just found free, so the connection is
    // refused.
    const std::string refused = "http://127.0.0.1:" + std::to_string(testsupport::FreePort()) + "/pkg";
    const Case cases[] = {
        {"http error", server.Url("/missing"), Result::ProtocolError},
        {"refused", refused, Result::ConnectionError},
        {"truncated", server.Url("/truncated"), Result::ConnectionError},
    };
    for (bool earlier : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (earlier ? " over an earlier file" : ""));
            // Each case starts from a known folder. Removing a file that is not there is no error,
            // so this also works in the first round.
            fs::remove(target);
            if (earlier) testsupport::WriteFile(target, "earlier content");
            auto req = Download(c.url, target);
            EXPECT_EQ(req->result(), c.result);
            if (earlier) {
                EXPECT_EQ(Listing(), std::set<std::string>{"pkg.bin"});
                EXPECT_EQ(testsupport::ReadFile(target), "earlier content");
            } else {
                EXPECT_TRUE(Listing().empty());
            }
        }
    }
}

TEST_F(DownloadToFile, ErrorBodyStaysReadableInText) {
    auto req = Download(server.Url("/missing"), target);
    EXPECT_EQ(req->responseCode(), 404);
    // An error body is kept as text even though a target file was set, so the caller can read the
    // server's explanation.
    EXPECT_EQ(req->text(), "no such package");
}

TEST_F(DownloadToFile, UnwritableTargetIsAConnectionErrorThatSaysWhy) {
    // The parent folder does not exist and must not be created: the request fails and the listing
    // stays empty.
    auto req = Download(server.Url("/pkg"), dir / "no-such-folder" / "pkg.bin");
    EXPECT_EQ(req->result(), Result::ConnectionError);
    EXPECT_NE(req->error().find("Cannot write"), std::string::npos) << req->error();
    EXPECT_EQ(req->text(), "");
    EXPECT_TRUE(Listing().empty());
}

TEST_F(DownloadToFile, DroppingARequestMidBodyRemovesItsTemporaryFile) {
    server.Stop();
    LoopbackServer slow;
    slow->Get("/slow-pkg", [](const httplib::Request&, httplib::Response& res) {
        // 64 MiB in 16 KiB chunks is 4096 chunks. With at least 2 ms each, the body takes over 8
        // seconds, so the request is dropped well before the end.
        res.set_content_provider(std::size_t(64) << 20, "application/octet-stream",
                                 [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                     std::string chunk(16 * 1024, 's');
                                     std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                     return sink.write(chunk.data(), chunk.size());
                                 });
    });
    slow.Start();
    auto req = WebRequest::Get(slow.Url("/slow-pkg"));
    req->DownloadToFile(target);
    req->SendWebRequest();
    ASSERT_TRUE(RunUntil([&] { return req->downloadedBytes() > 0; }));
    // One entry in the folder while the target is absent means the data is going to a file under
    // another name.
    EXPECT_EQ(Listing().size(), 1u) << "the body should be streaming into a temporary file";
    EXPECT_FALSE(fs::exists(target));
    // Drops the last reference. The folder is checked with no Step in between, so the cleanup must
    // happen during this call.
    req.reset();
    EXPECT_TRUE(Listing().empty());
}

}  // namespace
