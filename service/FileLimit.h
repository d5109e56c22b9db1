#pragma once

#include <cstdint>
#include <string>

// The open-file limit a service needs for its connection cap. Each connection holds its socket
// and, while a file is sent, that file; the rest (listening socket, database, logs, mail) is a
// small fixed share. Distributions start processes with a soft limit of 1,024, far below what a
// cap of thousands needs, while the hard limit usually allows it: the soft limit is raised at start
// as far as the hard limit lets it, and the outcome said in one line.
struct FileLimit {
    std::uint64_t before = 0;  // the soft limit found
    std::uint64_t after = 0;   // the soft limit now
    std::uint64_t hard = 0;
    std::uint64_t needed = 0;

    static std::uint64_t NeededFor(int maxConnections) {
        return 2 * static_cast<std::uint64_t>(maxConnections > 0 ? maxConnections : 0) + 64;
    }
    // Raises the soft limit toward `needed`, never past the hard limit and never down.
    static FileLimit Raise(std::uint64_t needed);

    bool enough() const { return after >= needed; }
    // "open files: limit raised from 1024 to 8256 for 4096 connections", or what falls short.
    std::string Describe(int maxConnections) const;
};
