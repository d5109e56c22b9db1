/*
 * Connects coroutine frames to the engine that resumes them. Frames come from the task pool and
 * are counted, an awaited child is adopted into its parent's root and run on the spot, and the
 * wait types hand their frame to the engine for later. The root's `current` follows the innermost
 * live frame, down in RunChild and back up in FrameEnded.
 */
#include "engine/Engine.h"

#include <atomic>

#include "core/Debug.h"
#include "engine/TaskPool.h"

// Task plumbing: frame counting, child runs, awaitables, handles.

namespace {
std::atomic<long> g_liveFrames{0};
}  // namespace

void* TaskPromiseBase::operator new(std::size_t n) {
    void* frame = task_pool::Allocate(n);
    ++g_liveFrames;
    return frame;
}

void TaskPromiseBase::operator delete(void* p, std::size_t n) noexcept {
    --g_liveFrames;
    task_pool::Deallocate(p, n);
}

long Task::LiveFrames() {
    return g_liveFrames.load();
}

namespace task_detail {
void FrameEnded(TaskPromiseBase& frame) noexcept {
    if (frame.root && frame.root->current == &frame) frame.root->current = frame.parent;
}

bool RunChild(TaskPromiseBase& child, std::coroutine_handle<> childHandle, TaskPromiseBase& parent,
              std::coroutine_handle<> parentHandle) {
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
    if (childHandle.done()) {
        if (child.root) child.root->current = &parent;
        return false;
    }
    // Set only once the child has suspended: were it true during the resume above, a child ending
    // at once would resume the parent from inside this call. From here on TaskFinalAwaiter passes
    // control to parentHandle.
    child.parentSuspended = true;
    return true;
}
}  // namespace task_detail

namespace {
Engine& EngineOf(const TaskPromiseBase& p) {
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
    // A wait of 2.5 begun at time 10.0 is due at 12.5.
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
    // The engine forgets the wait before the frame it would resume is destroyed. Child Task
    // objects held in the root frame are destroyed with it, and their frames too.
    if (waitList && engine) engine->ForgetWaiting(*this);
    if (root) root.destroy();
}
