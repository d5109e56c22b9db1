/*
 * Ends an operation, tells its subscribers, and lets a task wait on one. Fail records the failure
 * and then goes through Complete, so both endings share one path that sets done_ and runs the
 * stored callbacks. A life token, which expires with the operation, guards the callback loop and a
 * task that waits without owning.
 */
#include "engine/AsyncOperation.h"

#include <exception>
#include <utility>

#include "core/Debug.h"

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> fn) {
    if (done_)
        RunCallback(fn);
    else
        completed_.push_back(std::move(fn));
}

void AsyncOperation::RunCallback(const std::function<void(AsyncOperation&)>& fn) {
    try {
        fn(*this);
    } catch (const std::exception& e) {
        Debug::LogError(std::string("An operation's completion callback threw: ") + e.what());
    } catch (...) {
        Debug::LogError("An operation's completion callback threw an unknown exception");
    }
}

void AsyncOperation::Complete() {
    if (done_) return;
    done_ = true;
    progress_ = 1.0f;
    // Moved to a local, so the loop can go on reading the list after a callback has destroyed the
    // operation; a callback that subscribes again finds done_ set and runs at once.
    auto callbacks = std::move(completed_);
    completed_.clear();
    // A callback may drop the last owner of this operation; the rest are then not called with it.
    std::weak_ptr<const char> alive = life_;
    for (auto& fn : callbacks) {
        if (alive.expired()) return;
        RunCallback(fn);
    }
}

void AsyncOperation::Fail(std::string message) {
    if (done_) return;
    // Set before Complete, whose callbacks may ask failed() and errorMessage().
    failed_ = true;
    error_ = std::move(message);
    Complete();
}

AsyncOperationAwaiter::AsyncOperationAwaiter(AsyncOperation& op)
    : op_(&op),
      life_(op.LifeToken()),
      wait_([target = &op, life = life_] { return !life.expired() && target->isDone(); },
            [life = life_] { return life.expired(); }) {}

AsyncOperationAwaiter::AsyncOperationAwaiter(std::shared_ptr<AsyncOperation> op)
    : op_(op.get()),
      owned_(op),
      life_(op ? op->LifeToken() : std::weak_ptr<const void>()),
      wait_([op] { return !op || op->isDone(); }) {}

bool AsyncOperationAwaiter::await_resume() const {
    if (!op_) return false;
    if (!owned_ && life_.expired()) return false;
    return !op_->failed();
}
