/*
 * Edits a UTF-8 string at a caret counted in code points, and keeps a label and a placeholder in
 * step with it. Focus gates typing and keys: characters pass a filter chosen by the content type
 * before they enter the text, while keys move the caret, delete, or end the edit. A change made
 * here refreshes the label before listeners hear of it, so they see a finished state. Listeners
 * may end the edit or destroy the field, so little runs after a notification.
 */
#include "ui/InputField.h"

#include <algorithm>

#include "core/Object.h"
#include "ui/EventSystem.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"
#include "ui/Utf8.h"

namespace {
// '@' and '.' are left out because Validate gives each its own rule.
constexpr std::string_view kEmailSpecial = "!#$%&'*+-/=?^_`{|}~";

bool IsAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
}  // namespace

bool InputField::multiLine() const {
    return contentType == ContentType::Standard && lineType != LineType::SingleLine;
}

void InputField::SetText(std::string_view value) {
    // Comparing the stored result means a value clipped back to the old text raises no event: with
    // a limit of 3 and "abc" stored, setting "abcd" stays silent.
    std::string before = text_;
    SetTextWithoutNotify(value);
    if (text_ != before) SendValueChanged();
}

// Clips to the limit and keeps the caret in range, but does not run Validate, so text set from
// code may hold characters that typing would refuse.
void InputField::SetTextWithoutNotify(std::string_view value) {
    std::string v(value);
    // The limit counts code points while resize counts bytes; ByteOffset converts, so no character
    // is split.
    if (characterLimit > 0 && Utf8::Length(v) > static_cast<std::size_t>(characterLimit))
        v.resize(Utf8::ByteOffset(v, static_cast<std::size_t>(characterLimit)));
    text_ = std::move(v);
    caret_ = std::clamp(caret_, 0, static_cast<int>(Utf8::Length(text_)));
    UpdateLabel();
}

void InputField::SetCaretPosition(int position) {
    caret_ = std::clamp(position, 0, static_cast<int>(Utf8::Length(text_)));
}

void InputField::ActivateInputField() {
    if (!IsActive() || !IsInteractable()) return;
    // A second activation during an edit must not replace originalText_, or Escape would restore a
    // half-edited text.
    if (!focused_) {
        focused_ = true;
        cancelled_ = false;
        originalText_ = text_;
        caret_ = static_cast<int>(Utf8::Length(text_));
    }
    if (EventSystem* es = EventSystem::current()) es->SetFocus(this);
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before SetFocus and the events, so a nested call returns at the check above and does
    // not end the same edit twice.
    focused_ = false;
    if (EventSystem* es = EventSystem::current(); es && es->focusedInputField() == this)
        es->SetFocus(nullptr);
    // SetText may notify a listener that destroys the field; self is then null and no member may
    // be touched.
    Ref<InputField> self(this);
    if (cancelled_) {
        cancelled_ = false;
        SetText(originalText_);
        if (!self) return;
    }
    onEndEdit.Invoke(text_);
}

// Judges one character against the content type and the text around the caret. The result can
// differ from the input, so Insert must store what comes back.
char32_t InputField::Validate(char32_t ch) const {
    if (ch == '\r') return 0;
    if (ch == '\n') return multiLine() ? ch : 0;
    if (ch < 0x20 || ch == 0x7F) return 0;
    std::size_t pos = Utf8::ByteOffset(text_, static_cast<std::size_t>(caret_));
    switch (contentType) {
        case ContentType::Standard:
        case ContentType::Password:
            return ch;
        case ContentType::IntegerNumber:
        case ContentType::DecimalNumber: {
            // Nothing goes in front of a leading minus.
            if (pos == 0 && !text_.empty() && text_[0] == '-') return 0;
            if (IsDigit(ch)) return ch;
            // The check above has ruled out an existing leading minus, so a second one cannot be
            // typed.
            if (ch == '-' && pos == 0) return ch;
            // A comma is stored as a dot, and either one already present blocks another.
            if (contentType == ContentType::DecimalNumber && (ch == '.' || ch == ',') &&
                text_.find_first_of(".,") == std::string::npos)
                return '.';
            return 0;
        }
        case ContentType::Alphanumeric:
            return IsAsciiLetter(ch) || IsDigit(ch) ? ch : 0;
        case ContentType::EmailAddress: {
            if (IsAsciiLetter(ch) || IsDigit(ch)) return ch;
            if (ch == '@') return text_.find('@') == std::string::npos ? ch : 0;
            if (ch < 0x80 && kEmailSpecial.find(static_cast<char>(ch)) != std::string_view::npos) return ch;
            if (ch == '.') {
                // Looking at single bytes is enough: no byte of a multi-byte UTF-8 character
                // equals '.'. A space fills in for the absent neighbour at either end.
                char before = pos > 0 ? text_[pos - 1] : ' ';
                char after = pos < text_.size() ? text_[pos] : ' ';
                return before != '.' && after != '.' ? ch : 0;
            }
            return 0;
        }
    }
    return 0;
}

// Typed characters and the newline key both enter the text here. The event comes last because a
// listener may destroy the field.
void InputField::Insert(char32_t ch) {
    if (characterLimit > 0 && Utf8::Length(text_) >= static_cast<std::size_t>(characterLimit)) return;
    char32_t accepted = Validate(ch);
    if (!accepted) return;
    std::size_t pos = Utf8::ByteOffset(text_, static_cast<std::size_t>(caret_));
    text_.insert(pos, Utf8::Encode(accepted));
    ++caret_;
    UpdateLabel();
    SendValueChanged();
}

