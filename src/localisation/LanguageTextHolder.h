#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "formats/LanguageEnum.h"
#include "localisation/TextRefHolder.h"

// Writes a localised text block into a panel's text widgets, in the order they are listed.
class LanguageTextHolder : public Behaviour {
    FX_COMPONENT(LanguageTextHolder)
public:
    // The panel's bound texts, in the order of the block's strings.
    std::vector<TextRefHolder> textRefHoldersList;
    // The block bound last; none when the current language has none of that id.
    std::optional<std::vector<std::string>> panelDataList;

    // Binds `block`: widget i gets the block's string i, or the empty text past the block's end
    // (surplus strings are ignored). When the current language has no such block (or no language
    // file has been read), every widget keeps the text it has.
    void LoadData(LanguageEnum block);
    // Only fetches the block into panelDataList.
    void SetData(LanguageEnum block);
    // Writes the app's built-in English texts of `block` (BuiltInTexts) into the widgets, with the
    // same fitting as LoadData (without such a block, the widgets keep their texts): the scene
    // builders give each localised panel or pop-up bound to one block its own texts so.
    void UseBuiltInTexts(LanguageEnum block);
    // The block given to UseBuiltInTexts; none for a holder whose block changes with what it shows.
    std::optional<LanguageEnum> builtInBlock;

    // Adds a widget at the end of the list.
    void Bind(Text* text);

    template <class V>
    void Fields(V& v) {
        v("textRefHoldersList", textRefHoldersList);
    }

private:
    // Widget i gets texts[i], or the empty text past the end.
    void Write(const std::vector<std::string>& texts);
};
