#pragma once

#include <string>
#include <vector>

#include "core/Math.h"
#include "engine/Component.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/InputField.h"

// The assistance form: name, e-mail address and message, sent as an e-mail to the assistance
// mailbox after a confirmation. Submit is possible once the message and the e-mail field hold
// text (checked when an edit ends); the name may stay empty.
class FAQAssistantPanelUI : public Behaviour {
    FX_COMPONENT(FAQAssistantPanelUI)
public:
    Ref<InputField> emailInputField;
    Ref<InputField> nameInputField;
    Ref<InputField> contentInputField;
    Color normalColor;
    Color highlightColor;
    std::vector<Ref<Image>> imgObjLists;
    Ref<Button> submitBut;

    void LoadUI();
    void ValidationInputField_OnEndEdit();
    void Submit_Now_But();
    void AssistantOk_But();
    void AssistantCancel_But();
    void BackBut();

    // "Name :" name "\n\nEmail :" e-mail "\n\nMessage :" message.
    static std::string ComposeBody(const std::string& name, const std::string& email,
                                   const std::string& message);
    static constexpr const char* kSubject = "Need Assistance";

    template <class V>
    void Fields(V& v) {
        v("emailInputField", emailInputField);
        v("nameInputField", nameInputField);
        v("contentInputField", contentInputField);
        v("normalColor", normalColor);
        v("highlightColor", highlightColor);
        v("imgObjLists", imgObjLists);
        v("submitBut", submitBut);
    }

private:
    void Paint(const Color& color);
};
