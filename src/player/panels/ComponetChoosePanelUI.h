#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"

class CheckListUI;
class LanguageTextHolder;
class Text;

// The option panel of a sequence that offers alternative parts: one option box per variant, each
// with its check box, the earlier choice for the sequence ticked again, and proceed, which plays
// the chosen variant and rebuilds the flows with the choice.
//
// The choice is kept per sequence (by display name) in the player's option map for the run, so it
// selects the variant in both the removal and the installation flow. A sequence with more variants
// than the scene holds option boxes gets more boxes (with their check boxes) when the panel loads,
// so every variant can be chosen. Opening the panel makes the ticked box the current choice, so
// proceeding without a tap plays the variant that is ticked.
class ComponetChoosePanelUI : public Behaviour {
    FX_COMPONENT_DECLARE(ComponetChoosePanelUI)
public:
    Ref<CheckListUI> checkListUIRef;                    // one check box per option box, in the same order
    std::vector<Ref<GameObject>> optionsequnceObjList;  // each carries an OptionSequenceBox
    Ref<Text> sequenceNameTxt;
    Ref<LanguageTextHolder> langHolderRef;
    std::string sequenceName;  // the sequence whose options are shown; the key of the choice
    int currentIndex = 0;      // the option chosen last
    bool isUpdatiing = false;  // the panel is filling itself

    // The panel's load.
    void ComponetchoosePanelUI();
    // Records option `index` as the choice for the sequence on show (bound to each check box,
    // with its position, when it is ticked).
    void UpdateSelctionIndex(int index);
    void RightBut();
    void LeftBut();
    void ProcedureMenuBut();

    // The option of `sequence` the run plays: its stored choice when there is one within its
    // options, else the first.
    static int ChosenOption(const std::string& sequence, std::size_t optionCount);
    // Binds check box `index` of the check list to UpdateSelctionIndex(index), run when it is
    // ticked (the scene's binding; boxes added for more options are bound the same way).
    void BindCheckBox(int index);

    template <class V>
    void Fields(V& v) {
        v("checkListUIRef", checkListUIRef);
        v("optionsequnceObjList", optionsequnceObjList);
        v("sequenceNameTxt", sequenceNameTxt);
        v("langHolderRef", langHolderRef);
        v("sequenceName", sequenceName);
        v("currentIndex", currentIndex);
        v("isUpdatiing", isUpdatiing);
    }

private:
    // Adds copies of the first option box (and of its check box) until there are `count`.
    void GrowBoxes(int count);
};
