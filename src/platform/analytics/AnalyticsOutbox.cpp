/*
 * Keeps undelivered events in a memory queue backed by an append-only file with one JSON object
 * per line. A small state file beside it records the outbox id, the highest finished sequence
 * number and the batch being sent, and Open rebuilds the queue from both. Sequence numbers tie it
 * together: they rise along the queue, so everything up to done_ is finished and a batch is just a
 * first and last number. NextBatch, EventsOf and Complete are meant to be called in that order,
 * and methods ending in Locked expect the caller to hold mutex_.
 */
#include "analytics/AnalyticsOutbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>

#include "codec/Crypto.h"
#include "core/Debug.h"
#include "storage/FileSystem.h"

namespace {

using Json = nlohmann::ordered_json;

// The ordered JSON type keeps the parameters in the order given. A repeated name keeps its first
// position but takes the last value.
Json ParametersJson(const std::vector<AnalyticsParameter>& parameters) {
    Json p = Json::object();
    for (const auto& param : parameters) {
        if (const auto* text = std::get_if<std::string>(&param.value))
            p[param.name] = *text;
        else
            p[param.name] = std::get<std::int64_t>(param.value);
    }
    return p;
}

std::string EventLine(const AnalyticsEvent& e) {
    Json line = Json::object();
    line["seq"] = e.seq;
    line["name"] = e.name;
    line["timestamp"] = e.timestamp;
    line["parameters"] = ParametersJson(e.parameters);
    // Compact output escapes line breaks inside strings, so an event always takes exactly one
    // line. Invalid UTF-8 is replaced, where the default handler would throw.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// All or nothing: a missing field or a value of another type, such as a parameter of 1.5, rejects
// the line. Parsing is told not to throw, so a half-written line gives nullopt.
std::optional<AnalyticsEvent> ParseLine(std::string_view text) {
    auto j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    auto seq = j.find("seq"), name = j.find("name"), ts = j.find("timestamp"), params = j.find("parameters");
    if (seq == j.end() || !seq->is_number_integer() || name == j.end() || !name->is_string() ||
        ts == j.end() || !ts->is_number_integer() || params == j.end() || !params->is_object())
        return std::nullopt;
    AnalyticsEvent e;
    e.seq = seq->get<std::int64_t>();
    e.name = name->get<std::string>();
    e.timestamp = ts->get<std::int64_t>();
    for (const auto& [key, value] : params->items()) {
        if (value.is_string())
            e.parameters.push_back({key, value.get<std::string>()});
        else if (value.is_number_integer())
            e.parameters.push_back({key, value.get<std::int64_t>()});
        else
            return std::nullopt;
    }
    return e;
}

// One write may take only part of the bytes or be interrupted by a signal, so it goes on from
// `done` until all are written or a real error occurs.
bool WriteAll(int fd, std::string_view bytes) {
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

AnalyticsOutbox::AnalyticsOutbox(std::filesystem::path directory, std::size_t capacity)
    : dir_(std::move(directory)),
      outboxPath_(dir_ / "outbox.jsonl"),
      statePath_(dir_ / "outbox-state.json"),
      capacity_(capacity < 1 ? 1 : capacity) {}

AnalyticsOutbox::~AnalyticsOutbox() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) {
        if (dataDirty_) ::fdatasync(fd_);
        ::close(fd_);
    }
    // Skipped when Open never succeeded, as no usable state file was set up then.
    if (stateDirty_ && open_) (void)WriteStateLocked();
}

bool AnalyticsOutbox::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

Result<void> AnalyticsOutbox::Open() {
    std::lock_guard lock(mutex_);
    // Calling again on an open outbox changes nothing.
    if (open_) return Result<void>::Ok();
    if (std::string error; !FileSystem::CreateDirectories(dir_, &error)) return Fail(error);

    if (auto state = FileSystem::ReadAllBytes(statePath_)) {
        auto j = Json::parse(*state, nullptr, false);
        if (j.is_object()) {
            // Each entry is checked on its own, so a bad one leaves its member as it was without
            // spoiling the others.
            if (auto it = j.find("outboxId"); it != j.end() && it->is_string())
                outboxId_ = it->get<std::string>();
            if (auto it = j.find("done"); it != j.end() && it->is_number_integer())
                done_ = it->get<std::int64_t>();
            if (auto it = j.find("batch"); it != j.end() && it->is_object()) {
                auto id = it->find("id"), first = it->find("first"), last = it->find("last");
                if (id != it->end() && id->is_string() && first != it->end() && first->is_number_integer() &&
                    last != it->end() && last->is_number_integer())
                    batch_ =
                        Batch{id->get<std::string>(), first->get<std::int64_t>(), last->get<std::int64_t>()};
            }
        } else {
            Debug::LogError(
                "Analytics outbox: the state file is unreadable; events still waiting are sent again");
        }
    }
    // Made once and then kept in the state file. Batch ids begin with it.
    if (outboxId_.empty()) outboxId_ = Crypto::RandomId();

    // Starts from done_ so that numbering goes on even when the file is empty: with done_ at 7 the
    // next event gets 8. A number at or below done_ would be taken for finished at the next Open.
    std::int64_t highest = done_;
    std::size_t skipped = 0;
    if (auto bytes = FileSystem::ReadAllBytes(outboxPath_)) {
        std::istringstream in(*bytes);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            auto e = ParseLine(line);
            if (!e) {
                ++skipped;
                continue;
            }
            if (e->seq > highest) highest = e->seq;
            // Finished events can still have lines here, because completing a batch does not
            // remove them from the file at once.
            if (e->seq <= done_) continue;
            if (!pending_.empty() && e->seq <= pending_.back().seq) continue;  // never out of order
            pending_.push_back(std::move(*e));
        }
    }
    if (skipped > 0)
        Debug::LogError("Analytics outbox: skipped " + std::to_string(skipped) +
                        " unreadable line(s) (an interrupted write)");
    nextSeq_ = highest + 1;
    while (pending_.size() > capacity_) {
        Debug::LogError("Analytics queue full: dropped the oldest event \"" + pending_.front().name + "\"");
        done_ = pending_.front().seq;
        pending_.pop_front();
        ++dropped_;
    }
    // A saved batch is only worth resuming if it still starts at the front of the queue; otherwise
    // its id would cover events that are gone.
    if (batch_ && batch_->first != (pending_.empty() ? -1 : pending_.front().seq)) batch_.reset();

