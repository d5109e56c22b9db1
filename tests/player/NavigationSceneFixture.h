#pragma once

// The real procedure scene (BuildBundleUIScene) beside a module scene the test writes, merged by
// the real ControlFlowManager from a module data file the test writes, driven through the Driver.
//
// The module scene holds one record per direction for every sequence id it is given (one plain
// step each, names and clips from the module data), plus, when asked, the battery sequence (27)
// offering variants: hard drive (3) and SSD (5), then memory (6) and SD card reader (7) when asked
// for more. Procedure 0 lists the given ids in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/AppManager.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SceneFile.h"
#include "localisation/LanguageManager.h"
#include "player/flow/ControlFlowManager.h"
#include "player/panels/PanelManager.h"
#include "player/scene/BundleUISceneBuilder.h"
#include "player/scene/PlayerComponents.h"
#include "player/steps/NaviagtionPanelUI.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "support/AppClassState.h"
#include "support/TestSupport.h"
#include "ui/Driver.h"
#include "ui/Text.h"

namespace navtest {

inline const std::string kNav = "BundleUIScene/LandscapeCanvas/NavigationPanel";
inline const std::string kStrip = kNav + "/Strip/Viewport/NavigationContent";
inline const std::string kOptions = "BundleUIScene/LandscapeCanvas/ComponetSelectionPanel";
inline const std::string kOptionRow = kOptions + "/Body/Options";
inline constexpr int kBattery = 27;
inline constexpr const char* kClipHost = "https://clips.example/AB/";
// The variants of the battery sequence, by sequence id, and their names.
inline const std::vector<int> kVariantIds{3, 5, 6, 7};
inline const std::vector<std::string> kVariantNames{"Hard drive", "SSD", "Memory", "Card reader"};

inline std::string Card(int i) {
    return kStrip + "/SequenceCard_" + std::to_string(i);
}

// The display name the module data gives sequence `id`.
inline std::string NameOf(int id) {
    return "Part " + std::to_string(id);
}

// Sequence 2's second step is a Screw2 step of four nested steps; every other sequence has one
// plain step.
inline constexpr int kNestedSequence = 2;

inline std::string Record(SequenceNames name, const std::string& extra = "") {
    std::string steps = R"({"stepTxt": "step"})";
    if (name == ControlFlowManager::GetSequenceEnumType(kNestedSequence, false) ||
        name == ControlFlowManager::GetSequenceEnumType(kNestedSequence, true)) {
        steps += R"(, {"stepsInfo": )" + std::to_string(static_cast<int>(SequenceSteps::Screw2)) +
                 R"(, "isNestedStepsAvailable": true, "nestedContentList": [)";
        for (int i = 0; i < 4; ++i)
            steps += std::string(i ? "," : "") + R"({"stepsInfo": )" +
                     std::to_string(static_cast<int>(SequenceSteps::Screw2)) + "}";
        steps += "]}";
    }
    return R"({"sequenceName": )" + std::to_string(static_cast<int>(name)) + extra + R"(, "contentList": [)" +
           steps + "]}";
}

inline std::string ModuleScene(const std::vector<int>& ids, int variants) {
    std::string list;
    auto add = [&list](const std::string& r) { list += (list.empty() ? "" : ",") + r; };
    for (int id : ids) {
        if (id == kBattery) continue;
        add(Record(ControlFlowManager::GetSequenceEnumType(id, false)));
        add(Record(ControlFlowManager::GetSequenceEnumType(id, true)));
    }
    if (variants > 0) {
        for (bool install : {false, true}) {
            std::string options;
            for (int v = 0; v < variants; ++v) {
                const int id = kVariantIds[static_cast<std::size_t>(v)];
                options +=
                    std::string(v ? "," : "") + R"({"sequenceName": )" +
                    std::to_string(static_cast<int>(ControlFlowManager::GetSequenceEnumType(id, install))) +
                    "}";
            }
            add(Record(install ? SequenceNames::InstallBattery : SequenceNames::RemoveBattery,
                       R"(, "isOptionsSequenceAvailable": true, "optionsequenceList": [)" + options + "]"));
        }
        for (int v = 0; v < variants; ++v) {
            const int id = kVariantIds[static_cast<std::size_t>(v)];
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
            add(Record(ControlFlowManager::GetSequenceEnumType(id, false)));
            add(Record(ControlFlowManager::GetSequenceEnumType(id, true)));
        }
    }
    return R"({"objects": [{"name": "Data", "components": [
        {"type": "SequenceDataSource", "fields": {"sequenceList": [)" +
           list + R"(]}},
        {"type": "ProcedureDataSource", "fields": {"procedureUI": {"procedureUIList": [{}]}}}]}]})";
}

