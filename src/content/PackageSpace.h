#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

#include "core/Result.h"
#include "formats/Download_Ref.h"

// How much room the downloaded models take, told to the user in words they read at a glance, and
// giving all of it back at once.
//
// The store is every folder under the version folder (the model directories, with whatever an
// unfinished download left in them) and the folder of partial downloads kept for resuming; files
// lying directly in the version folder (the saved-products file and its companions) are the app's
// own records, never counted or removed here.
class PackageSpace {
public:
    // P + "/SupportFiles/PartialDownloads": beside the version folder, where interrupted downloads
    // wait to be resumed.
    static std::filesystem::path PartialDirectory();
    // Where the partial download of the remote file `remoteName` waits; none for a name that is
    // not one plain file name.
    static std::optional<std::filesystem::path> PartialFile(const std::string& remoteName);
    // Bytes of the partial downloads of these remote files.
    static std::uint64_t PartialBytes(std::initializer_list<std::string> remoteNames);

    // Bytes of the regular files under `dir`, its subfolders included; links are not followed and
    // count nothing. 0 for a folder that is not there.
    static std::uint64_t DirectoryBytes(const std::filesystem::path& dir);
    // Bytes of the model directory of `ref`; 0 when it names none.
    static std::uint64_t PackageBytes(const Download_Ref& ref);
    // Bytes of the whole store.
    static std::uint64_t StoreBytes();
    // Removes every model directory and partial download and forgets every saved product. The
    // count of folders removed, or what could not be removed (the rest is still removed).
    static Result<std::size_t> RemoveAll();

    // "0 bytes", "512 bytes", "4.2 kB", "212 MB", "1.3 GB": decimal units as disks and networks
    // count them, one decimal below 10 and none above.
    static std::string Format(std::uint64_t bytes);
};
