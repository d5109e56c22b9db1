#include "engine/Engine.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/Debug.h"
#include "engine/EngineInternal.h"

using namespace engine_detail;

namespace {
Engine* g_current = nullptr;

// `b` is null when the hook destroyed its own behaviour before throwing.
void LogHookException(const Behaviour* b, const char* hook, const std::string& what) {
    std::string where = "a destroyed object";
    if (b && b->gameObject()) where = "'" + b->gameObject()->Path() + "'";
    const std::string type = b ? std::string(b->TypeName()) : std::string("a behaviour");
    Debug::LogError(std::string(hook) + " of " + type + " on " + where + " threw: " + what);
}
}  // namespace

// The engine itself: construction, the frame, engine hooks and behaviour hook calls.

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
    keepWhileRunning_.clear();
    // Task states that outlive the engine (held by handles) must not reach back into it.
    for (auto* list : {&nextFrame_, &endOfFrame_})
        for (Waiting& w : *list)
            if (w.state) w.state->waitList = kNotWaiting;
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
    deltaTime_ = frameCount_ == 0 ? 0.0f : static_cast<float>(now - time_);
    time_ = now;
    ++frameCount_;
    RunHooks(Phase::Input);
    RunHooks(Phase::Poll);
    RunStarts();
    RunUpdates();
    RunTasks();
    RunLoads();
    RunHooks(Phase::Render);
    RunEndOfFrame();
    RunDestroys();
    keepWhileRunning_.clear();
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
    for (auto& t : hookTargets_)
        if (t == b) t = nullptr;
    if (leftAtCursor_ == b) leftAtCursor_ = nullptr;
}

void Engine::ReportUpdateThrow(std::size_t slot, const char* what) {
    // Still on the list at its place, or gone from it during its own Update (and alive when it is
    // remembered), or destroyed.
    Behaviour* b =
        slot < updates_.size() && updates_[slot].behaviour ? updates_[slot].behaviour : leftAtCursor_;
    leftAtCursor_ = nullptr;
    LogHookException(b, "Update", what);
}

bool Engine::HasPendingWork() const {
    return !nextFrame_.empty() || !endOfFrame_.empty() || !pendingLoads_.empty() || !startQueue_.empty() ||
           !destroyObjects_.empty() || !destroyComponents_.empty();
}

bool Engine::HasUpdatingBehaviours() const {
    return std::any_of(updates_.begin(), updates_.end(),
                       [](const Updating& u) { return u.behaviour != nullptr; });
}
