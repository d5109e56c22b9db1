/*
 * Measures and frees the disk space of downloaded packages. The counting functions use the
 * error_code forms of the filesystem calls, so an unreadable entry lowers the total instead of
 * throwing. StoreBytes and RemoveAll both look one level into the main directory and add the
 * partial downloads folder. RemoveAll then brings the saved-product records into line with what is
 * left on disk.
 */
#include "content/PackageSpace.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "content/AssertBundleManager.h"
#include "content/OfflineManager.h"
#include "storage/FileSystem.h"

namespace fs = std::filesystem;

fs::path PackageSpace::PartialDirectory() {
    return FileSystem::persistentDataPath() / "SupportFiles" / "PartialDownloads";
}

std::optional<fs::path> PackageSpace::PartialFile(const std::string& remoteName) {
    return FileSystem::Confine(PartialDirectory(), {remoteName});
}

// Names that are refused or have no file add nothing; a name given twice is counted twice.
std::uint64_t PackageSpace::PartialBytes(std::initializer_list<std::string> remoteNames) {
    std::uint64_t total = 0;
    for (const std::string& name : remoteNames) {
        std::error_code ec;
        if (auto file = PartialFile(name); file && fs::is_regular_file(*file, ec)) {
            const auto size = fs::file_size(*file, ec);
            if (!ec) total += size;
        }
    }
    return total;
}

std::uint64_t PackageSpace::DirectoryBytes(const fs::path& dir) {
    std::error_code ec;
    // symlink_status does not follow links, so a `dir` that is itself a link counts as 0.
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return 0;
    std::uint64_t total = 0;
    // Errors (a file removed while walked, a folder that cannot be read) skip what they hit.
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec`, which ends the loop, so a failure on one entry only skips that
        // entry.
        std::error_code fileEc;
        // is_regular_file follows links, so a link to a file passes it and needs the second test.
        if (!it->is_regular_file(fileEc) || it->is_symlink(fileEc)) continue;
        const auto size = it->file_size(fileEc);
        if (!fileEc) total += size;
    }
    return total;
}

std::uint64_t PackageSpace::PackageBytes(const Download_Ref& ref) {
    auto dir = AssertBundleManager::ModelDirectory(ref);
    return dir ? DirectoryBytes(*dir) : 0;
}

std::uint64_t PackageSpace::StoreBytes() {
    std::uint64_t total = DirectoryBytes(PartialDirectory());
    std::error_code ec;
    for (fs::directory_iterator it(AssertBundleManager::GetMainDirectory(), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code dirEc;
        if (it->is_directory(dirEc) && !it->is_symlink(dirEc)) total += DirectoryBytes(it->path());
    }
    return total;
}

Result<std::size_t> PackageSpace::RemoveAll() {
    // The paths are gathered before anything is deleted, because a directory changed during
    // iteration may or may not show the change.
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(AssertBundleManager::GetMainDirectory(), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code dirEc;
        // Links are gathered as well, although StoreBytes counts nothing for them.
        if (it->is_directory(dirEc) || it->is_symlink(dirEc)) folders.push_back(it->path());
    }
    if (FileSystem::Exists(PartialDirectory())) folders.push_back(PartialDirectory());
    std::size_t removed = 0;
    std::string failures;
    for (const fs::path& folder : folders) {
        std::string error;
        // A link is removed itself; what it points at is not the store's.
        const bool gone = fs::is_symlink(folder, ec) ? FileSystem::Delete(folder, &error)
                                                     : FileSystem::DeleteDirectoryRecursive(folder, &error);
        if (gone)
            ++removed;
        else
            failures += (failures.empty() ? "" : "; ") + error;
    }
    // Every saved product goes with its package; one whose package could not be removed stays.
    if (OfflineManager* saved = OfflineManager::Instance()) {
        AssertBundleManager* store = AssertBundleManager::Instance();
        // The store's current reference is set aside and put back after the loop, so looking up
        // each record leaves it unchanged.
        const Download_Ref current = store ? store->download_Ref : Download_Ref{};
        for (const OfflineProductData& record : saved->Records()) {
            const Download_Ref ref = store ? store->GetModelDownloadRef_Offline(record) : record.download_Ref;
            auto dir = AssertBundleManager::ModelDirectory(ref);
            // A record whose reference gives no directory is dropped too.
            if (!dir || !FileSystem::Exists(*dir)) saved->RemoveProduct(record.ProductModelName);
        }
        if (store) store->download_Ref = current;
    }
    // Reported only after the records are updated, so they match the disk even after a partial
    // removal. The count is then not returned, only the joined errors.
    if (!failures.empty()) return Fail(failures);
    return removed;
}

std::string PackageSpace::Format(std::uint64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB"};
    // From here the value is in kB, matching unit 0. The largest 64-bit count stops at the last
    // unit and reads "18447 PB".
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // Rounding decides the unit: 999,950 bytes reads "1.0 MB", never "1000 kB".
    while (unit + 1 < std::size(kUnits) && value >= 999.5) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    // The limit is 9.95 and not 10 because of rounding: 9,940 bytes reads "9.9 kB", while 9,960
    // would print as "10.0 kB" and so takes the other branch as "10 kB".
    if (value < 9.95)
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    else
        std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
    return text;
}
