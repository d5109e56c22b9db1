#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One request as a route handler sees it: plain values, no library types, so a handler can be
// written and tested without the server. The server fills it in only once the whole request (head
// and body) has been read within its limits.
struct HttpRequest {
    std::string method;  // as sent, "GET", "POST", ...; HEAD reaches the GET route
    std::string target;  // as sent: path and query
    std::string path;    // percent-decoded path, without the query
    std::string query;   // the raw text after '?', without it
    std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
    std::string body;
    std::string peerAddress;  // "127.0.0.1", "::1", ...
    std::string route;        // the path or prefix of the route that matched, as it was added
    bool secure = false;      // arrived over TLS

    // The value of the first header named `name` (compared without case); empty when there is none.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
    // The percent-decoded value of query parameter `name` ('+' read as a blank); empty when absent.
    std::string QueryParameter(std::string_view name) const;

    // "%41b%2F" -> "Ab/"; false for a '%' not followed by two hex digits.
    static bool PercentDecode(std::string_view in, std::string& out, bool plusIsBlank);
};
