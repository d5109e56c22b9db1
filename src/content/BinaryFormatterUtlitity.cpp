/*
 * Turns a saved-products record into NRBF bytes and back, and carries those bytes to and from
 * disk. ConfigSave goes through Encode and ConfigLoad through Decode, so the file and in-memory
 * forms follow the same schema.
 */
#include "content/BinaryFormatterUtlitity.h"

#include "codec/NrbfRecord.h"
#include "core/Debug.h"
#include "storage/FileSystem.h"

template <>
struct NrbfClass<SavedProduct> {
    static constexpr const char* name = "SavedProduct";
};
template <>
struct NrbfClass<OfflineProductData> {
    static constexpr const char* name = "OfflineProductData";
};
template <>
struct NrbfClass<Download_Ref> {
    static constexpr const char* name = "Download_Ref";
};

// An empty string means the encoding failed; ConfigSave relies on this.
std::string BinaryFormatterUtlitity::Encode(const SavedProduct& record) {
    std::string error;
    std::optional<std::string> bytes = nrbf::WriteRecord(record, kLibraryName, &error);
    // Our own records always match their own schema.
    if (!bytes) Debug::LogError("Saved products could not be encoded: " + error);
    return bytes.value_or(std::string());
}

Result<SavedProduct> BinaryFormatterUtlitity::Decode(std::string_view bytes) {
    nrbf::Limits limits;
    // The limit is set here too, because bytes given straight to Decode have not passed
    // ConfigLoad's size check.
    limits.maxFileBytes = kMaxFileBytes;
    std::string error;
    std::optional<SavedProduct> record = nrbf::ReadRecord<SavedProduct>(bytes, &error, limits);
    if (!record) return Fail(error);
    return std::move(*record);
}

bool BinaryFormatterUtlitity::ConfigSave(const SavedProduct& record, const std::filesystem::path& path) {
    std::string bytes = Encode(record);
    std::string error;
    // Empty bytes stop before the write, so a failed encoding leaves the existing file as it was.
    if (bytes.empty() || !FileSystem::WriteAllBytes(path, bytes, &error)) {
        Debug::LogError("Saved products not written to " + path.string() + ": " + error);
        return false;
    }
    return true;
}

Result<std::optional<SavedProduct>> BinaryFormatterUtlitity::ConfigLoad(const std::filesystem::path& path) {
    // No file is a success holding nothing, which lets the caller tell a first start from a
    // refused file.
    if (!FileSystem::Exists(path)) return std::optional<SavedProduct>();
    std::string why;
    std::optional<std::string> bytes = FileSystem::ReadAllBytes(path, &why, kMaxFileBytes);
    if (!bytes) return Fail(why.empty() ? "the file cannot be read" : why);
    Result<SavedProduct> record = Decode(*bytes);
    if (!record) return std::move(record).TakeFailure();
    return std::optional<SavedProduct>(std::move(record).Value());
}
