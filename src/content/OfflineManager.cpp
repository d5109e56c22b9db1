#include "content/OfflineManager.h"

#include <system_error>

#include "content/AssertBundleManager.h"
#include "content/BinaryFormatterUtlitity.h"
#include "core/Debug.h"
#include "kit/TimeUtils.h"
#include "storage/FileSystem.h"

void OfflineManager::Awake() {
    Singleton<OfflineManager>::Awake();
    if (IsRegistered()) Get_Products_Data();
}

void OfflineManager::Get_Products_Data() {
    path = AssertBundleManager::GetMainDirectory() + "/" + SavedProductFileName;
    std::string error;
    std::optional<SavedProduct> saved = BinaryFormatterUtlitity::ConfigLoad(path, &error);
    if (!saved) {
        if (error.empty()) return;  // no file yet: the list in memory stays
        std::string aside = path + ".unreadable-" + std::to_string(TimeUtils::CurrentTimeMillis());
        std::error_code ec;
        std::filesystem::rename(path, aside, ec);
        Debug::LogError("Saved products file " + path + " could not be read (" + error + "); kept as " +
                        (ec ? std::string("it was, renaming failed: ") + ec.message() : aside) +
                        ", starting a new list");
        return;
    }
    savedProductRef = std::move(*saved);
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
    std::erase_if(productList, [&name](const auto& entry) { return entry.first == name; });
    Save_Products_Data();
    Get_Products_Data();
}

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
