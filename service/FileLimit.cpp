/*
 * Raises the process's soft limit on open files towards a needed number and words the outcome for
 * a log. Raise records the limits before and after, and Describe reads them.
 */
#include "service/FileLimit.h"

#include <sys/resource.h>

#include <algorithm>

FileLimit FileLimit::Raise(std::uint64_t needed) {
    FileLimit out;
    out.needed = needed;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return out;
    out.before = out.after = limit.rlim_cur;
    out.hard = limit.rlim_max;
    // The limit is only ever raised; one already high enough is left alone.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        rlimit raised = limit;
        // The soft limit cannot exceed the hard one: needing 2064 under a hard limit of 1024 gives
        // 1024.
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min<rlim_t>(needed, limit.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) out.after = raised.rlim_cur;
    }
    return out;
}

std::string FileLimit::Describe(int maxConnections) const {
    const std::string cap = std::to_string(maxConnections) + " connections";
    if (after >= needed) {
        if (after == before) return "open files: limit " + std::to_string(after) + ", enough for " + cap;
        return "open files: limit raised from " + std::to_string(before) + " to " + std::to_string(after) +
               " for " + cap;
    }
    // Two descriptors a connection, less the fixed share.
    const std::uint64_t serves = after > 64 ? (after - 64) / 2 : 0;
    // With a limit of 1024 this reports (1024 - 64) / 2 = 480 connections; at 64 or below it
    // reports 0, which avoids unsigned wraparound.
    return "open files: limit " + std::to_string(after) + " (hard limit " + std::to_string(hard) +
           ") is below the " + std::to_string(needed) + " that " + cap + " need; at least " +
           std::to_string(serves) + " connections can be served at once, later ones get 503";
}
