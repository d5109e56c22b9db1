#pragma once

#include <chrono>

// Where frame time comes from: the system clock in the app, a manual clock in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;  // seconds since an arbitrary start
};

class SystemClock : public Clock {
public:
    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class ManualClock : public Clock {
public:
    double Now() const override { return now_; }
    void Advance(double seconds) { now_ += seconds; }
    void Set(double seconds) { now_ = seconds; }

private:
    double now_ = 0;
};

// Frame timing of the current engine.
namespace Time {
double time();       // seconds since the engine started, at the start of this frame
float deltaTime();   // seconds between the starts of the previous and this frame
long frameCount();   // frames started so far
}  // namespace Time
