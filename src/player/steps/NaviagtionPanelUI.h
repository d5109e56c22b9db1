#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Math.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Task.h"
#include "engine/Texture.h"

class Image;
class LanguageTextHolder;
class NavigationVideoPlayer;
class Text;

// The navigation panel, the hub of a procedure run: the sequences of the current flow as a strip
// of cards, the selected one highlighted with its overview clip, the flow switch between removal
// and installation, and the controls that open the selected sequence (through the option panel
// when it offers alternative parts) or step back.
//
// The selection is the player's sequence index: it is read from the run at every load and written
// back at every highlight update. The clip of a sequence with alternative parts is the overview
// clip of the variant chosen for it on the option panel (the first variant before any choice).
// The back control on a later card opens the sequence before the selection on the step screen. A flow with
// more sequences than the strip holds cards gets more cards, copies of navigationPrefab, when the panel
// loads, so every sequence can be chosen.
//
// The strip moves one card pitch (the width of navigationPrefab) per arrow tap, in a 0.2-second
// movement; movements are not bounded and may overlap. The scroll arrows follow the selection,
// not the strip's position.
class NaviagtionPanelUI : public Behaviour {
    FX_COMPONENT_DECLARE(NaviagtionPanelUI)
public:
    Ref<NavigationVideoPlayer> procedureCustomPlayer;  // the selected sequence's overview clip
    Ref<Text> procedureTypeChangeTxt;                  // caption of the flow switch
    Ref<Text> procedureMenuTxt;
    std::shared_ptr<Sprite> removePartSpr, installPartSpr;
    Ref<Image> procedureTypeImg;  // icon of the flow switch
    std::vector<std::string> sequenceClipUrlList;
    Ref<GameObject> navigationContent;                // the strip of cards
    Ref<GameObject> navigationPrefab;                 // the card template; its width is the scroll step
    std::vector<Ref<GameObject>> naviagationObjList;  // cards, in strip order
    int currentSequenceSelectionIndex = 0;
    Ref<GameObject> navPrevArrowButObj, navNextArrowButObj;
    Ref<GameObject> sequencePrevButObj, sequenceNextButObj;
    Ref<Text> currentSequenceTxt;  // name of the sequence before the selection
    Ref<Text> nextSequenceTxt;     // name of the selected sequence
    // Shown instead of the strip when the flow has no sequence to play: the procedure has no steps,
    // so the open control and the flow switch are hidden and Back returns to the procedure list.
    Ref<GameObject> noStepsObj;
    Ref<GameObject> sequenceOpenButObj, procedureTypeChangeButObj;
    Color highLightColor = Color::white();
    Color normalColor = Color::white();
    Ref<LanguageTextHolder> langHolderRef;

    // The panel's load: waits for the end of the frame, then fills the strip from the run's
    // current sequence list and selects the run's sequence.
    Task Load_ProcedurePreviewPanel();
    void SelectionUpdate(int index);
    void Navigation_MovementController(bool isFrwd);
    void LeftArrowBut();
    void RightArrowBut();
    void ProcedureMenuBut();
    void ProcedureTypeChangeBut();
    void DetailsBut();
    void Reset_NaviagationBar();
    void UpdateNaviagationHighLight();
    void Check_ArrowActiveState();
    Task NavigationMovement(bool isFroward);

    // The number of sequences of the run's current flow.
    int SequenceCount() const;

    template <class V>
    void Fields(V& v) {
        v("procedureCustomPlayer", procedureCustomPlayer);
        v("procedureTypeChangeTxt", procedureTypeChangeTxt);
        v("procedureMenuTxt", procedureMenuTxt);
        v("removePartSpr", removePartSpr);
        v("installPartSpr", installPartSpr);
        v("procedureTypeImg", procedureTypeImg);
        v("sequenceClipUrlList", sequenceClipUrlList);
        v("navigationContent", navigationContent);
        v("navigationPrefab", navigationPrefab);
        v("naviagationObjList", naviagationObjList);
        v("currentSequenceSelectionIndex", currentSequenceSelectionIndex);
        v("navPrevArrowButObj", navPrevArrowButObj);
        v("navNextArrowButObj", navNextArrowButObj);
        v("sequencePrevButObj", sequencePrevButObj);
        v("sequenceNextButObj", sequenceNextButObj);
        v("currentSequenceTxt", currentSequenceTxt);
        v("nextSequenceTxt", nextSequenceTxt);
        v("noStepsObj", noStepsObj);
        v("sequenceOpenButObj", sequenceOpenButObj);
        v("procedureTypeChangeButObj", procedureTypeChangeButObj);
        v("highLightColor", highLightColor);
        v("normalColor", normalColor);
        v("langHolderRef", langHolderRef);
    }

private:
    // Steps after the end-of-frame wait of the load.
    void LoadPreview();
    // The overview clip of the selected sequence (empty when it has none). For a sequence with
    // alternatives the chosen variant is put on show first, as the run will play it.
    std::string SelectedClipUrl();
    // Adds copies of navigationPrefab to the strip until it holds `count` cards.
    void GrowCards(int count);
};
