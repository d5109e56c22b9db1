/*
 * Estimates a transfer's remaining time from its average pace since Begin, and words it for
 * display.
 */
#include "content/TimeLeft.h"

#include <cmath>

void TimeLeft::Begin(double done, double now) {
    startDone_ = done;
    startTime_ = now;
    begun_ = true;
}

std::optional<double> TimeLeft::Seconds(double done, double total, double now) const {
    const double elapsed = now - startTime_;
    const double gained = done - startDone_;
    if (!begun_ || elapsed < 1.0 || gained <= 0 || total <= 0) return std::nullopt;
    const double rest = total > done ? total - done : 0;
    // Begun at 200 and now, 10 seconds later, at 700 of 1200: 500 gained is 50 a second, so the
    // remaining 500 take 10 seconds.
    return rest / (gained / elapsed);
}

std::string TimeLeft::Text(double seconds) {
    // Written as a negation so that NaN becomes 0 as well.
    if (!(seconds >= 0)) seconds = 0;
    if (seconds < 60) return "Less than a minute left";
    // Rounded up before splitting into hours, so 3,541 seconds gives 60 minutes and reads "About 1
    // hour left".
    const auto minutes = static_cast<long long>(std::ceil(seconds / 60.0));
    if (minutes < 60)
        return "About " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") + " left";
    const long long hours = minutes / 60, rest = minutes % 60;
    std::string text = "About " + std::to_string(hours) + (hours == 1 ? " hour" : " hours");
    if (rest > 0) text += " " + std::to_string(rest) + (rest == 1 ? " minute" : " minutes");
    return text + " left";
}
