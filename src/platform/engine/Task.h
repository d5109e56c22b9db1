#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

class Behaviour;
class Engine;
struct TaskState;

// A cooperative task: a C++20 coroutine resumed by the engine once per frame.
//
// Scheduling guarantees (pinned by the engine tests):
//  - A task started with Behaviour::StartCoroutine runs at once, inside that call, up to its first
//    suspension. A Task that is never started or awaited never runs.
//  - `co_await NextFrame{}` resumes in the task phase of the next frame (after every Update).
//  - `co_await EndOfFrame{}` resumes after rendering of the current frame (or the next one when
//    awaited from an end-of-frame resume).
//  - `co_await Seconds{s}` resumes in the task phase of the first frame whose Time::time has reached
//    the time of the await plus s; never in the frame of the await.
//  - `co_await WaitUntil{pred}` and `co_await op` (an AsyncOperation) resume in the task phase of the
//    first later frame on which the condition holds.
//  - `co_await childTask` runs the child at once; the parent resumes the moment the child ends, in
//    the same frame and phase (at once when the child ends without suspending).
//  - Within one phase, tasks resume in the order they suspended.
//  - Stopping a task (StopCoroutine, StopAllCoroutines, the object deactivated in the hierarchy or
//    destroyed) destroys its coroutine frames and those of its children, releasing what they hold.
//    A stop requested while the task is running (from inside itself, or from something it called)
//    takes effect as soon as it suspends; it is never resumed again.
//  - An exception escaping a task is logged as an error and ends it (and, through a parent that
//    awaited it, its parent).
class Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        TaskState* root = nullptr;           // the started task this frame belongs to
        std::coroutine_handle<> parent;      // the task awaiting this one, if any
        bool parentSuspended = false;        // the parent is suspended waiting for us
        std::exception_ptr exception;

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { exception = std::current_exception(); }

        // Live coroutine frames are counted so tests can prove stopped tasks free everything.
        static void* operator new(std::size_t n);
        static void operator delete(void* p, std::size_t n) noexcept;
    };

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (h_) h_.destroy();
    }

    bool valid() const { return static_cast<bool>(h_); }
    Handle release() { return std::exchange(h_, {}); }

    // Awaiting a task runs it as a child of the awaiting task.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    bool await_suspend(Handle parent);
    void await_resume();

    static long LiveFrames();

private:
    Handle h_;
};

// Awaitables.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

struct Seconds {
    double seconds = 0;
    explicit Seconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

// A handle to a started task; inert once the task has finished or been stopped.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::weak_ptr<TaskState> s) : state_(std::move(s)) {}
    // True while the task has neither finished nor been stopped.
    bool running() const;
    explicit operator bool() const { return running(); }
    const std::weak_ptr<TaskState>& state() const { return state_; }

private:
    std::weak_ptr<TaskState> state_;
};
