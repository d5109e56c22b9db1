/*
 * Writes the module data file's texts and clip URLs into the scene's records, turns procedures
 * into removal and installation flows, and shows their steps. SetDataSource must succeed first,
 * since it finds the sources and language blocks the rest reads. After that
 * SetCurrentProcedureData picks a procedure, SetCurrentSequencList resolves its flow to records,
 * SetCurrentSequenceData selects one of them and EnableContent shows a step. These stages share
 * raw pointers into the sources' lists and the file's blocks, so those lists must keep their
 * elements in place while a run uses them.
 */
#include "player/flow/ControlFlowManager.h"

#include <algorithm>
#include <array>
#include <utility>

#include "content/AppHost.h"
#include "core/Debug.h"
#include "engine/Scene.h"
#include "formats/SequenceIds.h"
#include "kit/FullScreenVideoPlayer.h"
#include "localisation/LanguageManager.h"
#include "platform/device/Device.h"
#include "player/flow/ContentFlag.h"
#include "player/flow/StepDisplay.h"
#include "player/marks/ContentTextTag.h"
#include "support/AnalyticsEvents.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace {

constexpr const char* kEmptyClipName = "vorn";

// Returns a reference to either the argument or the static fallback, so `name` must outlive its
// use. For an empty name ClipUrl gives videoDirpath followed by "vorn.mp4".
const std::string& ClipNameOr(const std::string& name) {
    static const std::string fallback = kEmptyClipName;
    return name.empty() ? fallback : name;
}

}  // namespace

SequenceNames ControlFlowManager::GetSequenceEnumType(int sequenceID, bool isInstall) {
    return SequenceForId(sequenceID, isInstall);
}

bool ControlFlowManager::SetDataSource() {
    lastMergeError.clear();
    // Both maps are keyed by record address. A record of a new scene may get an address used
    // before, and an entry left here would then hand it another sequence's content or name.
    originalSequences.clear();  // they belong to the records of the scene before
    variantNames.clear();
    auto procedures = FindObjectsOfType<ProcedureDataSource>(true);
    auto sequences = FindObjectsOfType<SequenceDataSource>(true);
    if (procedures.size() != 1 || sequences.size() != 1) {
        lastMergeError = "the module scene holds " + std::to_string(procedures.size()) + " procedure and " +
                         std::to_string(sequences.size()) + " sequence data sources, expected one of each";
        Debug::LogError(lastMergeError);
        return false;
    }
    procedureSource = procedures.front();
    sequenceSource = sequences.front();
    if (!sequenceSource->duplicateNames.empty()) {
        lastMergeError =
            "the module scene lists sequence " + sequenceSource->duplicateNames.front() + " twice";
        Debug::LogError(lastMergeError);
        return false;
    }
    // Must come before the two merges, which read currentBundleData. A failure up to this point
    // leaves the scene's texts as they were, with the reason in lastMergeError.
    if (!GetBundle_LanguageData()) return false;
    SetSequeunceJSONData();
    SetProcedureJSONData();
    return true;
}

// Clears both block pointers first and sets them after the last check, so a failure leaves them
// null and the merge steps do nothing. They point into the app's modelSourceData, as do the values
// of englishSequenuceDict.
bool ControlFlowManager::GetBundle_LanguageData() {
    currentBundleData = englishBundleData = nullptr;
    englishSequenuceDict.clear();
    AppHost* app = AppHost::Current();
    if (!app) {
        lastMergeError = "no AppManager holds the module data";
        Debug::LogError(lastMergeError);
        return false;
    }
    LanguageManager* languages = LanguageManager::Instance();
    // Without a language manager the id is 0, which is English.
    int id = languages ? languages->Get_CurrentLanguageID() : 0;

    std::map<int, LanguageSelectionData*> blocks;
    for (LanguageSelectionData& block : app->modelSourceData.languageList) {
        if (!blocks.emplace(block.languageId, &block).second) {
            lastMergeError =
                "the module data file has two blocks of language " + std::to_string(block.languageId);
            Debug::LogError(lastMergeError);
            return false;
        }
    }
    // English is required whatever language is chosen: it supplies the clip names and stands in
    // when the chosen id has no block.
    auto english = blocks.find(0);
    if (english == blocks.end()) {
        lastMergeError = "the module data file has no English block (language 0)";
        Debug::LogError(lastMergeError);
        return false;
    }
    // Ids must be unique here because they key the clip lookup. A repeated id in another
    // language's block is not refused; its records are merged in file order, the later one writing
    // over the earlier.
    std::map<int, ProcedureSequenceData*> bySequence;
    for (ProcedureSequenceData& s : english->second->sequenceList) {
        if (!bySequence.emplace(s.sequenceId, &s).second) {
            lastMergeError = "the English block lists sequence id " + std::to_string(s.sequenceId) + " twice";
            Debug::LogError(lastMergeError);
            return false;
        }
    }
    englishBundleData = english->second;
    englishSequenuceDict = std::move(bySequence);
    // With blocks 0 and 2 in the file, id 2 selects block 2, while id 5 falls back to block 0.
    auto chosen = blocks.find(id);
    currentBundleData = chosen != blocks.end() ? chosen->second : englishBundleData;
    return true;
}

