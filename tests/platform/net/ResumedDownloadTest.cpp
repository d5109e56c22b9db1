// Downloads that continue where they were cut off, against the real content service (ranges,
// If-Range, ETag), from the request's side: what is kept, what is asked for, what is joined.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "NetFixture.h"
#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Result = WebRequest::Result;
using testsupport::ReadFile;
using testsupport::WriteFile;

std::string Pattern(std::size_t size, int seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 31 + i / 977 + seed);
    return s;
}

class ResumedDownload : public NetTest {
protected:
    static void SetUpTestSuite() {
        testsupport::ServiceFixture::Options options;
        // Slow enough that a cut lands where it is meant to.
        options.extraSettings = "\"staticBytesPerSecond\": 2000000";
        service = new testsupport::ServiceFixture(options);
    }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(service->ok()) << service->error(); }

    std::shared_ptr<WebRequest> Request(const std::string& name) {
        auto req = WebRequest::Get(service->BucketUrl() + name);
        req->DownloadToFileResuming(target, partial);
        return req;
    }
    // Starts a download and drops it once `fraction` of it has arrived.
    void CutAt(const std::string& name, double fraction) {
        auto req = Request(name);
        req->SendWebRequest();
        ASSERT_TRUE(RunUntil([&] { return req->isDone() || req->downloadProgress() >= fraction; }));
        ASSERT_FALSE(req->isDone()) << "done before the cut: " << req->error();
        req->Abort();
        EXPECT_EQ(req->result(), Result::ConnectionError);
    }
    std::uint64_t Held() const { return fs::exists(partial) ? fs::file_size(partial) : 0; }

    static testsupport::ServiceFixture* service;
    testsupport::TempDir dir;
    fs::path target = dir / "A-Model_2.corvex";
    fs::path partial = dir / "A-Model_2.corvex.partial";
    fs::path note = WebRequest::ResumeNotePath(partial);
};

testsupport::ServiceFixture* ResumedDownload::service = nullptr;

TEST_F(ResumedDownload, ACutDownloadContinuesFromTheBytesHeldToTheSameFile) {
    const std::string body = Pattern(3'000'000, 1);
    WriteFile(service->root() / "bucket" / "resume.bin", body);
    for (double fraction : {0.1, 0.5, 0.99}) {
        SCOPED_TRACE(fraction);
        fs::remove(target);
        // The service sends in pieces of a twentieth of its rate, too coarse to stop within the last
        // hundredth: past half way, the held prefix is made as long as a later cut would leave it,
        // under the tag the cut download noted.
        CutAt("resume.bin", std::min(fraction, 0.5));
        const auto wanted = static_cast<std::size_t>(static_cast<double>(body.size()) * fraction);
        if (Held() < wanted) WriteFile(partial, body.substr(0, wanted));
        const std::uint64_t held = Held();
        EXPECT_GT(held, 0u);
        EXPECT_LT(held, body.size());
        EXPECT_TRUE(fs::exists(note)) << "what is needed to continue stays beside it";
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(ReadFile(partial), body.substr(0, held)) << "what is held is the file's start";

        auto again = Send(Request("resume.bin"));
        ASSERT_EQ(again->result(), Result::Success) << again->error();
        EXPECT_EQ(again->responseCode(), 206);
        EXPECT_EQ(again->resumedFrom(), held);
        EXPECT_EQ(again->downloadedBytes(), body.size());
        EXPECT_FLOAT_EQ(again->downloadProgress(), 1.0f);
        EXPECT_TRUE(ReadFile(target) == body) << "byte for byte the file on the server";
        EXPECT_FALSE(fs::exists(partial));
        EXPECT_FALSE(fs::exists(note));
    }
}

TEST_F(ResumedDownload, WhatCannotBeContinuedStartsFromNothing) {
    const fs::path file = service->root() / "bucket" / "changing.bin";
    struct Case {
        const char* what;
        std::function<void()> between;  // after the cut, before the next request
    } cases[] = {
        {"the file changed on the server",
         [&] {
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             WriteFile(file, Pattern(1'100'000, 2));
         }},
        {"the note is gone", [&] { fs::remove(note); }},
        {"the note is not one", [&] { WriteFile(note, "\"x\"\nnot a length\n"); }},
        {"more is held than the file's length", [&] { WriteFile(note, "\"x\"\n10\n"); }},
        {"held bytes of another copy, under a tag the server never gave",
         [&] { WriteFile(note, "\"x\"\n-1\n"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file, Pattern(1'000'000, 1));
        fs::remove(target);
        CutAt("changing.bin", 0.4);
        ASSERT_GT(Held(), 0u);
        c.between();
        const std::string now = ReadFile(file);
        auto again = Send(Request("changing.bin"));
        ASSERT_EQ(again->result(), Result::Success) << again->error();
        EXPECT_EQ(again->responseCode(), 200);
        EXPECT_EQ(again->resumedFrom(), 0u);
        EXPECT_TRUE(ReadFile(target) == now);
        EXPECT_FALSE(fs::exists(partial));
        EXPECT_FALSE(fs::exists(note));
    }
}

TEST_F(ResumedDownload, AFailedAnswerKeepsWhatIsHeldAndARangeBeyondTheFileThrowsItAway) {
    const std::string body = Pattern(900'000, 3);
    WriteFile(service->root() / "bucket" / "kept.bin", body);
    CutAt("kept.bin", 0.3);
    const std::uint64_t held = Held();
    ASSERT_GT(held, 0u);

    // A 404 (the file is away for a moment) keeps the bytes for the next attempt.
    fs::rename(service->root() / "bucket" / "kept.bin", service->root() / "bucket" / "away.bin");
    auto missing = Send(Request("kept.bin"));
    EXPECT_EQ(missing->result(), Result::ProtocolError);
    EXPECT_EQ(missing->responseCode(), 404);
    EXPECT_EQ(Held(), held);
    EXPECT_TRUE(fs::exists(note));

    // Back, but shorter than what is held under the same tag: 416, and the bytes go.
    fs::rename(service->root() / "bucket" / "away.bin", service->root() / "bucket" / "kept.bin");
    const std::string tag = ReadFile(note).substr(0, ReadFile(note).find('\n'));
    WriteFile(partial, body + body);
    WriteFile(note, tag + "\n-1\n");
    auto beyond = Send(Request("kept.bin"));
    EXPECT_EQ(beyond->responseCode(), 416);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(note));
    auto fresh = Send(Request("kept.bin"));
    ASSERT_EQ(fresh->result(), Result::Success) << fresh->error();
    EXPECT_TRUE(ReadFile(target) == body);
}

}  // namespace
