#include "content/OfflineManager.h"

#include <system_error>

#include "codec/Json.h"
#include "content/AssertBundleManager.h"
#include "content/BinaryFormatterUtlitity.h"
#include "core/Debug.h"
#include "kit/TimeUtils.h"
#include "storage/FileSystem.h"

namespace fs = std::filesystem;

namespace {

// A file name read back from disk names a file in its own folder, nothing else.
bool PlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

void OfflineManager::Awake() {
    Singleton<OfflineManager>::Awake();
    if (!IsRegistered()) return;
    Get_Products_Data();
    RecoverUnlisted();
}

bool OfflineManager::WritePackageRecord(const OfflineProductData& record, std::string* error) {
    if (record.download_Ref.directory.empty()) {
        if (error) *error = "the record names no package directory";
        return false;
    }
    return FileSystem::WriteAllBytes(fs::path(record.download_Ref.directory) / kPackageRecordName,
                                     JsonUtility::ToJson(record), error);
}

void OfflineManager::RecoverUnlisted() {
    const fs::path main = AssertBundleManager::GetMainDirectory();
    std::error_code ec;
    // What a save cut short leaves: its temporary file, never renamed over the list.
    const std::string temporary = "." + SavedProductFileName + ".tmp-";
    for (const auto& entry : fs::directory_iterator(main, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(temporary, 0) != 0) continue;
        std::error_code removed;
        fs::remove(entry.path(), removed);
        Debug::Log("Saved products: removed " + name + ", left by a save that did not finish");
    }
    bool added = false;
    // Packages lie one level down (model) or two (model and type).
    for (auto it = fs::recursive_directory_iterator(main, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it.depth() > 2) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->path().filename() != kPackageRecordName || !it->is_regular_file()) continue;
        std::string why;
        auto bytes = FileSystem::ReadAllBytes(it->path(), &why, 1 << 20);
        auto record = bytes ? JsonUtility::FromJson<OfflineProductData>(*bytes, &why) : std::nullopt;
        if (!record || record->ProductModelName.empty()) {
            Debug::LogError("Saved products: " + it->path().string() + " is not a saved product (" + why +
                            "); its package is left as it is");
            continue;
        }
        if (Find(record->ProductModelName)) continue;
        const std::string& bundle = record->download_Ref.File(Download_Ref::kBundle);
        std::error_code present;
        if (!PlainName(bundle) || !fs::is_regular_file(it->path().parent_path() / bundle, present)) continue;
        productList.emplace_back(record->ProductModelName, *record);
        added = true;
        Debug::Log(
            "Saved products: " + record->ProductModelName +
            " was downloaded but missing from the list (the app stopped while saving it); listed again");
    }
    if (!added) return;
    Save_Products_Data();
    Get_Products_Data();
}

void OfflineManager::Get_Products_Data() {
    path = AssertBundleManager::GetMainDirectory() + "/" + SavedProductFileName;
    Result<std::optional<SavedProduct>> saved = BinaryFormatterUtlitity::ConfigLoad(path);
    if (saved && !*saved) return;  // no file yet: the list in memory stays
    if (!saved) {
        const std::string& error = saved.ErrorText();
        std::string aside = path + ".unreadable-" + std::to_string(TimeUtils::CurrentTimeMillis());
        std::error_code ec;
        std::filesystem::rename(path, aside, ec);
        Debug::LogError("Saved products file " + path + " could not be read (" + error + "); kept as " +
                        (ec ? std::string("it was, renaming failed: ") + ec.message() : aside) +
                        ", starting a new list");
        return;
    }
    savedProductRef = std::move(*saved).value();
    productList.clear();
    for (const OfflineProductData& record : savedProductRef.productList) {
        if (Find(record.ProductModelName)) {
            Debug::Log("Saved products file lists " + record.ProductModelName + " twice; the first is kept");
            continue;
        }
        productList.emplace_back(record.ProductModelName, record);
    }
}

void OfflineManager::Save_Products_Data() {
    savedProductRef.productList = Records();
    // Covers a save made before the first read, which is what otherwise sets path.
    if (path.empty()) path = AssertBundleManager::GetMainDirectory() + "/" + SavedProductFileName;
    FileSystem::CreateDirectories(std::filesystem::path(path).parent_path());
    BinaryFormatterUtlitity::ConfigSave(savedProductRef, path);
}

void OfflineManager::AddProduct(const OfflineProductData& record, const std::string& name) {
    if (!Find(name)) productList.emplace_back(name, record);
    Save_Products_Data();
    Get_Products_Data();
}

void OfflineManager::RemoveProduct(const std::string& name) {
    if (const OfflineProductData* record = Find(name); record && !record->download_Ref.directory.empty())
        FileSystem::Delete(fs::path(record->download_Ref.directory) / kPackageRecordName);
    std::erase_if(productList, [&name](const auto& entry) { return entry.first == name; });
    Save_Products_Data();
    Get_Products_Data();
}

// Scans in list order. The pointer goes into productList, so a later add, remove or reload can
// leave it dangling; copy the record to keep it.
const OfflineProductData* OfflineManager::Find(const std::string& name) const {
    for (const auto& [key, record] : productList) {
        if (key == name) return &record;
    }
    return nullptr;
}

std::vector<OfflineProductData> OfflineManager::Records() const {
    std::vector<OfflineProductData> records;
    records.reserve(productList.size());
    for (const auto& entry : productList) records.push_back(entry.second);
    return records;
}
