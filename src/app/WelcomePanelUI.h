#pragma once

#include <string>

#include "engine/Component.h"

#include "localisation/LanguageTextHolder.h"

// The first-start panel: what the app does, the terms, the overview clip.
class WelcomePanelUI : public Behaviour {
    FX_COMPONENT(WelcomePanelUI)
public:
    // The overview clip at the root of the welcome-video host.
    std::string videoOverViewURL;
    Ref<LanguageTextHolder> langHolderRef;

    static constexpr const char* kOverviewClipName = "WelcomeAssistantOverView.mp4";

    void LoadUI();
    void TermsAndConditionBut();
    void NextBut();
    void MenuBarBut();
    void VideoOverViewBut();

    template <class V>
    void Fields(V& v) {
        v("videoOverViewURL", videoOverViewURL);
        v("langHolderRef", langHolderRef);
    }

protected:
    void Awake() override;
};
