#pragma once

#include <string>

// Whether a TCP connection to host:port opens within `timeoutMs` (the readiness check of a peer the
// service depends on, such as the mail server). Nothing is sent; the connection is closed at once.
// False with `why` (the address and the system's reason) otherwise.
bool TcpReachable(const std::string& host, int port, int timeoutMs, std::string* why);
