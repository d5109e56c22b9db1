#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Task.h"

// Work that finishes on a later frame (scene loads, web requests). Tasks await it with
// `co_await op`; others subscribe with OnCompleted.
//
// - An operation ends once, either done (Complete) or failed (Fail, with a message saying what went
//   wrong). A failed operation is done as well: isDone() is true, failed() tells the two apart and
//   errorMessage() says why. Scene loads and unloads fail when the scene cannot be built or is gone.
//   An operation type with an outcome of its own (WebRequest::result()) may report failure there
//   instead; read that type's own result.
// - Completion callbacks run in the order they were added, when the operation ends (at once when
//   added to an ended one). A callback that throws is logged; the others still run.
// - `co_await op` resumes the task in the task phase of the first later frame on which the
//   operation has ended, and yields true unless it ended through Fail.
// - `co_await sharedOp` (a std::shared_ptr) keeps the operation alive while the task waits. Awaiting
//   a null one resumes on the next frame and yields false.
// - `co_await op` on a reference watches the operation without owning it: when the operation is
//   destroyed while the task waits (a manager that held it dropped it), the task is stopped, as
//   StopCoroutine would, on the next task phase; it never resumes and its frames are freed.
class AsyncOperation {
public:
    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;
    virtual ~AsyncOperation() = default;

    virtual bool isDone() const { return done_; }
    virtual float progress() const { return done_ ? 1.0f : progress_; }
    bool failed() const { return failed_; }
    // Why the operation failed; empty unless it did.
    const std::string& errorMessage() const { return error_; }

    // Runs `fn` when the operation ends (at once, if it already has).
    void OnCompleted(std::function<void(AsyncOperation&)> fn);

    // Called by whoever does the work. Each ends the operation once; later calls do nothing.
    void SetProgress(float p) { progress_ = p; }
    void Complete();
    void Fail(std::string message);

    // What a reference await watches: expires when the operation is destroyed.
    std::weak_ptr<const void> LifeToken() const { return life_; }

private:
    void RunCallback(const std::function<void(AsyncOperation&)>& fn);

    bool done_ = false;
    bool failed_ = false;
    float progress_ = 0.0f;
    std::string error_;
    std::vector<std::function<void(AsyncOperation&)>> completed_;
    std::shared_ptr<const char> life_ = std::make_shared<const char>('\0');
};

// The awaiter behind `co_await op`.
class AsyncOperationAwaiter {
public:
    // Watches `op` without owning it.
    explicit AsyncOperationAwaiter(AsyncOperation& op);
    // Keeps `op` alive while waiting; a null `op` waits one frame.
    explicit AsyncOperationAwaiter(std::shared_ptr<AsyncOperation> op);

    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        wait_.await_suspend(h);
    }
    bool await_resume() const;

private:
    AsyncOperation* op_ = nullptr;
    std::shared_ptr<AsyncOperation> owned_;
    std::weak_ptr<const void> life_;
    WaitUntil wait_;
};

inline AsyncOperationAwaiter operator co_await(AsyncOperation& op) {
    return AsyncOperationAwaiter(op);
}
inline AsyncOperationAwaiter operator co_await(const std::shared_ptr<AsyncOperation>& op) {
    return AsyncOperationAwaiter(op);
}
