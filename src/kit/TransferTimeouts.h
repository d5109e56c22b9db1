#pragma once

#include <functional>
#include <memory>

#include "engine/Task.h"

class WebRequest;

// How long the app's requests of its content hosts (the catalogue and language file at start-up,
// version files, token exchanges, package files, position pictures) wait before they count as
// failed. Two limits, both settings:
//
//  - connectTimeoutSeconds (default 30): from sending until the first byte of an answer.
//  - stallTimeoutSeconds (default 60): after that, the longest gap without a new byte.
//
// There is deliberately no limit on a transfer's total length: a large package over a slow but
// steady line takes as long as it takes. 0 turns a limit off. A request that runs out of time is
// aborted and ends as a connection error, like any other network failure.
//
// The limits are kept in real time, not in the engine's time: under a manual clock (headless
// scripts, tests) the engine's time can run far ahead of the wire, and a transfer whose bytes are
// still arriving must not be given up for it; a host that never answers is given up after the
// same real seconds either way.
class TransferTimeouts {
public:
    static constexpr const char* kConnectTimeoutSeconds = "connectTimeoutSeconds";
    static constexpr const char* kStallTimeoutSeconds = "stallTimeoutSeconds";
    static constexpr long long kDefaultConnectTimeoutSeconds = 30;
    static constexpr long long kDefaultStallTimeoutSeconds = 60;

    static double ConnectTimeoutSeconds();
    static double StallTimeoutSeconds();

    // Sends `request` and waits for it under both limits, passing its progress (0..1) to
    // `onProgress` on every frame while it runs.
    static Task Send(std::shared_ptr<WebRequest> request, std::function<void(float)> onProgress = nullptr);
};
