/*
 * Starts coroutine tasks on an owner object, steps the engine by hand and compares the order of
 * the strings they log. A started task runs at once to its first co_await, and later steps resume
 * it until it returns, throws, is stopped or loses its object. TaskOf children hand a value or an
 * exception to the task that awaits them. Held counts and the number of live coroutine frames show
 * that stopped tasks release what they held. The last tests check the memory pool behind the
 * tasks, first directly and then through thousands of tasks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "EngineProbe.h"
#include "core/Debug.h"
#include "engine/TaskPool.h"

namespace {

// Counts live instances so tests can see what a stopped task released.
struct Held {
    // Shared by the whole program, so every test has to bring it back to 0 or the next test's
    // exact counts are off.
    static inline int live = 0;
    Held() { ++live; }
    ~Held() { --live; }
};

// The base classes are constructed before the members, so scene is ready when the initializer of
// go uses it.
class Tasks : public ::testing::Test, public EngineFixture {
protected:
    GameObject* go = GameObject::Create("Owner", scene);
    TaskOwner* owner = go->AddComponent<TaskOwner>();
    std::vector<std::string> log;
    // Read before the test body starts any task, as the level to which TearDown expects the count
    // to return.
    long framesAtStart = Task::LiveFrames();

    // Destroying the owner ends the tasks it still runs, so any frame left after that is a real
    // leak. A test that destroys go itself must put a live object back first.
    void TearDown() override {
        DestroyImmediate(go);
        EXPECT_EQ(Task::LiveFrames(), framesAtStart) << "a coroutine frame leaked";
    }
};

// The name is taken by value because the frame needs its own copy after the suspension, when the
// caller's temporary string is gone. The log is held by reference and must outlive the task.
Task Record(std::vector<std::string>& log, std::string name) {
    log.push_back(name + ":start");
    co_await NextFrame{};
    log.push_back(name + ":frame" + std::to_string(Time::frameCount()));
}

TEST_F(Tasks, RunsAtOnceToFirstSuspension) {
    owner->StartCoroutine(Record(log, "a"));
    EXPECT_EQ(log, (std::vector<std::string>{"a:start"}));
    engine.Step();
    // The frame count is 0 until the first step raises it, hence "frame1".
    EXPECT_EQ(log, (std::vector<std::string>{"a:start", "a:frame1"}));
}

// Calling the function only creates the coroutine. Without StartCoroutine the body does not run,
// yet its frame exists and must be freed when the Task goes out of scope.
TEST_F(Tasks, UnstartedTaskNeverRuns) {
    { Task t = Record(log, "never"); }
    EXPECT_TRUE(log.empty());
}

TEST_F(Tasks, PhaseOrderWithinAFrame) {
    struct Updater : Behaviour {
        FX_COMPONENT(Updater)
        std::vector<std::string>* log = nullptr;
        void Update() override { log->push_back("update"); }
    };
    auto* u = GameObject::Create("U", scene)->AddComponent<Updater>();
    u->log = &log;
    auto eof = [](std::vector<std::string>& l) -> Task {
        co_await EndOfFrame{};
        l.push_back("endOfFrame");
        // Awaiting the same point while already in it must wait for the next frame; otherwise both
        // lines would appear in the first step.
        co_await EndOfFrame{};
        l.push_back("endOfFrame2");
    };
    auto next = [](std::vector<std::string>& l) -> Task {
        co_await NextFrame{};
        l.push_back("nextFrame");
    };
    int hook = engine.AddHook(Engine::Phase::Render, [this] { log.push_back("render"); });
    owner->StartCoroutine(eof(log));
    owner->StartCoroutine(next(log));
    engine.Step();
    // The order comes from the phases and not from the start order: eof was started before next,
    // but still logs last.
    EXPECT_EQ(log, (std::vector<std::string>{"update", "nextFrame", "render", "endOfFrame"}));
    engine.Step();
    EXPECT_EQ(log.back(), "endOfFrame2");
    engine.RemoveHook(hook);
}

TEST_F(Tasks, SecondsFollowTheManualClock) {
    auto wait = [](std::vector<std::string>& l) -> Task {
        co_await Seconds{2.0};
        // Multiplying before the cast keeps one decimal, so a time of 2.5 is logged as 25.
        l.push_back("t=" + std::to_string(static_cast<int>(Time::time() * 10)));
    };
    engine.Step(0.5);  // time 0.5
    // Started at 0.5 with a wait of 2, so it is due at 2.5; the step to 2.4 must not wake it.
    owner->StartCoroutine(wait(log));
    engine.Step(1.0);  // 1.5
    engine.Step(0.9);  // 2.4
    EXPECT_TRUE(log.empty());
    engine.Step(0.1);  // 2.5
    EXPECT_EQ(log, (std::vector<std::string>{"t=25"}));
}

TEST_F(Tasks, ZeroSecondsWaitsAFrame) {
    auto wait = [](std::vector<std::string>& l) -> Task {
        co_await Seconds{0};
        l.push_back("done");
    };
    owner->StartCoroutine(wait(log));
    EXPECT_TRUE(log.empty());
    // The clock does not move at all in this step, so it is the new frame that resumes the task.
    // Zero seconds still means one suspension.
    engine.Step(0);
    EXPECT_EQ(log.size(), 1u);
}

// With frames at 0 it ends without suspending, which lets the same helper cover both a child that
// finishes at once and one that waits.
Task Child(std::vector<std::string>& log, int frames) {
    log.push_back("child:start");
    for (int i = 0; i < frames; ++i) co_await NextFrame{};
    log.push_back("child:end");
}

Task Parent(std::vector<std::string>& log, int frames) {
    log.push_back("parent:start");
    co_await Child(log, frames);
    log.push_back("parent:after");
}

TEST_F(Tasks, ChildTasksResumeParentWhenTheyEnd) {
    // Nothing in this chain suspends, so parent and child both run to their ends inside
    // StartCoroutine.
    owner->StartCoroutine(Parent(log, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"parent:start", "child:start", "child:end", "parent:after"}));
    log.clear();
    owner->StartCoroutine(Parent(log, 2));
    EXPECT_EQ(log, (std::vector<std::string>{"parent:start", "child:start"}));
    // The child has used one of its two waits and suspends again, so nothing is logged. The second
    // step ends it and continues the parent within the same resume.
    engine.Step();
    EXPECT_EQ(log.size(), 2u);
    engine.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"parent:start", "child:start", "child:end", "parent:after"}));
}

TEST_F(Tasks, ManySynchronousChildrenDoNotGrowTheStack) {
    auto quick = [](int& n) -> Task {
        ++n;
        co_return;
    };
    auto loop = [&](int& n) -> Task {
        // Each child finishes without suspending. If every completion resumed the parent through a
        // nested call, 200000 of them would overflow the stack.
        for (int i = 0; i < 200000; ++i) co_await quick(n);
    };
    int n = 0;
    owner->StartCoroutine(loop(n));
    EXPECT_EQ(n, 200000);
}

TEST_F(Tasks, StopFromOutsideReleasesHeldState) {
    auto holder = [](std::vector<std::string>& l) -> Task {
        // Lives in the frame of the outer coroutine, which is itself waiting on a child, so the
        // stop has to take down the whole chain to release it.
        auto h = std::make_unique<Held>();
        co_await Child(l, 100);
        l.push_back("unreachable");
    };
    TaskHandle handle = owner->StartCoroutine(holder(log));
    EXPECT_TRUE(handle.running());
    EXPECT_EQ(Held::live, 1);
    engine.Step();
    owner->StopCoroutine(handle);
    EXPECT_FALSE(handle.running());
    // Checked without another step: a stop from outside frees the frames straight away and not on
    // the next frame.
    EXPECT_EQ(Held::live, 0);
    for (int i = 0; i < 3; ++i) engine.Step();
    EXPECT_EQ(std::count(log.begin(), log.end(), "unreachable"), 0);
    owner->StopCoroutine(handle);  // inert
}

TEST_F(Tasks, StopFromInsideTakesEffectAtSuspension) {
    struct Self {
        TaskHandle handle;
    };
    // The handle exists only once StartCoroutine returns, but the body needs it later. The shared
    // object fills that gap, and it works because the body first reads it after its first
    // suspension.
    auto self = std::make_shared<Self>();
    auto body = [](TaskOwner* o, std::shared_ptr<Self> s, std::vector<std::string>& l) -> Task {
        Held h;
        co_await NextFrame{};
        o->StopCoroutine(s->handle);
        l.push_back("ran on after stop");  // code continues until the next suspension
        co_await NextFrame{};
        l.push_back("never");
    };
    self->handle = owner->StartCoroutine(body(owner, self, log));
    engine.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"ran on after stop"}));
    // The frame cannot be destroyed while its own code is running, so its locals are released when
    // it reaches the next co_await, still within this step.
    EXPECT_EQ(Held::live, 0);
    engine.Step();
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(Tasks, StopAnotherTaskWhileItWaitsOnAChild) {
    auto slide = [](std::vector<std::string>& l) -> Task { co_await Child(l, 10); };
    TaskHandle outer = owner->StartCoroutine(slide(log));
    auto stopper = [](TaskOwner* o, TaskHandle h) -> Task {
        co_await NextFrame{};
        o->StopCoroutine(h);
    };
    // The stopper is started second, so it resumes after the child in this step and stops a task
    // that is waiting again.
    owner->StartCoroutine(stopper(owner, outer));
    engine.Step();
    EXPECT_FALSE(outer.running());
    // Zero, because the stopped task is gone and the stopper has run to its end.
    EXPECT_EQ(owner->RunningTaskCount(), 0u);
}

TEST_F(Tasks, DeactivationAndDestroyStopTasksButDisableDoesNot) {
    auto forever = [](int& n) -> Task {
        Held h;
        while (true) {
            co_await NextFrame{};
            ++n;
        }
    };
    int n = 0;
    TaskHandle h = owner->StartCoroutine(forever(n));
    engine.Step();
    owner->SetEnabled(false);
    engine.Step();
    // One resume before the owner was disabled and one after: switching off the component leaves
    // its tasks running.
    EXPECT_EQ(n, 2);
    owner->SetEnabled(true);
    go->SetActive(false);
    // Switching off the object does end the task, and switching it on again further down does not
    // bring it back.
    EXPECT_FALSE(h.running());
    EXPECT_EQ(Held::live, 0);
    engine.Step();
    EXPECT_EQ(n, 2);
    go->SetActive(true);
    {
        LogCapture cap;
        GameObject* hidden = GameObject::Create("Hidden", scene);
        hidden->SetActive(false);
        auto* o = hidden->AddComponent<TaskOwner>();
        // An inactive object cannot run tasks. The caller gets a handle that is not running, plus
        // one logged error, instead of an exception.
        EXPECT_FALSE(o->StartCoroutine(forever(n)).running());
        EXPECT_EQ(cap.Errors().size(), 1u);
    }
    h = owner->StartCoroutine(forever(n));
    Destroy(go);
    engine.Step();
    EXPECT_FALSE(h.running());
    EXPECT_EQ(Held::live, 0);
    go = GameObject::Create("Owner", scene);  // for TearDown
}

TEST_F(Tasks, WaitUntilAndAsyncOperation) {
    auto op = std::make_shared<AsyncOperation>();
    auto waiter = [](std::shared_ptr<AsyncOperation> o, std::vector<std::string>& l) -> Task {
        // The shared pointer is a parameter, so the frame keeps the operation alive for as long as
        // the task waits on it.
        co_await o;
        l.push_back("done");
    };
    owner->StartCoroutine(waiter(op, log));
    engine.Step();
    engine.Step();
    EXPECT_TRUE(log.empty());
    op->Complete();
    engine.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"done"}));
}

TEST_F(Tasks, ExceptionIsLoggedAndEndsParentToo) {
    LogCapture cap;
    auto thrower = []() -> Task {
        co_await NextFrame{};
        throw std::runtime_error("boom");
    };
    auto parent = [&](std::vector<std::string>& l) -> Task {
        // Nothing here catches the child's exception, so it passes through this frame too and
        // "after" is never logged. The engine logs it, and Step returns normally.
        co_await thrower();
        l.push_back("after");
    };
    TaskHandle h = owner->StartCoroutine(parent(log));
    engine.Step();
    EXPECT_FALSE(h.running());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(cap.Contains("boom"));
}

TEST_F(Tasks, ResumeOrderFollowsSuspensionOrder) {
    auto named = [](std::vector<std::string>& l, std::string n, double s) -> Task {
        co_await Seconds{s};
        l.push_back(n);
    };
    owner->StartCoroutine(named(log, "a", 1));
    owner->StartCoroutine(named(log, "b", 0.5));
    owner->StartCoroutine(named(log, "c", 1));
    // One step makes all three due. "b" was due at 0.5, before the others, but tasks that resume
    // in the same frame go by when they suspended, not by when they came due.
    engine.Step(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

// The wait list stays from frame to frame and is compacted in place: tasks that wait on keep their
// order while tasks around them resume, end, are stopped or lose their objects, and a task that
// destroys its own object from inside itself finishes its resume safely.
TEST_F(Tasks, WaitingTasksKeepTheirOrderWhileOthersLeaveTheList) {
    auto ticker = [](std::vector<std::string>& l, std::string n, int times) -> Task {
        for (int i = 0; i < times; ++i) {
            co_await NextFrame{};
            l.push_back(n);
        }
    };
    auto selfDestroyer = [](std::vector<std::string>& l, GameObject* own) -> Task {
        co_await NextFrame{};
        l.push_back("x");
        DestroyImmediate(own);  // its task state lives on until this resume has returned
        l.push_back("x-after");
        co_await NextFrame{};
        l.push_back("x-never");
    };
    GameObject* other = GameObject::Create("Other", scene);
    auto* otherOwner = other->AddComponent<TaskOwner>();
    GameObject* doomed = GameObject::Create("Doomed", scene);
    auto* doomedOwner = doomed->AddComponent<TaskOwner>();
    owner->StartCoroutine(ticker(log, "a", 3));
    TaskHandle b = owner->StartCoroutine(ticker(log, "b", 3));
    otherOwner->StartCoroutine(ticker(log, "c", 3));
    // Placed in the middle of the list, so removing it during the pass would show if it made the
    // pass skip or repeat "d" or "e".
    doomedOwner->StartCoroutine(selfDestroyer(log, doomed));
    owner->StartCoroutine(ticker(log, "d", 1));
    owner->StartCoroutine(ticker(log, "e", 3));
    engine.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "x", "x-after", "d", "e"}));
    log.clear();
    owner->StopCoroutine(b);
    DestroyImmediate(other);  // c's task state goes while it waits
    // "b" was stopped, "c" and "x" lost their objects and "d" had one tick. That leaves "a" and
    // "e" with two ticks each, which these two steps use up.
    engine.Step();
    engine.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "e", "a", "e"}));
    log.clear();
    engine.Step();
    EXPECT_TRUE(log.empty());
    // Finished and stopped tasks must not leave entries behind that would make the engine look
    // busy.
    EXPECT_FALSE(engine.HasPendingWork());
}

// --- AsyncOperation awaits --------------------------------------------------------------------

TEST_F(Tasks, DroppingAnAwaitedOperationStopsTheTask) {
    // A manager keeps its request in a member and resets it on cancel.
    struct Manager {
        std::unique_ptr<AsyncOperation> request = std::make_unique<AsyncOperation>();
    };
    Manager m;
    auto waiter = [](Manager& mgr, std::vector<std::string>& l) -> Task {
        Held h;
        // Awaits through a reference, so the task does not keep the operation alive; the manager
        // remains its sole owner.
        co_await *mgr.request;
        l.push_back("resumed");
    };
    TaskHandle handle = owner->StartCoroutine(waiter(m, log));
    engine.Step();
    // An operation that disappears has no result to deliver. The task is therefore ended and its
    // locals released, and the code after the await does not run.
    m.request.reset();
    engine.Step();
    EXPECT_FALSE(handle.running());
    EXPECT_EQ(Held::live, 0);
    engine.Step();
    EXPECT_TRUE(log.empty());
}

TEST_F(Tasks, AwaitingAnOperationYieldsWhetherItSucceeded) {
    auto ok = std::make_shared<AsyncOperation>();
    auto bad = std::make_shared<AsyncOperation>();
    std::shared_ptr<AsyncOperation> none;
    auto waiter = [](std::shared_ptr<AsyncOperation> o, std::string name,
                     std::vector<std::string>& l) -> Task {
        // The await yields false for a failed operation instead of throwing, so a caller that
        // needs success has to look at the result.
        const bool succeeded = co_await o;
        l.push_back(name + (succeeded ? ":ok" : ":failed"));
    };
    AsyncOperation plain;
    auto byReference = [](AsyncOperation& o, std::vector<std::string>& l) -> Task {
        const bool succeeded = co_await o;
        l.push_back(succeeded ? "ref:ok" : "ref:failed");
    };
    owner->StartCoroutine(waiter(ok, "ok", log));
    owner->StartCoroutine(waiter(bad, "bad", log));
    owner->StartCoroutine(waiter(none, "none", log));  // a null operation: one frame, then false
    owner->StartCoroutine(byReference(plain, log));
    engine.Step();
    // After one step just the null operation has answered; the other three are still open and keep
    // their tasks waiting.
    EXPECT_EQ(log, (std::vector<std::string>{"none:failed"}));
    ok->Complete();
    bad->Fail("the scene is gone");
    plain.Complete();
    engine.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"none:failed", "ok:ok", "bad:failed", "ref:ok"}));
    EXPECT_TRUE(bad->isDone());
    EXPECT_EQ(bad->errorMessage(), "the scene is gone");
    bad->Complete();  // ended once: no change
    EXPECT_TRUE(bad->failed());
}

TEST_F(Tasks, ACompletionCallbackMayDropTheOperation) {
    auto op = std::make_unique<AsyncOperation>();
    int calls = 0;
    op->OnCompleted([&](AsyncOperation&) {
        // Deletes the operation while its own Complete is still calling callbacks, so Complete may
        // not touch the object afterwards. The second callback goes with it, which is why calls
        // stays at 1.
        ++calls;
        op.reset();
    });
    op->OnCompleted([&](AsyncOperation&) { ++calls; });
    op->Complete();
    EXPECT_EQ(calls, 1);
}

// --- TaskOf<T>: one test per rule in Task.h --------------------------------------------------

TaskOf<std::string> FetchAfter(int frames, std::string value) {
    // With frames at 0 the loop is skipped and the value is ready without a suspension.
    for (int i = 0; i < frames; ++i) co_await NextFrame{};
    co_return value;
}

TEST_F(Tasks, TaskOfYieldsTheReturnedValueToTheAwaitingTask) {
    auto parent = [](std::vector<std::string>& l) -> Task {
        std::string now = co_await FetchAfter(0, "at once");
        l.push_back(now + "@" + std::to_string(Time::frameCount()));
        std::string later = co_await FetchAfter(2, "later");
        l.push_back(later + "@" + std::to_string(Time::frameCount()));
    };
    owner->StartCoroutine(parent(log));
    // The first child needs no frame, so its value is logged during StartCoroutine at frame 0. The
    // second waits two frames, hence "later@2".
    EXPECT_EQ(log, (std::vector<std::string>{"at once@0"}));
    engine.Step();
    engine.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"at once@0", "later@2"}));
}

TEST_F(Tasks, TaskOfNeverAwaitedNeverRunsAndFreesItsFrame) {
    const long before = Task::LiveFrames();
    bool ran = false;
    auto child = [](bool& flag) -> TaskOf<int> {
        flag = true;
        co_return 1;
    };
    {
        TaskOf<int> unused = child(ran);
        // The frame is allocated by the call itself, before any of the body runs, and TaskOf
        // frames count in the same total as Task frames.
        EXPECT_EQ(Task::LiveFrames(), before + 1);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(Task::LiveFrames(), before);
}

TEST_F(Tasks, StoppingTheParentDestroysTheTaskOfChild) {
    auto child = []() -> TaskOf<int> {
        Held h;
        co_await Seconds{100};
        co_return 7;
    };
    // A lambda coroutine reads its captures through the lambda object and not from its frame, so
    // parent is kept in a local that outlives the task's use of child.
    auto parent = [child](std::vector<std::string>& l) -> Task {
        int v = co_await child();
        l.push_back(std::to_string(v));
    };
    TaskHandle h = owner->StartCoroutine(parent(log));
    EXPECT_EQ(Held::live, 1);
    owner->StopCoroutine(h);
    EXPECT_EQ(Held::live, 0);
    // Goes well past the 100 seconds the child was waiting for, to show that no timer entry still
    // leads to the destroyed frame.
    engine.Step(200);
    EXPECT_TRUE(log.empty());
}

TEST_F(Tasks, TaskOfExceptionIsRethrownInTheParent) {
    auto child = []() -> TaskOf<int> {
        co_await NextFrame{};
        throw std::runtime_error("no catalogue");
    };
    auto parent = [child](std::vector<std::string>& l) -> Task {
        try {
            // The exception surfaces at this co_await, after a suspension, so an ordinary try
            // block around it catches it and the parent carries on.
            l.push_back(std::to_string(co_await child()));
        } catch (const std::runtime_error& e) {
            l.push_back(std::string("caught ") + e.what());
        }
    };
    owner->StartCoroutine(parent(log));
    engine.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"caught no catalogue"}));
}

TEST_F(Tasks, TaskOfValueIsTakenOnce) {
    auto parent = [](std::vector<std::string>& l) -> Task {
        auto child = FetchAfter(0, "v");
        l.push_back(co_await child);
        try {
            // The value was handed over by the first await. Asking again throws a std::logic_error
            // instead of giving an empty or stale string.
            l.push_back(co_await child);
        } catch (const std::logic_error&) {
            l.push_back("second await refused");
        }
    };
    owner->StartCoroutine(parent(log));
    EXPECT_EQ(log, (std::vector<std::string>{"v", "second await refused"}));
}

TEST_F(Tasks, TaskOfCarriesMoveOnlyValues) {
    auto child = []() -> TaskOf<std::unique_ptr<Held>> {
        co_await NextFrame{};
        co_return std::make_unique<Held>();
    };
    auto parent = [child](std::vector<std::string>& l) -> Task {
        std::unique_ptr<Held> got = co_await child();
        l.push_back(got ? "got it" : "none");
    };
    owner->StartCoroutine(parent(log));
    engine.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"got it"}));
    // The received pointer was a local of the parent, so it is released when the parent's frame
    // ends in that same step.
    EXPECT_EQ(Held::live, 0);
}

}  // namespace

namespace {

// Frames and task states come from the task pool: blocks of one size class are handed out again as
// soon as they are given back (the last one given back first), whole blocks are usable, blocks of
// every size stay apart, and sizes past the largest class still work.
TEST(TaskPool, HandsBackWhatWasGivenBackAndKeepsBlocksApart) {
    // Covers zero, both sides of 64 and both sides of the pooling limit, where an off-by-one in
    // choosing the size class would show.
    const std::vector<std::size_t> sizes = {
        0, 1, 63, 64, 65, 200, 1000, task_pool::kMaxPooledBytes, task_pool::kMaxPooledBytes + 1, 100000};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const task_pool::Stats before = task_pool::CurrentStats();
        std::vector<void*> blocks;
        for (int i = 0; i < 300; ++i) {
            void* b = task_pool::Allocate(size);
            ASSERT_NE(b, nullptr);
            // Fills the whole block with its index modulo 256, so neighbours hold different bytes;
            // block 299, for instance, is filled with 43. An overlap shows up when the bytes are
            // read back after all blocks are filled.
            std::memset(b, i & 0xff, size);
            blocks.push_back(b);
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
            for (std::size_t k = 0; k < size; ++k)
                ASSERT_EQ(bytes[k], i & 0xff) << "block " << i << " was overwritten by another";
        }
        const bool pooled = size <= task_pool::kMaxPooledBytes;
        // Larger blocks bypass the pool and are not counted, so for them the number in use must
        // stay unchanged.
        EXPECT_EQ(task_pool::CurrentStats().blocksInUse, before.blocksInUse + (pooled ? blocks.size() : 0));
        void* last = blocks.back();
        task_pool::Deallocate(last, size);
        void* again = task_pool::Allocate(size);
        // Reuse of the same address is promised for pooled sizes alone; beyond the limit any valid
        // block will do.
        if (pooled) {
            EXPECT_EQ(again, last);
        }
        // Takes the place of the block given back above, so the loop below returns every block
        // once, with the size it was requested with.
        blocks.back() = again;
        for (void* b : blocks) task_pool::Deallocate(b, size);
        EXPECT_EQ(task_pool::CurrentStats().blocksInUse, before.blocksInUse);
    }
}

Task WaitForever(int* resumes) {
    while (true) {
        co_await NextFrame{};
        ++*resumes;
    }
}

// A frame bigger than any pooled block.
Task BigFrame(int* sum) {
    // Read again after the suspension, so the array has to be kept in the coroutine's frame, which
    // makes that frame exceed the pool's limit.
    unsigned char scratch[3 * task_pool::kMaxPooledBytes];
    for (std::size_t i = 0; i < sizeof scratch; ++i) scratch[i] = static_cast<unsigned char>(i);
    co_await NextFrame{};
    for (unsigned char c : scratch) *sum += c;
}

TEST_F(Tasks, StoppedTasksLeaveTheirMemoryToTheNextOnes) {
    int resumes = 0;
    auto startMany = [&] {
        std::vector<TaskHandle> handles;
        for (int i = 0; i < 2000; ++i) handles.push_back(owner->StartCoroutine(WaitForever(&resumes)));
        return handles;
    };
    const task_pool::Stats before = task_pool::CurrentStats();
    std::vector<TaskHandle> first = startMany();
    engine.Step();
    EXPECT_EQ(resumes, 2000);
    const task_pool::Stats running = task_pool::CurrentStats();
    // Each task takes two blocks, so 2000 tasks hold at least 4000 more than before.
    EXPECT_GE(running.blocksInUse, before.blocksInUse + 2 * 2000) << "a frame and a state per task";
    owner->StopAllCoroutines();
    for (const TaskHandle& h : first) EXPECT_FALSE(h.running());
    // A handle keeps its task's state block (as a weak reference keeps what make_shared made).
    first.clear();
    EXPECT_EQ(task_pool::CurrentStats().blocksInUse, before.blocksInUse);
    std::vector<TaskHandle> second = startMany();
    // Equal slab counts mean that the second 2000 tasks fitted entirely into the memory the first
    // ones gave back.
    EXPECT_EQ(task_pool::CurrentStats().slabs, running.slabs) << "the second tasks took new memory";
    engine.Step();
    // 2000 from the first group and 2000 from the second; a stopped task that still resumed would
    // push it higher.
    EXPECT_EQ(resumes, 4000);
    owner->StopAllCoroutines();

    int sum = 0;
    TaskHandle big = owner->StartCoroutine(BigFrame(&sum));
    engine.Step();
    EXPECT_FALSE(big.running());
    int expected = 0;
    // Repeats the same wrap at 256 as the coroutine's fill, so the sums differ if any byte was
    // lost across the suspension.
    for (std::size_t i = 0; i < 3 * task_pool::kMaxPooledBytes; ++i)
        expected += static_cast<unsigned char>(i);
    EXPECT_EQ(sum, expected);
}

}  // namespace
