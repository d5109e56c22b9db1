#pragma once

// The help page's sections, each mapped to its position in FAQPanelUI::barList.
enum class FAQBAREnum : int {
    FAQBar = 0,            // position 3
    NeedAssistantBar = 1,  // position 1
    HowTOVideosBar = 2,    // position 2
    FeedBackBar = 3,       // position 0
};

// The section position of `bar` in the help page; -1 for a value outside the enumeration.
inline int FAQBarPosition(FAQBAREnum bar) {
    switch (bar) {
        case FAQBAREnum::FAQBar:
            return 3;
        case FAQBAREnum::NeedAssistantBar:
            return 1;
        case FAQBAREnum::HowTOVideosBar:
            return 2;
        case FAQBAREnum::FeedBackBar:
            return 0;
    }
    return -1;
}