    // Rewriting clears out finished, dropped and unreadable lines and opens the descriptor for
    // appending. open_ is set only after both files are written.
    FX_TRY(RewriteLocked());
    FX_TRY(WriteStateLocked());
    open_ = true;
    return Result<void>::Ok();
}

std::int64_t AnalyticsOutbox::Append(std::string name, std::int64_t timestamp,
                                     std::vector<AnalyticsParameter> parameters) {
    std::lock_guard lock(mutex_);
    AnalyticsEvent e{nextSeq_++, std::move(name), timestamp, std::move(parameters)};
    // Without a descriptor the event lives in memory only, yet it still gets a number and can be
    // sent.
    if (fd_ >= 0) {
        if (WriteAll(fd_, EventLine(e))) {
            ++fileLines_;
            dataDirty_ = true;
        } else {
            Debug::LogError(std::string("Analytics outbox: cannot write an event to disk (") +
                            std::strerror(errno) + "); it is kept in memory");
        }
    }
    const std::int64_t seq = e.seq;
    pending_.push_back(std::move(e));
    while (pending_.size() > capacity_) {
        Debug::LogError("Analytics queue full (" + std::to_string(capacity_) +
                        " events): dropped the oldest event \"" + pending_.front().name + "\"");
        // Moving done_ past the dropped event keeps its line, still in the file, from being loaded
        // again once the state is saved.
        done_ = pending_.front().seq;
        pending_.pop_front();
        ++dropped_;
        stateDirty_ = true;
    }
    // Offline for long, dropped events pile up as dead lines: compact once they match the queue.
    CompactIfNeededLocked();
    return seq;
}

std::optional<AnalyticsOutbox::Batch> AnalyticsOutbox::NextBatch(std::size_t maxEvents) {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return std::nullopt;
    // An unfinished batch is returned unchanged, whatever `maxEvents` says, so a retry carries the
    // same id and events. If its first event was dropped meanwhile, a new batch is cut.
    if (batch_ && batch_->first == pending_.front().seq) return batch_;
    if (maxEvents < 1) maxEvents = 1;
    std::size_t n = std::min(maxEvents, pending_.size());
    // The id is built from the outbox id and the range: 100 consecutive events starting at 5 give
    // an id ending in "-5-104".
    Batch b{
        outboxId_ + "-" + std::to_string(pending_.front().seq) + "-" + std::to_string(pending_[n - 1].seq),
        pending_.front().seq, pending_[n - 1].seq};
    batch_ = b;
    stateDirty_ = true;
    // Saved before the caller can send anything, so that a restart resumes the batch under the
    // same id. On failure stateDirty_ stays set and a later call tries again.
    if (open_ && WriteStateLocked()) stateDirty_ = false;
    return b;
}

