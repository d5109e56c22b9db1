// Catalogue pictures on a picture widget of the real main scene, fetched from the real content
// service; requests are counted in the service's own access log.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CatalogueSceneTest.h"
#include "catalogue/ImageDownload.h"
#include "engine/ImageConversion.h"
#include "ui/Image.h"

namespace {

namespace fs = std::filesystem;
using namespace cataloguetest;

// As the service's log names it, and under its root.
constexpr const char* kServedPath = "/bucket/ProductImgage/Ardrel_AT3500.png";
// Has no leading slash because it is joined to the service root with operator/, where an absolute
// right-hand path would replace the root.
constexpr const char* kServedFile = "bucket/ProductImgage/Ardrel_AT3500.png";

// Puts a bare picture widget under the home scene's panel manager and drives its ImageDownload
// directly. The tests watch three things: the sprite on the widget, the file in the local picture
// folder and the requests in the service log. The widget pointers are plain because the fixture
// never deletes them.
class CataloguePictures : public CatalogueScene {
public:
    void SetUp() override {
        CatalogueScene::SetUp();
        // A failed ASSERT in a called function returns only from that function, so it has to be
        // asked for here. Without the home scene there is no panel manager to hang the widget on.
        if (HasFatalFailure()) return;
        StartHome();
        if (HasFatalFailure()) return;
        widget = GameObject::Create("PictureUnderTest", PanelManager_Main::Instance->gameObject());
        image = widget->AddComponent<Image>();
        download = widget->AddComponent<ImageDownload>();
    }
    // Builds the path by hand instead of asking ImageDownload, so the tests can check the app's
    // own path against it.
    fs::path LocalFile(const std::string& name) const {
        return FileSystem::persistentDataPath() / "SupportFiles/ProductImage" / (name + ".png");
    }
    // True whenever no download is running, which includes one that failed, was stopped or never
    // began. It says that the widget is done, not that a picture came.
    bool Delivered() { return !download->imageDownload; }
    void WaitDelivered() {
        ASSERT_TRUE(run->RunUntil([&] { return Delivered(); }, 600));
    }
    std::shared_ptr<Sprite> Placeholder() const { return AppManager::Instance()->productPlaceHolderSpr; }
    // Every file under the data directory and the test's own folder, to show nothing was written.
    std::vector<std::string> FilesOnDisk() const {
        std::vector<std::string> out;
        // The preferences file is left out, so a change to it does not count as a picture being
        // written.
        for (const auto& e : fs::recursive_directory_iterator(run->dataDir()))
            if (e.is_regular_file() && e.path().filename() != "PlayerPrefs.json")
                out.push_back(e.path().string());
        // Directory iteration has no fixed order, so the list is sorted to make two snapshots
        // comparable.
        std::sort(out.begin(), out.end());
        return out;
    }

