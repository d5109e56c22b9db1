#pragma once

#include <string_view>

// Tells the service manager about the service's state, as systemd's Type=notify expects: one
// datagram ("READY=1", "STOPPING=1", "STATUS=...") to the unix socket named by $NOTIFY_SOCKET (a
// path, or an abstract name written with a leading '@'). Does nothing when the variable is unset,
// so the service runs the same without systemd. False when the message could not be sent.
bool SystemdNotify(std::string_view state);
