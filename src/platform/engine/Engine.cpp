/*
 * Runs the game world frame by frame: Frame reads the clock and calls the phases in a fixed order,
 * from input hooks, starts and updates through tasks, loads and rendering to the destroys.
 * Attached or switched behaviours get Awake and OnEnable and join the lists for Start and Update.
 * Awaiting tasks leave their coroutine handles on waiting lists that later phases drain. Hooks may
 * destroy, move or add objects, so the walks hold Refs, check again after a call and move a queue
 * aside before running it. Batches hold back wake-ups until a copied or built tree is complete.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "core/Debug.h"

namespace {
Engine* g_current = nullptr;
std::atomic<long> g_liveFrames{0};

template <class T>
std::vector<Ref<T>> RefsOf(const std::vector<std::unique_ptr<T>>& v) {
    // Refs rather than pointers: a Ref reads as null once its object is destroyed, so a caller
    // whose hooks free objects can test each entry before using it.
    std::vector<Ref<T>> out;
    out.reserve(v.size());
    for (const auto& p : v) out.emplace_back(p.get());
    return out;
}

// `b` is null when the hook destroyed its own behaviour before throwing.
void LogHookException(const Behaviour* b, const char* hook, const std::string& what) {
    std::string where = "a destroyed object";
    if (b && b->gameObject()) where = "'" + b->gameObject()->Path() + "'";
    const std::string type = b ? std::string(b->TypeName()) : std::string("a behaviour");
    Debug::LogError(std::string(hook) + " of " + type + " on " + where + " threw: " + what);
}

bool IsUnder(const GameObject* g, const GameObject* ancestor) {
    for (; g; g = g->parent())
        if (g == ancestor) return true;
    return false;
}

std::vector<Ref<Behaviour>> BehavioursOf(const GameObject* obj) {
    std::vector<Ref<Behaviour>> out;
    for (const auto& c : obj->components())
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) out.emplace_back(b);
    return out;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Task plumbing

void* TaskPromiseBase::operator new(std::size_t n) {
    // Counted up here and down in operator delete, so LiveFrames gives the number of coroutine
    // frames still held.
    ++g_liveFrames;
    return ::operator new(n);
}

void TaskPromiseBase::operator delete(void* p, std::size_t n) noexcept {
    --g_liveFrames;
    ::operator delete(p, n);
}

long Task::LiveFrames() {
    return g_liveFrames.load();
}

namespace task_detail {
void FrameEnded(TaskPromiseBase& frame) noexcept {
    // Only the innermost frame hands back to its parent. Without this, StopTasksBoundTo would
    // start its walk at a frame that has ended.
    if (frame.root && frame.root->current == &frame) frame.root->current = frame.parent;
}

bool RunChild(TaskPromiseBase& child, std::coroutine_handle<> childHandle, TaskPromiseBase& parent,
              std::coroutine_handle<> parentHandle) {
    // The child joins the parent's task: it takes over the root, links back to the parent and
    // becomes the current frame. OnFrameJoined then registers the task with the behaviour whose
    // code the child runs, before that code starts.
    child.root = parent.root;
    child.parent = &parent;
    child.parentHandle = parentHandle;
    if (child.root) {
        child.root->current = &child;
        if (child.root->engine) child.root->engine->OnFrameJoined(child);
    }
    // Run the child directly rather than by symmetric transfer: a child that ends without
    // suspending then costs no stack growth however often a loop awaits one.
    childHandle.resume();
    // False means that the child has ended already and the parent, current again, can go straight
    // on; true means that the child suspended and the parent has to wait for it.
    if (childHandle.done()) {
        if (child.root) child.root->current = &parent;
        return false;
    }
    child.parentSuspended = true;
    return true;
}
}  // namespace task_detail

namespace {
Engine& EngineOf(const TaskPromiseBase& p) {
    // Prefers the engine that started the task to the current one; the two differ when another
    // engine was created in between.
    TaskState* root = p.root;
    return root && root->engine ? *root->engine : Engine::Get();
}
}  // namespace

void NextFrame::Schedule(TaskPromiseBase& p, std::coroutine_handle<> h) {
    EngineOf(p).ScheduleNextFrame(p, h);
}
void EndOfFrame::Schedule(TaskPromiseBase& p, std::coroutine_handle<> h) {
    EngineOf(p).ScheduleEndOfFrame(p, h);
}
void Seconds::Schedule(TaskPromiseBase& p, std::coroutine_handle<> h) {
    Engine& e = EngineOf(p);
    e.ScheduleAt(p, h, e.time() + seconds);
}
void WaitUntil::Schedule(TaskPromiseBase& p, std::coroutine_handle<> h) {
    EngineOf(p).ScheduleWhen(p, h, std::move(condition), std::move(abandoned));
}

bool TaskHandle::running() const {
    auto s = state_.lock();
    return s && !s->finished;
}

TaskState::~TaskState() {
    // Frees the frames of a task dropped before its end. FinishIfDone empties root when it
    // destroys them, so they are not destroyed twice.
    if (root) root.destroy();
}

// ---------------------------------------------------------------------------------------------
// Engine

Engine::Engine(std::unique_ptr<Clock> clock)
    : clock_(std::move(clock)), persistent_(std::make_unique<Scene>("DontDestroyOnLoad")) {
    persistent_->loaded_ = true;
    // Engines stack: the newest is current and its destructor puts the previous one back, so they
    // must be destroyed in the reverse order of their creation.
    previous_ = g_current;
    g_current = this;
    startTime_ = clock_->Now();
}

Engine::~Engine() {
    // Tear scenes down the way an unload does, so OnDisable/OnDestroy run and tasks stop.
    while (!scenes_.empty()) UnloadNow(scenes_.back().get());
    for (auto& r : RefsOf(persistent_->roots_))
        if (r) DestroyTree(r.get());
    // Restored last, since the hooks run above may still ask for the current engine.
    g_current = previous_;
}

Engine* Engine::Current() {
    return g_current;
}

Engine& Engine::Get() {
    if (!g_current) {
        Debug::LogError("no engine is running");
        std::abort();
    }
    return *g_current;
}

void Engine::Frame() {
    double now = clock_->Now() - startTime_;
    // The first frame has no predecessor, so its delta is 0 however long ago the engine was
    // created.
    deltaTime_ = frameCount_ == 0 ? 0.0f : static_cast<float>(now - time_);
    time_ = now;
    // Counted before the phases run, because waits and loads compare the number they were made
    // under with this one: a wait made in frame 5 is ready from frame 6 on.
    ++frameCount_;
    RunHooks(Phase::Input);
    RunHooks(Phase::Poll);
    RunStarts();
    RunUpdates();
    RunTasks();
    // After the tasks, so a task waiting on a load that finishes here resumes in the next frame.
    // The new scene's behaviours are awake by the render hooks, but get their Start only in the
    // next frame's RunStarts.
    RunLoads();
    RunHooks(Phase::Render);
    RunEndOfFrame();
    RunDestroys();
}

void Engine::Step(double dt) {
    // With a clock that is not manual, dt has no effect.
    if (auto* m = manualClock()) m->Advance(dt);
    Frame();
}

bool Engine::RunUntil(const std::function<bool()>& condition, int maxFrames, double dt) {
    for (int i = 0; i < maxFrames; ++i) {
        // Tested before each step and once after the last, so a condition that already holds costs
        // no frame and maxFrames = 0 merely tests it.
        if (condition()) return true;
        Step(dt);
    }
    return condition();
}

int Engine::AddHook(Phase phase, std::function<void()> fn) {
    hooks_.push_back({++lastHookId_, phase, std::move(fn)});
    return lastHookId_;
}

void Engine::RemoveHook(int id) {
    std::erase_if(hooks_, [id](const Hook& h) { return h.id == id; });
}

void Engine::RunHooks(Phase phase) {
    // Works from a list of ids, as a hook may add or remove hooks and so move the vector's
    // elements. One removed during the pass is skipped; one added waits until the phase runs
    // again.
    std::vector<int> ids;
    for (const auto& h : hooks_)
        if (h.phase == phase) ids.push_back(h.id);
    for (int id : ids) {
        auto it = std::find_if(hooks_.begin(), hooks_.end(), [id](const Hook& h) { return h.id == id; });
        if (it == hooks_.end()) continue;
        auto fn = it->fn;  // the hook may remove itself
        try {
            fn();
        } catch (const std::exception& e) {
            Debug::LogError(std::string("An engine hook threw: ") + e.what());
        } catch (...) {
            Debug::LogError("An engine hook threw an unknown exception");
        }
    }
}

bool Engine::CallHook(Behaviour* b, void (Behaviour::*hook)(), const char* name) {
    // The stack of behaviours whose hooks run tells, without a handle per call, whether the
    // behaviour outlived its hook: its destructor clears its entries.
    hookTargets_.push_back(b);
    bool threw = false;
    std::string what;
    try {
        (b->*hook)();
    } catch (const std::exception& e) {
        threw = true;
        what = e.what();
    } catch (...) {
        threw = true;
        what = "unknown exception";
    }
    // Read from the stack, as b itself may be freed by now. Nested calls have popped their own
    // entries, so the last one belongs to this call.
    const bool alive = hookTargets_.back() != nullptr;
    hookTargets_.pop_back();
    if (threw) LogHookException(alive ? b : nullptr, name, what);
    return !threw;
}

void Engine::ForgetHookTarget(Behaviour* b) {
    // Looks at the whole stack, not just its top: a behaviour is on it more than once when one of
    // its hooks sets off another.
    for (auto& t : hookTargets_)
        if (t == b) t = nullptr;
}

bool Engine::HasPendingWork() const {
    return !nextFrame_.empty() || !endOfFrame_.empty() || !pendingLoads_.empty() || !startQueue_.empty() ||
           !destroyObjects_.empty() || !destroyComponents_.empty();
}

bool Engine::HasUpdatingBehaviours() const {
    // Slots emptied since the last compaction in RunUpdates are null, so the list's size alone
    // would count behaviours that have left.
    return std::any_of(updates_.begin(), updates_.end(), [](const Behaviour* b) { return b != nullptr; });
}

// --- lifecycle --------------------------------------------------------------------------------

void Engine::OnComponentAttached(Component* c) {
    // DestroyTree compares this counter before and after its hooks to learn whether something may
    // have joined the subtree.
    ++hierarchyChanges_;
    auto* b = dynamic_cast<Behaviour*>(c);
    if (!b) return;
    // While a batch is open the behaviour only queues for EndBatch; the Ref lets one destroyed in
    // the meantime be skipped.
    if (batchDepth_ > 0) {
        batchQueue_.emplace_back(b);
        return;
    }
    if (c->gameObject()->LiveInHierarchy()) WakeBehaviour(b);
}

void Engine::EndBatch() {
    // Batches nest and only the outermost flushes: after two BeginBatch calls, the first EndBatch
    // just lowers the depth from 2 to 1. A call without an open batch does nothing. The queue is
    // moved out because the Awake hooks may open batches that fill it again.
    if (batchDepth_ <= 0 || --batchDepth_ > 0) return;
    auto refs = std::move(batchQueue_);
    batchQueue_.clear();
    for (auto& r : refs)
        if (r && r->gameObject()->LiveInHierarchy()) WakeBehaviour(r.get());
}

void Engine::WakeBehaviour(Behaviour* b) {
    if (b->awoken_ || b->destroyed_) return;
    if (batchDepth_ > 0) {
        batchQueue_.emplace_back(b);
        return;
    }
    // Set before the hook, so an Awake that leads back here does not run a second time.
    b->awoken_ = true;
    Ref<Behaviour> alive(b);
    CallHook(b, &Behaviour::Awake, "Awake");
    // Awake may have destroyed the behaviour, switched it off or deactivated its object, so these
    // are asked again before OnEnable.
    if (!alive || b->destroyed_) return;
    if (b->enabled_ && b->gameObject()->LiveInHierarchy()) EnableBehaviour(b);
}

void Engine::EnableBehaviour(Behaviour* b) {
    // Pairs the hooks: OnEnable does not run again until DisableBehaviour has cleared the flag.
    if (b->enabledHookRan_ || b->destroyed_) return;
    b->enabledHookRan_ = true;
    // Joins the update list and the start queue before OnEnable runs, so that if the hook switches
    // the behaviour off, DisableBehaviour finds a slot to clear. The two start flags keep it from
    // queueing twice or starting again after it has started.
    if (b->updateSlot_ < 0 && b->UpdateOverridden()) {
        b->updateSlot_ = static_cast<int>(updates_.size());
        updates_.push_back(b);
    }
    if (!b->started_ && !b->startQueued_) {
        b->startQueued_ = true;
        startQueue_.emplace_back(b);
    }
    CallHook(b, &Behaviour::OnEnable, "OnEnable");
}

void Engine::DisableBehaviour(Behaviour* b) {
    if (!b->enabledHookRan_) return;
    b->enabledHookRan_ = false;
    RemoveFromUpdates(b);
    CallHook(b, &Behaviour::OnDisable, "OnDisable");
}

void Engine::RemoveFromUpdates(Behaviour* b) {
    // The slot is set to null, not erased: RunUpdates may be walking the list by index, and
    // erasing would shift the behaviours behind it away from their updateSlot_.
    if (b->updateSlot_ >= 0 && b->updateSlot_ < static_cast<int>(updates_.size()) &&
        updates_[b->updateSlot_] == b)
        updates_[b->updateSlot_] = nullptr;
    b->updateSlot_ = -1;
}

void Engine::OnEnabledChanged(Behaviour* b) {
    // One that is not awake yet needs nothing now, because WakeBehaviour reads enabled_ when its
    // turn comes.
    if (!b->awoken_ || !b->gameObject() || !b->gameObject()->LiveInHierarchy()) return;
    if (b->enabled_)
        EnableBehaviour(b);
    else
        DisableBehaviour(b);
}

void Engine::OnActiveChanged(GameObject* obj, bool wasActive) {
    ++hierarchyChanges_;
    // Inside a walk, the flags of objects the walk has not reached yet do not tell what their
    // behaviours went through, so a change there is brought in line whatever the flags say.
    if (wasActive != obj->LiveInHierarchy() || walkDepth_ > 0) SyncTree(obj);
}

void Engine::SyncTree(GameObject* obj) {
    ++walkDepth_;
    Ref<GameObject> self(obj);
    for (auto& b : BehavioursOf(obj)) {
        if (!self) break;
        if (!b || b->destroyed_) continue;
        // Asked again for each behaviour: the previous one's hook may have moved or switched it.
        if (obj->LiveInHierarchy()) {
            if (!b->awoken_)
                WakeBehaviour(b.get());
            else if (b->enabled_)
                EnableBehaviour(b.get());
        } else {
            // Deactivating the object stops the tasks, before OnDisable runs; switching only the
            // enabled flag, through OnEnabledChanged, leaves them running. Stopping destroys the
            // tasks' locals, which may take the behaviour with them, so b is tested again.
            b->StopAllCoroutines();
            if (b) DisableBehaviour(b.get());
        }
    }
    // Children switched off themselves are passed over, as they are inactive whatever the parent's
    // state. The parent is compared again because a hook may have moved the child elsewhere.
    if (self)
        for (auto& child : RefsOf(obj->children_))
            if (child && child->parent_ == obj && child->activeSelf_) SyncTree(child.get());
    --walkDepth_;
}

void Engine::RunStarts() {
    // Behaviours created by a Start start in the same frame, before any Update.
    for (int round = 0; round < 64 && !startQueue_.empty(); ++round) {
        // Limited to 64 rounds, so Starts that keep creating behaviours cannot hang the frame;
        // what remains is queued for the next one.
        auto queue = std::move(startQueue_);
        startQueue_.clear();
        for (auto& r : queue) {
            if (!r) continue;
            Behaviour* b = r.get();
            b->startQueued_ = false;
            // One disabled before its turn leaves the queue without a Start; the next
            // EnableBehaviour queues it again.
            if (b->started_ || !b->enabledHookRan_) continue;
            b->started_ = true;
            CallHook(b, &Behaviour::Start, "Start");
        }
    }
}

void Engine::RunUpdates() {
    // The size is read anew at each step, as an Update may append behaviours. A new one has not
    // had its Start, so it is passed over until the next frame.
    for (std::size_t i = 0; i < updates_.size(); ++i) {
        Behaviour* b = updates_[i];
        if (!b || !b->started_ || !b->enabledHookRan_) continue;
        // Switched off and on again during this pass, it is on the list twice in effect.
        if (b->lastUpdateFrame_ == frameCount_) continue;
        b->lastUpdateFrame_ = frameCount_;
        CallHook(b, &Behaviour::Update, "Update");
    }
    // Compact, keeping order.
    std::size_t w = 0;
    // [A, null, C] becomes [A, C], and C's updateSlot_ goes from 2 to 1 so that RemoveFromUpdates
    // still finds it.
    for (std::size_t i = 0; i < updates_.size(); ++i) {
        if (!updates_[i]) continue;
        updates_[w] = updates_[i];
        updates_[w]->updateSlot_ = static_cast<int>(w);
        ++w;
    }
    updates_.resize(w);
}

// --- tasks ------------------------------------------------------------------------------------

TaskHandle Engine::Start(Behaviour* owner, Task task) {
    if (!task.valid()) return {};
    if (!owner->gameObject() || !owner->gameObject()->activeInHierarchy()) {
        Debug::LogError("Coroutine couldn't be started because the game object '" +
                        (owner->gameObject() ? owner->gameObject()->name : std::string("?")) +
                        "' is inactive");
        return {};
    }
    auto s = std::make_shared<TaskState>();
    s->engine = this;
    s->owner = owner;
    // Lets FinishIfDone see whether the owner still exists before it touches owner->tasks_.
    s->ownerLife = owner->Life();
    s->root = task.release();
    s->root.promise().root = s.get();
    s->current = &s->root.promise();
    owner->tasks_.push_back(s);
    OnFrameJoined(s->root.promise());
    // Set while the task's code is on the stack. Stop then only leaves a request, which
    // FinishIfDone carries out after the task has suspended, since the frame of a running
    // coroutine must not be destroyed.
    s->running = true;
    s->root.resume();
    s->running = false;
    FinishIfDone(s);
    return TaskHandle(s);
}

void Engine::FinishIfDone(const std::shared_ptr<TaskState>& s) {
    if (s->finished) return;
    bool done = s->root && s->root.done();
    if (!done && !s->stopRequested) return;
    // The root frame has no parent to pass an exception on to, so it ends here as a log line.
    if (done && s->root.promise().exception) {
        try {
            std::rethrow_exception(s->root.promise().exception);
        } catch (const std::exception& e) {
            Debug::LogError(std::string("task ended by an exception: ") + e.what());
        } catch (...) {
            Debug::LogError("task ended by an exception");
        }
    }
    // Marked finished and parted from its handle before the destroy: the destructors of the task's
    // locals run in there, and a Stop they make on this task returns at once.
    s->finished = true;
    s->current = nullptr;
    if (s->root) {
        auto h = std::exchange(s->root, {});
        h.destroy();
    }
    if (s->ownerLife && s->ownerLife->target) std::erase(s->owner->tasks_, s);
}

void Engine::Stop(const std::shared_ptr<TaskState>& s) {
    if (!s || s->finished) return;
    if (s->running) {
        s->stopRequested = true;  // destroyed once it suspends
        return;
    }
    s->stopRequested = true;
    FinishIfDone(s);
}

// Lists the task with the behaviour whose code this frame runs, so that destroying that behaviour
// can stop a task owned by another. Expired entries are dropped on the way, and a task already
// listed, compared by owner_before, is not added again.
void Engine::OnFrameJoined(TaskPromiseBase& frame) {
    if (!frame.boundLife || !frame.boundLife->target || !frame.root) return;
    auto* b = dynamic_cast<Behaviour*>(frame.boundLife->target);
    if (!b || b == frame.root->owner) return;  // the owner stops its own tasks
    auto& list = b->boundTasks_;
    std::erase_if(list, [](const std::weak_ptr<TaskState>& w) { return w.expired(); });
    auto self = frame.root->weak_from_this();
    for (const auto& w : list)
        if (!w.owner_before(self) && !self.owner_before(w)) return;
    list.push_back(std::move(self));
}

void Engine::StopTasksBoundTo(Behaviour* b) {
    if (b->boundTasks_.empty()) return;
    auto list = std::move(b->boundTasks_);
    b->boundTasks_.clear();
    const auto& life = b->Life();
    for (auto& w : list) {
        auto s = w.lock();
        if (!s || s->finished) continue;
        bool runsItsCode = false;
        // Only the open frames count, from the innermost outwards: a task that has already
        // returned from this behaviour's code carries on.
        for (const TaskPromiseBase* p = s->current; p && !runsItsCode; p = p->parent)
            runsItsCode = p->boundLife == life;
        if (runsItsCode) Stop(s);
    }
}

namespace {
std::weak_ptr<TaskState> WeakOf(TaskState* root) {
    return root ? root->weak_from_this() : std::weak_ptr<TaskState>{};
}
}  // namespace

void Engine::ScheduleNextFrame(TaskPromiseBase& p, std::coroutine_handle<> h) {
    if (p.root) p.root->current = &p;
    // The task is held weakly, so one that was stopped while waiting is skipped when its turn
    // comes. The frame number keeps RunTasks from resuming it in the frame in which it suspended.
    nextFrame_.push_back({WeakOf(p.root), &p, h, 0, {}, {}, frameCount_});
}
void Engine::ScheduleEndOfFrame(TaskPromiseBase& p, std::coroutine_handle<> h) {
    if (p.root) p.root->current = &p;
    endOfFrame_.push_back({WeakOf(p.root), &p, h, 0, {}, {}, frameCount_});
}
void Engine::ScheduleAt(TaskPromiseBase& p, std::coroutine_handle<> h, double time) {
    if (p.root) p.root->current = &p;
    // Shares the next-frame list, with a time as an extra condition. Half a second awaited at 2.0
    // is due at 2.5; with frames at 2.4 and 2.6, the task resumes at 2.6.
    nextFrame_.push_back({WeakOf(p.root), &p, h, time, {}, {}, frameCount_});
}
void Engine::ScheduleWhen(TaskPromiseBase& p, std::coroutine_handle<> h, std::function<bool()> condition,
                          std::function<bool()> abandoned) {
    if (p.root) p.root->current = &p;
    nextFrame_.push_back({WeakOf(p.root), &p, h, 0, std::move(condition), std::move(abandoned), frameCount_});
}

void Engine::Resume(const Waiting& w) {
    // Must come first: w.promise points into a coroutine frame that is freed when the task
    // finishes. The lock also keeps the state alive while the task runs.
    auto s = w.state.lock();
    if (!s || s->finished) return;
    // The frame runs code of an object that is gone (or waits on an operation that is): stop the
    // task rather than resume it in freed memory.
    if (w.promise->BoundObjectGone() || (w.abandoned && w.abandoned())) {
        Stop(s);
        return;
    }
    s->running = true;
    w.handle.resume();
    s->running = false;
    FinishIfDone(s);
}

void Engine::RunTasks() {
    // Taken out whole, so a task that suspends again during the pass lands on the emptied list and
    // is not visited twice.
    auto waiting = std::move(nextFrame_);
    nextFrame_.clear();
    std::vector<Waiting> kept;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        Waiting& w = waiting[i];
        auto s = w.state.lock();
        if (!s || s->finished) continue;
        // Decided before the condition is asked, so a wait whose object is gone ends without
        // calling a condition that may refer to it.
        const bool gone = w.promise->BoundObjectGone() || (w.abandoned && w.abandoned());
        bool ready = gone || (w.frame < frameCount_ && time_ >= w.time && (!w.condition || w.condition()));
        if (ready)
            Resume(w);
        else
            kept.push_back(std::move(w));
    }
    // Waiters that were not ready keep their place ahead of those that suspended just now.
    kept.insert(kept.end(), std::make_move_iterator(nextFrame_.begin()),
                std::make_move_iterator(nextFrame_.end()));
    nextFrame_ = std::move(kept);
}

void Engine::RunEndOfFrame() {
    // A task that awaits the end of the frame again during this pass goes on the emptied list and
    // resumes at the end of the next frame.
    auto waiting = std::move(endOfFrame_);
    endOfFrame_.clear();
    for (const auto& w : waiting) Resume(w);
}

// --- destruction ------------------------------------------------------------------------------

void Engine::Destroy(GameObject* obj) {
    if (!obj || obj->destroyQueued_) return;
    obj->destroyQueued_ = true;
    destroyObjects_.emplace_back(obj);
}

void Engine::Destroy(Component* c) {
    if (!c) return;
    // transform_ points at this component for as long as the object lives, so it goes only with
    // the object.
    if (dynamic_cast<Transform*>(c)) {
        Debug::LogError("Can't destroy Transform component of '" + c->gameObject()->name + "'");
        return;
    }
    destroyComponents_.emplace_back(c);
}

void Engine::DestroyImmediate(GameObject* obj) {
    if (obj) DestroyTree(obj);
}

void Engine::DestroyImmediate(Component* c) {
    if (!c) return;
    if (dynamic_cast<Transform*>(c)) {
        Debug::LogError("Can't destroy Transform component of '" + c->gameObject()->name + "'");
        return;
    }
    DestroyComponentNow(c);
}

void Engine::RunDestroys() {
    // Each round destroys components before objects. Requests made by the hooks get rounds of
    // their own, up to 64 in a frame; the rest wait for the next frame.
    for (int round = 0; round < 64 && (!destroyObjects_.empty() || !destroyComponents_.empty()); ++round) {
        auto comps = std::move(destroyComponents_);
        destroyComponents_.clear();
        for (auto& c : comps)
            if (c) DestroyComponentNow(c.get());
        auto objs = std::move(destroyObjects_);
        destroyObjects_.clear();
        for (auto& o : objs)
            if (o) DestroyTree(o.get());
    }
}

void Engine::DestroyBehaviour(Behaviour* b) {
    // Keeps the hooks below from waking, enabling or destroying the behaviour again.
    b->destroyed_ = true;
    Ref<Behaviour> alive(b);
    DisableBehaviour(b);  // re-enabled by a hook since the disable walk: OnDisable comes first
    if (!alive) return;
    b->StopAllCoroutines();
    if (alive) StopTasksBoundTo(b);
    // Pairs with Awake: a behaviour destroyed before it woke, as in a scene whose build failed,
    // gets no OnDestroy.
    if (alive && b->awoken_) CallHook(b, &Behaviour::OnDestroy, "OnDestroy");
}

void Engine::DestroyComponentNow(Component* c) {
    GameObject* go = c->gameObject();
    Ref<GameObject> owner(go);
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (b->destroyed_) return;
        Ref<Behaviour> alive(b);
        b->destroyed_ = true;
        DisableBehaviour(b);
        if (!alive) return;
        DestroyBehaviour(b);
        // The hooks may have destroyed the component or its whole object, and go must not be
        // touched then.
        if (!alive || !owner) return;
    }
    auto& comps = go->components_;
    auto it = std::find_if(comps.begin(), comps.end(), [c](const auto& p) { return p.get() == c; });
    if (it == comps.end()) return;
    auto owned = std::move(*it);
    comps.erase(it);
    owned.reset();
}

void Engine::DestroyTree(GameObject* obj) {
    ++walkDepth_;
    Ref<GameObject> self(obj);
    obj->dying_ = true;
    // Hooks may move objects out of the subtree or add new ones to it: every step asks where the
    // behaviour's object is now, and each round ends by settling the objects that left.
    for (int round = 0; round < 8 && self; ++round) {
        std::vector<Ref<GameObject>> objects;
        std::vector<Ref<Behaviour>> behaviours;
        std::function<void(GameObject*)> collect = [&](GameObject* g) {
            objects.emplace_back(g);
            for (const auto& c : g->components_)
                if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->destroyed_)
                    behaviours.emplace_back(b);
            for (const auto& ch : g->children_) collect(ch.get());
        };
        collect(obj);
        if (behaviours.empty()) break;
        const long changesBefore = hierarchyChanges_;
        // Two passes over what was collected: the OnDisable calls come before the first OnDestroy,
        // so an OnDestroy does not meet neighbours that still run.
        for (auto& b : behaviours)
            if (b && self && !b->destroyed_ && IsUnder(b->gameObject(), obj)) DisableBehaviour(b.get());
        for (auto& b : behaviours)
            if (b && self && !b->destroyed_ && IsUnder(b->gameObject(), obj)) {
                // Past this point the object cannot escape: if a hook moves it out of the subtree,
                // the loop below destroys it wherever it has gone.
                b->gameObject()->destroyHooksRan_ = true;
                DestroyBehaviour(b.get());
            }
        for (auto& g : objects) {
            if (!g || g.get() == obj || (self && IsUnder(g.get(), obj))) continue;
            if (g->destroyHooksRan_)
                DestroyTree(g.get());  // its OnDestroy ran: it goes, wherever it is now
            else
                SyncTree(g.get());  // left before its turn: it lives on where it is now
        }
        if (hierarchyChanges_ == changesBefore) break;  // nothing joined the subtree meanwhile
    }
    --walkDepth_;
    if (!self) return;
    auto owned = Detach(obj);
    owned.reset();
}

std::unique_ptr<GameObject> Engine::Detach(GameObject* obj) {
    // A root is owned by its scene's list, another object by its parent's. Ownership passes to the
    // caller, while parent_ and scene_ keep their old values until the caller changes them.
    auto& list = obj->parent_ ? obj->parent_->children_ : obj->scene_->roots_;
    auto it = std::find_if(list.begin(), list.end(), [obj](const auto& p) { return p.get() == obj; });
    if (it == list.end()) return nullptr;
    auto owned = std::move(*it);
    list.erase(it);
    return owned;
}

// --- objects ----------------------------------------------------------------------------------

GameObject* Engine::CreateObject(std::string_view name, GameObject* parent, Scene* scene) {
    auto owned = std::unique_ptr<GameObject>(new GameObject(name));
    GameObject* go = owned.get();
    // The parent's scene wins over the scene argument. Without a parent the choice falls to the
    // argument, then the active scene, then a new one.
    if (parent) {
        go->parent_ = parent;
        go->scene_ = parent->scene_;
        parent->children_.push_back(std::move(owned));
    } else {
        if (!scene) scene = activeScene_;
        if (!scene) {
            scene = &CreateScene("Untitled");
        }
        go->scene_ = scene;
        scene->roots_.push_back(std::move(owned));
    }
    go->transform_ = go->AddComponent<Transform>();
    return go;
}

namespace {
// The shape of a tree at one moment, so a copy placed inside its own original copies it once.
struct TreeSnapshot {
    const GameObject* source;
    std::vector<const Component*> components;
    std::vector<TreeSnapshot> children;
};

TreeSnapshot Snapshot(const GameObject& g) {
    TreeSnapshot s{&g, {}, {}};
    for (const auto& c : g.components()) s.components.push_back(c.get());
    for (const auto& ch : g.children()) s.children.push_back(Snapshot(*ch));
    return s;
}
}  // namespace

GameObject* Engine::Instantiate(const GameObject& original, GameObject* parent, const Component* find,
                                Component** found) {
    // Holds back the Awake hooks until the copy is whole, with its references remapped and its
    // active flags set.
    BeginBatch();
    RefRemap remap;
    std::vector<Component*> copies;
    // Taken before the first copy is made: when A is copied under its own child B, the copy would
    // otherwise turn up among B's children and be copied again without end.
    const TreeSnapshot tree = Snapshot(original);
    std::function<GameObject*(const TreeSnapshot&, GameObject*, bool)> copyTree =
        [&](const TreeSnapshot& node, GameObject* under, bool isRoot) -> GameObject* {
        const GameObject& src = *node.source;
        GameObject* dst = CreateObject(isRoot ? src.name + "(Clone)" : src.name, under,
                                       under ? nullptr : (activeScene_ ? activeScene_ : src.scene_));
        remap.Add(&src, dst);
        dst->transform_->localPosition = src.transform_->localPosition;
        dst->transform_->localRotation = src.transform_->localRotation;
        dst->transform_->localScale = src.transform_->localScale;
        remap.Add(src.transform_, dst->transform_);
        for (const Component* c : node.components) {
            if (c == src.transform_) continue;
            auto copy = c->Clone();
            if (!copy) {
                Debug::LogError("Instantiate: component " + std::string(c->TypeName()) + " on '" + src.name +
                                "' cannot be copied");
                continue;
            }
            remap.Add(c, copy.get());
            if (found && c == find) *found = copy.get();
            copies.push_back(copy.get());
            dst->Attach(std::move(copy));
        }
        for (const auto& child : node.children) copyTree(child, dst, false);
        // Written after the children are made, straight to the field, so no change is reported;
        // EndBatch then sees the final flags and wakes only what is live.
        dst->activeSelf_ = src.activeSelf_;
        return dst;
    };
    GameObject* root = copyTree(tree, parent, true);
    // Waits until the whole tree exists, because a field may refer to an object that was copied
    // after its holder.
    for (Component* c : copies) c->RemapRefs(remap);
    EndBatch();
    return root;
}

void Engine::DontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    while (obj->parent_) obj = obj->parent_;
    // obj is the root by now, so the whole tree around the given object moves. Each node has its
    // own scene_, which is why setScene visits the descendants too.
    if (obj->scene_ == persistent_.get()) return;
    auto owned = Detach(obj);
    if (!owned) return;
    std::function<void(GameObject*)> setScene = [&](GameObject* g) {
        g->scene_ = persistent_.get();
        for (auto& ch : g->children_) setScene(ch.get());
    };
    setScene(obj);
    persistent_->roots_.push_back(std::move(owned));
}

// --- scenes -----------------------------------------------------------------------------------

void Engine::RegisterScene(const std::string& name, SceneBuilder builder) {
    builders_[name] = std::move(builder);
}

Scene& Engine::CreateScene(const std::string& name) {
    scenes_.push_back(std::make_unique<Scene>(name));
    Scene& s = *scenes_.back();
    s.loaded_ = true;
    if (!activeScene_) activeScene_ = &s;
    return s;
}

Scene* Engine::BuildScene(const std::string& name, std::string* error) {
    auto fail = [&](const std::string& message) -> Scene* {
        Debug::LogError(message);
        if (error) *error = message;
        return nullptr;
    };
    SceneSource* from = nullptr;
    // A registered builder wins over the bundles, and among those the one added first wins.
    auto it = builders_.find(name);
    if (it == builders_.end()) {
        for (SceneSource* b : bundles_)
            if (b->HasScene(name)) {
                from = b;
                break;
            }
        if (!from) return fail("Scene '" + name + "' couldn't be loaded: no builder or loaded bundle has it");
    }
    Scene& s = CreateScene(name);
    Ref<Scene> scene(&s);
    // Hides the scene from GetSceneByName and LoadedScenes while it is being built.
    s.loaded_ = false;
    s.bundle_ = from;
    std::string why;
    bool built = false;
    BeginBatch();
    try {
        if (from) {
            built = from->BuildScene(name, s, &why);
            if (!built && why.empty()) why = "Scene '" + name + "' couldn't be built";
        } else {
            it->second(s);
            built = true;
        }
    } catch (const std::exception& e) {
        why = "Scene '" + name + "' couldn't be built: its builder threw: " + e.what();
        Debug::LogError(why);
    } catch (...) {
        why = "Scene '" + name + "' couldn't be built: its builder threw an unknown exception";
        Debug::LogError(why);
    }
    if (!built) {
        // Whatever was made goes with the scene before anything wakes (nothing has yet: the batch
        // is still open, and the batch skips what is gone).
        if (scene) UnloadNow(&s);
        EndBatch();
        if (error) *error = why;
        return nullptr;
    }
    // Set before the batch ends, so an Awake that looks the scene up by name finds it.
    s.loaded_ = true;
    // The Awake hooks run in here and may unload the scene again, so the result is taken from the
    // Ref, which is null in that case.
    EndBatch();
    return scene.get();
}

bool Engine::HasScene(const std::string& name) const {
    if (builders_.count(name)) return true;
    for (SceneSource* b : bundles_)
        if (b->HasScene(name)) return true;
    return false;
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(const std::string& name) {
    if (!HasScene(name)) {
        Debug::LogError("Scene '" + name + "' couldn't be loaded: no builder or loaded bundle has it");
        return nullptr;
    }
    auto op = std::make_shared<AsyncOperation>();
    pendingLoads_.push_back({name, op, frameCount_, false});
    return op;
}

Scene* Engine::LoadScene(const std::string& name) {
    return BuildScene(name, nullptr);
}

std::shared_ptr<AsyncOperation> Engine::UnloadSceneAsync(const std::string& name) {
    if (!GetSceneByName(name)) {
        Debug::LogError("Scene '" + name + "' can't be unloaded: it is not loaded");
        return nullptr;
    }
    auto op = std::make_shared<AsyncOperation>();
    pendingLoads_.push_back({name, op, frameCount_, true});
    return op;
}

void Engine::RunLoads() {
    std::vector<PendingLoad> due, later;
    // A request made in frame 5 is carried out in frame 6, even when it came before frame 5's load
    // phase. The due ones leave the member list first, so hooks can add requests while these run.
    for (auto& p : pendingLoads_) (p.requestedFrame < frameCount_ ? due : later).push_back(std::move(p));
    pendingLoads_ = std::move(later);
    for (auto& p : due) {
        if (p.unload) {
            // Looked up again, as the scene may have gone since the request.
            if (Scene* s = GetSceneByName(p.name)) {
                UnloadNow(s);
                p.op->Complete();
            } else {
                p.op->Fail("Scene '" + p.name + "' couldn't be unloaded: it is no longer loaded");
            }
        } else {
            std::string why;
            if (BuildScene(p.name, &why))
                p.op->Complete();
            else
                p.op->Fail(why);
        }
    }
}

void Engine::UnloadNow(Scene* scene) {
    for (auto& r : RefsOf(scene->roots_))
        if (r) DestroyTree(r.get());
    auto it =
        std::find_if(scenes_.begin(), scenes_.end(), [scene](const auto& p) { return p.get() == scene; });
    // Not finding it means that a hook unloaded the same scene during the walk above.
    if (it == scenes_.end()) return;
    auto owned = std::move(*it);
    scenes_.erase(it);
    owned->loaded_ = false;
    if (activeScene_ == scene) activeScene_ = scenes_.empty() ? nullptr : scenes_.front().get();
}

void Engine::UnloadSceneImmediate(Scene* scene) {
    if (scene && scene != persistent_.get()) UnloadNow(scene);
}

Scene* Engine::GetSceneByName(const std::string& name) const {
    // Names need not be unique; the first loaded scene in creation order wins.
    for (const auto& s : scenes_)
        if (s->name_ == name && s->loaded_) return s.get();
    return nullptr;
}

std::vector<Scene*> Engine::LoadedScenes() const {
    std::vector<Scene*> out;
    for (const auto& s : scenes_)
        if (s->loaded_) out.push_back(s.get());
    // Listed only while it holds objects, and after the ordinary scenes.
    if (!persistent_->roots_.empty()) out.push_back(persistent_.get());
    return out;
}

void Engine::AddBundle(SceneSource* bundle) {
    if (std::find(bundles_.begin(), bundles_.end(), bundle) == bundles_.end()) bundles_.push_back(bundle);
}

void Engine::RemoveBundle(SceneSource* bundle) {
    std::erase(bundles_, bundle);
    // Scenes it built may stay loaded (an unload that keeps objects); they no longer have a source.
    for (auto& s : scenes_)
        if (s->bundle_ == bundle) s->bundle_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Scene, SceneManager, Time

Scene::~Scene() = default;

GameObject* Scene::FindRoot(std::string_view name) const {
    for (const auto& r : roots_)
        if (r->name == name) return r.get();
    return nullptr;
}

namespace SceneManager {
void RegisterScene(const std::string& name, SceneBuilder builder) {
    Engine::Get().RegisterScene(name, std::move(builder));
}
std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name) {
    return Engine::Get().LoadSceneAsync(name);
}
Scene* LoadScene(const std::string& name) {
    return Engine::Get().LoadScene(name);
}
std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& name) {
    return Engine::Get().UnloadSceneAsync(name);
}
Scene* GetSceneByName(const std::string& name) {
    return Engine::Get().GetSceneByName(name);
}
Scene* GetActiveScene() {
    return Engine::Get().activeScene();
}
void SetActiveScene(Scene* scene) {
    Engine::Get().SetActiveScene(scene);
}
std::vector<Scene*> GetLoadedScenes() {
    return Engine::Get().LoadedScenes();
}
}  // namespace SceneManager

namespace Time {
// The time functions give 0 without an engine, whereas the SceneManager functions go through
// Engine::Get, which aborts.
double time() {
    return Engine::Current() ? Engine::Current()->time() : 0.0;
}
float deltaTime() {
    return Engine::Current() ? Engine::Current()->deltaTime() : 0.0f;
}
long frameCount() {
    return Engine::Current() ? Engine::Current()->frameCount() : 0;
}
}  // namespace Time
