#include "engine/Engine.h"

#include <algorithm>
#include <string>

#include "core/Debug.h"

// Tasks: starting, stopping and resuming them in their phases.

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
    s->current = &s->root.promise();
    owner->tasks_.push_back(s);
    OnFrameJoined(s->root.promise());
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
    nextFrame_.push_back({WeakOf(p.root), &p, h, 0, {}, {}, frameCount_});
}
void Engine::ScheduleEndOfFrame(TaskPromiseBase& p, std::coroutine_handle<> h) {
    if (p.root) p.root->current = &p;
    endOfFrame_.push_back({WeakOf(p.root), &p, h, 0, {}, {}, frameCount_});
}
void Engine::ScheduleAt(TaskPromiseBase& p, std::coroutine_handle<> h, double time) {
    if (p.root) p.root->current = &p;
    nextFrame_.push_back({WeakOf(p.root), &p, h, time, {}, {}, frameCount_});
}
void Engine::ScheduleWhen(TaskPromiseBase& p, std::coroutine_handle<> h, std::function<bool()> condition,
                          std::function<bool()> abandoned) {
    if (p.root) p.root->current = &p;
    nextFrame_.push_back({WeakOf(p.root), &p, h, 0, std::move(condition), std::move(abandoned), frameCount_});
}

void Engine::Resume(const Waiting& w) {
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
    auto waiting = std::move(nextFrame_);
    nextFrame_.clear();
    std::vector<Waiting> kept;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        Waiting& w = waiting[i];
        auto s = w.state.lock();
        if (!s || s->finished) continue;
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
    auto waiting = std::move(endOfFrame_);
    endOfFrame_.clear();
    for (const auto& w : waiting) Resume(w);
}
