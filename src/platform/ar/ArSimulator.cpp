/*
 * Keeps the set of found target names and fires targetFound or targetLost only when that set
 * changes. Names go through Resolve first, so an empty name acts on the default target. The set is
 * updated before the event fires, so a listener that asks IsTracked sees the new state.
 */
#include "ar/ArSimulator.h"

#include "core/Debug.h"

namespace {
ArSimulator* g_current = nullptr;
}

ArSimulator::ArSimulator() : previous_(g_current) {
    g_current = this;
}

ArSimulator::~ArSimulator() {
    // Simulators normally end in reverse order of creation; one ending out of order must not leave
    // a dangling current pointer.
    if (g_current == this) g_current = previous_;
}

ArSimulator* ArSimulator::Current() {
    return g_current;
}

bool ArSimulator::FireFound(const std::string& name) {
    std::string target = Resolve(name);
    // insert reports whether the name was new, so finding a target twice stops here.
    if (!tracked_.insert(target).second) return false;
    Debug::Log("AR target found: " + (target.empty() ? std::string("(current target)") : target));
    targetFound.Invoke(target);
    return true;
}

bool ArSimulator::FireLost(const std::string& name) {
    std::string target = Resolve(name);
    if (tracked_.erase(target) == 0) return false;
    Debug::Log("AR target lost: " + (target.empty() ? std::string("(current target)") : target));
    targetLost.Invoke(target);
    return true;
}

void ArSimulator::FireToggle(const std::string& name) {
    if (IsTracked(name))
        FireLost(name);
    else
        FireFound(name);
}

bool ArSimulator::IsTracked(const std::string& name) const {
    return tracked_.count(Resolve(name)) > 0;
}
