/*
 * Fetches pictures by URL, decodes them on one worker thread and shares the textures among all who
 * ask. A request becomes a job that reads the stored file or carries downloaded bytes; the worker
 * decodes it, and Poll, run as an engine hook, hands the result to the waiters. Only the job
 * queues and the quit flag are shared with the worker, under the mutex. The entries, the recency
 * list and the tickets have no lock, so requests, polls and ticket drops must stay on one thread.
 */
#include "net/PictureCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/Debug.h"
#include "engine/Engine.h"
#include "engine/ImageConversion.h"
#include "net/WebRequest.h"

namespace {
// Live caches, newest last. Current() returns the last, so destroying the newest makes the one
// before it current again.
std::vector<PictureCache*>& Caches() {
    static std::vector<PictureCache*> caches;
    return caches;
}

// Pictures are small; one bounded read keeps a stray huge file from filling memory.
constexpr std::uintmax_t kMaxStoredPictureBytes = std::uintmax_t(64) << 20;

bool ReadSmallFile(const std::filesystem::path& path, std::string& out) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxStoredPictureBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Temporary file beside the target, renamed over it: readers see the old picture or the new one.
bool StoreFile(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary file sits in the target's directory because rename replaces a file in one step
    // only within a file system.
    std::string temp = path.string() + ".part-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // mkostemp creates the file readable by its owner alone; this lets other users read it as
    // well.
    bool ok = ::fchmod(fd, 0644) == 0;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        // A write may take fewer bytes than asked: if 4096 of 10000 go out, the next call starts
        // at 4096 with 5904 left. An interrupted call is repeated.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    // The close comes first in the expression so that it runs even after a failed write; its own
    // failure also counts, as it can report a late write error.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

std::size_t PixelBytes(const Texture2D& texture) {
    return texture.pixels().size();
}
}  // namespace

PictureCache::PictureCache(Engine& engine, std::size_t budgetBytes) : engine_(engine), budget_(budgetBytes) {
    worker_ = std::thread([this] { RunWorker(); });
    hookId_ = engine_.AddHook(Engine::Phase::Poll, [this] { Poll(); });
    Caches().push_back(this);
}

// Callbacks still on the stack see the flag and stop. The hook goes before the join so that no
// Poll follows, and the mutex is free during the join because the worker needs it to finish. The
// job in hand is completed; queued ones are dropped.
PictureCache::~PictureCache() {
    *alive_ = false;
    auto& caches = Caches();
    caches.erase(std::remove(caches.begin(), caches.end(), this), caches.end());
    engine_.RemoveHook(hookId_);
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    work_.notify_all();
    worker_.join();
}

PictureCache* PictureCache::Current() {
    auto& caches = Caches();
    return caches.empty() ? nullptr : caches.back();
}

std::shared_ptr<PictureCache::Ticket> PictureCache::Request(const std::string& url,
                                                            const std::filesystem::path& storeAt,
                                                            Delivery deliver) {
    std::shared_ptr<Ticket> ticket(new Ticket(*this, url));
    auto [it, added] = entries_.try_emplace(url);
    Entry& entry = it->second;
    // A ready picture is delivered inside this call, before the caller has its ticket. The
    // callback may change the cache, so the entry is not used after it.
    if (entry.state == State::Ready) {
        Touch(entry, url);
        ticket->delivered_ = true;
        if (deliver) deliver(entry.texture);
        return ticket;
    }
    // The waiter holds its ticket weakly: a caller that drops the ticket is no longer called back.
    entry.waiters.push_back({ticket, std::move(deliver)});
    if (!added) return ticket;  // already on its way: this ask shares it

    // The first ask decides where the picture is stored; a path given by a later ask that joins
    // the load is ignored.
    entry.storeAt = storeAt;
    std::error_code ec;
    if (!storeAt.empty() && std::filesystem::is_regular_file(storeAt, ec)) {
        Job job;
        job.url = url;
        job.readFrom = storeAt;
        Submit(std::move(job));
    } else {
        Download(url);
    }
    return ticket;
}

// Never starts a load, but counts as a use and so delays eviction.
std::shared_ptr<Texture2D> PictureCache::Find(const std::string& url) {
    auto it = entries_.find(url);
    if (it == entries_.end() || it->second.state != State::Ready) return nullptr;
    Touch(it->second, url);
    return it->second.texture;
}

void PictureCache::Download(const std::string& url) {
    auto request = WebRequest::Get(url);
    entries_[url].request = request;
    ++requestsSent_;
    std::weak_ptr<bool> alive = alive_;
    // Attached before the request is sent, so that its completion cannot be missed.
    request->OnCompleted([this, alive, url](AsyncOperation& op) {
        if (alive.expired()) return;
        auto& request = static_cast<WebRequest&>(op);
        auto it = entries_.find(url);
        if (it == entries_.end()) return;
        if (request.result() != WebRequest::Result::Success) {
            Debug::LogError("Pictures: " + WebRequest::LoggableUrl(url) + ": " + request.error());
            Deliver(url, nullptr);
            return;
        }
        Job job;
        job.url = url;
        job.bytes = request.text();
        job.storeAt = it->second.storeAt;
        // Marks the bytes as fresh from the network: if they do not decode, the load fails instead
        // of being fetched again without end.
        job.downloaded = true;
        Submit(std::move(job));
    });
    request->SendWebRequest();
}

void PictureCache::Submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    work_.notify_one();
}

