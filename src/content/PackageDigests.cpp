/*
 * Computes, stores and compares file digests for a package folder. OfFile does the reading and
 * hashing, and Verify compares its result with an expected digest. Record writes a JSON object
 * keyed by file name, which VerifyStored later reads back and passes to Verify entry by entry, so
 * the two must agree on member names and types. FromVersion turns values from a version file into
 * the same expected form.
 */
#include "content/PackageDigests.h"

#include "codec/Crypto.h"
#include "codec/Json.h"
#include "storage/FileSystem.h"

namespace fs = std::filesystem;

namespace {

// Digests are compared as plain strings, so an uppercase spelling of the same hash would never
// match. It is rejected here as badly formed instead.
bool IsLowerHex64(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

Result<FileDigest> PackageDigests::OfFile(const fs::path& path) {
    if (!FileSystem::FileExists(path)) return Fail(path.filename().string() + " is missing");
    FileDigest digest;
    // Length and hash come from one call, so they describe the same reading of the file.
    auto raw = Crypto::Sha256OfFile(path.string(), &digest.length);
    if (!raw) return Fail(path.filename().string() + " cannot be read");
    digest.sha256 = Crypto::HexEncode(*raw);
    return digest;
}

Result<void> PackageDigests::Verify(const fs::path& path, const FileDigest& expected) {
    auto found = OfFile(path);
    if (!found) return std::move(found).TakeFailure();
    const std::string name = path.filename().string();
    // The file has already been hashed in full here. Testing the length first saves no work but
    // gives a plainer message for a file cut short.
    if (found->length != expected.length)
        return Fail(name + " is " + std::to_string(found->length) + " bytes long, expected " +
                    std::to_string(expected.length));
    if (found->sha256 != expected.sha256)
        return Fail(name + " has SHA-256 " + found->sha256 + ", expected " + expected.sha256);
    return Result<void>::Ok();
}

// Writes only after every file has been digested, so a missing file or bad name leaves an earlier
// digests file as it was. An empty list writes an empty object, which VerifyStored accepts.
Result<void> PackageDigests::Record(const fs::path& directory, const std::vector<std::string>& files) {
    JsonValue doc = JsonValue::object();
    for (const std::string& name : files) {
        if (!FileSystem::IsPlainName(name)) return Fail("\"" + name + "\" is not a plain file name");
        auto digest = OfFile(directory / name);
        if (!digest) return std::move(digest).TakeFailure();
        doc[name] = {{"length", digest->length}, {"sha256", digest->sha256}};
    }
    std::string error;
    if (!FileSystem::WriteAllBytes(directory / kDigestsName, doc.dump(2) + "\n", &error))
        return Fail("cannot write " + std::string(kDigestsName) + ": " + error);
    return Result<void>::Ok();
}

// Stops at the first bad entry or mismatch, so the message names one file even when several are
// damaged.
Result<void> PackageDigests::VerifyStored(const fs::path& directory) {
    const fs::path file = directory / kDigestsName;
    if (!FileSystem::Exists(file)) return Result<void>::Ok();
    std::string error;
    // Reads at most 1 << 20 = 1,048,576 bytes.
    auto text = FileSystem::ReadAllBytes(file, &error, 1 << 20);
    if (!text) return Fail(std::string(kDigestsName) + " cannot be read: " + error);
    // With exceptions turned off, malformed text gives a discarded value, which the object test
    // below turns into a failure.
    JsonValue doc = JsonValue::parse(*text, nullptr, false);
    if (!doc.is_object()) return Fail(std::string(kDigestsName) + " is not a JSON object");
    for (const auto& [name, entry] : doc.items()) {
        // A name that is not one plain file of the package would let the file point elsewhere.
        if (!FileSystem::IsPlainName(name) || !entry.is_object() || !entry.contains("length") ||
            !entry.contains("sha256") || !entry["length"].is_number_unsigned() ||
            !entry["sha256"].is_string() || !IsLowerHex64(entry["sha256"].get<std::string>()))
            return Fail(std::string(kDigestsName) + " has a bad entry \"" + name + "\"");
        const FileDigest expected{entry["length"].get<std::uint64_t>(), entry["sha256"].get<std::string>()};
        if (auto checked = Verify(directory / name, expected); !checked) return checked;
    }
    return Result<void>::Ok();
}

std::optional<FileDigest> PackageDigests::FromVersion(std::int64_t length, const std::string& sha256) {
    // The sign is tested before the cast, since -1 would otherwise become the largest 64-bit
    // length.
    if (length < 0 || !IsLowerHex64(sha256)) return std::nullopt;
    return FileDigest{static_cast<std::uint64_t>(length), sha256};
}
