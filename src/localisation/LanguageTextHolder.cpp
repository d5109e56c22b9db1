/*
 * Fits a block of strings, from the current language or built in, to the bound widgets by
 * position.
 */
#include "localisation/LanguageTextHolder.h"

#include <cstddef>

#include "formats/BuiltInTexts.h"
#include "localisation/LanguageManager.h"
#include "ui/RichText.h"

void LanguageTextHolder::SetData(LanguageEnum block) {
    LanguageManager* languages = LanguageManager::Instance();
    panelDataList = languages ? languages->Get_PanelData(block) : std::nullopt;
}

void LanguageTextHolder::LoadData(LanguageEnum block) {
    SetData(block);
    // A missing block leaves the widgets alone, but a block that is present and empty blanks them.
    if (panelDataList) Write(*panelDataList);
}

void LanguageTextHolder::UseBuiltInTexts(LanguageEnum block) {
    builtInBlock = block;
    if (const std::vector<std::string>* texts = BuiltInTexts::English(block)) Write(*texts);
}

void LanguageTextHolder::Write(const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < textRefHoldersList.size(); ++i) {
        // With three widgets and two strings the third widget is emptied, so no text of an earlier
        // block lingers.
        const std::string value = i < texts.size() ? texts[i] : std::string();
        const TextRefHolder& holder = textRefHoldersList[i];
        if (Text* plain = holder.plainTxtRef.get())
            plain->text = value;
        else if (RichText* rich = holder.richTxtRef.get())
            rich->text = value;
    }
}

void LanguageTextHolder::Bind(Text* text) {
    TextRefHolder holder;
    // A null widget still takes a place in the list, so the widgets after it keep their string
    // numbers.
    if (auto* rich = dynamic_cast<RichText*>(text))
        holder.richTxtRef = rich;
    else
        holder.plainTxtRef = text;
    textRefHoldersList.push_back(holder);
}