void ControlFlowManager::SetSequeunceJSONData() {
    if (!currentBundleData) return;
    std::set<int> merged;
    for (ProcedureSequenceData& s : currentBundleData->sequenceList) {
        SetDataFromExcel_Sequence(s);
        merged.insert(s.sequenceId);
    }
    // A sequence the chosen language leaves out keeps the scene's texts; its clips are the English
    // block's in every language, so it still gets their URLs (else its videos would play nothing).
    SequenceDataSource* source = sequenceSource.get();
    if (!source || currentBundleData == englishBundleData) return;
    for (const auto& [id, english] : englishSequenuceDict) {
        if (merged.count(id)) continue;
        for (SequenceData& record : source->sequenceList) {
            // A record matching neither direction of this id is skipped. Install is tested first,
            // so it wins if both directions map to one member.
            const bool install = record.sequenceName == GetSequenceEnumType(id, true);
            if (!install && record.sequenceName != GetSequenceEnumType(id, false)) continue;
            record.sequenceClipUrl = ClipUrl(install ? english->installVideoURl : english->removeVideoURl);
            SetClipUrls(record.contentList, install ? english->installStepList : english->removeStepList);
        }
    }
}

void ControlFlowManager::SetClipUrls(std::vector<Content>& steps,
                                     const std::vector<SequenceStepsData>& english) {
    // Pairs steps by position and stops at the shorter list: with three scene steps and two
    // English ones, the third keeps the URL it had. Nested lists are followed whatever
    // isNestedStepsAvailable says, unlike in MergeSteps.
    for (std::size_t k = 0; k < steps.size() && k < english.size(); ++k) {
        steps[k].contentClipURL = ClipUrl(english[k].stepURl);
        SetClipUrls(steps[k].nestedContentList, english[k].nestedStepList);
    }
}

void ControlFlowManager::SetDataFromExcel_Sequence(ProcedureSequenceData& s) {
    SequenceDataSource* source = sequenceSource.get();
    if (!source) return;
    SequenceNames removal = GetSequenceEnumType(s.sequenceId, false);
    SequenceNames install = GetSequenceEnumType(s.sequenceId, true);
    // One file record serves both directions. The scene's removal and installation records are
    // each filled from it, and the last argument selects the step list and clip to take.
    for (SequenceData& record : source->sequenceList) {
        if (record.sequenceName == removal) AssignExcelSequenceDataValue(record, s, false);
        if (record.sequenceName == install) AssignExcelSequenceDataValue(record, s, true);
    }
}

std::string ControlFlowManager::ClipUrl(const std::string& clipName) const {
    return videoDirpath + ClipNameOr(clipName) + ".mp4";
}

namespace {

// `text`, cut to kMaxStepTextBytes at a UTF-8 character boundary when longer, with a log line.
std::string Bounded(const std::string& text, const char* what, const std::string& step) {
    const std::size_t max = ControlFlowManager::kMaxStepTextBytes;
    if (text.size() <= max) return text;
    // Steps back while the byte at the cut is a continuation byte (10xxxxxx). If a three-byte
    // character starts at max - 1, the byte at max is a continuation byte, so end becomes max - 1
    // and the whole character is dropped. Reading text[max] is in range because the text is longer
    // than max.
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    Debug::LogError("Module data: the " + std::string(what) + " of step \"" + step.substr(0, 80) +
                    "\" holds " + std::to_string(text.size()) + " bytes; it is cut to " +
                    std::to_string(end));
    return text.substr(0, end);
}

}  // namespace

