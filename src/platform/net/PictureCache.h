#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/Texture.h"

class Engine;
class WebRequest;

// Pictures by address, shared by everything that shows them (catalogue tiles, lists, grids).
//
// Design: one entry per distinct address. However many widgets ask for it, and however often, an
// address is fetched by at most one request at a time and decoded once; every asker gets the same
// texture. Reading the stored file, decoding and storing a downloaded body run on a worker thread
// of the cache's own, so a screen of new tiles never decodes on the main thread; deliveries come
// back on the main thread in the engine's poll phase (or at once, for a picture already decoded).
//
// Decoded pictures are held up to a byte budget. Over it, the pictures asked for least recently that
// nothing else holds (no widget shows them) are dropped; a later ask decodes them again, from the
// stored file when there is one. Pictures on show are never dropped, so the budget can be exceeded
// by what is on screen, never by what is not.
//
// Sources, in order: the decoded picture; the stored file at `storeAt` (when given and it decodes);
// the address. A downloaded body is stored at `storeAt` only when it decodes (written to a temporary
// file renamed over it), so an error page or a cut transfer never becomes a stored picture. A
// picture that cannot be had is delivered as none and forgotten, so a later ask tries again.
//
// The newest live cache is current, like WebClient. Destroy it before its engine; its deliveries
// not yet made are dropped.
class PictureCache {
public:
    using Delivery = std::function<void(std::shared_ptr<Texture2D>)>;
    // The asker's interest in one delivery: dropping it means the delivery is no longer wanted (a
    // tile scrolled away, recycled or hidden). When every asker of a picture still being downloaded
    // has dropped theirs, the download is cancelled and nothing is stored; the next ask starts again.
    class Ticket {
    public:
        ~Ticket();
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        bool delivered() const { return delivered_; }

    private:
        friend class PictureCache;
        Ticket(PictureCache& cache, std::string url)
            : cache_(&cache), alive_(cache.alive_), url_(std::move(url)) {}
        PictureCache* cache_;
        std::weak_ptr<bool> alive_;
        std::string url_;
        bool delivered_ = false;
    };

    static constexpr std::size_t kDefaultBudgetBytes = std::size_t(96) << 20;

    explicit PictureCache(Engine& engine, std::size_t budgetBytes = kDefaultBudgetBytes);
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    static PictureCache* Current();

    // Asks for the picture at `url` (stored at `storeAt` when that is not empty). `deliver` runs on
    // the main thread with the texture, or none when it cannot be had: at once when it is decoded
    // already, else on a later poll while the returned ticket is held.
    std::shared_ptr<Ticket> Request(const std::string& url, const std::filesystem::path& storeAt,
                                    Delivery deliver);
    // The decoded picture at `url` when the cache holds it; nothing is fetched.
    std::shared_ptr<Texture2D> Find(const std::string& url);

    // Network requests sent, files or bodies decoded, over the cache's life.
    std::size_t requestsSent() const { return requestsSent_; }
    std::size_t decodes() const { return decodes_; }
    // Bytes of decoded pixels held now, and the budget.
    std::size_t decodedBytes() const { return decodedBytes_; }
    std::size_t budgetBytes() const { return budget_; }
    // Distinct addresses decoded or on their way.
    std::size_t entries() const { return entries_.size(); }
    // Runs the deliveries whose work is done. The engine's poll hook calls it.
    void Poll();

private:
    enum class State { Loading, Ready };
    struct Waiter {
        std::weak_ptr<Ticket> ticket;
        Delivery deliver;
    };
    struct Entry {
        State state = State::Loading;
        std::shared_ptr<Texture2D> texture;
        std::filesystem::path storeAt;
        std::vector<Waiter> waiters;
        std::shared_ptr<WebRequest> request;
        std::list<std::string>::iterator recent;  // place in recent_ once ready
        std::size_t bytes = 0;
    };
    // Worker-thread work: decode `bytes` (or the file at `readFrom` when bytes is empty) and, for a
    // downloaded body, store it at `storeAt`.
    struct Job {
        std::string url;
        std::filesystem::path readFrom;
        std::string bytes;
        std::filesystem::path storeAt;
        bool downloaded = false;
        // result
        std::shared_ptr<Texture2D> texture;
    };

    void Submit(Job job);
    void RunWorker();
    void OnDecoded(Job& job);
    void Download(const std::string& url);
    void Deliver(const std::string& url, std::shared_ptr<Texture2D> texture);
    void Touch(Entry& entry, const std::string& url);
    void TrimToBudget();
    void OnTicketDropped(const std::string& url);
    static void Decode(Job& job);

    Engine& engine_;
    int hookId_ = 0;
    std::size_t budget_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> recent_;  // ready entries, least recently asked for first
    std::size_t decodedBytes_ = 0, requestsSent_ = 0, decodes_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<Job> jobs_, done_;
    bool quit_ = false;
    std::thread worker_;
};
