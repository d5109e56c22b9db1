/*
 * Plays numbered test clips through a MediaPlayer and checks what ends up in its texture, its
 * clock and its error reports, first from local files, then from a loopback HTTP server and an
 * HTTPS one. Opening finishes some time after OpenMedia returns, so the tests wait on a condition
 * with Pump and move playback on with Run, in steps of 0.1 s. The clips hold 30 frames over 3 s,
 * so one step is one frame and the expected picture follows from the step count. The derived
 * fixtures add servers to the same player, texture and error list.
 */
#include "video/MediaPlayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ClipServer.h"
#include "VideoEngineFixture.h"
#include "core/Debug.h"
#include "support/TestSupport.h"
#include "support/VideoTestClips.h"
#include "video/VideoDecoder.h"

namespace {

using videotest::FrameShown;
using videotest::SharedClips;

class MediaPlayerTest : public VideoEngineTest {
protected:
    // The texture is fetched once, before a clip is opened, and kept for the whole test. Later
    // checks read this same object, so they also fail if the player were to swap in a new texture.
    void SetUp() override {
        player = object->AddComponent<MediaPlayer>();
        texture = player->texture();
        player->errorReceived.AddListener([this](std::string e) { errors.push_back(std::move(e)); });
    }
    // The CA file is set on the VideoDecoder class, not on one player, so a test's choice would
    // otherwise outlive its player and reach the next test.
    void TearDown() override { VideoDecoder::SetCaFile(""); }

    // Both the picture and the player's own frame number must agree at the same moment, so neither
    // a stale texture nor a counter that ran ahead of it can pass.
    bool Shows(int frame) {
        return Pump([&] { return FrameShown(*texture) == frame && player->frame() == frame; });
    }
    // Opens and plays, then runs one second of frames once the clip is ready.
    void PlayOneSecond(const std::string& address) {
        ASSERT_TRUE(player->OpenMedia(address, true));
        // An error ends the wait too, so a clip that fails to open is reported with its message
        // rather than as a timeout.
        ASSERT_TRUE(Pump([&] { return player->isPrepared() || player->hasError(); })) << address;
        ASSERT_FALSE(player->hasError()) << player->error();
        // Ten steps of 0.1 s bring the clock from 0 to 1.0 s, which is frame 10 at ten frames a
        // second. The time is compared with a tolerance because 0.1 has no exact binary form.
        Run(10, 0.1);
        EXPECT_NEAR(player->currentTime(), 1.0, 1e-4);
        ASSERT_TRUE(Shows(10)) << "shows " << FrameShown(*texture);
    }

    MediaPlayer* player = nullptr;
    std::shared_ptr<Texture2D> texture;
    std::vector<std::string> errors;
};

TEST_F(MediaPlayerTest, OpensAFileAndPlaysItIntoItsTexture) {
    PlayOneSecond(SharedClips::Get().mp4.string());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->duration(), 3.0, 0.05);
    EXPECT_EQ(player->frameCount(), 30);
    EXPECT_EQ(player->mediaPath(), SharedClips::Get().mp4.string());
    EXPECT_EQ(player->texture(), texture);  // a RawImage bound once keeps showing it
    EXPECT_TRUE(errors.empty());
}

TEST_F(MediaPlayerTest, WithoutAutoPlayItShowsTheFirstFrameUntilPlay) {
    ASSERT_TRUE(player->OpenMedia(SharedClips::Get().mp4.string(), false));
    ASSERT_TRUE(Shows(0));
    // A second of engine time passes without Play, and the clock must still read 0. The six steps
    // after Play then reach 0.6 s, frame 6.
    Run(10, 0.1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
    player->Play();
    Run(6, 0.1);
    ASSERT_TRUE(Shows(6));
}

TEST_F(MediaPlayerTest, StopGoesBackToTheStartAndKeepsTheMediaOpen) {
    PlayOneSecond(SharedClips::Get().mp4.string());
    player->Stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->isOpen());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
    ASSERT_TRUE(Shows(0));
    player->Play();
    // Three steps from the start give frame 3; had Stop only paused at 1.0 s, this would be frame
    // 13.
    Run(3, 0.1);
    ASSERT_TRUE(Shows(3));
}