void ControlFlowManager::MergeSteps(Content& c, const SequenceStepsData& t,
                                    const SequenceStepsData* english) {
    // Used in log lines alone, so an overlong title is shortened to 80 bytes here. The conditional
    // yields a temporary string, whose life the reference extends to the end of the function.
    const std::string& name = t.stepTxt.size() <= kMaxStepTextBytes ? t.stepTxt : t.stepTxt.substr(0, 80);
    c.stepInfoVal = Bounded(t.stepInforTxt, "instruction", name);
    c.stepTxt = Bounded(t.stepTxt, "title", name);
    c.caustionTxt = Bounded(t.caustionTxt, "caution", name);
    c.isCaustionAvailable = !c.caustionTxt.empty();
    c.flagTxt = Bounded(t.flagTxt, "flag", name);
    // `english` is the English step at the same position, or null where English has fewer steps;
    // the language's own clip name is used then.
    c.contentClipURL = ClipUrl(english ? english->stepURl : t.stepURl);
    if (GameObject* o = c.contentObj.get(); o && !c.flagTxt.empty())
        if (auto* flag = o->GetComponentInChildren<ContentFlag>(true)) flag->GenerateTag(c.flagTxt);
    // Scene and file must both mark the step as nested. The loop then pairs nested steps by
    // position up to the shorter list, and the recursion takes the English partner along, or null
    // where there is none.
    if (!c.isNestedStepsAvailable || !t.isNestedStep) return;
    for (std::size_t j = 0; j < t.nestedStepList.size() && j < c.nestedContentList.size(); ++j) {
        const SequenceStepsData* nestedEnglish =
            english && j < english->nestedStepList.size() ? &english->nestedStepList[j] : nullptr;
        MergeSteps(c.nestedContentList[j], t.nestedStepList[j], nestedEnglish);
    }
}

void ControlFlowManager::AssignExcelSequenceDataValue(SequenceData& d, ProcedureSequenceData& s,
                                                      bool isInstall) {
    d.sequenceNameVal = s.sequneceName;
    d.tagVal = s.tagName;
    d.sequenceID = s.sequenceId;
    d.isoptional = s.isOptional;

    auto found = englishSequenuceDict.find(s.sequenceId);
    // With English as the current block, or an id that English lacks, `e` is `s` itself.
    const ProcedureSequenceData& e = found != englishSequenuceDict.end() ? *found->second : s;
    // The clip names are the English ones in every language; the file's record keeps them.
    std::string installClip = ClipNameOr(e.installVideoURl);
    std::string removeClip = ClipNameOr(e.removeVideoURl);
    // After this the names in `s` are not empty, so the call for the other direction computes the
    // same values again, even where `e` and `s` are one record.
    s.installVideoURl = std::move(installClip);
    s.removeVideoURl = std::move(removeClip);
    d.sequenceClipUrl = videoDirpath + (isInstall ? s.installVideoURl : s.removeVideoURl) + ".mp4";

    const std::vector<SequenceStepsData>& steps = isInstall ? s.installStepList : s.removeStepList;
    const std::vector<SequenceStepsData>& englishSteps = isInstall ? e.installStepList : e.removeStepList;
    // Steps pair by position: with four scene steps and three in the file, the fourth keeps the
    // scene's texts and clip.
    for (std::size_t k = 0; k < d.contentList.size() && k < steps.size(); ++k) {
        const SequenceStepsData* english = k < englishSteps.size() ? &englishSteps[k] : nullptr;
        MergeSteps(d.contentList[k], steps[k], english);
    }

    // Needs the option flag in the scene and in the file. Names are assigned by position, and
    // options beyond the file's names keep theirs.
    if (d.isOptionsSequenceAvailable && s.isOptional_Sequence) {
        for (std::size_t b = 0; b < d.optionsequenceList.size() && b < s.optionSequenceList.size(); ++b)
            d.optionsequenceList[b].sequenceNameVal = s.optionSequenceList[b];
    }
}

void ControlFlowManager::SetProcedureJSONData() {
    ProcedureDataSource* source = procedureSource.get();
    if (!source || !currentBundleData) return;
    const std::vector<ProcedureModuleData>& list = currentBundleData->procedureList;
    // A file without procedures leaves the scene's own list in place.
    if (list.empty()) return;
    // Pointers taken into this list before, such as currentProcedureData, end here;
    // SetCurrentProcedureData must be called again after a merge.
    source->procedureList.clear();
    std::vector<ProcedureUI>& cards = source->procedureUI.procedureUIList;
    if (list.size() > cards.size())
        Debug::Log("The module data file lists " + std::to_string(list.size()) +
                   " procedures, the scene has cards for " + std::to_string(cards.size()) +
                   "; the rest are not offered");
    // Each pass appends one procedure, so procedure and card keep the same index, which
    // SetCurrentProcedureData relies on. Five procedures and three cards leave the first three.
    for (std::size_t a = 0; a < list.size() && a < cards.size(); ++a) {
        cards[a].procedureName = list[a].procedureName;
        SetDataFromExcel_Procedure(list[a]);
    }
}

