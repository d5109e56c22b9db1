#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "content/DownloadProgressBarPanelUI.h"
#include "content/TimeLeft.h"
#include "core/Result.h"
#include "engine/Task.h"
#include "engine/Texture.h"
#include "formats/Download_Ref.h"
#include "formats/ModelType.h"
#include "formats/ProductVersion.h"
#include "kit/Singleton.h"

// Downloads one model's content package into its model directory: the version file, three signed
// URLs from the token service (one exchange at a time), then the module data file, the archive
// (unpacked into the AR data sets) and the content bundle, with progress on the progress panel;
// then records the saved product and opens the model. Also fetches the model's position picture.
//
// Files are streamed to a partial file beside the package store (PackageSpace::PartialFile, named
// after the remote file, whose name carries its version) and renamed into place only when the
// transfer completed with a success status and every announced byte, so memory stays flat
// whatever the package size and a kill at any moment never leaves a bundle file the presence test
// would take for a complete package. A transfer that is cut off (the network, the service, a cancel,
// the app closing) keeps its partial file, and the next download of the same model continues it
// with a range request; the server's answer decides whether it may (a changed file starts again).
// Any failed step (version file, transfer, unpacking, a bundle that does not open) raises its
// pop-up and removes the model directory.
class AssertBundleDownloadManager : public Singleton<AssertBundleDownloadManager> {
    FX_COMPONENT(AssertBundleDownloadManager)
public:
    // The reference of the running or last download, as the caller passed it.
    Download_Ref download_Ref;
    TaskHandle downloadProuctCoroutine;
    TaskHandle imageDownload;
    // The main scene's progress panel and what a finished download tells analytics; given by the
    // main scene's builder each time it builds the scene.
    Ref<DownloadProgressBarPanelUI> progressPanel;
    std::function<void()> onProductDownloaded;

    // The three files' remote names for a model key and its version file.
    struct RemoteNames {
        std::string moduleData;  // key + "_" + jsonVersion + ".json"
        std::string archive;     // key + "_" + databaseVersion + ".zip"
        std::string bundle;      // "A-" + key + "_" + androidBundleVersion + ".corvex"
    };

    // The remote base name of `entry` under the catalogue's current selection: its name without
    // white space, prefixed with the product's name (blanks kept) for a product with form factors
    // and again for a factor-dependent category, and followed by the current type's name without
    // white space when the current model has types.
    static std::string ModelKey(const ModelType& entry);
    static RemoteNames GetRemoteNames(const std::string& key, const ProductVersion& version);

    // Starts a download of `entry` into `downloadRef` (also the package store's current
    // reference), stopping any download that runs; fetches the position picture when it is not on
    // disk yet.
    void DownloadProductModel(const ModelType& entry, const Download_Ref& downloadRef);
    // Updates the installed package `installed` of `entry` in place: the new version downloads into
    // a folder beside it (StagingRef) while the installed one stays as it is and can still be
    // opened; only once every file has arrived and been verified does the new package take the
    // installed one's place, then it opens. A failed or cancelled update leaves the installed
    // package as it was.
    void UpdateProductModel(const ModelType& entry, const Download_Ref& installed);
    // The reference an update of `installed` downloads into: its directory with ".update" added to
    // its last folder name.
    static Download_Ref StagingRef(const Download_Ref& installed);
    bool IsUpdating() const { return installed_.has_value(); }
    // Stops the download and the position-picture download, with every step they run.
    void StopDownload();
    // Removes the model directory of download_Ref, then shows the model selection panel.
    void RetryBut();
    // Every file of the current download is in and stored, its saved product recorded and the model
    // opening: from then on a cancel cannot take the download back (it is refused), so the package
    // and its saved product stay together. Cleared when the next download starts.
    bool IsComplete() const { return complete_; }

    // The version file of `key`; none on a network or HTTP error, or a body that is not a JSON
    // object of integers.
    Task GetProductversion(std::string key, std::function<void(std::optional<ProductVersion>)> callback);
    // A version file's numbers, or why the text is not one: not a JSON object, or a member of the
    // wrong type.
    static Result<ProductVersion> ParseProductVersion(std::string_view text);
    // Streams `url` into `savePath` (atomically replacing it), passing the progress to the
    // progress panel when asked; the callback gets the byte count, or none on failure, when
    // nothing was written.
    // With `partialPath`, a cut-off transfer leaves its bytes there and the next one continues
    // from them (WebRequest::DownloadToFileResuming).
    Task DownloadFile(std::string url, std::string savePath,
                      std::function<void(std::optional<std::uint64_t>)> callback, bool isProgressBarNeeded,
                      std::string partialPath = {});
    // The size the version file gives for the package's files, or none when it gives no lengths.
    static std::optional<std::uint64_t> PackageBytes(const ProductVersion& version);
    // Fetches a position picture; stores it at `path` (atomically) only when it decodes as a PNG or
    // JPEG, and passes the picture or none.
    Task LoadImage(std::string url, std::function<void(std::shared_ptr<Sprite>)> callback, std::string path);

    template <class V>
    void Fields(V& v) {
        v("download_Ref", download_Ref);
    }

private:
    Task DownloadProduct(ModelType entry);
    void VersionFailed();
    void DownloadFailed(const std::string& what);
    // A file that arrived with another length or SHA-256 than its version file gives: the package
    // is removed and the user is told to download again.
    void DownloadDamaged(const std::string& reason);
    // Ok when the version file gave no digest for the file, or the file matches it.
    static Result<void> CheckDownloaded(const std::filesystem::path& file, std::int64_t length,
                                        const std::string& sha256);
    void RecordSavedProduct();
    void BundleDidNotOpen();
    // The progress panel's bar and time left for file progress `p`.
    void ShowProgress(float p);
    // An update's verified package takes the installed one's place.
    Result<void> SwapIn(const std::filesystem::path& staging, const std::filesystem::path& installed);
    // The installed package an update replaces; none for a first download.
    std::optional<Download_Ref> installed_;

    // What the time left is worked out from: the bytes of the files before the current one and of
    // the current one, and of the whole download (each -1 when the version file does not say).
    TimeLeft timeLeft_;
    bool timing_ = false;
    std::int64_t bytesBefore_ = -1, fileBytes_ = -1, wholeBytes_ = -1;
    bool complete_ = false;

protected:
    // A copy that arrives with a later main scene goes, but hands that scene's wiring to the copy
    // that stays.
    void Awake() override {
        Singleton::Awake();
        if (IsRegistered()) return;
        if (AssertBundleDownloadManager* live = Instance()) {
            live->progressPanel = progressPanel;
            live->onProductDownloaded = onProductDownloaded;
        }
    }
};