    GameObject* widget = nullptr;
    Image* image = nullptr;
    ImageDownload* download = nullptr;
};

TEST_F(CataloguePictures, TheFirstShowingDownloadsAndStoresThenTheStoredCopyIsUsed) {
    ASSERT_FALSE(fs::exists(LocalFile("Ardrel_AT3500")));
    // The path comes back at once, while the file does not exist yet; it tells where the picture
    // will be stored.
    auto path = download->ShowCataloguePicture("Ardrel_AT3500");
    ASSERT_TRUE(path);
    EXPECT_EQ(fs::path(*path), LocalFile("Ardrel_AT3500"));
    EXPECT_EQ(image->sprite, Placeholder()) << "the placeholder is shown while the picture loads";
    WaitDelivered();
    ASSERT_NE(image->sprite, nullptr);
    EXPECT_NE(image->sprite, Placeholder());
    EXPECT_EQ(image->sprite, download->mySprite);
    EXPECT_EQ(image->sprite->pivot, (Vector2{0, 0}));
    // The stored file holds the response byte for byte, not a re-encoded picture.
    EXPECT_EQ(testsupport::ReadFile(LocalFile("Ardrel_AT3500")),
              testsupport::ReadFile(service->root() / "bucket/ProductImgage/Ardrel_AT3500.png"));
    EXPECT_EQ(ServedRequests(kServedPath), 1);

    // Shown again, on this widget and on a second one: read from disk, no request.
    image->sprite.reset();
    // The sprite was cleared just before, so what is checked next must come from this call. No
    // frame runs in between: a stored picture is shown within the call itself, without a
    // placeholder first.
    download->ShowCataloguePicture("Ardrel_AT3500");
    ASSERT_NE(image->sprite, nullptr);
    EXPECT_NE(image->sprite, Placeholder());
    // A request made by mistake would need some frames to reach the service, so the count is taken
    // after them.
    run->Frames(5);
    EXPECT_EQ(ServedRequests(kServedPath), 1);
}

TEST_F(CataloguePictures, AStoredPictureIsShownWithoutARequest) {
    fs::create_directories(LocalFile("Ardrel_AT3500").parent_path());
    // Stores another picture's bytes under this name. A file that decodes is taken as it is and
    // not compared with the served one.
    testsupport::WriteFile(LocalFile("Ardrel_AT3500"),
                           testsupport::ReadFile(service->root() / "bucket/ProductImgage/Belkom_BL14.png"));
    download->ShowCataloguePicture("Ardrel_AT3500");
    ASSERT_NE(image->sprite, nullptr);
    EXPECT_NE(image->sprite, Placeholder());
    EXPECT_FALSE(download->imageDownload);
    run->Frames(10);
    EXPECT_EQ(ServedRequests(kServedPath), 0);
}

// The widget runs one download at a time. The second LoadImage is neither queued nor does it
// replace the first, so only the first picture reaches the disk and only its address is requested.
TEST_F(CataloguePictures, ASecondLoadDuringADownloadOnlyShowsThePlaceholderAgain) {
    const std::string url = *ImageDownload::RemotePictureUrl("Ardrel_AT3500");
    const std::string other = *ImageDownload::RemotePictureUrl("Belkom_BL14");
    download->LoadImage(url, *ImageDownload::LocalPicturePath("Ardrel_AT3500"));
    // Cleared so that the placeholder checked below can only have been set by the second call.
    image->sprite.reset();
    download->LoadImage(other, *ImageDownload::LocalPicturePath("Belkom_BL14"));
    EXPECT_EQ(image->sprite, Placeholder());
    WaitDelivered();
    EXPECT_NE(image->sprite, Placeholder());
    EXPECT_TRUE(fs::exists(LocalFile("Ardrel_AT3500"))) << "the running download delivers its picture";
    EXPECT_FALSE(fs::exists(LocalFile("Belkom_BL14")));
    EXPECT_EQ(ServedRequests(kServedPath), 1);
    EXPECT_EQ(ServedRequests("/bucket/ProductImgage/Belkom_BL14.png"), 0);
}

TEST_F(CataloguePictures, HidingTheTileStopsTheDownloadAndTheNextLoadStartsAfresh) {
    download->ShowCataloguePicture("Ardrel_AT3500");
    ASSERT_TRUE(download->imageDownload);
    widget->SetActive(false);
    EXPECT_FALSE(download->imageDownload);
    // Leaves time for a response to arrive after the stop; it must not be stored then.
    run->Frames(30);
    EXPECT_FALSE(fs::exists(LocalFile("Ardrel_AT3500")));

    // The widget is shown again first, because hiding it is what stopped the download.
    widget->SetActive(true);
    download->ShowCataloguePicture("Ardrel_AT3500");
    ASSERT_TRUE(download->imageDownload) << "a new download, not the stopped one";
    WaitDelivered();
    EXPECT_TRUE(fs::exists(LocalFile("Ardrel_AT3500")));
    EXPECT_NE(image->sprite, Placeholder());
}

// Nothing that is not a whole picture is ever stored: a later load would trust it.
TEST_F(CataloguePictures, FailedOrBogusResponsesStoreNothingAndShowNoPicture) {
    struct Case {
        const char* name;
        std::function<void(CataloguePictures&)> prepare;
    };
    // Read before the first case changes the file; each case gets these bytes back at the end of
    // its pass.
    const std::string served = testsupport::ReadFile(service->root() / kServedFile);
    const std::vector<Case> cases = {
        {"not found", [](CataloguePictures& t) { fs::remove(t.service->root() / kServedFile); }},
        {"an error page in its place",
         [](CataloguePictures& t) {
             Replace(t.service->root() / kServedFile, "<html>Service unavailable</html>");
         }},
        {"cut short",
         [&](CataloguePictures& t) {
             // The first half still begins like a picture, so a check of the opening bytes would
             // accept it. It has to be decoded as a whole to be refused.
             Replace(t.service->root() / kServedFile, served.substr(0, served.size() / 2));
         }},
        {"the host is down", [](CataloguePictures& t) { t.service->Stop(); }},
    };
    // All cases use the same name, which works only because none of them stores a file: a stored
    // copy would be shown without a request. The case that stops the service is not undone and has
    // to stay last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(*this);
        download->ShowCataloguePicture("Ardrel_AT3500");
        WaitDelivered();
        // A failed download ends with no sprite at all, not with the placeholder that was shown
        // while it ran.
        EXPECT_EQ(image->sprite, nullptr);
        EXPECT_EQ(download->mySprite, nullptr);
        EXPECT_FALSE(fs::exists(LocalFile("Ardrel_AT3500")));
        EXPECT_TRUE(fs::is_empty(LocalFile("Ardrel_AT3500").parent_path())) << "no temporary file is left";
        // After the service was stopped its folder may be gone, so the file is put back only if
        // there is still a root to write to.
        if (service->ok() && fs::exists(service->root())) Replace(service->root() / kServedFile, served);
    }
}

