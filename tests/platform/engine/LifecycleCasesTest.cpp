/*
 * Puts an engine through small object trees whose hooks throw, move, destroy or create objects,
 * and checks what the engine does next. The first test runs a table of cases: each gets a new
 * Fixture, adds Scripted behaviours with chosen hooks, steps the engine by hand and then counts
 * strings in the journal that those behaviours share. The second test has its own table for throws
 * inside the update pass, where five objects must each be updated exactly once despite the throw.
 * Captured log lines show that a throw was reported, and Ref handles show whether an object still
 * exists. Hooks are read at the moment they fire, so a case may set one long after the behaviour
 * was added.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineProbe.h"
#include "core/Debug.h"

// Lifecycle cases where hooks misbehave or rearrange the hierarchy while the engine walks it. Each
// case runs on an engine of its own; the journal records every hook as "tag.Hook".

namespace {

using Journal = std::vector<std::string>;

// A behaviour whose hooks are set by the case. It overrides Update, so it is on the update list.
class Scripted : public Behaviour {
    FX_COMPONENT(Scripted)
public:
    using Hook = std::function<void(Scripted&)>;
    // Borrowed from the Fixture; while it is null the hooks still run but nothing is recorded.
    Journal* journal = nullptr;
    std::string tag = "s";
    // An empty hook is skipped, so a behaviour with none set simply journals its lifecycle.
    Hook onAwake, onEnable, onStart, onUpdate, onDisable, onDestroy;

    // The co_return makes this a coroutine that finishes without ever suspending, which gives a
    // case a child task that is already over when its behaviour is destroyed.
    Task Quick() { co_return; }

    // Never ends by itself, so it runs until something stops it. As a member coroutine it uses
    // this after every resume, and it writes through steps, so both must outlive the task. The
    // count goes up once per resume, not at the start: after three frames it is 3.
    Task Routine(int* steps) {
        while (true) {
            co_await NextFrame{};
            Note("Routine");
            ++*steps;
        }
    }

protected:
    void Awake() override { Run("Awake", onAwake); }
    void OnEnable() override { Run("OnEnable", onEnable); }
    void Start() override { Run("Start", onStart); }
    void Update() override { Run("Update", onUpdate); }
    void OnDisable() override { Run("OnDisable", onDisable); }
    void OnDestroy() override { Run("OnDestroy", onDestroy); }

private:
    void Note(const char* what) {
        if (journal) journal->push_back(tag + "." + what);
    }
    // Journals before calling the hook, so a hook that throws is still counted as having run. The
    // exception is not caught here; it leaves through the override and reaches the engine, which
    // is what the throwing cases rely on.
    void Run(const char* what, const Hook& hook) {
        Note(what);
        if (hook) hook(*this);
    }
};

// A base that does not override Update, and a type below it that does and calls the base's.
class PlainBase : public Behaviour {
    FX_COMPONENT(PlainBase)
};
// Pairs an override with a call to the inherited Update, so the tests can tell whether running the
// base version takes the behaviour off the update list.
class CallsBaseUpdate : public PlainBase {
    FX_COMPONENT(CallsBaseUpdate)
public:
    int updates = 0;

protected:
    void Update() override {
        ++updates;
        // PlainBase declares no Update, so this resolves to the one inherited from Behaviour.
        PlainBase::Update();
    }
};

// Member order matters: scene is a reference obtained from engine, so engine has to be built
// first, and members are destroyed in the reverse order.
struct Fixture {
    Journal journal;  // outlives the engine, whose teardown still writes to it
    // A manual clock leaves frames and time to the explicit Step calls, so the counts a case
    // expects do not depend on how fast the machine is.
    Engine engine{std::make_unique<ManualClock>()};
    Scene& scene = engine.CreateScene("Test");

    // A Scripted behaviour on a new object (under `parent`, or at the scene's root), hooks wired
    // before its Awake runs.
    Scripted* Add(const std::string& name, GameObject* parent, const std::string& tag,
                  const std::function<void(Scripted&)>& wire = {}) {
        // The open batch holds Awake back until EndBatch. Journal, tag and hooks are therefore in
        // place for the very first hook, and wire must not expect Awake to have run yet.
        engine.BeginBatch();
        GameObject* go = parent ? GameObject::Create(name, parent) : GameObject::Create(name, scene);
        auto* s = go->AddComponent<Scripted>();
        s->journal = &journal;
        s->tag = tag;
        if (wire) wire(*s);
        engine.EndBatch();
        return s;
    }
    // Compares whole entries, so the tag and the hook name must both match exactly; an entry that
    // never occurred gives 0.
    long Count(const std::string& entry) const { return std::count(journal.begin(), journal.end(), entry); }
};

struct Case {
    const char* name;
    std::function<void(Fixture&)> run;
};

// Has the signature of a hook, so it can be assigned directly or called from inside a larger hook.
// The expected log lines in both tests repeat this message, so a change here has to be made there
// too.
void Throw(Scripted&) {
    throw std::runtime_error("bad value in content");
}

// The table is built on the first call and then reused. The run functions capture nothing, so no
// state passes from one case to the next through it.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // --- exceptions from hooks are contained --------------------------------------------
        {"a throwing Awake is logged with the hook and the path, and the lifecycle goes on",
         [](Fixture& f) {
             LogCapture cap;
             f.Add("Bad", nullptr, "bad", [](Scripted& s) { s.onAwake = Throw; });
             f.Add("Good", nullptr, "good");
             f.engine.Step();
             // The logged path is the scene's name followed by the object's name, here scene
             // "Test" and object "Bad".
             EXPECT_TRUE(cap.Contains("Awake of Scripted on 'Test/Bad' threw: bad value in content"));
             // The throw does not take the behaviour out of the lifecycle: its Start still
             // follows.
             EXPECT_EQ(f.Count("bad.Start"), 1);
             EXPECT_EQ(f.Count("good.Start"), 1);
             EXPECT_EQ(f.Count("good.Update"), 1);
         }},
        {"a throwing Start leaves the start queue whole: the others start and everyone updates",
         [](Fixture& f) {
             LogCapture cap;
             // A is added first so that its throw comes with B and C still waiting in the queue;
             // if the queue were abandoned there, their Start counts would be 0.
             f.Add("A", nullptr, "a", [](Scripted& s) { s.onStart = Throw; });
             f.Add("B", nullptr, "b");
             f.Add("C", nullptr, "c");
             f.engine.Step();
             f.engine.Step();
             EXPECT_TRUE(cap.Contains("Start of Scripted on 'Test/A' threw"));
             for (const char* t : {"a", "b", "c"}) {
                 EXPECT_EQ(f.Count(std::string(t) + ".Start"), 1) << t;
                 // Two steps give two updates but one Start, also for A: a Start that threw is not
                 // tried again on the next frame.
                 EXPECT_EQ(f.Count(std::string(t) + ".Update"), 2) << t;
             }
         }},
        {"a throwing Update every frame: the others keep updating, tasks and loads still run",
         [](Fixture& f) {
             LogCapture cap;
             f.Add("A", nullptr, "a", [](Scripted& s) { s.onUpdate = Throw; });
             auto* b = f.Add("B", nullptr, "b");
             int steps = 0;
             // Runs at once as far as the first NextFrame without counting, so the three steps
             // below make steps exactly 3.
             b->StartCoroutine(b->Routine(&steps));
             f.engine.RegisterScene("Extra", [](Scene& s) { GameObject::Create("X", s); });
             auto op = f.engine.LoadSceneAsync("Extra");
             for (int i = 0; i < 3; ++i) f.engine.Step();
             EXPECT_EQ(f.Count("b.Update"), 3);
             EXPECT_EQ(steps, 3);
             EXPECT_TRUE(op->isDone());
             // One error per frame from A and none from elsewhere: the behaviour is not switched
             // off after its first throw, and its error is not reported twice.
             EXPECT_EQ(cap.Errors().size(), 3u);
         }},
        {"a throwing OnDisable and OnEnable: the rest of the tree still switches",
         [](Fixture& f) {
             LogCapture cap;
             auto* root = f.Add("Root", nullptr, "root", [](Scripted& s) {
                 s.onDisable = Throw;
                 s.onEnable = [](Scripted& self) {
                     // Add already triggers one OnEnable while the frame count is still 0. The
                     // guard lets that one pass, so the throw comes with the later re-activation.
                     if (Time::frameCount() > 0) Throw(self);
                 };
             });
             f.Add("Child", root->gameObject(), "child");
             f.engine.Step();
             root->gameObject()->SetActive(false);
             EXPECT_EQ(f.Count("child.OnDisable"), 1);
             root->gameObject()->SetActive(true);
             // One OnEnable from being added and one from the re-activation, although the parent's
             // hook threw just before.
             EXPECT_EQ(f.Count("child.OnEnable"), 2);
             f.engine.Step();
             EXPECT_EQ(f.Count("child.Update"), 2);
             EXPECT_EQ(f.Count("root.Update"), 2);
             // One error from root's OnDisable and one from its OnEnable.
             EXPECT_EQ(cap.Errors().size(), 2u);
         }},
        {"a throwing OnDestroy: the object still goes and so does the rest of the destroy queue",
         [](Fixture& f) {
             LogCapture cap;
             auto* a = f.Add("A", nullptr, "a", [](Scripted& s) { s.onDestroy = Throw; });
             auto* b = f.Add("B", nullptr, "b");
             // A Ref turns false once its object is gone, so it can be tested after the
             // destruction, where the raw pointers a and b must not be used.
             Ref<GameObject> ra(a->gameObject()), rb(b->gameObject());
             // Destroy only queues the object. Both are in the queue when the step works through
             // it, with the throwing one ahead.
             Destroy(a->gameObject());
             Destroy(b->gameObject());
             f.engine.Step();
             EXPECT_FALSE(ra);
             EXPECT_FALSE(rb);
             EXPECT_EQ(f.Count("b.OnDestroy"), 1);
             EXPECT_TRUE(cap.Contains("OnDestroy of Scripted on 'Test/A' threw"));
         }},
        {"a throwing load callback: the other loads of the frame complete and their scenes load",
         [](Fixture& f) {
             LogCapture cap;
             f.engine.RegisterScene("One", [](Scene& s) { GameObject::Create("X", s); });
             f.engine.RegisterScene("Two", [](Scene& s) { GameObject::Create("Y", s); });
             auto one = f.engine.LoadSceneAsync("One");
             auto two = f.engine.LoadSceneAsync("Two");
             bool secondCallback = false;
             one->OnCompleted([](AsyncOperation&) { throw std::runtime_error("callback"); });
             // Registered on the same operation after the throwing callback, so this also shows
             // that one bad callback does not cut off those behind it.
             one->OnCompleted([&](AsyncOperation&) { secondCallback = true; });
             f.engine.Step();
             EXPECT_TRUE(one->isDone());
             EXPECT_TRUE(two->isDone());
             EXPECT_TRUE(secondCallback);
             EXPECT_NE(f.engine.GetSceneByName("Two"), nullptr);
             EXPECT_TRUE(cap.Contains("callback"));
         }},
        {"a throwing engine hook: the frame goes on",
         [](Fixture& f) {
             LogCapture cap;
             f.Add("A", nullptr, "a");
             int hook = f.engine.AddHook(Engine::Phase::Poll, [] { throw std::runtime_error("poll"); });
             f.engine.Step();
             f.engine.RemoveHook(hook);
             EXPECT_EQ(f.Count("a.Update"), 1);
             EXPECT_TRUE(cap.Contains("poll"));
         }},
        {"a throwing scene builder fails the load and leaves no scene",
         [](Fixture& f) {
             LogCapture cap;
             f.engine.RegisterScene("Broken", [](Scene& s) {
                 // The throw comes after an object already exists, so the half-built scene has to
                 // be discarded and not merely left unregistered.
                 GameObject::Create("Half", s);
                 throw std::runtime_error("builder");
             });
             auto op = f.engine.LoadSceneAsync("Broken");
             f.engine.Step();
             EXPECT_TRUE(op->failed());
             EXPECT_NE(op->errorMessage().find("builder"), std::string::npos);
             EXPECT_EQ(f.engine.GetSceneByName("Broken"), nullptr);
             // The direct load reports the same failure by returning null; the builder's exception
             // does not reach the caller.
             EXPECT_EQ(f.engine.LoadScene("Broken"), nullptr);
         }},

        // --- the hierarchy changed by a hook during a walk -----------------------------------
        {"moved out of its subtree during that subtree's OnDisable: stays active and alive",
         [](Fixture& f) {
             auto* safe = f.Add("Safe", nullptr, "safe");
             auto* parent = f.Add("Parent", nullptr, "parent");
             auto* first = f.Add("First", parent->gameObject(), "first");
             // Must be added after First: the walk then reaches First's hook while Child is listed
             // but not yet switched off.
             auto* child = f.Add("Child", parent->gameObject(), "child");
             GameObject* childGo = child->gameObject();
             // The walk has listed the parent's children when the first one's hook moves the second.
             first->onDisable = [childGo, safe](Scripted&) { childGo->SetParent(safe->gameObject()); };
             int steps = 0;
             child->StartCoroutine(child->Routine(&steps));
             f.engine.Step();
             parent->gameObject()->SetActive(false);
             EXPECT_TRUE(childGo->activeInHierarchy());
             // When the walk comes to Child it is no longer under the inactive parent, so it must
             // be passed over and not switched off from the stale list.
             EXPECT_EQ(f.Count("child.OnDisable"), 0);
             f.engine.Step();
             EXPECT_EQ(f.Count("child.Update"), 2);
             EXPECT_EQ(steps, 2);  // its task was not stopped
         }},
        {"moved into an inactive place during a walk: switched off there",
         [](Fixture& f) {
             auto* hidden = f.Add("Hidden", nullptr, "hidden");
             // Switched off before anything moves, so whatever ends up under it has to be inactive
             // as well.
             hidden->gameObject()->SetActive(false);
             auto* parent = f.Add("Parent", nullptr, "parent");
             auto* sibling = f.Add("Sibling", parent->gameObject(), "sibling");
             auto* child = f.Add("Child", parent->gameObject(), "child");
             GameObject* childGo = child->gameObject();
             // Re-activation moves the child away under the inactive object before the walk gets there.
             sibling->onEnable = [childGo, hidden](Scripted&) {
                 if (Time::frameCount() > 0) childGo->SetParent(hidden->gameObject());
             };
             f.engine.Step();
             parent->gameObject()->SetActive(false);
             parent->gameObject()->SetActive(true);
             EXPECT_FALSE(childGo->activeInHierarchy());
             // Child was enabled when it was added and disabled with its parent. By the time the
             // second walk reaches it, it sits under Hidden, so the count stays at 1 while
             // Sibling's goes to 2.
             EXPECT_EQ(f.Count("child.OnEnable"), 1);  // only the first time
             EXPECT_EQ(f.Count("sibling.OnEnable"), 2);
             f.engine.Step();
             EXPECT_EQ(f.Count("child.Update"), 1);
         }},
        {"moved out of its subtree during that subtree's OnDestroy: lives on, enabled, where it went",
         [](Fixture& f) {
             auto* safe = f.Add("Safe", nullptr, "safe");
             auto* parent = f.Add("Parent", nullptr, "parent");
             auto* child = f.Add("Child", parent->gameObject(), "child");
             GameObject* childGo = child->gameObject();
             // The parent's own hook runs while Child can still be saved: an object that has left
             // the tree by then is not part of the destruction.
             parent->onDestroy = [childGo, safe](Scripted&) { childGo->SetParent(safe->gameObject()); };
             Ref<GameObject> rc(childGo);
             Ref<Scripted> rs(child);
             f.engine.Step();
             Destroy(parent->gameObject());
             f.engine.Step();
             ASSERT_TRUE(rc);
             ASSERT_TRUE(rs);
             EXPECT_EQ(childGo->parent(), safe->gameObject());
             EXPECT_EQ(f.Count("child.OnDestroy"), 0);
             // Compares the two counts instead of fixing either. One enable with no disable
             // passes, and so does two with one, since both leave the behaviour enabled.
             EXPECT_EQ(f.Count("child.OnDisable"), f.Count("child.OnEnable") - 1);  // enabled again
             // Taken as a baseline, because what matters is that the next step adds exactly one
             // update.
             const long before = f.Count("child.Update");
             f.engine.Step();
             EXPECT_EQ(f.Count("child.Update"), before + 1);
         }},
        {"moving itself out during its own OnDestroy: still destroyed, no zombie",
         [](Fixture& f) {
             auto* safe = f.Add("Safe", nullptr, "safe");
             auto* parent = f.Add("Parent", nullptr, "parent");
             auto* child = f.Add("Child", parent->gameObject(), "child");
             GameObject* safeGo = safe->gameObject();
             // The counterpart of the case above: here the object moves itself once its own
             // OnDestroy is already running, which is too late to escape.
             child->onDestroy = [safeGo](Scripted& self) { self.gameObject()->SetParent(safeGo); };
             Ref<GameObject> rc(child->gameObject());
             DestroyImmediate(parent->gameObject());
             EXPECT_FALSE(rc);
             EXPECT_EQ(f.Count("child.OnDestroy"), 1);
             // Safe must not be left holding a child that has been destroyed.
             EXPECT_EQ(safeGo->childCount(), 0);
         }},
        {"an object created inside a subtree during its OnDestroy goes with it, never woken",
         [](Fixture& f) {
             auto* parent = f.Add("Parent", nullptr, "parent");
             Fixture* fx = &f;
             // Captured by reference and filled in by the hook, so the case can check after the
             // destruction that the new object went too.
             Ref<GameObject> late;
             parent->onDestroy = [fx, &late](Scripted& self) {
                 // Add opens and closes its batch inside the hook. Closing a batch would normally
                 // wake the object, but under a parent that is being destroyed neither Awake nor
                 // OnEnable may follow.
                 late = fx->Add("Late", self.gameObject(), "late")->gameObject();
             };
             DestroyImmediate(parent->gameObject());
             EXPECT_EQ(f.scene.rootCount(), 0);
             EXPECT_FALSE(late);
             EXPECT_EQ(f.Count("late.Awake"), 0);
             EXPECT_EQ(f.Count("late.OnEnable"), 0);
         }},

        // --- Instantiate into its own tree ---------------------------------------------------
        {"Instantiate(x, x) copies x once, inside x",
         [](Fixture& f) {
             GameObject* x = GameObject::Create("X", f.scene);
             GameObject::Create("A", x);
             GameObject::Create("B", x);
             // The copy is attached to the very object being copied. If it were visited as one of
             // the source's children, it would be copied into itself.
             GameObject* copy = Instantiate(*x, x);
             ASSERT_NE(copy, nullptr);
             // A, B and the copy make 3, while the copy holds just its own A and B.
             EXPECT_EQ(x->childCount(), 3);
             EXPECT_EQ(copy->childCount(), 2);
             EXPECT_EQ(copy->parent(), x);
         }},
        {"Instantiate(a, a descendant of a) copies a once",
         [](Fixture& f) {
             GameObject* a = GameObject::Create("A", f.scene);
             GameObject* b = GameObject::Create("B", a);
             GameObject* c = GameObject::Create("C", b);
             // The target lies two levels below the source, so the copy hangs inside the tree it
             // was made from. The copied C must stay empty although the original C now has a
             // child.
             GameObject* copy = Instantiate(*a, c);
             ASSERT_NE(copy, nullptr);
             EXPECT_EQ(c->childCount(), 1);
             EXPECT_EQ(copy->Find("B/C"), copy->GetChild(0)->GetChild(0));
             EXPECT_EQ(copy->Find("B/C")->childCount(), 0);
         }},

        // --- the update pass -------------------------------------------------------------------
        {"switched off and on again during the update pass: updated once that frame",
         [](Fixture& f) {
             // Added before Toggler, so it has already had its update of the frame when Toggler's
             // hook switches it off and on.
             auto* first = f.Add("First", nullptr, "first");
             auto* toggler = f.Add("Toggler", nullptr, "toggler");
             Scripted* target = first;
             toggler->onUpdate = [target](Scripted&) {
                 target->SetEnabled(false);
                 target->SetEnabled(true);
             };
             for (int i = 0; i < 3; ++i) f.engine.Step();
             // Re-enabling puts the behaviour back on the list that is being walked. Without a
             // guard it would be reached a second time and the count would be 6.
             EXPECT_EQ(f.Count("first.Update"), 3);
             EXPECT_EQ(f.Count("toggler.Update"), 3);
         }},
        {"a derived Update that calls the base's Update stays on the update list",
         [](Fixture& f) {
             auto* d = GameObject::Create("D", f.scene)->AddComponent<CallsBaseUpdate>();
             for (int i = 0; i < 4; ++i) f.engine.Step();
             EXPECT_EQ(d->updates, 4);
         }},
        {"behaviours that do not override Update are not on the update list",
         [](Fixture& f) {
             GameObject::Create("P", f.scene)->AddComponent<PlainBase>();
             GameObject::Create("T", f.scene)->AddComponent<TaskOwner>();
             // Asked without any step, so membership has to be settled when the component is
             // added. One overriding type is then enough to change the answer.
             EXPECT_FALSE(f.engine.HasUpdatingBehaviours());
             GameObject::Create("D", f.scene)->AddComponent<CallsBaseUpdate>();
             EXPECT_TRUE(f.engine.HasUpdatingBehaviours());
         }},

        // --- tasks running another object's code -------------------------------------------------
        {"a task running another behaviour's routine stops when that behaviour is destroyed",
         [](Fixture& f) {
             auto* switcher = f.Add("Switcher", nullptr, "switcher");
             auto* player = f.Add("Player", nullptr, "player");
             int steps = 0;
             // Switcher owns the task, but the coroutine's this is player. The task therefore
             // depends on two objects and has to end when either goes.
             TaskHandle h = switcher->StartCoroutine(player->Routine(&steps));
             f.engine.Step();
             EXPECT_EQ(steps, 1);
             DestroyImmediate(player->gameObject());
             EXPECT_FALSE(h.running());
             for (int i = 0; i < 3; ++i) f.engine.Step();
             // Had the task been resumed after the destruction, the routine would have run on a
             // dead object and steps would have moved past 1.
             EXPECT_EQ(steps, 1);
             EXPECT_EQ(switcher->RunningTaskCount(), 0u);
         }},
        {"a task awaiting another behaviour's routine as a child stops with it",
         [](Fixture& f) {
             auto* switcher = f.Add("Switcher", nullptr, "switcher");
             auto* player = f.Add("Player", nullptr, "player");
             int steps = 0;
             bool after = false;
             // The pointers are passed as parameters because those are stored in the coroutine's
             // frame, whereas captures would stay in the lambda object.
             auto outer = [](Scripted* p, int* n, bool* a) -> Task {
                 co_await p->Routine(n);
                 *a = true;
             };
             TaskHandle h = switcher->StartCoroutine(outer(player, &steps, &after));
             f.engine.Step();
             Destroy(player->gameObject());
             f.engine.Step();  // destroyed at the end of this frame
             f.engine.Step();
             EXPECT_FALSE(h.running());
             // The first step counts 1. In the second the routine resumes once more before the
             // queued destruction, giving 2, and the third finds nothing to resume.
             EXPECT_EQ(steps, 2);
             EXPECT_FALSE(after);
         }},
        {"a finished child of a destroyed behaviour does not stop the task that awaited it",
         [](Fixture& f) {
             auto* switcher = f.Add("Switcher", nullptr, "switcher");
             auto* player = f.Add("Player", nullptr, "player");
             int steps = 0;
             auto outer = [](Scripted* p, int* n) -> Task {
                 // Quick finishes at once, so nothing of player's is in use by the time player is
                 // destroyed; having once awaited it must not tie the outer task to player.
                 co_await p->Quick();
                 while (true) {
                     co_await NextFrame{};
                     ++*n;
                 }
             };
             TaskHandle h = switcher->StartCoroutine(outer(player, &steps));
             DestroyImmediate(player->gameObject());
             f.engine.Step();
             EXPECT_TRUE(h.running());
             EXPECT_EQ(steps, 1);
         }},
    };
    return cases;
}

TEST(LifecycleCases, EachCase) {
    // The baseline is taken before any fixture exists, so a frame that a case leaves behind shows
    // up as a difference.
    const long frames = Task::LiveFrames();
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        {
            // The inner scope ends the engine before the frame count is compared, because tasks
            // still running at the end of a case are released by its teardown.
            Fixture f;
            // A failed ASSERT inside a case returns from that case's lambda only, so the remaining
            // cases still run.
            c.run(f);
        }
        EXPECT_EQ(Task::LiveFrames(), frames) << "a coroutine frame leaked";
    }
}

// The update pass contains a throw where it happens and goes on from the next behaviour: every
// other behaviour is updated exactly once in that frame, and the error line names the hook, the
// type and the object (or says the object is gone).
TEST(LifecycleCases, AThrowInTheUpdatePassIsReportedAndThePassGoesOn) {
    using Hook = Scripted::Hook;
    const Hook throwStd = Throw;
    // Not derived from std::exception, so there is no message to read and the log line says
    // "unknown exception".
    const Hook throwOther = [](Scripted&) { throw 42; };
    const Hook disableThenThrow = [](Scripted& s) {
        s.SetEnabled(false);
        Throw(s);
    };
    const Hook destroyThenThrow = [](Scripted& s) {
        // The behaviour no longer exists after this line, so the throw that follows must not use
        // s. The report cannot name the object either and has its own wording for that.
        DestroyImmediate(s.gameObject());
        throw std::runtime_error("gone");
    };
    const Hook reenableThenThrow = [](Scripted& s) {
        s.SetEnabled(false);
        s.SetEnabled(true);  // back on the list, at its end
        Throw(s);
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int, Hook>> throwers;  // index among A..E, and what its Update does
        std::vector<std::string> errors;
        std::vector<int> updatedAgain;  // updated on the next frame as well
    };
    const std::vector<Case> cases = {
        {"first",
         {{0, throwStd}},
         {"Update of Scripted on 'Test/A' threw: bad value in content"},
         {0, 1, 2, 3, 4}},
        {"middle",
         {{2, throwStd}},
         {"Update of Scripted on 'Test/C' threw: bad value in content"},
         {0, 1, 2, 3, 4}},
        {"last",
         {{4, throwStd}},
         {"Update of Scripted on 'Test/E' threw: bad value in content"},
         {0, 1, 2, 3, 4}},
        {"two of them",
         {{1, throwStd}, {3, throwOther}},
         {"Update of Scripted on 'Test/B' threw: bad value in content",
          "Update of Scripted on 'Test/D' threw: unknown exception"},
         {0, 1, 2, 3, 4}},
        {"switched itself off first",
         {{2, disableThenThrow}},
         {"Update of Scripted on 'Test/C' threw: bad value in content"},
         {0, 1, 3, 4}},
        {"switched itself off and on first",
         {{2, reenableThenThrow}},
         {"Update of Scripted on 'Test/C' threw: bad value in content"},
         {0, 1, 2, 3, 4}},
        {"destroyed itself first",
         {{2, destroyThenThrow}},
         {"Update of a behaviour on a destroyed object threw: gone"},
         {0, 1, 3, 4}},
    };
    const char* names[] = {"A", "B", "C", "D", "E"};
    const char* tags[] = {"a", "b", "c", "d", "e"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        LogCapture cap;
        // Refs rather than pointers, since one of the cases destroys its behaviour and the entry
        // must then read as empty.
        std::vector<Ref<Scripted>> all;
        for (int i = 0; i < 5; ++i) all.emplace_back(f.Add(names[i], nullptr, tags[i]));
        f.engine.Step();  // everyone starts and updates once, nothing throws yet
        // The hooks are swapped between steps, never while one of them is running.
        for (const auto& [index, hook] : c.throwers) all[static_cast<std::size_t>(index)]->onUpdate = hook;
        // Drops the entries of the warm-up step so that the counts below cover the throwing frame
        // alone.
        f.journal.clear();
        f.engine.Step();
        for (int i = 0; i < 5; ++i) EXPECT_EQ(f.Count(std::string(tags[i]) + ".Update"), 1) << tags[i];
        // Compares the full list, so an extra error, a missing one or a different order fails too;
        // with two throwers, B's line has to come before D's.
        EXPECT_EQ(cap.Errors(), c.errors);
        // Takes the throwing hooks away from the survivors, so the last step shows who is still on
        // the update list.
        for (auto& s : all)
            if (s) s->onUpdate = {};
        f.journal.clear();
        f.engine.Step();
        for (int i = 0; i < 5; ++i) {
            const bool again =
                std::find(c.updatedAgain.begin(), c.updatedAgain.end(), i) != c.updatedAgain.end();
            // A behaviour that switched itself off before throwing stays off: for C the expected
            // count is 0, while the other four still get 1.
            EXPECT_EQ(f.Count(std::string(tags[i]) + ".Update"), again ? 1 : 0) << tags[i];
        }
    }
}

}  // namespace
