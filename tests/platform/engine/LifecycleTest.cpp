/*
 * Checks the regular life of engine objects: hook order, activation, destruction, hierarchy edits,
 * copying of object trees and searches by type. The fixture gives each of its tests a fresh engine
 * with one scene, and AddProbe attaches a behaviour that writes its hooks to the journal, which
 * the tests compare as a whole. Frames pass only through engine.Step(), so deferred work such as
 * Destroy becomes visible after the next step. The event test at the end of the first block needs
 * no engine.
 */
#include <gtest/gtest.h>

#include "EngineProbe.h"
#include "core/Debug.h"
#include "core/Event.h"

namespace {

struct Linker : Behaviour {
    FX_COMPONENT(Linker)
public:
    Ref<GameObject> inside;
    Ref<GameObject> outside;
    Ref<Linker> self;
    std::vector<Ref<Transform>> list;
    // Not listed in Fields, yet the copy is expected to carry it: plain data comes across without
    // being visited, while the references are listed so that they can be remapped.
    int value = 0;
    template <class V>
    void Fields(V& v) {
        v("inside", inside);
        v("outside", outside);
        v("self", self);
        v("list", list);
    }
};

// The journal outlives the engine: teardown still writes OnDisable/OnDestroy into it.
struct Journal {
    std::vector<std::string> journal;
};

// The order of the bases matters. Journal stands before EngineFixture, so it is built first and
// destroyed last.
class Lifecycle : public ::testing::Test, public Journal, public EngineFixture {
protected:
    Probe* AddProbe(GameObject* go, const std::string& tag) {
        // Keeps Awake waiting until EndBatch, so that the journal and the tag are in place for the
        // first hook.
        engine.BeginBatch();
        auto* p = go->AddComponent<Probe>();
        p->journal = &journal;
        p->tag = tag;
        engine.EndBatch();
        return p;
    }
};

TEST_F(Lifecycle, HooksRunInEngineOrder) {
    GameObject* go = GameObject::Create("A", scene);
    AddProbe(go, "a");
    // Start is missing here because it waits for the first step.
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    engine.Step();
    engine.Step();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.Update"}));
    journal.clear();
    go->SetActive(false);
    go->SetActive(true);
    Destroy(go);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.OnDisable", "a.OnEnable"}));
    engine.Step();
    // A queued object still gets the Update of its last frame before OnDisable and OnDestroy.
    // Start does not run again after the re-activation.
    EXPECT_EQ(journal, (std::vector<std::string>{"a.OnDisable", "a.OnEnable", "a.Update", "a.OnDisable",
                                                 "a.OnDestroy"}));
}

TEST_F(Lifecycle, InactiveObjectsWakeOnFirstActivation) {
    GameObject* parent = GameObject::Create("P", scene);
    GameObject* child = GameObject::Create("C", parent);
    parent->SetActive(false);
    auto* p = AddProbe(child, "c");
    EXPECT_TRUE(journal.empty());
    p->SetEnabled(false);
    parent->SetActive(true);
    // Awake runs even for a disabled behaviour; OnEnable and Start wait for enabled.
    EXPECT_EQ(journal, (std::vector<std::string>{"c.Awake"}));
    engine.Step();
    EXPECT_EQ(journal.size(), 1u);
    p->SetEnabled(true);
    engine.Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"c.Awake", "c.OnEnable", "c.Start", "c.Update"}));
}

TEST_F(Lifecycle, DestroyedNeverAwokenGetsNoOnDestroy) {
    GameObject* go = GameObject::Create("A", scene);
    go->SetActive(false);
    AddProbe(go, "a");
    DestroyImmediate(go);
    EXPECT_TRUE(journal.empty());
}

