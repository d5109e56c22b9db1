#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/Task.h"

// Work that finishes on a later frame (scene loads, web requests). Tasks await it with
// `co_await op`; others subscribe to `completed`.
class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    virtual bool isDone() const { return done_; }
    virtual float progress() const { return done_ ? 1.0f : progress_; }

    // Runs `fn` when the operation completes (at once, if it already has).
    void OnCompleted(std::function<void(AsyncOperation&)> fn) {
        if (done_)
            fn(*this);
        else
            completed_.push_back(std::move(fn));
    }

    // Called by whoever does the work.
    void SetProgress(float p) { progress_ = p; }
    void Complete() {
        if (done_) return;
        done_ = true;
        progress_ = 1.0f;
        auto callbacks = std::move(completed_);
        completed_.clear();
        for (auto& fn : callbacks) fn(*this);
    }

private:
    bool done_ = false;
    float progress_ = 0.0f;
    std::vector<std::function<void(AsyncOperation&)>> completed_;
};

// `co_await op` or `co_await sharedOp`: resumes in the task phase of the first frame after it is done.
inline WaitUntil operator co_await(AsyncOperation& op) {
    return WaitUntil([&op] { return op.isDone(); });
}
inline WaitUntil operator co_await(const std::shared_ptr<AsyncOperation>& op) {
    return WaitUntil([op] { return op->isDone(); });
}
