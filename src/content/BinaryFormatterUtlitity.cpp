/*
 * Turns saved-product records into NRBF bytes and back, and moves those bytes to and from disk.
 * Saving runs Encode and then writes the whole file; loading checks that the file exists, reads it
 * under a size cap and hands the bytes to Decode. Failures travel as empty values with a reason
 * string, and nothing is kept between calls.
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

std::string BinaryFormatterUtlitity::Encode(const SavedProduct& record) {
    std::string error;
    std::optional<std::string> bytes = nrbf::WriteRecord(record, kLibraryName, &error);
    // Our own records always match their own schema.
    if (!bytes) Debug::LogError("Saved products could not be encoded: " + error);
    return bytes.value_or(std::string());
}

std::optional<SavedProduct> BinaryFormatterUtlitity::Decode(std::string_view bytes, std::string* error) {
    nrbf::Limits limits;
    limits.maxFileBytes = kMaxFileBytes;
    return nrbf::ReadRecord<SavedProduct>(bytes, error, limits);
}

bool BinaryFormatterUtlitity::ConfigSave(const SavedProduct& record, const std::filesystem::path& path) {
    std::string bytes = Encode(record);
    std::string error;
    // Empty bytes mean the encoding failed, so the write is skipped and the file on disk stays as
    // it was.
    if (bytes.empty() || !FileSystem::WriteAllBytes(path, bytes, &error)) {
        Debug::LogError("Saved products not written to " + path.string() + ": " + error);
        return false;
    }
    return true;
}

std::optional<SavedProduct> BinaryFormatterUtlitity::ConfigLoad(const std::filesystem::path& path,
                                                                std::string* error) {
    // Cleared first, so that after the early return for a missing file the caller sees an empty
    // error and can tell it from a refused file.
    if (error) error->clear();
    if (!FileSystem::Exists(path)) return std::nullopt;
    std::string why;
    std::optional<std::string> bytes = FileSystem::ReadAllBytes(path, &why, kMaxFileBytes);
    if (!bytes) {
        if (error) *error = why.empty() ? "the file cannot be read" : why;
        return std::nullopt;
    }
    std::optional<SavedProduct> record = Decode(*bytes, &why);
    if (!record && error) *error = why;
    return record;
}
