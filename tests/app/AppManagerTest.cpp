// AppManager's picture loader and the deep-link recorder.

#include "app/AppManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppTestEnv.h"
#include "app/DeepLinkingManager.h"
#include "device/Device.h"
#include "engine/Engine.h"
#include "engine/ImageConversion.h"
#include "support/TestSupport.h"

using namespace apptest;

namespace {

// The statics of AppManager outlive a test, so they are reset both before the component is made
// and after the test body. The engine is a member and therefore exists before SetUp runs.
class LoadImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppManager::ResetForTests();
        Scene& s = engine.CreateScene("Scene");
        app = GameObject::Create("AppManager", s)->AddComponent<AppManager>();
    }
    void TearDown() override { AppManager::ResetForTests(); }

    Engine engine{std::make_unique<ManualClock>()};
    AppManager* app = nullptr;
    testsupport::TempDir dir;
};

TEST_F(LoadImageTest, APictureCoversItsWholeTextureWithACentredPivot) {
    // Width and height differ so that a swap of the two would show in the checks below.
    Texture2D tex(3, 2);
    tex.mutablePixels()[0] = 255;  // top-left red
    // The fourth byte of the pixel is its alpha; with the first byte it makes an opaque red.
    tex.mutablePixels()[3] = 255;
    tex.Apply();
    testsupport::WriteFile(dir / "pic.png", ImageConversion::EncodeToPNG(tex));

    auto sprite = app->LoadImage_FromLocal((dir / "pic.png").string());
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->texture, nullptr);
    EXPECT_EQ(sprite->texture->width(), 3);
    EXPECT_EQ(sprite->texture->height(), 2);
    EXPECT_EQ(sprite->rect, (Rect{0, 0, 3, 2}));
    EXPECT_EQ(sprite->pivot, (Vector2{0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(sprite->pixelsPerUnit, 100.0f);
    // PNG is lossless, so the red byte must come back exactly as written.
    EXPECT_EQ(sprite->texture->pixels()[0], 255);
}

// Covers a missing file, text under a picture's name, a folder, a file of no bytes and an empty
// path. Each has to give a null sprite.
TEST_F(LoadImageTest, NoneForWhatIsNotAPicture) {
    testsupport::WriteFile(dir / "text.png", "not a picture at all");
    std::filesystem::create_directories(dir / "folder.png");
    testsupport::WriteFile(dir / "empty.png", "");
    for (const std::string& path :
         {(dir / "missing.png").string(), (dir / "text.png").string(), (dir / "folder.png").string(),
          (dir / "empty.png").string(), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(app->LoadImage_FromLocal(path), nullptr);
    }
}

// The manager's Instance and the launch address are static state. Both are cleared afterwards so
// that the next test does not start with this one's link.
class DeepLinkTest : public ::testing::Test {
protected:
    void SetUp() override { DeepLinkingManager::Instance.reset(); }
    void TearDown() override {
        DeepLinkingManager::Instance.reset();
        Application::SetAbsoluteURL("");
    }
    Engine engine{std::make_unique<ManualClock>()};
};

TEST_F(DeepLinkTest, RecordsTheLaunchAddressThenEveryDeepLink) {
    struct Case {
        std::string launched, expected;
    };
    for (const Case& c :
         {Case{"", "[none]"}, Case{"fixlane://open?model=AT3500", "fixlane://open?model=AT3500"}}) {
        SCOPED_TRACE(c.launched);
        // Each case gets an engine of its own, and Instance is cleared before the new manager is
        // added, so the second case does not meet the first one's manager as an existing instance.
        Engine local(std::make_unique<ManualClock>());
        DeepLinkingManager::Instance.reset();
        Application::SetAbsoluteURL(c.launched);
        Scene& s = local.CreateScene("Scene");
        auto* manager = GameObject::Create("DeepLinkingManager", s)->AddComponent<DeepLinkingManager>();
        EXPECT_EQ(DeepLinkingManager::Instance, manager);
        EXPECT_EQ(manager->deeplinkURL, c.expected);
        // The object was created in "Scene", so finding it in the persistent scene shows that the
        // manager moved it there.
        EXPECT_EQ(manager->gameObject()->scene(), &local.persistentScene());

        Application::ActivateDeepLink("fixlane://later");
        EXPECT_EQ(manager->deeplinkURL, "fixlane://later");
    }
}

TEST_F(DeepLinkTest, ASecondCopyGoesWithItsObjectAndTheFirstKeepsItsURL) {
    Scene& s = engine.CreateScene("Scene");
    auto* first = GameObject::Create("DeepLinkingManager", s)->AddComponent<DeepLinkingManager>();
    Application::ActivateDeepLink("fixlane://first");
    // Held through a Ref, not a plain pointer, because the object is expected to be destroyed and
    // the test still has to ask about it afterwards.
    Ref<GameObject> second = GameObject::Create("DeepLinkingManager", s);
    second->AddComponent<DeepLinkingManager>();
    // One frame is run before the checks, which gives the destruction of the second object time to
    // take effect.
    engine.Step();
    EXPECT_FALSE(second);
    EXPECT_EQ(DeepLinkingManager::Instance, first);
    EXPECT_EQ(first->deeplinkURL, "fixlane://first");
    // The destroyed copy no longer listens.
    Application::ActivateDeepLink("fixlane://next");
    EXPECT_EQ(first->deeplinkURL, "fixlane://next");
}

}  // namespace
