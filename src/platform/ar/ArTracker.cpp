/*
 * Keeps the current-tracker pointer: constructing a tracker installs it, and destroying the
 * current one restores its predecessor.
 */
#include "ar/ArTracker.h"

namespace {
ArTracker* g_current = nullptr;
}

ArTracker::ArTracker() : previous_(g_current) {
    g_current = this;
}

ArTracker::~ArTracker() {
    if (g_current == this) g_current = previous_;
}

ArTracker* ArTracker::Current() {
    return g_current;
}
