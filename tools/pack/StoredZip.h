#pragma once

#include <string>
#include <utility>
#include <vector>

// A zip archive whose entries are stored uncompressed with fixed times, so packing the same
// sources twice gives the same bytes (the packer leaves unchanged files alone, and a package that
// did not change keeps its bytes on the content service).
class StoredZip {
public:
    // A directory entry when `name` ends in '/'.
    void Add(std::string name, std::string bytes = {});
    std::string Finish() const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};
