#include "content/InstalledVersion.h"

#include "codec/Json.h"
#include "storage/FileSystem.h"

InstalledVersion InstalledVersion::Of(const std::string& key, const ProductVersion& version) {
    return {key, version.jsonVersion, version.databaseVersion, version.androidBundleVersion};
}

std::optional<InstalledVersion> InstalledVersion::Read(const std::filesystem::path& modelDirectory) {
    auto bytes = FileSystem::ReadAllBytes(modelDirectory / kFileName, nullptr, 64 * 1024);
    if (!bytes) return std::nullopt;
    auto record = JsonUtility::FromJson<InstalledVersion>(*bytes);
    if (!record || record->key.empty()) return std::nullopt;
    return record;
}

Result<void> InstalledVersion::Write(const std::filesystem::path& modelDirectory) const {
    std::string error;
    if (!FileSystem::WriteAllBytes(modelDirectory / kFileName, JsonUtility::ToJson(*this), &error))
        return Fail("cannot record the package's version: " + error);
    return Result<void>::Ok();
}

bool InstalledVersion::OlderThan(const ProductVersion& remote) const {
    return remote.jsonVersion > jsonVersion || remote.databaseVersion > databaseVersion ||
           remote.androidBundleVersion > androidBundleVersion;
}