TEST_F(MediaPlayerTest, CloseBlanksTheTextureAndReleaseFreesIt) {
    PlayOneSecond(SharedClips::Get().mp4.string());
    player->CloseMedia();
    EXPECT_FALSE(player->isOpen());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isPrepared());
    EXPECT_EQ(texture->width(), videotest::kWidth);
    EXPECT_TRUE(videotest::IsBlack(*texture));
    // Further steps give a frame decoded before the close a chance to turn up late; the texture
    // must stay black.
    Run(5, 0.1);
    EXPECT_TRUE(videotest::IsBlack(*texture));

    PlayOneSecond(SharedClips::Get().mkv.string());
    player->Stop();
    player->CloseMedia();
    player->Release();
    // Closing kept the clip's size, while Release shrinks the texture to a single black pixel.
    EXPECT_EQ(texture->width(), 1);
    EXPECT_EQ(texture->height(), 1);
    EXPECT_TRUE(videotest::IsBlack(*texture));
    // Reopened after a release, into the same texture object.
    PlayOneSecond(SharedClips::Get().mp4.string());
    EXPECT_EQ(player->texture(), texture);
}

TEST_F(MediaPlayerTest, OpeningAnotherClipBlanksTheLastFrameAtOnce) {
    PlayOneSecond(SharedClips::Get().mp4.string());
    ASSERT_TRUE(player->OpenMedia(SharedClips::Get().mkv.string(), false));
    // Nothing is pumped between the open and this check, so the blanking has to happen inside
    // OpenMedia itself.
    EXPECT_TRUE(videotest::IsBlack(*texture));
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
    ASSERT_TRUE(Shows(0));
}

TEST_F(MediaPlayerTest, AMissingFileLogsOnceAndLeavesTheTextureBlank) {
    PlayOneSecond(SharedClips::Get().mp4.string());
    testsupport::TempDir dir;
    const std::string missing = (dir / "gone.mp4").string();
    LogCapture cap;
    EXPECT_TRUE(player->OpenMedia(missing, true));  // the failure shows once opening gives up
    ASSERT_TRUE(Pump([&] { return player->hasError(); }));
    // Another second of updates would expose an error that is logged again on each one.
    Run(10, 0.1);
    // This has to be an ASSERT, since the next line indexes the first entry.
    ASSERT_EQ(cap.Errors().size(), 1u);
    EXPECT_NE(cap.Errors()[0].find(missing), std::string::npos) << cap.Errors()[0];
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(videotest::IsBlack(*texture));
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
}

TEST_F(MediaPlayerTest, AddressesOfOtherKindsAreRefusedWithOneErrorLine) {
    for (const char* address : {"overview.mp4", "../clips/overview.mp4", "ftp://host/overview.mp4",
                                "file:///tmp/overview.mp4", "rtsp://host/stream"}) {
        SCOPED_TRACE(address);
        LogCapture cap;
        errors.clear();
        // Unlike a missing file, whose open returns true and fails later, these addresses are
        // turned down within the call.
        EXPECT_FALSE(player->OpenMedia(address, true));
        EXPECT_EQ(cap.Errors().size(), 1u);
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_FALSE(player->isPlaying());
        Run(3, 0.1);
        EXPECT_EQ(cap.Errors().size(), 1u);
    }
}

class MediaPlayerHttpTest : public MediaPlayerTest {
protected:
    ClipServer server{SharedClips::Get().dir()};
};

TEST_F(MediaPlayerHttpTest, StreamsAClipOverHttpWithRangeRequests) {
    ASSERT_TRUE(server.running());
    PlayOneSecond(server.Url("large.mp4"));
    EXPECT_EQ(player->width(), 320);
    player->Seek(2.0);
    ASSERT_TRUE(Shows(20));
    // The index of an mp4 written by ffmpeg sits at its end: reading it takes a request that
    // starts past the first byte.
    bool seeked = false;
    // A header such as "bytes=5000-" counts; "bytes=0-" and the empty string recorded for a
    // request without a Range header do not.
    for (const auto& r : server.ranges())
        if (r.rfind("bytes=", 0) == 0 && r != "bytes=0-") seeked = true;
    EXPECT_TRUE(seeked) << ::testing::PrintToString(server.ranges());
}

TEST_F(MediaPlayerHttpTest, TheClockWaitsForASlowServerWithoutHoldingFrames) {
    // Holding comes before the open so that the very first request is caught. The server records a
    // request before it waits, so a non-empty list means the player is now waiting for an answer.
    server.Hold();
    ASSERT_TRUE(player->OpenMedia(server.Url("clip.mkv"), true));
    ASSERT_TRUE(Pump([&] { return !server.ranges().empty(); }));
    Run(10, 0.1);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->isPrepared());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);  // playback starts when the clip is ready
    server.Release();
    ASSERT_TRUE(Shows(0));
    Run(4, 0.1);
    ASSERT_TRUE(Shows(4));
}