TEST_F(CataloguePictures, AStoredFileThatIsNotAPictureIsFetchedAgainAndReplaced) {
    fs::create_directories(LocalFile("Ardrel_AT3500").parent_path());
    testsupport::WriteFile(LocalFile("Ardrel_AT3500"), "left by an earlier version");
    download->ShowCataloguePicture("Ardrel_AT3500");
    // The placeholder shows that the stored text was rejected and a download was started in its
    // place.
    EXPECT_EQ(image->sprite, Placeholder());
    WaitDelivered();
    EXPECT_NE(image->sprite, nullptr);
    EXPECT_NE(ImageConversion::Decode(testsupport::ReadFile(LocalFile("Ardrel_AT3500"))), nullptr);
    EXPECT_EQ(ServedRequests(kServedPath), 1);
}

// Catalogue names become file names and addresses: one that is not a plain file name shows the
// placeholder and touches nothing, on disk or on the network.
TEST_F(CataloguePictures, NamesThatAreNotPlainFileNamesTouchNothing) {
    // Something a name reaching out of the picture folder would hit.
    testsupport::WriteFile(FileSystem::persistentDataPath() / "SupportFiles/Secret.png",
                           testsupport::ReadFile(service->root() / kServedFile));
    // Taken after the extra file is written, so that file belongs to the expected state.
    const std::vector<std::string> before = FilesOnDisk();
    const int requestsBefore = ServedRequests("/bucket/");
    // "../Secret" would lead from ProductImage up to SupportFiles/Secret.png, the file written
    // above. The name with a zero byte is built with its length of 8, since a plain literal would
    // end after "Ardrel" and be an ordinary name.
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "../Secret", "../../ProductsData", "a/b", "a\\b",
                                  std::string("Ardrel\0x", 8), "/etc/passwd"}) {
        SCOPED_TRACE(testing::PrintToString(name));
        // Cleared for each name, so the placeholder has to be set anew every time.
        image->sprite.reset();
        EXPECT_FALSE(download->ShowCataloguePicture(name));
        EXPECT_EQ(image->sprite, Placeholder());
        EXPECT_FALSE(download->imageDownload);
        EXPECT_FALSE(ImageDownload::LocalPicturePath(name));
        EXPECT_FALSE(ImageDownload::RemotePictureUrl(name));
    }
    // Gives a write or request started by mistake time to happen before the files are compared.
    run->Frames(10);
    EXPECT_EQ(FilesOnDisk(), before);
    EXPECT_EQ(ServedRequests("/bucket/"), requestsBefore);
}

}  // namespace
