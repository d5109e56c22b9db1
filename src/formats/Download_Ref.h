#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Where one content package lies on the device and what its files are called. Also a member of
// every saved product in the saved-products file, so the fields and their order are that file's
// format: do not reorder them.
struct Download_Ref {
    // Index of each file in fileName.
    static constexpr int kArchive = 0;
    static constexpr int kBundle = 1;
    static constexpr int kModuleData = 2;

    // The model directory, absolute, ending in "/".
    std::string directory;
    // Archive, content bundle and module data file names, without directory.
    std::vector<std::string> fileName = std::vector<std::string>(3);
    // Display and key name of the package; the saved-products list's key.
    std::string productModelName;
    // Absolute paths of the model's catalogue picture and position picture.
    std::string imagePath;
    std::string positionPath;

    template <class V>
    void Fields(V& v) {
        v("directory", directory);
        v("fileName", fileName);
        v("productModelName", productModelName);
        v("imagePath", imagePath);
        v("positionPath", positionPath);
    }

    bool operator==(const Download_Ref&) const = default;

    // The file name at `index`, or empty when the list is shorter (a record read from outside).
    const std::string& File(int index) const {
        static const std::string none;
        return index >= 0 && static_cast<std::size_t>(index) < fileName.size() ? fileName[index] : none;
    }
};