TEST_F(MediaPlayerHttpTest, ClosingWhileTheServerHoldsTheAnswerDoesNotWaitForIt) {
    server.Hold();
    ASSERT_TRUE(player->OpenMedia(server.Url("clip.mkv"), true));
    ASSERT_TRUE(Pump([&] { return !server.ranges().empty(); }));
    LogCapture cap;
    player->CloseMedia();
    EXPECT_FALSE(player->isOpen());
    EXPECT_TRUE(cap.Errors().empty());  // closing is no failure
}

TEST_F(MediaPlayerHttpTest, AFailedAddressIsLoggedWithoutItsQuery) {
    LogCapture cap;
    // The server answers 404 for this name. The logged line must keep the address up to the
    // question mark and drop what follows it.
    ASSERT_TRUE(player->OpenMedia(server.Url("absent.mp4") + "?expires=99&signature=s3cr3t", true));
    ASSERT_TRUE(Pump([&] { return player->hasError(); }));
    ASSERT_EQ(cap.Errors().size(), 1u);
    EXPECT_NE(cap.Errors()[0].find(server.Url("absent.mp4")), std::string::npos) << cap.Errors()[0];
    EXPECT_EQ(cap.Errors()[0].find("s3cr3t"), std::string::npos) << cap.Errors()[0];
    EXPECT_TRUE(videotest::IsBlack(*texture));
}

// A self-signed certificate (its own authority) for the given subject alternative names.
std::pair<std::string, std::string> MakeCertificate(const testsupport::TempDir& dir, const std::string& name,
                                                    const std::string& altNames) {
    // Both file names come from the name argument, so certificates sharing a folder need different
    // names. The key is written without a passphrase, which lets the server load it unattended.
    std::string cert = (dir / (name + ".crt")).string(), key = (dir / (name + ".key")).string();
    std::string output;
    int rc = testsupport::Run({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                               "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                               "-days", "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=" + altNames},
                              &output);
    EXPECT_EQ(rc, 0) << output;
    return {cert, key};
}

// Member order matters here: the folder must exist before the certificates are written, and the
// certificates before the servers that load them. Destruction runs the other way, so the servers
// stop first.
class MediaPlayerHttpsTest : public MediaPlayerTest {
protected:
    testsupport::TempDir certs;
    std::pair<std::string, std::string> local =
        MakeCertificate(certs, "localhost", "DNS:localhost,IP:127.0.0.1");
    std::pair<std::string, std::string> other = MakeCertificate(certs, "other", "DNS:other.invalid");
    ClipServer localServer{SharedClips::Get().dir(),
                           std::make_unique<httplib::SSLServer>(local.first.c_str(), local.second.c_str()),
                           "https"};
    ClipServer otherServer{SharedClips::Get().dir(),
                           std::make_unique<httplib::SSLServer>(other.first.c_str(), other.second.c_str()),
                           "https"};

    void ExpectRefused(const std::string& url) {
        LogCapture cap;
        ASSERT_TRUE(player->OpenMedia(url, true));
        // Waiting for either outcome makes a connection that is wrongly accepted fail at once.
        ASSERT_TRUE(Pump([&] { return player->hasError() || player->isPrepared(); }));
        EXPECT_TRUE(player->hasError());
        EXPECT_EQ(cap.Errors().size(), 1u);
        EXPECT_TRUE(videotest::IsBlack(*texture));
    }
};

TEST_F(MediaPlayerHttpsTest, AnUntrustedCertificateIsRefused) {
    // Checked first, so that the refusal cannot simply come from a server that never started.
    ASSERT_TRUE(localServer.running());
    ExpectRefused(localServer.Url("clip.mp4"));
}

TEST_F(MediaPlayerHttpsTest, TheCaFileSettingTrustsASelfHostedService) {
    // The certificate is its own authority, so naming it as the CA file is enough to accept it.
    // The two addresses then exercise both of its alternative names, the IP address and localhost.
    VideoDecoder::SetCaFile(local.first);
    PlayOneSecond(localServer.Url("clip.mp4"));
    PlayOneSecond(localServer.Url("clip.mkv", "localhost"));
}

TEST_F(MediaPlayerHttpsTest, TheHostNameMustMatchATrustedCertificate) {
    // With the authority accepted, only the name is left to fail: the certificate is for
    // other.invalid, but the address says 127.0.0.1.
    VideoDecoder::SetCaFile(other.first);
    ExpectRefused(otherServer.Url("clip.mp4"));
}

}  // namespace
