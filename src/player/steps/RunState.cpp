/*
 * Keeps run records in one JSON file, read afresh for each lookup and rewritten whole for each
 * change. Find returns a record only if both its model and its package match, while Remember and
 * Forget go by model alone. Nothing is cached between calls, so the file is the only shared state.
 */
#include "player/steps/RunState.h"

#include <sys/stat.h>

#include <algorithm>

#include "codec/Json.h"
#include "content/AppHost.h"
#include "content/AssertBundleManager.h"
#include "core/Debug.h"
#include "storage/FileSystem.h"

namespace {

struct RunStateFile {
    std::vector<RunStateRecord> runs;

    template <class V>
    void Fields(V& v) {
        v("runs", runs);
    }
};

}  // namespace

std::filesystem::path RunState::File() {
    return std::filesystem::path(AssertBundleManager::GetMainDirectory()) / kFileName;
}

std::string RunState::CurrentModel() {
    // The store's name wins when it is not empty; the module data is only the fallback.
    if (AssertBundleManager* store = AssertBundleManager::Instance())
        if (!store->download_Ref.productModelName.empty()) return store->download_Ref.productModelName;
    if (AppHost* app = AppHost::Current()) return app->modelSourceData.modelName;
    return {};
}

std::string RunState::CurrentPackage() {
    AssertBundleManager* store = AssertBundleManager::Instance();
    if (!store) return {};
    auto dir = AssertBundleManager::ModelDirectory(store->download_Ref);
    const std::string& bundle = store->download_Ref.File(Download_Ref::kBundle);
    // The bundle name must be a plain file name before it is joined to the model's folder.
    if (!dir || !FileSystem::IsPlainName(bundle)) return {};
    struct stat st {};
    if (::stat((*dir / bundle).c_str(), &st) != 0) return {};
    // A bundle of 1000 bytes modified at 5 s and 20 ns gives "1000-5.20"; a change in any of the
    // three numbers makes a different package.
    return std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

std::vector<RunStateRecord> RunState::ReadAll() {
    auto bytes = FileSystem::ReadAllBytes(File());
    if (!bytes) return {};
    std::string error;
    auto file = JsonUtility::FromJson<RunStateFile>(*bytes, &error);
    if (!file) {
        Debug::LogError("Run state: " + File().string() +
                        " is not one; it is started again: " + JsonUtility::WithoutInputText(error));
        return {};
    }
    // The list is a member of the parsed file, so without the explicit move it would be copied.
    return std::move(file->runs);
}

Result<void> RunState::WriteAll(const std::vector<RunStateRecord>& runs) {
    std::string error;
    if (!FileSystem::CreateDirectories(File().parent_path(), &error) ||
        !FileSystem::WriteAllBytes(File(), JsonUtility::ToJson(RunStateFile{runs}), &error))
        return Fail("cannot keep the run state in " + File().string() + ": " + error);
    return Result<void>::Ok();
}

std::optional<RunStateRecord> RunState::Find(const std::string& model) {
    if (model.empty()) return std::nullopt;
    const std::string package = CurrentPackage();
    // The list returned by ReadAll lives until the loop ends and belongs to nobody else, so the
    // match can be moved out.
    for (RunStateRecord& run : ReadAll())
        if (run.model == model && run.package == package) return std::move(run);
    return std::nullopt;
}

Result<void> RunState::Remember(const RunStateRecord& record) {
    if (record.model.empty()) return Fail("the run belongs to no known model");
    std::vector<RunStateRecord> runs = ReadAll();
    // Erasing by model, whatever the package, keeps one record per model and drops one made on an
    // earlier download.
    std::erase_if(runs, [&](const RunStateRecord& r) { return r.model == record.model; });
    runs.push_back(record);
    return WriteAll(runs);
}

Result<void> RunState::Forget(const std::string& model) {
    std::vector<RunStateRecord> runs = ReadAll();
    const std::size_t before = runs.size();
    std::erase_if(runs, [&](const RunStateRecord& r) { return r.model == model; });
    // An unchanged size means nothing matched, so the file is neither rewritten nor created.
    if (runs.size() == before) return Result<void>::Ok();
    return WriteAll(runs);
}
