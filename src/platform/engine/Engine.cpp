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
    std::vector<Ref<T>> out;
    out.reserve(v.size());
    for (const auto& p : v) out.emplace_back(p.get());
    return out;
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

void* Task::promise_type::operator new(std::size_t n) {
    ++g_liveFrames;
    return ::operator new(n);
}

void Task::promise_type::operator delete(void* p, std::size_t n) noexcept {
    --g_liveFrames;
    ::operator delete(p, n);
}

long Task::LiveFrames() {
    return g_liveFrames.load();
}

std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    if (p.parentSuspended) return p.parent;
    return std::noop_coroutine();
}

bool Task::await_suspend(Handle parent) {
    auto& child = h_.promise();
    child.root = parent.promise().root;
    child.parent = parent;
    // Run the child directly rather than by symmetric transfer: a child that ends without
    // suspending then costs no stack growth however often a loop awaits one.
    h_.resume();
    if (h_.done()) return false;
    child.parentSuspended = true;
    return true;
}

void Task::await_resume() {
    if (h_ && h_.promise().exception) std::rethrow_exception(h_.promise().exception);
}

namespace {
Engine& EngineOf(Task::Handle h) {
    TaskState* root = h.promise().root;
    return root && root->engine ? *root->engine : Engine::Get();
}
}  // namespace

void NextFrame::await_suspend(Task::Handle h) {
    EngineOf(h).ScheduleNextFrame(h.promise().root, h);
}
void EndOfFrame::await_suspend(Task::Handle h) {
    EngineOf(h).ScheduleEndOfFrame(h.promise().root, h);
}
void Seconds::await_suspend(Task::Handle h) {
    Engine& e = EngineOf(h);
    e.ScheduleAt(h.promise().root, h, e.time() + seconds);
}
void WaitUntil::await_suspend(Task::Handle h) {
    EngineOf(h).ScheduleWhen(h.promise().root, h, std::move(condition));
}

bool TaskHandle::running() const {
    auto s = state_.lock();
    return s && !s->finished;
}

TaskState::~TaskState() {
    if (root) root.destroy();
}

// ---------------------------------------------------------------------------------------------
// Engine

Engine::Engine(std::unique_ptr<Clock> clock)
    : clock_(std::move(clock)), persistent_(std::make_unique<Scene>("DontDestroyOnLoad")) {
    persistent_->loaded_ = true;
    previous_ = g_current;
    g_current = this;
    startTime_ = clock_->Now();
}

Engine::~Engine() {
    // Tear scenes down the way an unload does, so OnDisable/OnDestroy run and tasks stop.
    while (!scenes_.empty()) UnloadNow(scenes_.back().get());
    for (auto& r : RefsOf(persistent_->roots_))
        if (r) DestroyTree(r.get());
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
}

void Engine::Step(double dt) {
    if (auto* m = manualClock()) m->Advance(dt);
    Frame();
}

