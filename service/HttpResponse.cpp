/*
 * Builds text and typed responses, edits and finds their headers without regard to case, and
 * closes the descriptor behind a file response.
 */
#include "service/HttpResponse.h"

#include <strings.h>
#include <unistd.h>

OpenFile::~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
}

HttpResponse HttpResponse::Text(int status, std::string_view text) {
    std::string body(text);
    // Empty text becomes a single newline, so the body has at least one byte.
    if (body.empty() || body.back() != '\n') body.push_back('\n');
    return Content(status, std::move(body), "text/plain; charset=utf-8");
}

HttpResponse HttpResponse::Content(int status, std::string body, std::string_view contentType) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::string(contentType));
    return r;
}

// Replaces the first match in place, keeping the name's existing spelling and position; further
// headers of that name, if added directly, stay.
void HttpResponse::SetHeader(std::string name, std::string value) {
    for (auto& h : headers) {
        if (h.first.size() == name.size() && ::strncasecmp(h.first.data(), name.data(), name.size()) == 0) {
            h.second = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
}

std::string HttpResponse::Header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (n.size() == name.size() && ::strncasecmp(n.data(), name.data(), name.size()) == 0) return v;
    return {};
}
