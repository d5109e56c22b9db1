#pragma once

// A model's version file: the numbers that name the remote files of its package. A member missing
// from the file reads as 0. iosBundleVersion is read but not used on this platform.
struct ProductVersion {
    int iosBundleVersion = 0;
    int androidBundleVersion = 0;
    int databaseVersion = 0;
    int jsonVersion = 0;

    template <class V>
    void Fields(V& v) {
        v("iosBundleVersion", iosBundleVersion);
        v("androidBundleVersion", androidBundleVersion);
        v("databaseVersion", databaseVersion);
        v("jsonVersion", jsonVersion);
    }
};
