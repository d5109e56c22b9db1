#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/Result.h"
#include "formats/ProductVersion.h"

// Which version of a model's package is on disk: the remote key it was downloaded under and the
// version numbers of its files, kept in the package (kFileName) when a download completes, so the
// app can tell that the service has a newer one. Packages from before carry none and are never
// marked.
struct InstalledVersion {
    static constexpr const char* kFileName = "package-version.json";

    std::string key;
    int jsonVersion = 0, databaseVersion = 0, androidBundleVersion = 0;

    template <class V>
    void Fields(V& v) {
        v("key", key);
        v("jsonVersion", jsonVersion);
        v("databaseVersion", databaseVersion);
        v("androidBundleVersion", androidBundleVersion);
    }

    static InstalledVersion Of(const std::string& key, const ProductVersion& version);
    // The record in `modelDirectory`, or none (no file, or not one).
    static std::optional<InstalledVersion> Read(const std::filesystem::path& modelDirectory);
    Result<void> Write(const std::filesystem::path& modelDirectory) const;
    // Whether `remote` names a newer file than this package holds, for any of its three files.
    bool OlderThan(const ProductVersion& remote) const;
};
