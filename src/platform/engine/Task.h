#pragma once

#include <concepts>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/Object.h"

class Behaviour;
class Engine;
struct TaskState;

// A cooperative task: a C++20 coroutine resumed by the engine once per frame. `Task` ends without
// a value and is what Behaviour::StartCoroutine runs; `TaskOf<T>` is the form for child tasks that
// end with a value, which the awaiting task receives from `co_await`.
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
//  - A task is tied to the objects whose code it runs: a coroutine whose first parameter is an
//    Object (component, behaviour, scene object) taken by reference — which is what the object of a
//    member coroutine is — is watched through that object. When the object is destroyed, the whole
//    task that runs the frame (its root and every child) is stopped as if by StopCoroutine, even
//    when a different behaviour started it: at once when the object is a behaviour being destroyed
//    (before its memory goes), otherwise at the latest before the frame would be resumed. Objects
//    reached in other ways (captured by a lambda, passed by pointer or in later parameters) are not
//    watched; hold them as Ref<T> and test them.
//  - A frame destroyed while its AsyncOperation is awaited (see AsyncOperation.h) ends the waiting
//    task in the same way.
//
// TaskOf<T> (child tasks that return a value):
//  - `T value = co_await child;` runs the child at once, like a Task child, and yields the value it
//    gave to `co_return` (moved out). The parent resumes at once when the child ends.
//  - It runs only as a child: StartCoroutine takes a Task, and a TaskOf<T> that is never awaited
//    never runs and frees its frame when dropped.
//  - Stopping the task that awaits it destroys the child's frame as well; no value is produced and
//    the parent is never resumed.
//  - An exception escaping the child is rethrown by `co_await` in the parent, which may catch it;
//    uncaught, it ends the parent as any exception does.
//  - Every path through a TaskOf<T> body ends in `co_return value;`: C++ leaves flowing off the end
//    of a value coroutine undefined and g++ does not warn, so write the last `co_return` even after a
//    loop that cannot end. T must be move-constructible.
//  - Awaiting the same TaskOf<T> twice yields the value once: a second `co_await` of an ended child
//    throws std::logic_error.

// What every frame of a task carries, whatever it returns.
struct TaskPromiseBase {
    TaskState* root = nullptr;             // the started task this frame belongs to
    TaskPromiseBase* parent = nullptr;     // the frame awaiting this one, if any
    std::coroutine_handle<> parentHandle;  // ... and its handle
    bool parentSuspended = false;          // the parent is suspended waiting for us
    std::exception_ptr exception;
    std::shared_ptr<ObjectLife> boundLife;  // the object whose code this frame runs, if any

    TaskPromiseBase() = default;
    // The coroutine's parameters, as lvalues; for a member coroutine the first is its object.
    template <class First, class... Rest>
    explicit TaskPromiseBase(First& first, Rest&...) {
        if constexpr (requires {
                          { first.Life() } -> std::convertible_to<const std::shared_ptr<ObjectLife>&>;
                      })
            boundLife = first.Life();
    }

    // True when the object this frame or any frame awaiting it runs the code of is gone.
    bool BoundObjectGone() const {
        for (const TaskPromiseBase* p = this; p; p = p->parent)
            if (p->boundLife && !p->boundLife->target) return true;
        return false;
    }

    std::suspend_always initial_suspend() noexcept { return {}; }
    void unhandled_exception() { exception = std::current_exception(); }

    // Frames come from the task pool (engine/TaskPool.h). Live coroutine frames are counted so
    // tests can prove stopped tasks free everything.
    static void* operator new(std::size_t n);
    static void operator delete(void* p, std::size_t n) noexcept;
};

namespace task_detail {
// The frame reached its end: its parent, if any, is the task's innermost live frame again.
void FrameEnded(TaskPromiseBase& frame) noexcept;
}  // namespace task_detail

// At the end of a frame: hand control back to the parent that waits for it, if any.
struct TaskFinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
        TaskPromiseBase& p = h.promise();
        task_detail::FrameEnded(p);
        if (p.parentSuspended) return p.parentHandle;
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

namespace task_detail {
// Adopts `child` into the task of `parent` and runs it at once; true when the parent must suspend.
bool RunChild(TaskPromiseBase& child, std::coroutine_handle<> childHandle, TaskPromiseBase& parent,
              std::coroutine_handle<> parentHandle);
}  // namespace task_detail

class Task {
public:
    struct promise_type : TaskPromiseBase {
        using TaskPromiseBase::TaskPromiseBase;
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        TaskFinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
    };
    using Handle = std::coroutine_handle<promise_type>;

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
    template <class P>
    bool await_suspend(std::coroutine_handle<P> parent) {
        return task_detail::RunChild(h_.promise(), h_, parent.promise(), parent);
    }
    void await_resume() {
        if (h_ && h_.promise().exception) std::rethrow_exception(h_.promise().exception);
    }

    static long LiveFrames();

private:
    Handle h_;
};

template <class T>
class [[nodiscard]] TaskOf {
    static_assert(!std::is_void_v<T> && !std::is_reference_v<T>,
                  "TaskOf<T> carries a value; use Task for none");

public:
    struct promise_type : TaskPromiseBase {
        using TaskPromiseBase::TaskPromiseBase;
        std::optional<T> value;
        TaskOf get_return_object() {
            return TaskOf(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        TaskFinalAwaiter final_suspend() noexcept { return {}; }
        template <class U = T>
        requires std::constructible_from<T, U&&>
        void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    TaskOf() = default;
    explicit TaskOf(Handle h) : h_(h) {}
    TaskOf(TaskOf&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    TaskOf& operator=(TaskOf&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    TaskOf(const TaskOf&) = delete;
    TaskOf& operator=(const TaskOf&) = delete;
    ~TaskOf() {
        if (h_) h_.destroy();
    }

    bool valid() const { return static_cast<bool>(h_); }

    bool await_ready() const noexcept { return !h_ || h_.done(); }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> parent) {
        return task_detail::RunChild(h_.promise(), h_, parent.promise(), parent);
    }
    T await_resume() {
        if (!h_) throw std::logic_error("awaited an empty TaskOf");
        auto& p = h_.promise();
        if (p.exception) std::rethrow_exception(p.exception);
        if (!p.value) throw std::logic_error("awaited a TaskOf whose value was already taken");
        T out = std::move(*p.value);
        p.value.reset();
        return out;
    }

private:
    Handle h_;
};

// Awaitables. They work in any task frame (Task or TaskOf<T>).
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Schedule(h.promise(), h);
    }
    void await_resume() const noexcept {}
    static void Schedule(TaskPromiseBase& p, std::coroutine_handle<> h);
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Schedule(h.promise(), h);
    }
    void await_resume() const noexcept {}
    static void Schedule(TaskPromiseBase& p, std::coroutine_handle<> h);
};

struct Seconds {
    double seconds = 0;
    explicit Seconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Schedule(h.promise(), h);
    }
    void await_resume() const noexcept {}
    void Schedule(TaskPromiseBase& p, std::coroutine_handle<> h);
};

struct WaitUntil {
    std::function<bool()> condition;
    // When set and true on a frame, the waiting task is stopped instead of resumed (the thing it
    // waited for is gone).
    std::function<bool()> abandoned;
    explicit WaitUntil(std::function<bool()> c, std::function<bool()> a = {})
        : condition(std::move(c)), abandoned(std::move(a)) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Schedule(h.promise(), h);
    }
    void await_resume() const noexcept {}
    void Schedule(TaskPromiseBase& p, std::coroutine_handle<> h);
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
