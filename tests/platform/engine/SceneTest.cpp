/*
 * Drives the engine by hand to pin down when scenes load, unload and report completion.
 * Asynchronous requests return an operation at once and take effect in a later step, so the tests
 * look at the state before and after stepping. Probe callbacks go into a shared journal, which
 * shows the order of wake-up and destruction. Other tests cover persistent objects, live
 * references, awaiting a load in a coroutine and the clock values.
 */
#include <gtest/gtest.h>

#include "EngineProbe.h"
#include "core/Debug.h"

namespace {

// Registers two scene builders before each test but loads neither, so a test chooses which scenes
// exist. "Main" carries a probe that writes to the journal; "Extra" is a bare object and leaves
// the journal untouched.
class Scenes : public ::testing::Test {
protected:
    std::vector<std::string> journal;  // outlives the engine, whose teardown still writes to it
    Engine engine{std::make_unique<ManualClock>()};

    void SetUp() override {
        engine.RegisterScene("Main", [this](Scene& s) {
            GameObject* root = GameObject::Create("Root", s);
            auto* p = root->AddComponent<Probe>();
            p->journal = &journal;  // set before Awake: builders run inside a batch
            p->tag = "main";
        });
        engine.RegisterScene("Extra", [](Scene& s) { GameObject::Create("ExtraRoot", s); });
    }
};

TEST_F(Scenes, AsyncLoadCompletesOnALaterFrame) {
    engine.LoadScene("Main");
    // The synchronous load has closed its batch by the time it returns, so both callbacks are
    // already recorded without a step.
    EXPECT_EQ(journal, (std::vector<std::string>{"main.Awake", "main.OnEnable"}));
    auto op = engine.LoadSceneAsync("Extra");
    ASSERT_NE(op, nullptr);
    bool called = false;
    // The local flag is captured by reference, which works because the callback runs during the
    // step below, within this scope.
    op->OnCompleted([&](AsyncOperation&) { called = true; });
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(engine.GetSceneByName("Extra"), nullptr);
    engine.Step();
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(called);
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    ASSERT_NE(engine.GetSceneByName("Extra"), nullptr);
    EXPECT_EQ(engine.LoadedScenes().size(), 2u);
    // Loading adds a scene beside the loaded one and does not make it active.
    EXPECT_EQ(engine.activeScene()->name(), "Main");
}

TEST_F(Scenes, LoadRequestedInACallbackWaitsAnotherFrame) {
    auto first = engine.LoadSceneAsync("Main");
    std::shared_ptr<AsyncOperation> second;
    // Runs inside the first Step, when the first load completes. The new request must wait for the
    // next Step; serving it at once would let a chain of such callbacks keep one frame busy.
    first->OnCompleted([&](AsyncOperation&) { second = engine.LoadSceneAsync("Extra"); });
    engine.Step();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->isDone());
    engine.Step();
    EXPECT_TRUE(second->isDone());
}

TEST_F(Scenes, UnknownSceneIsRefusedWithAnError) {
    LogCapture cap;
    EXPECT_EQ(engine.LoadSceneAsync("Nope"), nullptr);
    EXPECT_EQ(engine.UnloadSceneAsync("Nope"), nullptr);
    // One error for each refused call; the null result alone would not tell the user why.
    EXPECT_EQ(cap.Errors().size(), 2u);
}

TEST_F(Scenes, UnloadDestroysObjectsButNotPersistentOnes) {
    Scene* main = engine.LoadScene("Main");
    // Created in Main by hand, so it would go with that scene if the mark below had no effect.
    GameObject* keep = GameObject::Create("Keep", *main);
    GameObject* child = GameObject::Create("KeepChild", keep);
    DontDestroyOnLoad(child);  // marks its topmost ancestor
    // A tracking reference, because a raw pointer could not be tested once the object is
    // destroyed.
    Ref<GameObject> root(main->FindRoot("Root"));
    auto op = engine.UnloadSceneAsync("Main");
    EXPECT_TRUE(root);  // started, not awaited
    engine.Step();
    EXPECT_TRUE(op->isDone());
    EXPECT_FALSE(root);
    EXPECT_EQ(journal.back(), "main.OnDestroy");
    EXPECT_EQ(engine.GetSceneByName("Main"), nullptr);
    // Exactly one root: the child moved along under its parent and did not become a root of its
    // own.
    ASSERT_EQ(engine.persistentScene().rootCount(), 1);
    EXPECT_EQ(engine.persistentScene().rootObjects()[0]->name, "Keep");
    EXPECT_EQ(keep->scene(), &engine.persistentScene());
    EXPECT_EQ(child->scene(), &engine.persistentScene());
}

TEST_F(Scenes, TaskAwaitsSceneLoad) {
    Scene* main = engine.LoadScene("Main");
    auto* owner = GameObject::Create("Owner", *main)->AddComponent<TaskOwner>();
    bool loaded = false;
    // The flag is a parameter and not a capture, since parameters live in the coroutine's frame
    // while captures stay in the lambda object. The referenced bool must still outlive the run.
    auto load = [](bool& flag) -> Task {
        auto op = SceneManager::LoadSceneAsync("Extra");
        co_await op;
        // Looks the scene up right after resuming, so the flag proves the scene was already there
        // when the await ended.
        flag = SceneManager::GetSceneByName("Extra") != nullptr;
    };
    owner->StartCoroutine(load(loaded));
    engine.RunUntil([&] { return loaded; }, 5);
    EXPECT_TRUE(loaded);
}

TEST_F(Scenes, ARefToASceneReadsNoneOnceItIsUnloaded) {
    Ref<Scene> main(engine.LoadScene("Main"));
    ASSERT_TRUE(main);
    EXPECT_EQ(main->name(), "Main");
    EXPECT_EQ(main.get(), engine.GetSceneByName("Main"));
    auto op = engine.UnloadSceneAsync("Main");
    EXPECT_TRUE(main);  // unloads on a later frame
    engine.Step();
    EXPECT_FALSE(op->failed());
    EXPECT_FALSE(main);
    EXPECT_EQ(main.get(), nullptr);
    // The persistent scene outlives every unload.
    Ref<Scene> persistent(&engine.persistentScene());
    engine.LoadScene("Extra");
    // The immediate form needs no step, so the persistent reference is checked straight after a
    // real unload.
    engine.UnloadSceneImmediate(engine.GetSceneByName("Extra"));
    EXPECT_TRUE(persistent);
}

TEST_F(Scenes, AnUnloadOfASceneThatIsGoneByThenFails) {
    engine.LoadScene("Main");
    auto first = engine.UnloadSceneAsync("Main");
    // Accepted because Main is still loaded at this point. Both requests come due in the same
    // step: the first removes the scene, and the second finds none and ends as done but failed.
    auto second = engine.UnloadSceneAsync("Main");
    engine.Step();
    EXPECT_FALSE(first->failed());
    EXPECT_TRUE(second->isDone());
    EXPECT_TRUE(second->failed());
    EXPECT_NE(second->errorMessage().find("'Main'"), std::string::npos) << second->errorMessage();
}

TEST_F(Scenes, TimeAndDeltaTimeFromTheClock) {
    engine.Step(0.25);
    engine.Step(0.5);
    // Time is the sum of the steps, 0.25 + 0.5, while the delta is that of the last step. Both
    // values are exact in binary, so rounding plays no part.
    EXPECT_DOUBLE_EQ(Time::time(), 0.75);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.5f);
    EXPECT_EQ(Time::frameCount(), 2);
}

}  // namespace