void PictureCache::RunWorker() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
        // Checked before the queue, so quitting does not wait for the remaining jobs.
        if (quit_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Decoding and file access run unlocked, so Submit and Poll are not held up by a slow
        // picture.
        lock.unlock();
        Decode(job);
        lock.lock();
        done_.push_back(std::move(job));
    }
}

void PictureCache::Decode(Job& job) {
    // An unreadable file leaves the texture null and `downloaded` false, which makes OnDecoded
    // fetch the picture instead.
    if (!job.readFrom.empty() && !ReadSmallFile(job.readFrom, job.bytes)) return;
    job.texture = ImageConversion::Decode(job.bytes);
    // Bytes are stored only once they have decoded. A failed store is logged, and the picture is
    // still delivered.
    if (job.texture && job.downloaded && !job.storeAt.empty() && !StoreFile(job.storeAt, job.bytes))
        Debug::LogError("Pictures: cannot store " + job.storeAt.string());
    if (!job.texture && job.downloaded)
        Debug::LogError("Pictures: not a picture, not stored: " + WebRequest::LoggableUrl(job.url));
    job.bytes.clear();
    job.bytes.shrink_to_fit();
}

void PictureCache::Poll() {
    std::deque<Job> done;
    {
        std::lock_guard lock(mutex_);
        if (done_.empty()) return;
        // Taken out in one swap so that callbacks run without the lock and may submit new jobs.
        done.swap(done_);
    }
    auto alive = alive_;
    for (Job& job : done) {
        OnDecoded(job);
        // A callback may have destroyed the cache. The local copy of the flag outlives it, so no
        // member is touched here.
        if (!*alive) return;
    }
}

void PictureCache::OnDecoded(Job& job) {
    ++decodes_;
    auto it = entries_.find(job.url);
    if (it == entries_.end()) return;
    // A stored file that does not decode (cut short, or left by an older version) is fetched again.
    if (!job.texture && !job.downloaded) {
        Download(job.url);
        return;
    }
    Deliver(job.url, std::move(job.texture));
}

void PictureCache::Deliver(const std::string& url, std::shared_ptr<Texture2D> texture) {
    auto it = entries_.find(url);
    if (it == entries_.end()) return;
    // Moved out first because callbacks may change `entries_`. An ask for the same URL from a
    // callback finds a ready entry after success, or starts a new load after failure, since the
    // failed entry is erased.
    std::vector<Waiter> waiters = std::move(it->second.waiters);
    it->second.request.reset();
    if (!texture) {
        entries_.erase(it);
    } else {
        Entry& entry = it->second;
        entry.state = State::Ready;
        entry.texture = texture;
        // The budget counts decoded pixels, not file size: a 64 x 64 picture costs 64 * 64 * 4 =
        // 16384 bytes.
        entry.bytes = PixelBytes(*texture);
        decodedBytes_ += entry.bytes;
        recent_.push_back(url);
        entry.recent = std::prev(recent_.end());
    }
    auto alive = alive_;
    for (Waiter& waiter : waiters) {
        auto ticket = waiter.ticket.lock();
        if (!ticket) continue;
        ticket->delivered_ = true;
        if (waiter.deliver) waiter.deliver(texture);
        if (!*alive) return;
    }
    // The `texture` parameter still holds a reference, so the picture just delivered survives this
    // trim even when it alone exceeds the budget.
    TrimToBudget();
}

PictureCache::Ticket::~Ticket() {
    if (!delivered_ && !alive_.expired()) cache_->OnTicketDropped(url_);
}

void PictureCache::OnTicketDropped(const std::string& url) {
    auto it = entries_.find(url);
    // Only a running download can be cancelled. A stored file being read has no request, and its
    // job runs on.
    if (it == entries_.end() || it->second.state != State::Loading || !it->second.request) return;
    Entry& entry = it->second;
    // The dropped ticket reads as expired already.
    bool wanted = std::any_of(entry.waiters.begin(), entry.waiters.end(),
                              [](const Waiter& w) { return !w.ticket.expired(); });
    // Once the transfer is done its bytes are with the worker, so the entry stays and the picture
    // is kept for the next ask.
    if (wanted || entry.request->isDone()) return;
    // Nobody waits any more: dropping the request cancels the transfer.
    entries_.erase(it);
}

void PictureCache::Touch(Entry& entry, const std::string&) {
    // Moves the node to the newest end without invalidating `entry.recent`.
    recent_.splice(recent_.end(), recent_, entry.recent);
}

void PictureCache::TrimToBudget() {
    // Goes from the least recently used and skips pictures still in use. With a budget of 100 and
    // three of 40, the oldest in use, the second idle, the second goes and the total of 80 ends
    // the loop. If all are in use, the total stays over budget until a later delivery.
    for (auto it = recent_.begin(); it != recent_.end() && decodedBytes_ > budget_;) {
        auto entry = entries_.find(*it);
        // Only this cache holds it: nothing shows it now.
        if (entry != entries_.end() && entry->second.texture.use_count() == 1) {
            decodedBytes_ -= entry->second.bytes;
            entries_.erase(entry);
            it = recent_.erase(it);
        } else {
            ++it;
        }
    }
}
