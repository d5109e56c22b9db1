#pragma once

#include <optional>
#include <string>

// A download's time left, from the pace it has kept since it began: what is still to come over
// the bytes per second so far. Quiet for its first second (and while nothing has arrived), when
// any figure would be a guess; bytes that were already there (a resumed file) are not pace.
class TimeLeft {
public:
    // A new count from `done` of `total` at `now` (seconds).
    void Begin(double done, double now);
    // Seconds still to go once the pace is known; none before.
    std::optional<double> Seconds(double done, double total, double now) const;
    // "About 3 minutes left", "About 1 hour 20 minutes left", "Less than a minute left": rounded
    // up to what a glance needs.
    static std::string Text(double seconds);

private:
    double startDone_ = 0, startTime_ = 0;
    bool begun_ = false;
};
