#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The part of a WebRequest that the web client's I/O thread works on: the curl handle, the body
// as it arrives (in memory or in a temporary file), redirects and the outcome. Internal to
// src/platform/net.
//
// Ownership: the request builds it on the main thread and hands it to the client. From then until
// the client hands it back (completion), only the I/O thread touches its fields; the main thread
// reads the atomics and may Cancel(). The request and the client's queues share it, so whichever
// lets go last frees it, on either thread, once it is out of curl's multi handle.
struct WebTransfer {
    using Header = std::pair<std::string, std::string>;

    ~WebTransfer();

    // Builds the curl handle for the first hop; on failure returns the error text.
    std::optional<std::string> Prepare(const std::string& caFile);

    // After a finished hop (I/O thread): true when it was a redirect that this transfer now follows
    // (the handle is ready to be added again); false when the transfer is over, with `error` set
    // when the redirect itself was refused.
    bool FollowRedirect();
    // After the last hop (I/O thread): flushes and renames a downloaded file into place.
    void Finish(int curlCode);

    void DiscardTempFile();
    void ReleaseHandle();
    // Main thread: the request no longer wants the transfer. Its temporary file is removed at once
    // (so nothing of it is left on disk when the request is dropped), nothing is renamed into place
    // from now on, and the body stops at its next bytes; the I/O thread takes it out of curl when it
    // next looks at its queue.
    void Cancel();
    bool cancelled() const { return abandoned; }

    // --- set by the request before sending ---
    std::string method, url, postBody;
    std::vector<Header> headers;
    std::optional<std::filesystem::path> filePath;
    // A resuming download's partial file (WebRequest::DownloadToFileResuming).
    std::optional<std::filesystem::path> partialPath;

    // --- I/O thread while in flight ---
    void* easy = nullptr;        // CURL*
    void* headerList = nullptr;  // curl_slist*
    std::array<char, 256> errorBuffer{};
    std::string origin;      // scheme://host:port the caller's headers were meant for
    std::string currentUrl;  // the hop being fetched
    int redirects = 0;
    bool credentialsDropped = false;
    enum class BodyMode { Undecided, Memory, File } bodyMode = BodyMode::Undecided;
    std::string response, statusLine, writeError;
    std::filesystem::path tempPath;
    int fd = -1;
    bool inMulti = false;

    // Resuming: what the partial file held when the request was made, and the validator asked with;
    // whether this answer continues it; the final answer's validator, length and Content-Range.
    std::uint64_t resumeOffset = 0;
    std::string resumeValidator;
    bool appending = false, discardPartial = false;
    std::string etag, lastModified, contentRange;
    std::int64_t contentLength = -1;

    // --- outcome, written by the I/O thread before the hand-back ---
    int curlCode = 0;
    long status = 0;
    std::string error;  // set when the transfer failed on this side (refused redirect, commit)

    // --- read by the main thread at any time ---
    std::atomic<bool> abandoned{false};
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::int64_t> total{0}, now{0};

private:
    // Guards the temporary file's name against a Cancel() from the main thread: the name is made,
    // renamed or removed under it, and never made or renamed once cancelled.
    std::mutex fileMutex_;
    bool fileCancelled_ = false;

    bool OpenTempFile();
    std::optional<std::string> CommitTempFile();
    // Resuming: reads the partial file and its note and adds the range headers when they agree
    // (main thread, before the first hop); opens the partial file for this answer's body; after the
    // last hop renames it into place, keeps it for a later attempt, or throws it away.
    void PlanResume();
    bool OpenPartialFile(long status);
    std::optional<std::string> CommitPartialFile();
    void EndPartialFile();
    // The header lines for the current hop: the caller's credentials only while the hop goes to the
    // origin they were set for.
    bool BuildHeaderList();

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, std::int64_t total, std::int64_t now, std::int64_t, std::int64_t);
};