bool Engine::RunUntil(const std::function<bool()>& condition, int maxFrames, double dt) {
    for (int i = 0; i < maxFrames; ++i) {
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
    std::vector<int> ids;
    for (const auto& h : hooks_)
        if (h.phase == phase) ids.push_back(h.id);
    for (int id : ids) {
        auto it = std::find_if(hooks_.begin(), hooks_.end(), [id](const Hook& h) { return h.id == id; });
        if (it == hooks_.end()) continue;
        auto fn = it->fn;  // the hook may remove itself
        fn();
    }
}

bool Engine::HasPendingWork() const {
    return !nextFrame_.empty() || !endOfFrame_.empty() || !pendingLoads_.empty() || !startQueue_.empty() ||
           !destroyObjects_.empty() || !destroyComponents_.empty();
}

bool Engine::HasUpdatingBehaviours() const {
    return std::any_of(updates_.begin(), updates_.end(), [](const Behaviour* b) { return b != nullptr; });
}

// --- lifecycle --------------------------------------------------------------------------------

void Engine::OnComponentAttached(Component* c) {
    auto* b = dynamic_cast<Behaviour*>(c);
    if (!b) return;
    if (batchDepth_ > 0) {
        batchQueue_.emplace_back(b);
        return;
    }
    if (c->gameObject()->activeInHierarchy()) WakeBehaviour(b);
}

void Engine::EndBatch() {
    if (batchDepth_ <= 0 || --batchDepth_ > 0) return;
    auto refs = std::move(batchQueue_);
    batchQueue_.clear();
    for (auto& r : refs)
        if (r && r->gameObject()->activeInHierarchy()) WakeBehaviour(r.get());
}

void Engine::WakeBehaviour(Behaviour* b) {
    if (b->awoken_ || b->destroyed_) return;
    if (batchDepth_ > 0) {
        batchQueue_.emplace_back(b);
        return;
    }
    b->awoken_ = true;
    Ref<Behaviour> alive(b);
    b->Awake();
    if (!alive || b->destroyed_) return;
    if (b->enabled_ && b->gameObject()->activeInHierarchy()) EnableBehaviour(b);
}

void Engine::EnableBehaviour(Behaviour* b) {
    if (b->enabledHookRan_ || b->destroyed_) return;
    b->enabledHookRan_ = true;
    if (b->overridesUpdate_ && b->updateSlot_ < 0) {
        b->updateSlot_ = static_cast<int>(updates_.size());
        updates_.push_back(b);
    }
    if (!b->started_ && !b->startQueued_) {
        b->startQueued_ = true;
        startQueue_.emplace_back(b);
    }
    b->OnEnable();
}

void Engine::DisableBehaviour(Behaviour* b) {
    if (!b->enabledHookRan_) return;
    b->enabledHookRan_ = false;
    RemoveFromUpdates(b);
    b->OnDisable();
}

void Engine::RemoveFromUpdates(Behaviour* b) {
    if (b->updateSlot_ >= 0 && b->updateSlot_ < static_cast<int>(updates_.size()) &&
        updates_[b->updateSlot_] == b)
        updates_[b->updateSlot_] = nullptr;
    b->updateSlot_ = -1;
}

void Engine::OnEnabledChanged(Behaviour* b) {
    if (!b->awoken_ || !b->gameObject() || !b->gameObject()->activeInHierarchy()) return;
    if (b->enabled_)
        EnableBehaviour(b);
    else
        DisableBehaviour(b);
}

void Engine::OnActiveChanged(GameObject* obj, bool wasActive) {
    bool nowActive = obj->activeInHierarchy();
    if (wasActive && !nowActive) DeactivateTree(obj);
    if (!wasActive && nowActive) ActivateTree(obj);
}

void Engine::ActivateTree(GameObject* obj) {
    Ref<GameObject> self(obj);
    for (auto& b : BehavioursOf(obj)) {
        if (!b || !self || !obj->activeInHierarchy()) return;
        if (!b->awoken_)
            WakeBehaviour(b.get());
        else if (b->enabled_)
            EnableBehaviour(b.get());
    }
    for (auto& child : RefsOf(obj->children_))
        if (child && self && child->activeSelf_ && obj->activeInHierarchy()) ActivateTree(child.get());
}

void Engine::DeactivateTree(GameObject* obj) {
    Ref<GameObject> self(obj);
    for (auto& b : BehavioursOf(obj)) {
        if (!b) continue;
        b->StopAllCoroutines();
        if (b) DisableBehaviour(b.get());
    }
    if (!self) return;
    for (auto& child : RefsOf(obj->children_))
        if (child && child->activeSelf_) DeactivateTree(child.get());
}

void Engine::RunStarts() {
    // Behaviours created by a Start start in the same frame, before any Update.
    for (int round = 0; round < 64 && !startQueue_.empty(); ++round) {
        auto queue = std::move(startQueue_);
        startQueue_.clear();
        for (auto& r : queue) {
            if (!r) continue;
            Behaviour* b = r.get();
            b->startQueued_ = false;
            if (b->started_ || !b->enabledHookRan_) continue;
            b->started_ = true;
            b->Start();
        }
    }
}

void Engine::RunUpdates() {
    for (std::size_t i = 0; i < updates_.size(); ++i) {
        Behaviour* b = updates_[i];
        if (!b || !b->started_ || !b->enabledHookRan_) continue;
        b->Update();
        if (i < updates_.size() && updates_[i] == b && !b->overridesUpdate_) {
            updates_[i] = nullptr;
            b->updateSlot_ = -1;
        }
    }
    // Compact, keeping order.
    std::size_t w = 0;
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
    s->ownerLife = owner->Life();
    s->root = task.release();
    s->root.promise().root = s.get();
    owner->tasks_.push_back(s);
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
    if (done && s->root.promise().exception) {
        try {
            std::rethrow_exception(s->root.promise().exception);
        } catch (const std::exception& e) {
            Debug::LogError(std::string("task ended by an exception: ") + e.what());
        } catch (...) {
            Debug::LogError("task ended by an exception");
        }
    }
    s->finished = true;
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

namespace {
std::weak_ptr<TaskState> WeakOf(TaskState* root) {
    return root ? root->weak_from_this() : std::weak_ptr<TaskState>{};
}
}  // namespace

void Engine::ScheduleNextFrame(TaskState* root, std::coroutine_handle<> h) {
    nextFrame_.push_back({WeakOf(root), h, 0, {}, frameCount_});
}
void Engine::ScheduleEndOfFrame(TaskState* root, std::coroutine_handle<> h) {
    endOfFrame_.push_back({WeakOf(root), h, 0, {}, frameCount_});
}
void Engine::ScheduleAt(TaskState* root, std::coroutine_handle<> h, double time) {
    nextFrame_.push_back({WeakOf(root), h, time, {}, frameCount_});
}
void Engine::ScheduleWhen(TaskState* root, std::coroutine_handle<> h, std::function<bool()> condition) {
    nextFrame_.push_back({WeakOf(root), h, 0, std::move(condition), frameCount_});
}

void Engine::Resume(const Waiting& w) {
    auto s = w.state.lock();
    if (!s || s->finished) return;
    s->running = true;
    w.handle.resume();
    s->running = false;
    FinishIfDone(s);
}

void Engine::RunTasks() {
    auto waiting = std::move(nextFrame_);
    nextFrame_.clear();
    std::vector<Waiting> kept;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        const Waiting& w = waiting[i];
        auto s = w.state.lock();
        if (!s || s->finished) continue;
        bool ready = w.frame < frameCount_ && time_ >= w.time && (!w.condition || w.condition());
        if (ready)
            Resume(w);
        else
            kept.push_back(w);
    }
    // Waiters that were not ready keep their place ahead of those that suspended just now.
    kept.insert(kept.end(), std::make_move_iterator(nextFrame_.begin()),
                std::make_move_iterator(nextFrame_.end()));
    nextFrame_ = std::move(kept);
}

void Engine::RunEndOfFrame() {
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

void Engine::DestroyComponentNow(Component* c) {
    GameObject* go = c->gameObject();
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (b->destroyed_) return;
        b->destroyed_ = true;
        Ref<Behaviour> alive(b);
        DisableBehaviour(b);
        if (!alive) return;
        b->StopAllCoroutines();
        if (b->awoken_) b->OnDestroy();
        if (!alive) return;
    }
    auto& comps = go->components_;
    auto it = std::find_if(comps.begin(), comps.end(), [c](const auto& p) { return p.get() == c; });
    if (it == comps.end()) return;
    auto owned = std::move(*it);
    comps.erase(it);
    owned.reset();
}

void Engine::DestroyTree(GameObject* obj) {
    Ref<GameObject> self(obj);
    // Collect the subtree first: hooks may change it while we walk.
    std::vector<Ref<Behaviour>> behaviours;
    std::function<void(GameObject*)> collect = [&](GameObject* g) {
        for (auto& b : BehavioursOf(g)) behaviours.push_back(b);
        for (const auto& ch : g->children_) collect(ch.get());
    };
    collect(obj);
    for (auto& b : behaviours)
        if (b && !b->destroyed_) DisableBehaviour(b.get());
    for (auto& b : behaviours) {
        if (!b || b->destroyed_) continue;
        b->destroyed_ = true;
        b->StopAllCoroutines();
        if (b && b->awoken_) b->OnDestroy();
    }
    if (!self) return;
    auto owned = Detach(obj);
    owned.reset();
}

std::unique_ptr<GameObject> Engine::Detach(GameObject* obj) {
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

GameObject* Engine::Instantiate(const GameObject& original, GameObject* parent, const Component* find,
                                Component** found) {
    BeginBatch();
    RefRemap remap;
    std::vector<Component*> copies;
    std::function<GameObject*(const GameObject&, GameObject*, bool)> copyTree =
        [&](const GameObject& src, GameObject* under, bool isRoot) -> GameObject* {
        GameObject* dst = CreateObject(isRoot ? src.name + "(Clone)" : src.name, under,
                                       under ? nullptr : (activeScene_ ? activeScene_ : src.scene_));
        remap.Add(&src, dst);
        dst->transform_->localPosition = src.transform_->localPosition;
        dst->transform_->localRotation = src.transform_->localRotation;
        dst->transform_->localScale = src.transform_->localScale;
        remap.Add(src.transform_, dst->transform_);
        for (const auto& c : src.components_) {
            if (c.get() == src.transform_) continue;
            auto copy = c->Clone();
            if (!copy) {
                Debug::LogError("Instantiate: component " + std::string(c->TypeName()) + " on '" + src.name +
                                "' cannot be copied");
                continue;
            }
            remap.Add(c.get(), copy.get());
            if (found && c.get() == find) *found = copy.get();
            copies.push_back(copy.get());
            dst->Attach(std::move(copy));
        }
        for (const auto& ch : src.children_) copyTree(*ch, dst, false);
        dst->activeSelf_ = src.activeSelf_;
        return dst;
    };
    GameObject* root = copyTree(original, parent, true);
    for (Component* c : copies) c->RemapRefs(remap);
    EndBatch();
    return root;
}

void Engine::DontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    while (obj->parent_) obj = obj->parent_;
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

Scene* Engine::BuildScene(const std::string& name) {
    SceneSource* from = nullptr;
    auto it = builders_.find(name);
    if (it == builders_.end()) {
        for (SceneSource* b : bundles_)
            if (b->HasScene(name)) {
                from = b;
                break;
            }
        if (!from) {
            Debug::LogError("Scene '" + name + "' couldn't be loaded: no builder or loaded bundle has it");
            return nullptr;
        }
    }
    Scene& s = CreateScene(name);
    s.loaded_ = false;
    s.bundle_ = from;
    BeginBatch();
    if (from)
        from->BuildScene(name, s);
    else
        it->second(s);
    s.loaded_ = true;
    EndBatch();
    return &s;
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
    return BuildScene(name);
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
    for (auto& p : pendingLoads_) (p.requestedFrame < frameCount_ ? due : later).push_back(std::move(p));
    pendingLoads_ = std::move(later);
    for (auto& p : due) {
        if (p.unload) {
            if (Scene* s = GetSceneByName(p.name)) UnloadNow(s);
        } else {
            BuildScene(p.name);
        }
        p.op->Complete();
    }
}

void Engine::UnloadNow(Scene* scene) {
    for (auto& r : RefsOf(scene->roots_))
        if (r) DestroyTree(r.get());
    auto it =
        std::find_if(scenes_.begin(), scenes_.end(), [scene](const auto& p) { return p.get() == scene; });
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
    for (const auto& s : scenes_)
        if (s->name_ == name && s->loaded_) return s.get();
    return nullptr;
}

std::vector<Scene*> Engine::LoadedScenes() const {
    std::vector<Scene*> out;
    for (const auto& s : scenes_)
        if (s->loaded_) out.push_back(s.get());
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
