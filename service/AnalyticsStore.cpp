#include "service/AnalyticsStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// Checks one event; empty when it is fine, otherwise what is wrong with it.
std::string EventProblem(const Json& e) {
    if (!e.is_object()) return "is not an object";
    auto name = e.find("name");
    if (name == e.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
        return "needs a non-empty string \"name\"";
    if (name->get_ref<const std::string&>().size() > 200) return "has a name longer than 200 bytes";
    auto ts = e.find("timestamp");
    if (ts == e.end() || !ts->is_number_integer() || (ts->is_number_integer() && ts->get<std::int64_t>() < 0))
        return "needs a non-negative integer \"timestamp\"";
    auto params = e.find("parameters");
    if (params == e.end() || !params->is_object()) return "needs an object \"parameters\"";
    for (const auto& [key, value] : params->items()) {
        if (key.empty()) return "has a parameter without a name";
        if (!value.is_string() && !value.is_number_integer())
            return "has parameter \"" + key + "\" that is neither text nor an integer";
    }
    return {};
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

AnalyticsStore::AnalyticsStore(std::filesystem::path file, std::size_t maxEvents)
    : file_(std::move(file)), maxEvents_(maxEvents) {}

AnalyticsStore::Answer AnalyticsStore::Store(std::string_view body, std::int64_t receivedMs) {
    auto batch = Json::parse(body, nullptr, false);
    if (batch.is_discarded() || !batch.is_object()) return {400, "batch is not a JSON object"};
    auto events = batch.find("events");
    if (events == batch.end() || !events->is_array() || events->empty())
        return {400, "batch needs a non-empty array \"events\""};
    if (events->size() > maxEvents_)
        return {413, "batch holds more than " + std::to_string(maxEvents_) + " events"};
    const Json* batchId = nullptr;
    if (auto it = batch.find("batchId"); it != batch.end()) {
        if (!it->is_string() || it->get_ref<const std::string&>().size() > 200)
            return {400, "batchId must be a string of at most 200 bytes"};
        batchId = &*it;
    }
    std::string lines;
    for (std::size_t i = 0; i < events->size(); ++i) {
        const Json& e = (*events)[i];
        std::string problem = EventProblem(e);
        if (!problem.empty()) return {400, "event " + std::to_string(i) + " " + problem};
        Json line = Json::object();
        line["receivedAt"] = receivedMs;
        if (batchId) line["batchId"] = *batchId;
        line["name"] = e["name"];
        line["timestamp"] = e["timestamp"];
        line["parameters"] = e["parameters"];
        lines += line.dump(-1, ' ', false, Json::error_handler_t::replace);
        lines += '\n';
    }

    std::lock_guard lock(mutex_);
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    const bool fresh = !std::filesystem::exists(file_, ec);
    int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0) return {500, "cannot open the analytics store"};
    if (fresh) {
        // A new file is only durable once its folder entry is.
        int dir = ::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    off_t before = ::lseek(fd, 0, SEEK_END);
    bool ok = WriteAll(fd, lines) && ::fsync(fd) == 0;
    if (!ok && before >= 0) {
        // Leave no half batch behind: a client retries the whole batch after a 500.
        if (::ftruncate(fd, before) == 0) ::fsync(fd);
    }
    ::close(fd);
    if (!ok) return {500, "cannot write the analytics store"};
    return {200, "{\"stored\":" + std::to_string(events->size()) + "}"};
}
