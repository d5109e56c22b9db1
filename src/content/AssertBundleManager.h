#pragma once

#include <concepts>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "content/DownloadProgressBarPanelUI.h"
#include "core/Result.h"
#include "formats/Download_Ref.h"
#include "formats/ModelType.h"
#include "kit/Singleton.h"

// A saved product's record, as far as rebuilding its download reference needs it.
template <class T>
concept SavedPackageRecord = requires(const T& s) {
    { s.ProductModelName } -> std::convertible_to<std::string>;
    { s.typeName } -> std::convertible_to<std::string>;
    { s.isTypeAvailable } -> std::convertible_to<bool>;
    { s.download_Ref } -> std::convertible_to<Download_Ref>;
};

// The package store: where each downloaded model's content package lies, whether it is present,
// unpacking its archive and loading its content bundle to open the procedure scene.
//
// Layout under the persistent data directory P (the doubled separator after the version folder is
// part of the stored paths; file systems read it as one):
//
//   P/SupportFiles/1.5.1                                   the version folder (GetMainDirectory)
//   P/SupportFiles/1.5.1//<model>/[<type>/]                a model directory
//       <base>.corvex  <base>Data.json  <base>/<data set>.xml|.dat   (<base>.zip until unpacked)
//
// Folder names come from catalogue names with white space removed. A name that reduces to nothing,
// or that is not one plain folder name (".", "..", a separator), is refused when the reference is
// built: the reference then has no directory, counts as absent, and nothing is ever created or
// deleted for it. Every operation that writes or deletes checks the directory again
// (ModelDirectory), so a reference read from a file cannot reach outside the version folder either.
//
// Packages carry no version: one found on disk is used as it is until the user deletes it.
class AssertBundleManager : public Singleton<AssertBundleManager> {
    FX_COMPONENT(AssertBundleManager)
public:
    static constexpr const char* kVersionFolderName = "1.5.1";

    // The current download reference; each builder call replaces it, and extraction and bundle
    // loading act on it.
    Download_Ref download_Ref;
    // The main scene's progress panel and loading screen; given by the main scene's builder each
    // time it builds the scene.
    Ref<DownloadProgressBarPanelUI> progressPanel;

    // P + "/SupportFiles/1.5.1", without a trailing separator.
    static std::string GetMainDirectory();

    // The reference of a catalogue model or model type, built from the catalogue's current
    // selection (the current model owns the given entry; with no current model the entry becomes
    // it). Stored as current and returned.
    Download_Ref GetModelDownloadRef(const ModelType& modelType);

    // A saved product's reference rebuilt against the current persistent data directory, so a
    // package stays usable when that directory moves. Stored as current and returned.
    template <SavedPackageRecord Saved>
    Download_Ref GetModelDownloadRef_Offline(const Saved& record) {
        return RebuildDownloadRef(record.isTypeAvailable, record.ProductModelName, record.typeName,
                                  record.download_Ref);
    }
    Download_Ref RebuildDownloadRef(bool isTypeAvailable, const std::string& productModelName,
                                    const std::string& typeName, const Download_Ref& stored);

    // Present: the model directory exists and holds the content bundle file. A directory without
    // the bundle (a download that stopped part way) counts as absent.
    static bool IsPackagePresent(const Download_Ref& ref);

    // The model directory of `ref` when it lies strictly inside the version folder, one or two
    // plain folder names below it; none otherwise (a refused name, a forged reference).
    static std::optional<std::filesystem::path> ModelDirectory(const Download_Ref& ref);

    // Removes the model directory of `ref` with everything in it. Ok when nothing is left; the
    // reason when the reference names no model directory or the removal failed.
    static Result<void> DeletePackage(const Download_Ref& ref);

    // Unpacks the current package's archive into its model directory, then deletes the archive.
    // Entries that would land outside the directory (absolute, "..", links), a damaged archive or
    // a write that fails (a full disk) refuse the extraction and remove what it wrote, with the
    // reason. The archive file is deleted either way.
    Result<void> ExtractDataBase();

    // Reads the module data file of `ref` into the application manager's modelSourceData. A missing
    // file leaves the previous data in place; a file that is not module data clears it, so no other
    // model's texts are shown. Either gives the reason, with an error line.
    static Result<void> ReadModuleData(const Download_Ref& ref);

    // Loads the current package's content bundle from disk and hands it to the application
    // manager (moduleBundle, then the procedure scene). When opening fails, the loading screen is
    // hidden and `onFailure` runs when given (a fresh download removes its saved product there).
    // A fault of the content (no bundle results, it holds no module scene, the scene does not build
    // or the module data does not fit it) removes the package as damaged (PackageDamaged: the
    // real cause in the log, the user asked to download the model again, online or not); a fault
    // of the app itself (no loader, the procedure scene does not load) raises the retry
    // notification over the panel underneath instead.
    void LoadBundle(std::function<void()> onFailure = nullptr);

    // Opens a package found on disk: makes `ref` current, checks its files against the digests the
    // download recorded (PackageDigests), shows the loading screen, reads its module data file and
    // loads its bundle. A package whose files changed on disk, or whose module data file is missing
    // or not module data, is not opened: it is removed with its saved product and the
    // damaged-package pop-up asks for a new download (false then).
    bool OpenPackage(const Download_Ref& ref);

    // Removes the damaged package of `ref` with its saved product and tells the user, in the words
    // of `stage` ("downloaded", "stored"), that the model must be downloaded again.
    static void PackageDamaged(const Download_Ref& ref, const std::string& stage, const std::string& reason);

    template <class V>
    void Fields(V& v) {
        v("download_Ref", download_Ref);
    }

private:
    void BundleFailed(const std::string& reason, const std::function<void()>& onFailure);
    void ContentDamaged(const std::string& reason, const std::function<void()>& onFailure);

protected:
    // A copy that arrives with a later main scene goes, but hands that scene's wiring to the copy
    // that stays.
    void Awake() override {
        Singleton::Awake();
        if (IsRegistered()) return;
        if (AssertBundleManager* live = Instance()) {
            live->progressPanel = progressPanel;
        }
    }
};