std::vector<AnalyticsEvent> AnalyticsOutbox::EventsOf(const Batch& batch) const {
    std::lock_guard lock(mutex_);
    std::vector<AnalyticsEvent> out;
    for (const auto& e : pending_) {
        // The queue is in sequence order, so nothing further on can belong to the batch.
        if (e.seq > batch.last) break;
        if (e.seq >= batch.first) out.push_back(e);
    }
    return out;
}

void AnalyticsOutbox::Complete(const Batch& batch) {
    std::lock_guard lock(mutex_);
    while (!pending_.empty() && pending_.front().seq <= batch.last) pending_.pop_front();
    // done_ never moves back, even if drops have already carried it past this batch.
    if (batch.last > done_) done_ = batch.last;
    if (batch_ && batch_->id == batch.id) batch_.reset();
    stateDirty_ = true;
    CompactIfNeededLocked();
    if (open_ && WriteStateLocked()) stateDirty_ = false;
}

// Forgets only the grouping; the events stay queued, and the next NextBatch cuts a new range with
// its own id.
void AnalyticsOutbox::AbandonBatch() {
    std::lock_guard lock(mutex_);
    batch_.reset();
    stateDirty_ = true;
}

// Append only hands its bytes to the kernel; this pushes them on to the device and saves any state
// still unsaved.
void AnalyticsOutbox::Sync() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0 && dataDirty_) {
        ::fdatasync(fd_);
        dataDirty_ = false;
    }
    if (stateDirty_ && open_ && WriteStateLocked()) stateDirty_ = false;
}

std::size_t AnalyticsOutbox::size() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

std::size_t AnalyticsOutbox::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::string AnalyticsOutbox::BatchJson(const std::string& batchId,
                                       const std::vector<AnalyticsEvent>& events) {
    Json batch = Json::object();
    batch["batchId"] = batchId;
    batch["events"] = Json::array();
    for (const auto& e : events) {
        Json item = Json::object();
        item["name"] = e.name;
        item["timestamp"] = e.timestamp;
        // The sequence number is left out; the collector gets the events in queue order under the
        // batch id.
        item["parameters"] = ParametersJson(e.parameters);
        batch["events"].push_back(std::move(item));
    }
    return batch.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<void> AnalyticsOutbox::WriteStateLocked() {
    Json state = Json::object();
    state["outboxId"] = outboxId_;
    state["done"] = done_;
    // Present only while a batch is out, so its absence tells Open that there is none to resume.
    if (batch_) state["batch"] = Json{{"id", batch_->id}, {"first", batch_->first}, {"last", batch_->last}};
    if (std::string error; !FileSystem::WriteAllBytes(statePath_, state.dump(), &error)) return Fail(error);
    return Result<void>::Ok();
}

Result<void> AnalyticsOutbox::RewriteLocked() {
    std::string bytes;
    for (const auto& e : pending_) bytes += EventLine(e);
    if (std::string error; !FileSystem::WriteAllBytes(outboxPath_, bytes, &error)) return Fail(error);
    // The file now holds exactly the queue, with no dead lines.
    fileLines_ = pending_.size();
    dataDirty_ = false;
    ReopenLocked();
    if (fd_ < 0) return Fail("cannot open " + outboxPath_.string() + " to append to it");
    return Result<void>::Ok();
}

void AnalyticsOutbox::ReopenLocked() {
    if (fd_ >= 0) ::close(fd_);
    // O_APPEND puts every write at the current end of the file, which also holds after the file is
    // cut to zero length. Mode 0600 limits a newly created file to its owner.
    fd_ = ::open(outboxPath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        Debug::LogError(std::string("Analytics outbox: cannot open its file: ") + std::strerror(errno));
}

void AnalyticsOutbox::CompactIfNeededLocked() {
    if (fd_ < 0) return;
    if (pending_.empty()) {
        // Everything is delivered: start the file afresh (appends go on at its new end).
        if (::ftruncate(fd_, 0) == 0) {
            fileLines_ = 0;
            dataDirty_ = true;
        }
        return;
    }
    // Rewrites once the dead lines reach the capacity: with 10000 and 300 events waiting, at 10300
    // lines but not at 10299. The min keeps the unsigned subtraction from wrapping when events
    // held only in memory outnumber the lines.
    if (fileLines_ - std::min(fileLines_, pending_.size()) < capacity_) return;
    if (auto rewritten = RewriteLocked(); !rewritten)
        Debug::LogError("Analytics outbox: cannot compact its file: " + rewritten.ErrorText());
}
