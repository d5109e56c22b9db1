#pragma once

#include <string>

// The application versions the catalogue counts as current, with their store pages.
struct AppVersionModule {
    std::string andoridVersion;
    std::string iOSVersion;
    std::string andoridStoreLink;
    std::string iOsStroreLink;

    template <class V>
    void Fields(V& v) {
        v("andoridVersion", andoridVersion);
        v("iOSVersion", iOSVersion);
        v("andoridStoreLink", andoridStoreLink);
        v("iOsStroreLink", iOsStroreLink);
    }
};
