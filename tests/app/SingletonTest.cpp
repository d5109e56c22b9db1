#include "kit/Singleton.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"

namespace {

class CounterManager : public Singleton<CounterManager> {
    FX_COMPONENT(CounterManager)
public:
    int data = 0;
    template <class V>
    void Fields(V& v) {
        v("data", data);
    }
};

class SingletonTest : public ::testing::Test {
protected:
    void SetUp() override { CounterManager::ResetForTests(); }
    void TearDown() override { CounterManager::ResetForTests(); }

    // A scene "Later" holding a manager object (under a parent, so the root is what survives).
    void RegisterLaterScene(int data) {
        engine.RegisterScene("Later", [data](Scene& s) {
            GameObject* root = GameObject::Create("Managers", s);
            GameObject* holder = GameObject::Create("Counter", root);
            holder->AddComponent<CounterManager>()->data = data;
        });
    }

    Engine engine{std::make_unique<ManualClock>()};
};

TEST_F(SingletonTest, FirstCopyRegistersAndItsRootSurvivesSceneChanges) {
    Scene& first = engine.CreateScene("First");
    GameObject* root = GameObject::Create("Managers", first);
    GameObject* holder = GameObject::Create("Counter", root);
    auto* manager = holder->AddComponent<CounterManager>();
    manager->data = 7;

    EXPECT_TRUE(CounterManager::IsInitialized());
    EXPECT_EQ(CounterManager::Instance(), manager);
    EXPECT_TRUE(manager->IsRegistered());
    // The topmost ancestor, not just the carrier, is kept across loads and unloads.
    EXPECT_EQ(root->scene(), &engine.persistentScene());

    auto unload = engine.UnloadSceneAsync("First");
    ASSERT_TRUE(unload);
    ASSERT_TRUE(engine.RunUntil([&] { return unload->isDone(); }, 10));
    engine.Step();
    ASSERT_EQ(CounterManager::Instance(), manager);
    EXPECT_EQ(manager->data, 7);
}

TEST_F(SingletonTest, SecondCopyIsDestroyedAtEndOfFrameAndFirstKeepsItsData) {
    Scene& first = engine.CreateScene("First");
    auto* manager = GameObject::Create("Counter", first)->AddComponent<CounterManager>();
    manager->data = 1;
    RegisterLaterScene(99);

    LogCapture cap;
    auto load = engine.LoadSceneAsync("Later");
    ASSERT_TRUE(load);
    Ref<CounterManager> second;
    Ref<GameObject> secondHolder;
    load->OnCompleted([&](AsyncOperation&) {
        // Right after the load the duplicate still exists; it goes at the end of this frame.
        Scene* later = engine.GetSceneByName("Later");
        ASSERT_NE(later, nullptr);
        secondHolder = later->FindRoot("Managers")->Find("Counter");
        second = secondHolder->GetComponent<CounterManager>();
        EXPECT_TRUE(second);
    });
    ASSERT_TRUE(engine.RunUntil([&] { return load->isDone(); }, 10));
    engine.Step();

    EXPECT_FALSE(second);
    // The object that carried it stays, in its own scene.
    ASSERT_TRUE(secondHolder);
    EXPECT_EQ(secondHolder->scene(), engine.GetSceneByName("Later"));
    EXPECT_EQ(CounterManager::Instance(), manager);
    EXPECT_EQ(manager->data, 1);
    // A duplicate goes quietly.
    EXPECT_TRUE(cap.Errors().empty());
}

TEST_F(SingletonTest, LazyLookupByCandidateCount) {
    struct Case {
        int candidates;
        bool found;
        std::string error;
    };
    const Case cases[] = {
        {0, false, ""},
        {1, true, ""},
        {2, false, "Expected exactly 1 CounterManager but found 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidates);
        Engine local(std::make_unique<ManualClock>());
        Scene& s = local.CreateScene("Scene");
        CounterManager* last = nullptr;
        for (int i = 0; i < c.candidates; ++i) {
            GameObject* root = GameObject::Create("Root" + std::to_string(i), s);
            last = GameObject::Create("Counter", root)->AddComponent<CounterManager>();
        }
        // Forget what the creation hooks registered: the class-wide state is as at start.
        CounterManager::ResetForTests();

        LogCapture cap;
        CounterManager* found = CounterManager::Instance();
        EXPECT_EQ(found != nullptr, c.found);
        if (c.found) {
            EXPECT_EQ(found, last);
            EXPECT_EQ(last->gameObject()->parent()->scene(), &local.persistentScene());
        }
        if (c.error.empty()) {
            EXPECT_TRUE(cap.Errors().empty());
        } else {
            ASSERT_EQ(cap.Errors().size(), 1u);
            EXPECT_EQ(cap.Errors()[0], c.error);
        }
        // The search runs once: a second call neither searches nor logs again.
        cap.Clear();
        EXPECT_EQ(CounterManager::Instance(), found);
        EXPECT_TRUE(cap.Errors().empty());
        CounterManager::ResetForTests();
    }
}

TEST_F(SingletonTest, DestroyingTheInstanceAllowsANewSearch) {
    Scene& s = engine.CreateScene("Scene");
    auto* first = GameObject::Create("A", s)->AddComponent<CounterManager>();
    ASSERT_EQ(CounterManager::Instance(), first);
    Destroy(first);
    engine.Step();
    EXPECT_FALSE(CounterManager::IsInitialized());

    // A candidate whose creation hook has not run yet (hooks wait for the batch to close) is found
    // by the lookup, which the destruction hook allowed again.
    engine.BeginBatch();
    auto* waiting = GameObject::Create("B", s)->AddComponent<CounterManager>();
    EXPECT_EQ(CounterManager::Instance(), waiting);
    engine.EndBatch();
    EXPECT_EQ(CounterManager::Instance(), waiting);
    EXPECT_TRUE(waiting->IsRegistered());
}

}  // namespace
