#pragma once

#include <array>
#include <functional>

#include "engine/Component.h"
#include "kit/MainPanelEnum.h"

// The load operation of each main-scene panel, by panel id. Each subsystem's builder fills the
// entries of the panels it builds; the panel switcher runs the entry of the panel it shows, so it
// knows the panels by id only.
class MainPanelLoads {
public:
    // Replaces the load of `panel`; values outside the enumeration are ignored.
    void Set(MainPanelEnum panel, std::function<void()> load) {
        if (auto* slot = Slot(panel)) *slot = std::move(load);
    }
    // Runs the load of `panel`; false when it has none.
    bool Run(MainPanelEnum panel) const {
        const auto* slot = Slot(panel);
        if (!slot || !*slot) return false;
        (*slot)();
        return true;
    }

private:
    using Load = std::function<void()>;
    Load* Slot(MainPanelEnum panel) {
        int i = static_cast<int>(panel);
        return i >= 0 && i < kMainPanelCount ? &loads_[i] : nullptr;
    }
    const Load* Slot(MainPanelEnum panel) const { return const_cast<MainPanelLoads*>(this)->Slot(panel); }
    std::array<Load, kMainPanelCount> loads_;
};

// The load of a panel: `load` on `controller` while the controller lives.
template <class T>
std::function<void()> LoadOf(T* controller, void (T::*load)()) {
    Ref<T> ref(controller);
    return [ref, load] {
        if (T* c = ref.get()) (c->*load)();
    };
}
