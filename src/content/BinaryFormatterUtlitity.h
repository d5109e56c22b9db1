#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/Result.h"
#include "formats/SavedProduct.h"
#include "kit/Singleton.h"

// Reads and writes the saved-products file in MS-NRBF, the .NET binary serialisation format, so a
// .NET program and this app read each other's files.
//
// Reading is safe by construction: only the three record types of this file, with their known
// members and member types, are accepted; anything else is refused whole with the reason (see
// codec/Nrbf.h). Writing replaces the file atomically (a temporary file flushed and renamed over
// it, then the folder flushed), so a crash at any moment leaves the old list or the new one.
//
// The .NET library name written for our record types is kLibraryName; the reader accepts any.
class BinaryFormatterUtlitity : public Singleton<BinaryFormatterUtlitity> {
    FX_COMPONENT(BinaryFormatterUtlitity)
public:
    static constexpr std::string_view kLibraryName =
        "Fixlane, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
    // Larger files are refused unread: thousands of saved products fit in well under this.
    static constexpr std::size_t kMaxFileBytes = 16u << 20;

    // Writes `record` to `path`. False, with the reason logged, when the file could not be written.
    static bool ConfigSave(const SavedProduct& record, const std::filesystem::path& path);
    // The record in `path`, none when there is no file, or why the file cannot be read or is
    // refused.
    static Result<std::optional<SavedProduct>> ConfigLoad(const std::filesystem::path& path);

    // The file's bytes for `record`, and the record in `bytes` or why they are refused.
    static std::string Encode(const SavedProduct& record);
    static Result<SavedProduct> Decode(std::string_view bytes);
};