void ControlFlowManager::SetDataFromExcel_Procedure(const ProcedureModuleData& m) {
    ProcedureDataSource* source = procedureSource.get();
    if (!source) return;
    ProcedureData p;
    p.procedureName = static_cast<ProcedureNames>(m.procedureId);
    p.procedureNameVal = m.procedureName;
    p.procedureUIText = m.procedureName;
    // Adds an id to both flows at the same place. The installation flow is reversed after the
    // loop, so entries 1, 2, 3 are installed as 3, 2, 1.
    auto append = [&p](int sequenceId) {
        p.sequenceFlowList.push_back(GetSequenceEnumType(sequenceId, false));
        p.installFlowList.push_back(GetSequenceEnumType(sequenceId, true));
    };
    for (const ProcedureSequenceValData& v : m.sequnenceList) {
        append(v.sequenceId);
        if (v.optionSeqList.empty()) continue;
        if (v.optionSeqList.front().optionSeqList.empty()) {
            Debug::Log("Procedure " + m.procedureName + ": the first option of " + v.sequenecName +
                       " has no sequences; no provisional entry for it");
            continue;
        }
        // Takes just the first sequence of the first option.
        // Update_currentProcedureData_For_OptionalSelection later rebuilds both flows with all
        // sequences of the chosen option.
        append(v.optionSeqList.front().optionSeqList.front().sequenceId);
    }
    std::reverse(p.installFlowList.begin(), p.installFlowList.end());
    // The record is kept because that rebuild reads its entries; without them it would return
    // early and the provisional flows would stay.
    p.procedureModuleData = m;
    source->procedureList.push_back(std::move(p));
}

// Makes the record on show play another record's content in place, so pointers to the record in
// currentSequenceList stay valid. SetCurrentSequenceData must have selected a record before;
// without one the result is null.
SequenceData* ControlFlowManager::Assign_SequenceData(SequenceNames name) {
    SequenceDataSource* source = sequenceSource.get();
    if (!currentSequenceData || !source) return currentSequenceData;
    SequenceData* variant = source->GetSequenceData(EnumName(name));
    if (!variant) {
        Debug::Log("No sequence " + std::string(EnumName(name)) +
                   " in the module scene to play as a variant");
        return currentSequenceData;
    }
    // The record on show is overwritten by the variant it plays; its own content is kept aside
    // first, so choosing it (the first variant is usually the sequence itself) brings it back.
    SequenceData& shown = *currentSequenceData;
    // Copies the record on the first call for it. Later calls, when it may already carry a
    // variant's content, leave that first copy as it is.
    originalSequences.try_emplace(&shown, shown);
    if (variant == &shown)
        variantNames.erase(&shown);
    else
        variantNames[&shown] = variant->sequenceNameVal;
    // The variant may itself have been overwritten earlier, so its kept copy is preferred. If A
    // plays B and A is chosen again, the lookup finds A's copy and the assignments below restore
    // A.
    if (auto own = originalSequences.find(variant); own != originalSequences.end()) variant = &own->second;
    if (variant == &shown) return currentSequenceData;
    // Not copied are sequenceNameVal, sequenceID, sequenceName and the option list. The record
    // thus keeps its key in the index and its own options, and the variant's name is held in
    // variantNames instead.
    shown.tagVal = variant->tagVal;
    shown.sequenceClipUrl = variant->sequenceClipUrl;
    shown.procedureObj = variant->procedureObj;
    shown.outerLineObj = variant->outerLineObj;
    shown.isDepthMaskEnable = variant->isDepthMaskEnable;
    shown.depthMaskObj = variant->depthMaskObj;
    shown.contentList = variant->contentList;
    shown.isoptional = variant->isoptional;
    return currentSequenceData;
}

// The reference points into variantNames or into the record, so it should not be held across
// Assign_SequenceData or a new merge, which may erase or rewrite the string.
const std::string& ControlFlowManager::SequenceNameOnShow(const SequenceData& sequence) const {
    auto playing = variantNames.find(&sequence);
    return playing != variantNames.end() ? playing->second : sequence.sequenceNameVal;
}