void InputField::ProcessText(std::string_view utf8) {
    if (!focused_ || readOnly) return;
    Ref<InputField> self(this);
    // Each character is judged against the text the previous one left: "1.2.3" sent to an empty
    // decimal field ends as "1.23".
    for (std::size_t i = 0; i < utf8.size(); i = Utf8::Next(utf8, i)) {
        Insert(Utf8::Decode(utf8, i));
        // A value-changed listener may end the edit or destroy the field.
        if (!self || !focused_) return;
    }
}

void InputField::ProcessKey(UIKey key) {
    if (!focused_) return;
    int length = static_cast<int>(Utf8::Length(text_));
    switch (key) {
        case UIKey::Backspace:
            if (readOnly || caret_ == 0) return;
            {
                // Both ends are converted to bytes so that a whole character goes: in "aé" with
                // the caret at 2, bytes 1 and 2 are erased.
                std::size_t from = Utf8::ByteOffset(text_, static_cast<std::size_t>(caret_ - 1));
                std::size_t to = Utf8::ByteOffset(text_, static_cast<std::size_t>(caret_));
                text_.erase(from, to - from);
                --caret_;
            }
            UpdateLabel();
            SendValueChanged();
            return;
        case UIKey::Delete:
            if (readOnly || caret_ >= length) return;
            {
                std::size_t from = Utf8::ByteOffset(text_, static_cast<std::size_t>(caret_));
                std::size_t to = Utf8::ByteOffset(text_, static_cast<std::size_t>(caret_ + 1));
                text_.erase(from, to - from);
            }
            UpdateLabel();
            SendValueChanged();
            return;
        case UIKey::LeftArrow:
            caret_ = std::max(0, caret_ - 1);
            return;
        case UIKey::RightArrow:
            caret_ = std::min(length, caret_ + 1);
            return;
        case UIKey::Home:
            caret_ = 0;
            return;
        case UIKey::End:
            caret_ = length;
            return;
        case UIKey::Return:
        case UIKey::KeypadEnter:
            // MultiLineSubmit and read-only fields end the edit on Enter, as single-line ones do.
            if (multiLine() && lineType == LineType::MultiLineNewline && !readOnly)
                Insert('\n');
            else
                DeactivateInputField();
            return;
        case UIKey::Escape:
            // Must be set before the call, which reads it to restore originalText_ ahead of
            // onEndEdit.
            cancelled_ = true;
            DeactivateInputField();
            return;
        case UIKey::Tab:
        case UIKey::UpArrow:
        case UIKey::DownArrow:
        case UIKey::PageUp:
        case UIKey::PageDown:
        case UIKey::Space:  // typed spaces arrive as text
            return;
    }
}

void InputField::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (e.button == PointerButton::Left && IsInteractable()) ActivateInputField();
}

void InputField::OnPointerClick(PointerEventData&) {
    // Focus came with the pointer-down; taking the click keeps it from reaching a parent control.
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    UpdateLabel();
}

void InputField::OnDisable() {
    DeactivateInputField();
    Selectable::OnDisable();
}

void InputField::UpdateLabel() {
    if (Text* label = textComponent.get()) {
        // One '*' per code point keeps caret_ valid as an index into the shown text; caretGeometry
        // relies on this.
        if (contentType == ContentType::Password)
            label->text = std::string(Utf8::Length(text_), '*');
        else
            label->text = text_;
    }
    if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
}

std::optional<InputField::CaretGeometry> InputField::caretGeometry() const {
    Text* label = textComponent.get();
    RectTransform* rt = label ? label->rectTransform() : nullptr;
    if (!rt) return std::nullopt;
    const std::string& shown = label->text;
    std::size_t caretByte = Utf8::ByteOffset(shown, static_cast<std::size_t>(caret_));
    std::size_t lineStart = shown.rfind('\n', caretByte == 0 ? 0 : caretByte - 1);
    lineStart = (lineStart == std::string::npos || caretByte == 0) ? 0 : lineStart + 1;
    std::size_t lineIndex = static_cast<std::size_t>(
        std::count(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(lineStart), '\n'));
    const TextMeasurer& m = TextMeasurer::Current();
    float prefix = m.Width(std::string_view(shown).substr(lineStart, caretByte - lineStart), label->fontSize,
                           label->fontStyle);
    Rect r = rt->rect();
    const TextLayoutResult& layout = label->GetLayout();
    if (layout.lines.empty()) {
        // No text yet: one empty line placed by the alignment.
        float height = m.LineHeight(label->fontSize, label->fontStyle) * label->lineSpacing;
        float x = r.width * AlignmentOnAxis(label->alignment, 0);
        float y = (r.height - height) * AlignmentOnAxis(label->alignment, 1);
        return CaretGeometry{{r.xMin() + x, r.yMax() - y}, height};
    }
    // The layout may hold fewer lines than the breaks suggest; the caret then goes on the last
    // one.
    const TextLine& line = layout.lines[std::min(lineIndex, layout.lines.size() - 1)];
    float x = line.x + prefix, y = line.y, lineHeight = line.height;
    // Layout y runs down from the rect's top while the result is y up, hence yMax minus y.
    return CaretGeometry{{r.xMin() + x, r.yMax() - y}, lineHeight};
}

void InputField::SendValueChanged() {
    onValueChanged.Invoke(text_);
}
