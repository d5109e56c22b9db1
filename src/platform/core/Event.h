#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A list of listeners run in the order they were added. Listeners added while it runs wait for the
// next Invoke; a listener removed while it runs is not called. Copying an event copies no listeners:
// listeners are bound at run time to the object they were added to.
template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) {}
    Event& operator=(const Event&) { return *this; }

    ~Event() { RemoveAllListeners(); }

    int AddListener(Listener fn) {
        listeners_.push_back({++lastId_, std::make_shared<Slot>(Slot{std::move(fn), true})});
        return lastId_;
    }
    void RemoveListener(int id) {
        std::erase_if(listeners_, [id](const Entry& e) {
            if (e.id == id) e.slot->live = false;
            return e.id == id;
        });
    }
    void RemoveAllListeners() {
        for (auto& e : listeners_) e.slot->live = false;
        listeners_.clear();
    }
    std::size_t GetListenerCount() const { return listeners_.size(); }

    // Safe even when a listener destroys the event's owner: the snapshot keeps the slots alive.
    void Invoke(Args... args) const {
        auto snapshot = listeners_;
        for (const auto& e : snapshot)
            if (e.slot->live) e.slot->fn(args...);
    }

private:
    struct Slot {
        Listener fn;
        bool live;
    };
    struct Entry {
        int id;
        std::shared_ptr<Slot> slot;
    };
    std::vector<Entry> listeners_;
    int lastId_ = 0;
};