// Module data naming every sequence "Part <id>" with clips "Remove<id>" / "Install<id>"; the
// battery entry, when listed (id 27 in `ids`), offers the first `variants` variants, one sequence
// each.
inline std::string ModuleData(const std::vector<int>& ids, int variants) {
    std::string sequences, entries;
    auto sequence = [&sequences](int id, const std::string& extra) {
        sequences += (sequences.empty() ? "" : ",") + std::string(R"({"sequneceName": ")") + NameOf(id) +
                     R"(", "sequenceId": )" + std::to_string(id) + R"(, "removeVideoURl": "Remove)" +
                     std::to_string(id) + R"(", "installVideoURl": "Install)" + std::to_string(id) + "\"" +
                     extra + "}";
    };
    std::vector<int> named = ids;
    std::string variantNames, variantEntries;
    for (int v = 0; v < variants; ++v) {
        const int id = kVariantIds[static_cast<std::size_t>(v)];
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) named.push_back(id);
        variantNames += std::string(v ? "," : "") + "\"" + kVariantNames[static_cast<std::size_t>(v)] + "\"";
        variantEntries +=
            std::string(v ? "," : "") + R"({"optionSeqList": [{"sequenceId": )" + std::to_string(id) + "}]}";
    }
    for (int id : named)
        sequence(id, id == kBattery
                         ? R"(, "isOptional_Sequence": true, "optionSequenceList": [)" + variantNames + "]"
                         : std::string());
    for (int id : ids) {
        std::string entry =
            R"({"sequenecName": ")" + NameOf(id) + R"(", "sequenceId": )" + std::to_string(id);
        if (id == kBattery) entry += R"(, "optionSeqList": [)" + variantEntries + "]";
        entries += (entries.empty() ? "" : ",") + entry + "}";
    }
    return R"({"modelName": "AB 12", "languageList": [{"languageId": 0, "sequenceList": [)" + sequences +
           R"(], "procedureList": [{"procedureName": "Parts", "procedureId": 1, "sequnenceList": [)" +
           entries + "]}]}]}";
}

class NavigationScene : public ::testing::Test {
protected:
    // Builds both scenes and merges; procedure 0 is chosen, its removal flow listed.
    // The battery (27), when listed, offers `variants` variants.
    void Open(const std::vector<int>& ids, int variants = 2) {
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        PanelManager::Instance.reset();
        FileSystem::SetPersistentDataPath(dir.path());
        PlayerPrefs::Open(dir.path() / "PlayerPrefs.json");
        RegisterEngineComponents(registry);
        RegisterPlayerComponents(registry);
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        Scene& managers = engine->CreateScene("Managers");
        app = GameObject::Create("AppManager", managers)->AddComponent<AppManager>();
        GameObject::Create("LanguageManager", managers)->AddComponent<LanguageManager>();
        Scene& procedure = engine->CreateScene("BundleUIScene");
        engine->BeginBatch();
        BuildBundleUIScene(procedure);
        engine->EndBatch();
        player = ControlFlowManager::Instance.get();
        panels = PanelManager::Instance.get();
        ASSERT_NE(player, nullptr);
        ASSERT_NE(panels, nullptr);
        panels->loadingScreen->SetActive(false);
        nav = panels->panelList[static_cast<int>(PanelNameEnum::NavigationPanel)]
                  ->GetComponent<NaviagtionPanelUI>();
        ASSERT_NE(nav, nullptr);

        const bool battery = std::find(ids.begin(), ids.end(), kBattery) != ids.end();
        if (!battery) variants = 0;
        std::string error;
        Scene& module = engine->CreateScene("Module");
        ASSERT_TRUE(SceneFile::Build(ModuleScene(ids, variants), module, registry, nullptr, &error)) << error;
        auto parsed = ModelSourceData::Parse(ModuleData(ids, variants));
        ASSERT_TRUE(parsed) << parsed.ErrorText();
        app->modelSourceData = *parsed;
        player->videoDirpath = kClipHost;
        ASSERT_TRUE(player->SetDataSource()) << player->lastMergeError;
        player->SetCurrentProcedureData(0);
        driver = std::make_unique<Driver>(*engine);
    }
    void TearDown() override {
        driver.reset();
        engine.reset();
        ControlFlowManager::Instance.reset();
        PanelManager::Instance.reset();
        testsupport::ResetAppClassState();
        PlayerPrefs::Close();
    }

    // Shows the navigation panel: the loader rebuilds the flows with the choices, lists the current
    // flow and starts the panel's load, which completes at the end of the frame, as the landscape
    // canvas comes on.
    void ShowNavigation() {
        panels->SwitchPanels(PanelNameEnum::NavigationPanel);
        driver->Frames(1);
    }
    ::testing::AssertionResult Click(const std::string& path) {
        DriverResult r = driver->Click(path);
        return r ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << r.message;
    }
    std::string TextAt(const std::string& path) const {
        DriverText t = driver->GetText(path);
        EXPECT_TRUE(t.ok) << t.message;
        return t.text;
    }
    std::vector<std::string> ListedNames() const {
        std::vector<std::string> names;
        for (const SequenceData* d : player->currentSequenceList) names.push_back(d->sequenceNameVal);
        return names;
    }

    testsupport::TempDir dir;
    ComponentRegistry registry;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Driver> driver;
    AppManager* app = nullptr;
    ControlFlowManager* player = nullptr;
    PanelManager* panels = nullptr;
    NaviagtionPanelUI* nav = nullptr;
};

}  // namespace navtest
