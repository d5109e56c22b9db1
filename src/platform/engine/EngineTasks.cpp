/*
 * Runs coroutine tasks for behaviours: Start runs a task up to its first suspension, the Schedule
 * calls put the suspended frame on a waiting list, and RunTasks and RunEndOfFrame resume what is
 * due. The owner's tasks_ keeps each task's state alive, while waiting entries only point to it.
 * waitList and waitSlot lead from the state back to its entry, so they must follow whenever an
 * entry moves. A stop asked for while the task's own code runs is only noted, and FinishIfDone
 * destroys the frame after it suspends.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <string>

#include "core/Debug.h"
#include "engine/TaskPool.h"

// Tasks: starting, stopping and resuming them in their phases.

TaskHandle Engine::Start(Behaviour* owner, Task task) {
    if (!task.valid()) return {};
    if (!owner->gameObject() || !owner->gameObject()->activeInHierarchy()) {
        Debug::LogError("Coroutine couldn't be started because the game object '" +
                        (owner->gameObject() ? owner->gameObject()->name : std::string("?")) +
                        "' is inactive");
        return {};
    }
    // States sit beside each other in the task pool, as frames do.
    auto s = std::allocate_shared<TaskState>(task_pool::Allocator<TaskState>{});
    s->engine = this;
    s->owner = owner;
    s->ownerLife = owner->Life();
    s->root = task.release();
    s->root.promise().root = s.get();
    s->current = &s->root.promise();
    // Listed before the first resume, so a StopAllCoroutines called from the task's own first step
    // reaches it too.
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
    // The state is marked finished and root is emptied before the frame is destroyed: destructors
    // of the task's locals may call Stop again, which then returns at once.
    s->finished = true;
    s->current = nullptr;
    if (s->root) {
        auto h = std::exchange(s->root, {});
        h.destroy();
    }
    // The Behaviour destructor clears ownerLife, so owner is followed only while that behaviour
    // still exists.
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

// Lets a behaviour that is not the owner end a task that runs its code. If a door's task awaits a
// coroutine bound to a lamp, the task goes on the lamp's boundTasks_, and the lamp's destructor
// stops it through StopTasksBoundTo.
void Engine::OnFrameJoined(TaskPromiseBase& frame) {
    if (!frame.boundLife || !frame.boundLife->target || !frame.root) return;
    auto* b = dynamic_cast<Behaviour*>(frame.boundLife->target);
    if (!b || b == frame.root->owner) return;  // the owner stops its own tasks
    auto& list = b->boundTasks_;
    std::erase_if(list, [](const std::weak_ptr<TaskState>& w) { return w.expired(); });
    auto self = frame.root->weak_from_this();
    // Weak pointers have no equality test; when neither orders before the other they share one
    // state, so the task is already listed.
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
        // Being listed only means the task once entered this behaviour's code. It is stopped only
        // if a frame from the current one up to the root is still bound to it.
        for (const TaskPromiseBase* p = s->current; p && !runsItsCode; p = p->parent)
            runsItsCode = p->boundLife == life;
        if (runsItsCode) Stop(s);
    }
}

void Engine::Enlist(WaitList which, TaskPromiseBase& p, std::coroutine_handle<> h, double time,
                    std::unique_ptr<WaitCondition> condition) {
    TaskState* s = p.root;
    std::vector<Waiting>& list = ListOf(which);
    if (s) {
        s->current = &p;
        // A task waits in one place at a time. Its older entry is blanked, not erased, so the
        // slots of the other entries stay right.
        if (s->waitList) ForgetWaiting(*s);
        s->waitList = which;
        s->waitSlot = static_cast<std::uint32_t>(list.size());
    }
    list.push_back({s, &p, h, time, frameCount_, std::move(condition)});
}

void Engine::ForgetWaiting(TaskState& s) {
    std::vector<Waiting>& list = ListOf(static_cast<WaitList>(s.waitList));
    if (s.waitSlot < list.size() && list[s.waitSlot].state == &s) list[s.waitSlot].state = nullptr;
    s.waitList = kNotWaiting;
}

void Engine::ScheduleNextFrame(TaskPromiseBase& p, std::coroutine_handle<> h) {
    Enlist(kNextFrame, p, h, 0, nullptr);
}
void Engine::ScheduleEndOfFrame(TaskPromiseBase& p, std::coroutine_handle<> h) {
    Enlist(kEndOfFrame, p, h, 0, nullptr);
}
// Shares the next-frame list, so even a time already reached waits for a later frame.
void Engine::ScheduleAt(TaskPromiseBase& p, std::coroutine_handle<> h, double time) {
    Enlist(kNextFrame, p, h, time, nullptr);
}
void Engine::ScheduleWhen(TaskPromiseBase& p, std::coroutine_handle<> h, std::function<bool()> condition,
                          std::function<bool()> abandoned) {
    Enlist(kNextFrame, p, h, 0,
           std::make_unique<WaitCondition>(WaitCondition{std::move(condition), std::move(abandoned)}));
}

void Engine::ResumeWaiting(TaskState* s, std::coroutine_handle<> h, bool stop) {
    // The frame runs code of an object that is gone (or waits on an operation that is): stop the
    // task rather than resume it in freed memory.
    if (stop) {
        Stop(s->shared_from_this());
        return;
    }
    // While this is set, a Stop from inside the task only sets stopRequested, which is acted on
    // below.
    s->running = true;
    h.resume();
    s->running = false;
    if (s->stopRequested || (s->root && s->root.done())) FinishIfDone(s->shared_from_this());
}

void Engine::RunWaiting(WaitList which, bool all) {
    std::vector<Waiting>& list = ListOf(which);
    // Fixed at entry: a task that suspends again during this pass waits for the next one. Without
    // this, a pass with all set could resume the same task endlessly.
    const std::size_t count = list.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // By index: a resumed task may add entries, and the list may move.
        TaskState* s = list[i].state;
        if (!s) continue;
        if (s->finished) {
            s->waitList = kNotWaiting;
            continue;
        }
        Waiting& w = list[i];
        const WaitCondition* c = w.condition.get();
        const bool gone = w.promise->BoundObjectGone() || (c && c->abandoned && c->abandoned());
        // gone comes before the condition, so a condition is not called once its object is gone. A
        // waiter enlisted in frame 7 can be ready from frame 8.
        const bool ready =
            all || gone ||
            (w.frame < frameCount_ && time_ >= w.time && (!c || !c->condition || c->condition()));
        if (!ready) {
            // Closes gaps and keeps the order: if entries 0 and 2 still wait and 1 was resumed,
            // entry 2 moves to slot 1.
            if (kept != i) {
                list[kept] = std::move(list[i]);
                list[i].state = nullptr;
                s->waitSlot = static_cast<std::uint32_t>(kept);
            }
            ++kept;
            continue;
        }
        // All that is needed is taken out of w before resuming, since the task may add entries and
        // leave w dangling.
        const std::coroutine_handle<> h = w.handle;
        w.state = nullptr;
        w.condition.reset();
        s->waitList = kNotWaiting;
        ResumeWaiting(s, h, gone);
    }
    // Waiters that were not ready keep their place ahead of those that suspended just now.
    for (std::size_t i = count; i < list.size(); ++i) {
        if (!list[i].state) continue;
        if (kept != i) {
            list[kept] = std::move(list[i]);
            list[i].state = nullptr;
            list[kept].state->waitSlot = static_cast<std::uint32_t>(kept);
        }
        ++kept;
    }
    list.resize(kept);
}

void Engine::RunTasks() {
    RunWaiting(kNextFrame, false);
}

void Engine::RunEndOfFrame() {
    RunWaiting(kEndOfFrame, true);
}
