/*
 * Sends both kinds of line to one process-wide sink, or to the logger while none is set; a capture
 * installs itself as that sink for its lifetime.
 */
#include "core/Debug.h"

#include <mutex>

#include "core/Logger.h"

namespace {
std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}
Debug::Sink& CurrentSink() {
    static Debug::Sink sink;
    return sink;
}
void Write(Debug::Kind kind, std::string_view text) {
    // Held while the sink runs, so calls to it never overlap; a sink must not log through Debug or
    // call SetSink, as the mutex is not recursive.
    std::lock_guard lock(SinkMutex());
    if (auto& sink = CurrentSink()) {
        sink(kind, text);
        return;
    }
    Logger::Write(kind == Debug::Kind::Error ? LogLevel::Error : LogLevel::Info, "app", text);
}
}  // namespace

void Debug::Log(std::string_view text) {
    Write(Kind::Log, text);
}
void Debug::LogError(std::string_view text) {
    Write(Kind::Error, text);
}

Debug::Sink Debug::SetSink(Sink sink) {
    std::lock_guard lock(SinkMutex());
    Sink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

LogCapture::LogCapture() {
    previous_ = Debug::SetSink([this](Debug::Kind kind, std::string_view text) {
        lines_.push_back({kind, std::string(text)});
    });
}

LogCapture::~LogCapture() {
    // Puts back the sink this capture replaced, so nested captures must end in reverse order of
    // creation.
    Debug::SetSink(std::move(previous_));
}

std::vector<std::string> LogCapture::Errors() const {
    std::vector<std::string> out;
    for (const auto& l : lines_)
        if (l.kind == Debug::Kind::Error) out.push_back(l.text);
    return out;
}

bool LogCapture::Contains(std::string_view fragment) const {
    for (const auto& l : lines_)
        if (l.text.find(fragment) != std::string::npos) return true;
    return false;
}