ProcedureUIData* ControlFlowManager::GetCurrentProcedureUI() {
    ProcedureDataSource* source = procedureSource.get();
    return source ? &source->procedureUI : nullptr;
}

void ControlFlowManager::SetCurrentProcedureData(int procedureID) {
    ProcedureDataSource* source = procedureSource.get();
    // A negative id keeps the current choice, whereas an id past the end clears it to null below.
    if (!source || procedureID < 0) return;
    auto at = static_cast<std::size_t>(procedureID);
    currentProcedureData = at < source->procedureList.size() ? &source->procedureList[at] : nullptr;
    // Card and procedure share the index but are bounded separately, so one may be null while the
    // other is set.
    std::vector<ProcedureUI>& cards = source->procedureUI.procedureUIList;
    currentProcedureUIData = at < cards.size() ? &cards[at] : nullptr;
}

// Rebuilds both flows from the kept entries and the stored choices. Take entries 1, 2 and 3, where
// entry 2 offers the options (5, 6) and (7): choice 1 gives the removal flow 1, 2, 7, 3 and the
// installation flow 3, 7, 2, 1. SetCurrentSequencList must run afterwards, because
// currentSequenceList still holds the records of the old flow.
void ControlFlowManager::Update_currentProcedureData_For_OptionalSelection() {
    if (!currentProcedureData) return;
    ProcedureData& p = *currentProcedureData;
    const std::vector<ProcedureSequenceValData>& entries = p.procedureModuleData.sequnenceList;
    // A procedure the scene configured carries no entry list; its flows stay as configured.
    if (entries.empty()) return;
    p.sequenceFlowList.clear();
    p.installFlowList.clear();
    auto append = [&p](int sequenceId) {
        p.sequenceFlowList.push_back(GetSequenceEnumType(sequenceId, false));
        p.installFlowList.push_back(GetSequenceEnumType(sequenceId, true));
    };
    for (const ProcedureSequenceValData& entry : entries) {
        append(entry.sequenceId);
        if (entry.optionSeqList.empty()) continue;
        Debug::Log("Scan ID " + std::to_string(entry.sequenceId));
        // Choices are keyed by the entry's name; an entry without a stored choice plays its first
        // option.
        int choice = 0;
        if (auto stored = procedureOptionsChooseList.find(entry.sequenecName);
            stored != procedureOptionsChooseList.end())
            choice = stored->second;
        // A choice outside the entry's options (a stale or foreign index) plays the first option.
        if (choice < 0 || static_cast<std::size_t>(choice) >= entry.optionSeqList.size()) choice = 0;
        for (const ProcedureOptionData& o :
             entry.optionSeqList[static_cast<std::size_t>(choice)].optionSeqList)
            append(o.sequenceId);
    }
    std::reverse(p.installFlowList.begin(), p.installFlowList.end());
}

void ControlFlowManager::SetCurrentSequencList(bool isRemoval) {
    // Cleared before the checks, so with no procedure or source the list is empty and
    // SetCurrentSequenceData selects nothing from it.
    currentSequenceList.clear();
    SequenceDataSource* source = sequenceSource.get();
    if (!currentProcedureData || !source) return;
    const std::vector<SequenceNames>& removal = currentProcedureData->sequenceFlowList;
    const std::vector<SequenceNames>& install = currentProcedureData->installFlowList;
    const std::vector<SequenceNames>& flow = isRemoval ? removal : install;
    for (std::size_t k = 0; k < removal.size() && k < flow.size(); ++k) {
        // A member without a record shifts those after it: with the flow X, Y, Z and no Y in the
        // scene, Z gets index 1. Positions in currentSequenceList therefore need not match
        // positions in the flow.
        SequenceData* record = source->GetSequenceData(EnumName(flow[k]));
        if (!record) {
            // The list holds only playable sequences; a member the scene lacks is reported once.
            if (loggedMissing.insert(flow[k]).second)
                Debug::Log("The module scene has no sequence " + std::string(EnumName(flow[k])) +
                           "; it is left out of the procedure's flow");
            continue;
        }
        currentSequenceList.push_back(record);
    }
}

