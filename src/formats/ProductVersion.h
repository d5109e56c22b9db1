#pragma once

#include <cstdint>
#include <string>

// A model's version file: the numbers that name the remote files of its package. A member missing
// from the file reads as 0. iosBundleVersion is read but not used on this platform.
// Newer packers also give each remote file's length and SHA-256 (lowercase hex); a version file
// without them keeps length -1 and an empty digest, and its files are taken as they arrive.
struct ProductVersion {
    int iosBundleVersion = 0;
    int androidBundleVersion = 0;
    int databaseVersion = 0;
    int jsonVersion = 0;
    std::int64_t jsonLength = -1;
    std::string jsonSha256;
    std::int64_t databaseLength = -1;
    std::string databaseSha256;
    std::int64_t androidBundleLength = -1;
    std::string androidBundleSha256;

    template <class V>
    void Fields(V& v) {
        v("iosBundleVersion", iosBundleVersion);
        v("androidBundleVersion", androidBundleVersion);
        v("databaseVersion", databaseVersion);
        v("jsonVersion", jsonVersion);
        v("jsonLength", jsonLength);
        v("jsonSha256", jsonSha256);
        v("databaseLength", databaseLength);
        v("databaseSha256", databaseSha256);
        v("androidBundleLength", androidBundleLength);
        v("androidBundleSha256", androidBundleSha256);
    }
};