TEST_F(Lifecycle, RefReadsNoneAfterDestroyTakesEffect) {
    GameObject* go = GameObject::Create("A", scene);
    auto* p = AddProbe(go, "a");
    Ref<GameObject> ro(go);
    Ref<Probe> rp(p);
    Destroy(go);
    EXPECT_TRUE(ro);  // deferred to the end of the frame
    engine.Step();
    EXPECT_FALSE(ro);
    EXPECT_FALSE(rp);
    EXPECT_TRUE(ro == nullptr);

    GameObject* b = GameObject::Create("B", scene);
    Ref<GameObject> rb(b);
    DestroyImmediate(b);
    EXPECT_FALSE(rb);
    EXPECT_EQ(scene.rootCount(), 0);
}

TEST_F(Lifecycle, BehavioursWithoutUpdateLeaveTheUpdateList) {
    GameObject* go = GameObject::Create("A", scene);
    go->AddComponent<TaskOwner>();  // does not override Update
    for (int i = 0; i < 3; ++i) engine.Step();
    EXPECT_FALSE(engine.HasUpdatingBehaviours());
    AddProbe(go, "a");
    EXPECT_TRUE(engine.HasUpdatingBehaviours());
}

TEST_F(Lifecycle, DestroyImmediateDuringUpdateIsSafe) {
    struct Killer : Behaviour {
        FX_COMPONENT(Killer)
        Ref<GameObject> victim;
        void Update() override {
            // The Ref turns empty once the victim is gone, so the second step destroys nothing and
            // OnDestroy is counted once. The first kill happens while the update pass is still
            // running.
            if (victim) DestroyImmediate(victim.get());
        }
    };
    GameObject* a = GameObject::Create("A", scene);
    GameObject* b = GameObject::Create("B", scene);
    a->AddComponent<Killer>()->victim = b;
    AddProbe(b, "b");
    engine.Step();
    engine.Step();
    EXPECT_EQ(scene.rootCount(), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "b.OnDestroy"), 1);
}

TEST_F(Lifecycle, HierarchyNamesSiblingsAndFind) {
    GameObject* root = GameObject::Create("Root", scene);
    GameObject* a = GameObject::Create("A", root);
    GameObject* b = GameObject::Create("B", root);
    GameObject* c = GameObject::Create("C", b);
    EXPECT_EQ(root->Find("B/C"), c);
    EXPECT_EQ(root->Find("B/X"), nullptr);
    EXPECT_EQ(a->GetSiblingIndex(), 0);
    b->SetSiblingIndex(0);
    EXPECT_EQ(root->GetChild(0), b);
    EXPECT_EQ(a->GetSiblingIndex(), 1);
    c->SetParent(a);
    EXPECT_EQ(root->Find("A/C"), c);
    EXPECT_EQ(c->Path(), "Test/Root/A/C");
    LogCapture cap;
    // C sits under A, which sits under Root, so this would make Root its own ancestor.
    root->SetParent(c);  // a cycle is refused
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_FALSE(cap.Errors().empty());
}

TEST_F(Lifecycle, InstantiateCopiesTreeAndRemapsInternalRefs) {
    GameObject* other = GameObject::Create("Other", scene);
    GameObject* tmpl = GameObject::Create("Tile", scene);
    GameObject* label = GameObject::Create("Label", tmpl);
    label->SetActive(false);
    auto* l = tmpl->AddComponent<Linker>();
    l->inside = label;
    l->outside = other;
    l->self = l;
    // One entry points into the template and one outside it, so the list has to be remapped
    // element by element.
    l->list = {&label->transform(), &other->transform()};
    l->value = 7;
    tmpl->transform().localPosition = {1, 2, 3};

    GameObject* copy = Instantiate(*tmpl, other);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "Tile(Clone)");
    EXPECT_EQ(copy->parent(), other);
    EXPECT_EQ(copy->transform().localPosition, (Vector3{1, 2, 3}));
    auto* lc = copy->GetComponent<Linker>();
    ASSERT_NE(lc, nullptr);
    EXPECT_NE(lc, l);
    EXPECT_EQ(lc->value, 7);
    // References into the template now lead to the matching object in the copy; those to anything
    // outside, such as Other, stay as they were.
    EXPECT_EQ(lc->inside.get(), copy->Find("Label"));
    EXPECT_FALSE(copy->Find("Label")->activeSelf());
    EXPECT_EQ(lc->outside.get(), other);
    EXPECT_EQ(lc->self.get(), lc);
    EXPECT_EQ(lc->list[0].get(), &copy->Find("Label")->transform());
    EXPECT_EQ(lc->list[1].get(), &other->transform());
    // The component overload returns the copy's matching component.
    Linker* lc2 = Instantiate(*l, nullptr);
    EXPECT_NE(lc2, l);
    EXPECT_EQ(lc2->self.get(), lc2);
}