// Here `sequenceID` is an index into currentSequenceList, not the sequenceID stored in a record.
void ControlFlowManager::SetCurrentSequenceData(int sequenceID) {
    if (CameraFocusController* focus = camFocusController.get()) focus->SetAutoFocus();
    // Runs while currentSequenceData still points at the old record, whose objects it hides. As it
    // precedes the range check, an index out of range leaves the old record selected but hidden.
    Disable_PreviousSequence();
    if (sequenceID < 0 || static_cast<std::size_t>(sequenceID) >= currentSequenceList.size()) return;
    currentSequenceData = currentSequenceList[static_cast<std::size_t>(sequenceID)];
    currentContentList = &currentSequenceData->contentList;
    DisableAllContent();
    // Set after the old record's mask was switched off, so a mask that both records share ends in
    // the state the new record asks for.
    if (GameObject* mask = currentSequenceData->depthMaskObj.get())
        mask->SetActive(currentSequenceData->isDepthMaskEnable);
    currentTargetName.clear();
}

// The index counts the file's procedure entries, not positions in currentSequenceList, where
// options are inserted. If entry 0 has an option of two sequences, entry 1 stands at list position
// 3. A procedure configured by the scene has no entries and gives false.
bool ControlFlowManager::Check_CurrentSequenceHave_OptionList(int currentSequenceIndex) const {
    if (!currentProcedureData) return false;
    const auto& entries = currentProcedureData->procedureModuleData.sequnenceList;
    if (currentSequenceIndex < 0 || static_cast<std::size_t>(currentSequenceIndex) >= entries.size())
        return false;
    return !entries[static_cast<std::size_t>(currentSequenceIndex)].optionSeqList.empty();
}

void ControlFlowManager::HideStep(const Content& c) {
    if (GameObject* o = c.contentObj.get()) o->SetActive(false);
    if (GameObject* o = c.extraContent.get()) o->SetActive(false);
}

void ControlFlowManager::Disable_PreviousSequence() {
    if (!currentSequenceData) return;
    for (const Content& c : currentSequenceData->contentList) {
        HideStep(c);
        if (c.isNestedStepsAvailable)
            for (const Content& n : c.nestedContentList) HideStep(n);
    }
    if (currentSequenceData->isDepthMaskEnable)
        if (GameObject* mask = currentSequenceData->depthMaskObj.get()) mask->SetActive(false);
}

// Hides the steps of the whole list, not just the one last shown, so callers need not know which
// step was visible.
void ControlFlowManager::DisableAllContent() {
    if (currentContentList)
        for (const Content& c : *currentContentList) {
            HideStep(c);
            for (const Content& n : c.nestedContentList) HideStep(n);
        }
    if (GameObject* v = videoContentObj.get()) v->SetActive(false);
}

bool ControlFlowManager::OptionalSequenceButtonShown(bool isOptional, int contentIndex, bool isRemoval,
                                                     int sequenceIndex, int flowLength) {
    // Offered on the first step of an optional sequence. In a flow of 4, removal shows the button
    // for indexes 0 to 2 and installation for 1 to 3. The two exceptions are matching ends, as
    // installation is removal reversed.
    if (!isOptional || contentIndex != 0) return false;
    return isRemoval ? sequenceIndex < flowLength - 1 : sequenceIndex >= 1;
}

