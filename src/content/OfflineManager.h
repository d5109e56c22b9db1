#pragma once

#include <string>
#include <utility>
#include <vector>

#include "formats/OfflineProductData.h"
#include "formats/SavedProduct.h"
#include "kit/Singleton.h"

// The saved products: every model whose package was downloaded, kept in the saved-products file
// under the version folder so the user can open it later without the catalogue and without a
// network.
//
// The list is keyed by ProductModelName and keeps the order in which records were first added
// (oldest download first); adding a name that is already there keeps the older record. After every
// change the file is rewritten (atomically: a crash leaves the old list or the new one) and read
// back.
//
// A file that exists but cannot be read, or that the reader refuses, is never overwritten: it is
// renamed aside to "<file>.unreadable-<milliseconds>", an error line names it, and the list starts
// from what is in memory (empty at start-up). The packages on disk are not touched. In a file with
// two records of the same ProductModelName the first is kept.
//
// A finished download's record is also written into its package (kPackageRecordName, JSON) before
// the list is saved, since the app can stop between the package being complete and the list being
// replaced. At start, after the list is read, a complete package (its content bundle there) that
// carries a record the list does not name is listed again from that record, and the temporary
// files an interrupted save left beside the list are removed. A package without such a record is
// left as it is. Removing a name also removes its package's record, so a package taken off the
// list on purpose (one that did not open) is not listed again.
class OfflineManager : public Singleton<OfflineManager> {
    FX_COMPONENT(OfflineManager)
public:
    // Full path of the saved-products file, set when the list is first read.
    std::string path;
    std::string SavedProductFileName = "ProductDownloadData.gd";
    // The saved products by ProductModelName, in the order they were first added.
    std::vector<std::pair<std::string, OfflineProductData>> productList;
    // The record last read, reused for writing.
    SavedProduct savedProductRef;

    // Sets `path`; when the file exists, rebuilds the list from it.
    void Get_Products_Data();
    // Writes the list, in its order, replacing the file.
    void Save_Products_Data();
    // Adds `record` under `name` unless `name` is there already; saves; reads back.
    void AddProduct(const OfflineProductData& record, const std::string& name);
    // Removes `name` if present; saves; reads back.
    void RemoveProduct(const std::string& name);

    // The record of a finished download, kept inside its package.
    static constexpr const char* kPackageRecordName = "saved-product.json";
    // Writes `record` into its package's directory; false with why.
    static bool WritePackageRecord(const OfflineProductData& record, std::string* error = nullptr);
    // Lists again the complete packages whose records the list lacks and removes stale temporary
    // files of the list; run at start.
    void RecoverUnlisted();

    // The record saved under `name`, or none.
    const OfflineProductData* Find(const std::string& name) const;
    // The records in list order.
    std::vector<OfflineProductData> Records() const;

    template <class V>
    void Fields(V& v) {
        v("path", path);
        v("SavedProductFileName", SavedProductFileName);
    }

protected:
    void Awake() override;
};
