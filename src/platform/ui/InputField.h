#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Event.h"
#include "core/Object.h"
#include "ui/EventInterfaces.h"
#include "ui/Selectable.h"
#include "ui/Text.h"

// A one-line (or multi-line) text entry.
//
// A pointer-down on it (while interactable) focuses it; the event system then routes typed text
// and keys to it. Each inserted character, each deletion and each changed SetText reports the
// new text through onValueChanged; the edit ends (onEndEdit with the text) on Enter in a
// single-line field, on Escape (which first restores the text the edit began with), when the
// pointer goes down anywhere else, and when the field is disabled or deactivated.
//
// Text is UTF-8; caretPosition and characterLimit count code points. contentType limits what may
// be typed (characters that do not fit are dropped): IntegerNumber (digits, a leading '-'),
// DecimalNumber (also one '.'), Alphanumeric (ASCII letters and digits), EmailAddress (letters,
// digits, one '@', the usual address punctuation, no two dots in a row), Password (anything,
// shown as '*'). Every type but Standard is single-line.
//
// textComponent shows the text (masked for passwords); placeholder shows while the text is empty.
class InputField : public Selectable, public IPointerClickHandler {
    FX_COMPONENT(InputField)
public:
    enum class ContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric, EmailAddress, Password };
    enum class LineType { SingleLine, MultiLineSubmit, MultiLineNewline };

    Ref<Text> textComponent;
    Ref<Graphic> placeholder;
    int characterLimit = 0;  // 0 = no limit
    ContentType contentType = ContentType::Standard;
    LineType lineType = LineType::SingleLine;
    bool readOnly = false;
    Event<std::string> onValueChanged;
    Event<std::string> onEndEdit;

    const std::string& text() const { return text_; }
    // Replaces the text (clipped to the limit) and reports it when it changed.
    void SetText(std::string_view value);
    void SetTextWithoutNotify(std::string_view value);

    bool isFocused() const { return focused_; }
    int caretPosition() const { return caret_; }
    void SetCaretPosition(int position);
    // Focus (the caret goes to the end) and end of edit; also what the event system calls.
    void ActivateInputField();
    void DeactivateInputField();

    // Where a renderer draws the caret: a bar from `top` down `height`, in the local space of
    // textComponent (y up). Follows '\n' line breaks, not wrapping. None without a text component.
    struct CaretGeometry {
        Vector2 top;
        float height = 0;
    };
    std::optional<CaretGeometry> caretGeometry() const;

    // Typed text (inserted at the caret, character by character) and keys, while focused.
    void ProcessText(std::string_view utf8);
    void ProcessKey(UIKey key);

    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerClick(PointerEventData& eventData) override;
    // Starts editing, as a tap does.
    void Submit() override { ActivateInputField(); }

    template <class V>
    void Fields(V& v) {
        SelectableFields(v);
        v("text", text_);
        v("textComponent", textComponent);
        v("placeholder", placeholder);
        v("characterLimit", characterLimit);
        v("contentType", contentType);
        v("lineType", lineType);
        v("readOnly", readOnly);
    }

protected:
    void Start() override { UpdateLabel(); }
    void OnEnable() override;
    void OnDisable() override;

private:
    bool multiLine() const;
    // The character to insert at the caret, or 0 to drop it.
    char32_t Validate(char32_t ch) const;
    void Insert(char32_t ch);
    void UpdateLabel();
    void SendValueChanged();

    std::string text_;
    std::string originalText_;
    bool focused_ = false;
    bool cancelled_ = false;
    int caret_ = 0;
};