void ControlFlowManager::EnableContent(int contentIndex, int nestedContentIndex) {
    // Releases the video task, so a device still lying flat can start the new step's clip at the
    // next check.
    StopSequenceVideo();
    // Hiding comes before showing because steps may share an object; the other order could hide
    // the step just shown. It also precedes the index check, so an invalid index leaves no step of
    // the list visible.
    DisableAllContent();
    if (!currentSequenceData || !currentContentList || contentIndex < 0 ||
        static_cast<std::size_t>(contentIndex) >= currentContentList->size())
        return;
    currentContent = &(*currentContentList)[static_cast<std::size_t>(contentIndex)];
    // Keeps the outer step, since currentContent may move to a nested step below while the caution
    // text may still have to come from the outer one.
    const Content& step = *currentContent;
    StepDisplay* ui = StepDisplay::Current();
    if (ui)
        if (GameObject* skip = ui->optionalSeqButObj.get())
            skip->SetActive(OptionalSequenceButtonShown(currentSequenceData->isoptional, contentIndex,
                                                        isRemovalEnabled, ui->currentSequenceIndex,
                                                        static_cast<int>(currentSequenceList.size())));
    if (currentContent->isNestedStepsAvailable && !currentContent->nestedContentList.empty()) {
        // Clamps the nested index: with three nested steps, -1 becomes 0 and 7 becomes 2. The
        // clamped value is what the display, the analytics event and shownNestedIndex receive.
        std::size_t n = nestedContentIndex < 0 ? 0 : static_cast<std::size_t>(nestedContentIndex);
        if (n >= currentContent->nestedContentList.size()) n = currentContent->nestedContentList.size() - 1;
        nestedContentIndex = static_cast<int>(n);
        currentContent = &currentContent->nestedContentList[n];
        if (ui) ui->SelectNestedStep(nestedContentIndex);
    }
    currentObject = currentContent->contentObj;
    shownContentIndex = contentIndex;
    shownNestedIndex = nestedContentIndex;
    AssignCustomUIMat();
    // Where each step has its own model target, it is taken from the nested step if one was
    // selected, because currentContent has already moved there.
    ModelTargetActive_Handler(currentSequenceData->isDifferentDatabaseAvailable
                                  ? currentContent->procedureObj.get()
                                  : currentSequenceData->procedureObj.get());

    const std::string procedureType = isRemovalEnabled ? "Removal" : "Install";
    if (AnalyticsEvents* events = AnalyticsEvents::Instance())
        events->Procedure_StepEvent(currentProcedureData ? currentProcedureData->procedureNameVal : "",
                                    currentSequenceData->sequenceNameVal, procedureType, contentIndex,
                                    nestedContentIndex, std::string(EnumName(currentContent->stepsInfo)));

    if (GameObject* tag = tagContentObj.get()) {
        GameObject* target = currentObject.get();
        if (currentContent->isTag && target && target->GetComponentInChildren<ContentTextTag>(true)) {
            // The step's content brings its own tag texts; the shared tag stays hidden.
            tag->SetActive(false);
            ShowTagText(target);
        } else if (currentContent->isTag && target) {
            tag->SetActive(true);
            tag->SetParent(target);
            // Position and rotation are relative to the parent, so they are set after the tag has
            // moved under the step's object.
            tag->transform().localPosition = Vector3{0, 0, 0};
            float tilt = procedureSource ? procedureSource->tiltAngle : 0.0f;
            // The shared tag turns -90 about z, whereas the marker copies of ContentTag and
            // ContentFlag turn 90.
            tag->transform().localRotation = Quaternion::Euler(tilt, 90, -90);
            ShowTagText(tag);
        } else {
            tag->SetActive(false);
        }
    }
    if (GameObject* outline = currentSequenceData->outerLineObj.get())
        outline->SetActive(currentContent->isOuterLineAvailable);
    if (ui) {
        ui->SetStepName(contentIndex);
        // A nested step without a caution of its own shows the caution of the step it belongs to.
        const Content& caution = currentContent->isCaustionAvailable ? *currentContent : step;
        ui->CaustionPanelUpdate(caution.isCaustionAvailable, caution.caustionTxt);
    }
    if (GameObject* o = currentContent->contentObj.get()) o->SetActive(true);
    if (GameObject* o = currentContent->extraContent.get()) o->SetActive(true);
    if (ui) {
        ui->UpdateSequenceTxt(currentContent->stepInfoVal);
        ui->SetStepName(currentContent->stepTxt);
        // Only a Cause step carries the precaution text; any other step clears the last one.
        ui->SetPreCaustionDataTxt(
            currentContent->stepsInfo == SequenceSteps::Cause ? currentContent->stepInfoVal : std::string());
    }

    SequenceSteps kind = currentContent->stepsInfo;
    if (kind == SequenceSteps::Video || kind == SequenceSteps::Video2 || kind == SequenceSteps::Video3) {
        if (GameObject* v = videoContentObj.get()) {
            // DisableAllContent has just hidden this object, so it is activated before its player
            // is used. A clip still running is stopped before the new one starts.
            v->SetActive(true);
            if (auto* player = v->GetComponent<FullScreenVideoPlayer>()) {
                player->StopVideo();
                StartCoroutine(player->PlayVideo(currentContent->contentClipURL));
            }
        }
    }
}

void ControlFlowManager::ShowTagText(GameObject* holder) {
    StepDisplay* ui = StepDisplay::Current();
    if (!ui || !currentSequenceData) return;
    // The widgets of the step before are dropped from the list first, so that SetTagName works
    // with those under `holder`.
    ui->tagnameTxt.clear();
    for (Text* text : holder->GetComponentsInChildren<Text>(true)) ui->tagnameTxt.emplace_back(text);
    ui->SetTagName(currentSequenceData->tagVal);
}

// Runs each time a step is shown, so widgets added under its object since the last time, such as
// flags built by a merge, get the materials too.
void ControlFlowManager::AssignCustomUIMat() {
    GameObject* target = currentObject.get();
    if (!target) return;
    for (Image* image : target->GetComponentsInChildren<Image>(true)) image->material = customUIMatImg;
    for (Text* text : target->GetComponentsInChildren<Text>(true)) text->material = customUIMatTxt;
}