TEST_F(Lifecycle, InstantiateWakesCopiesAfterRemap) {
    GameObject* tmpl = GameObject::Create("T", scene);
    AddProbe(tmpl, "t");
    journal.clear();
    GameObject* copy = Instantiate(*tmpl);
    // Comes too late for the hooks: the copy has woken before Instantiate returns.
    copy->GetComponent<Probe>()->tag = "copy";
    EXPECT_EQ(journal, (std::vector<std::string>{"t.Awake", "t.OnEnable"}));  // tag copied from template
}

TEST_F(Lifecycle, FindObjectsOfTypeAcrossScenesSkipsInactive) {
    Scene& other = engine.CreateScene("Other");
    GameObject::Create("A", scene)->AddComponent<TaskOwner>();
    GameObject::Create("B", other)->AddComponent<TaskOwner>();
    GameObject* c = GameObject::Create("C", other);
    c->AddComponent<TaskOwner>();
    c->SetActive(false);
    EXPECT_EQ(FindObjectsOfType<TaskOwner>().size(), 2u);
    EXPECT_EQ(FindObjectsOfType<TaskOwner>(true).size(), 3u);
    DontDestroyOnLoad(GameObject::Create("D", scene));
    // The call above moved D into the persistent scene, where it is the first root. The count
    // below is then A, B and D, with C still inactive.
    engine.persistentScene().rootObjects().front()->AddComponent<TaskOwner>();
    EXPECT_EQ(FindObjectsOfType<TaskOwner>().size(), 3u);
}

TEST(EventTest, ListenersAddedOrRemovedDuringInvoke) {
    Event<int> e;
    std::vector<int> got;
    int second = 0;
    // Invoke(1) records 1, removes the second listener before its turn and adds one that has to
    // wait for the next call. Invoke(2) records 2, then 102 from that added listener, while the
    // one added during this call stays silent. The id is captured by reference because it is
    // assigned only after this listener is registered.
    e.AddListener([&](int v) {
        got.push_back(v);
        e.RemoveListener(second);
        e.AddListener([&](int w) { got.push_back(100 + w); });
    });
    second = e.AddListener([&](int v) { got.push_back(-v); });
    e.Invoke(1);
    EXPECT_EQ(got, (std::vector<int>{1}));
    e.Invoke(2);
    EXPECT_EQ(got, (std::vector<int>{1, 2, 102}));
    Event<int> copy = e;
    // Listeners belong to the event they were added to and do not travel with a copy.
    EXPECT_EQ(copy.GetListenerCount(), 0u);
}

}  // namespace

namespace {

TEST_F(Lifecycle, DestroyImmediateInsideABatchSkipsTheDeadOnes) {
    GameObject* a = GameObject::Create("A", scene);
    engine.BeginBatch();
    auto* p = a->AddComponent<Probe>();
    p->journal = &journal;
    // The probe on this object is still waiting to be woken when it dies, so EndBatch has to pass
    // over it. It never woke, so it leaves no OnDestroy entry either.
    DestroyImmediate(a);
    GameObject* b = GameObject::Create("B", scene);
    auto* q = b->AddComponent<Probe>();
    q->journal = &journal;
    q->tag = "b";
    engine.EndBatch();
    EXPECT_EQ(journal, (std::vector<std::string>{"b.Awake", "b.OnEnable"}));
}

}  // namespace