// Takes one acceleration reading per call and starts, keeps or stops the clip by it. Lying flat
// means that x and y are both strictly between -0.1 and 0.1: a reading of 0.05 and -0.02 can start
// the clip, one of 0.3 and 0 stops it. Finding the target stops it as well.
void ControlFlowManager::CheckSequenceVideoAvailablity() {
    if (!isVideoAllowedToPlay) {
        StopSequenceVideo();
        return;
    }
    Vector3 g = Input::acceleration();
    xacc = g.x;
    yacc = g.y;
    if (!currentSequenceData || !currentSequenceData->procedureObj) return;
    // Compared in double: a float reading of 0.1 lies just above the double 0.1, so it is a tilt.
    const double x = xacc, y = yacc;
    // Since the ranges are negated, a NaN reading counts as tilted.
    if (isTargetFound || !(x > -0.1 && x < 0.1) || !(y > -0.1 && y < 0.1)) {
        StopSequenceVideo();
        return;
    }
    // Once started, the clip is not scheduled again until StopSequenceVideo has cleared both
    // flags.
    if (isSequeceVideoPlaying || videoTaskHeld) return;
    Debug::Log("Video Routine Started");
    // Set when the task is scheduled, so it is already true during the wait in PlayVideo, before a
    // clip shows.
    isSequeceVideoPlaying = true;
    videoTaskHeld = true;
    sequenceVideoCoroutine = StartCoroutine(PlayVideo());
}

Task ControlFlowManager::PlayVideo() {
    // Laying the device down briefly plays nothing: if StopSequenceVideo runs within this second,
    // it ends the task before the panel is shown or the event is sent.
    co_await Seconds{1};
    PlaySequneceVideo();
}

void ControlFlowManager::PlaySequneceVideo() {
    // The sequence's URL just decides whether a clip may play; the clip itself is the
    // contentClipURL of the step on show.
    if (!currentSequenceData || currentSequenceData->sequenceClipUrl.empty() || !currentContent) return;
    const Content* s = currentContent;
    // EnableContent has already moved currentContent to the nested step, so this goes one level
    // deeper where that step has nested steps of its own, with the same index clamped to their
    // count.
    if (s->isNestedStepsAvailable && !s->nestedContentList.empty()) {
        std::size_t n = shownNestedIndex < 0 ? 0 : static_cast<std::size_t>(shownNestedIndex);
        s = &s->nestedContentList[std::min(n, s->nestedContentList.size() - 1)];
    }
    if (AnalyticsEvents* events = AnalyticsEvents::Instance())
        events->PhoneDownEvent(currentProcedureData ? currentProcedureData->procedureNameVal : "",
                               currentSequenceData->sequenceNameVal, isRemovalEnabled ? "Removal" : "Install",
                               shownContentIndex, shownNestedIndex, std::string(EnumName(s->stepsInfo)));
    if (GameObject* panel = sequenceVideoObj.get()) panel->SetActive(true);
    if (CustomVideoPlayer* clip = sequenceVideoPlayer.get()) clip->PlayVideo(s->contentClipURL);
}

void ControlFlowManager::StopSequenceVideo() {
    // The handle stays held after the task has played the clip, so one lying-down plays it once.
    if (!videoTaskHeld) return;
    Debug::Log("endX " + std::to_string(xacc));
    Debug::Log("endY " + std::to_string(yacc));
    Debug::Log("Video Routine Stopped");
    if (GameObject* panel = sequenceVideoObj.get()) panel->SetActive(false);
    // Ends a task that is still waiting. Clearing the handle and both flags then lets the next
    // lying-down start a new one.
    StopCoroutine(sequenceVideoCoroutine);
    sequenceVideoCoroutine = TaskHandle{};
    videoTaskHeld = false;
    isSequeceVideoPlaying = false;
}

// With three options a stored 2 gives 2, while 3, -1 or no entry gives 0. An optionCount of 0 also
// gives 0, so the caller must check for an empty list before using the result as an index.
int ControlFlowManager::ChosenOption(const std::string& sequence, std::size_t optionCount) const {
    auto stored = procedureOptionsChooseList.find(sequence);
    if (stored == procedureOptionsChooseList.end()) return 0;
    // A choice outside the options (a stale or foreign index) reads as the first option, as the
    // flows read it.
    if (stored->second < 0 || static_cast<std::size_t>(stored->second) >= optionCount) return 0;
    return stored->second;
}
