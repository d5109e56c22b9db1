/*
 * Drives one input field with simulated taps, typed text and keys, and checks its text, caret,
 * focus and reports. The fixture builds the field with a label for the text and a second one for
 * the placeholder, and its two listeners append each reported string to changes and ends. A press
 * on the field has to come first, because the EventSystem passes text and keys to the field that
 * has focus. Both lists keep growing through a test, so later checks count earlier edits too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "ui/InputField.h"
#include "ui/Text.h"

namespace {

class InputFieldTest : public UiTest {
protected:
    InputFieldTest() {
        Image* bg = Box("tagInputField", {0, 200}, {600, 120});
        field = bg->gameObject()->AddComponent<InputField>();
        GameObject* label = GameObject::Create("Text", bg->gameObject());
        label->AddComponent<RectTransform>()->Stretch();
        field->textComponent = label->AddComponent<Text>();
        GameObject* hint = GameObject::Create("Placeholder", bg->gameObject());
        hint->AddComponent<RectTransform>()->Stretch();
        auto* hintText = hint->AddComponent<Text>();
        hintText->text = "Enter the service tag";
        field->placeholder = hintText;
        field->onValueChanged.AddListener([this](std::string s) { changes.push_back(s); });
        field->onEndEdit.AddListener([this](std::string s) { ends.push_back(s); });
        engine.Step();
    }
    // The engine outlives this fixture's members, and tearing it down ends a running edit.
    ~InputFieldTest() override {
        field->onValueChanged.RemoveAllListeners();
        field->onEndEdit.RemoveAllListeners();
    }
    // Focus comes from a real press and release at the centre, so a field that refuses input stays
    // unfocused after this call. Callers that need focus check isFocused themselves.
    void Focus() {
        events.PointerDown(Centre(field));
        events.PointerUp(Centre(field));
    }

    EventSystem events;
    InputField* field = nullptr;
    std::vector<std::string> changes, ends;
};

// Reports come per code point, not per TextInput call: "ab" in one call gives "a" and then "ab".
// The two bytes of the accented letter make one report and one caret step, so the caret ends at 3
// although the string holds 4 bytes.
TEST_F(InputFieldTest, TypingAfterATapReportsEveryCharacter) {
    EXPECT_FALSE(field->isFocused());
    events.TextInput("x");  // not focused: ignored
    Focus();
    ASSERT_TRUE(field->isFocused());
    EXPECT_EQ(events.focusedInputField(), field);
    events.TextInput("ab");
    events.TextInput("\xC3\xA9");  // é, one code point
    EXPECT_EQ(field->text(), "ab\xC3\xA9");
    EXPECT_EQ(changes, (std::vector<std::string>{"a", "ab", "ab\xC3\xA9"}));
    EXPECT_EQ(field->caretPosition(), 3);
    EXPECT_EQ(field->textComponent->text, "ab\xC3\xA9");
    EXPECT_TRUE(ends.empty());
}

TEST_F(InputFieldTest, KeysEditAtTheCaret) {
    Focus();
    events.TextInput("abc");
    events.KeyDown(UIKey::LeftArrow);
    events.KeyDown(UIKey::Backspace);  // removes b
    EXPECT_EQ(field->text(), "ac");
    events.TextInput("X");
    EXPECT_EQ(field->text(), "aXc");
    events.KeyDown(UIKey::Home);
    events.KeyDown(UIKey::Delete);
    EXPECT_EQ(field->text(), "Xc");
    events.KeyDown(UIKey::Home);
    events.KeyDown(UIKey::Backspace);  // nothing before the caret: no change, no report
    events.KeyDown(UIKey::End);
    events.KeyDown(UIKey::Delete);
    // The six reports are a, ab, abc, ac, aXc and Xc. Backspace at the start and Delete at the end
    // add nothing.
    EXPECT_EQ(changes.size(), 6u);
    EXPECT_EQ(changes.back(), "Xc");
}

TEST_F(InputFieldTest, TheEditEndsOnEnterOnAPressElsewhereAndOnDisable) {
    Focus();
    events.TextInput("AB12");
    events.KeyDown(UIKey::Return);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"AB12"}));
    EXPECT_EQ(events.focusedInputField(), nullptr);

    Focus();
    events.PointerDown({5, 5});  // empty canvas
    events.PointerUp({5, 5});
    EXPECT_EQ(ends.size(), 2u);

    Focus();
    // 100 to the right of the centre is still inside the field, whose half width is 300, so this
    // press must not end the edit.
    events.PointerDown(Centre(field) + Vector2{100, 0});  // still on the field: keeps focus
    events.PointerUp(Centre(field) + Vector2{100, 0});
    EXPECT_TRUE(field->isFocused());
    // Deactivating the object ends the edit at once: the third report is expected without an
    // engine step in between.
    field->gameObject()->SetActive(false);
    EXPECT_EQ(ends.size(), 3u);
    EXPECT_FALSE(field->isFocused());
}

// SetText from code reports a change just as typing does, which is why "OLD" opens the list.
// Escape puts the old text back as one more change, and the end report carries the restored text,
// not the abandoned "OLDER".
TEST_F(InputFieldTest, EscapeRestoresTheTextTheEditBeganWith) {
    field->SetText("OLD");
    Focus();
    events.TextInput("ER");
    events.KeyDown(UIKey::Escape);
    EXPECT_EQ(field->text(), "OLD");
    EXPECT_EQ(ends, (std::vector<std::string>{"OLD"}));
    EXPECT_EQ(changes, (std::vector<std::string>{"OLD", "OLDE", "OLDER", "OLD"}));
}

// The listener changes the text while the field is still working through "ab1c", so each further
// character has to be added to the rewritten text, with the caret kept behind it.
TEST_F(InputFieldTest, AListenerMayRewriteTheTextAsItIsTyped) {
    // The service-tag field upper-cases what is typed.
    field->onValueChanged.AddListener([this](std::string s) {
        // toupper is undefined for negative values, and a plain char may be signed, hence the cast
        // to unsigned char first.
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // This runs inside the change report it answers. It relies on SetText not reporting again
        // once the text is already upper case, or the listener would call itself without end.
        field->SetText(s);
    });
    Focus();
    events.TextInput("ab1c");
    EXPECT_EQ(field->text(), "AB1C");
    EXPECT_EQ(field->caretPosition(), 4);
}

TEST_F(InputFieldTest, PlaceholderShowsOnlyWhileEmptyAndPasswordsAreMasked) {
    Graphic* hint = field->placeholder.get();
    EXPECT_TRUE(hint->enabled());
    field->SetText("pw");
    EXPECT_FALSE(hint->enabled());
    // The mask is checked after the next SetText, so the type has to be set before the text.
    field->contentType = InputField::ContentType::Password;
    field->SetText(
        "s\xC3\xA9"
        "cret");
    // One asterisk stands for one code point: the password has 7 bytes but 6 characters. The
    // change reports below still carry the plain text.
    EXPECT_EQ(field->textComponent->text, "******");
    field->SetText("");
    EXPECT_TRUE(hint->enabled());
    EXPECT_EQ(changes, (std::vector<std::string>{"pw",
                                                 "s\xC3\xA9"
                                                 "cret",
                                                 ""}));
}

struct ContentCase {
    const char* name;
    InputField::ContentType type;
    // Counted in code points; 0 means no limit, as the longer texts in the cases with 0 show.
    int limit;
    std::string typed;
    std::string expected;
};

// Unwanted characters are dropped one at a time while the rest of the same input goes on:
// "-1a2-3.4" loses the letter, the second minus and the point and leaves "-1234". The first case
// loses its tab as well as its line break.
TEST_F(InputFieldTest, ContentTypeAndLimitFilterWhatIsTyped) {
    using CT = InputField::ContentType;
    const ContentCase cases[] = {
        {"standard takes anything but line breaks", CT::Standard, 0, "a b\nc\td", "a bcd"},
        {"limit counts code points", CT::Standard, 3, "\xC3\xA9\xC3\xA9xyz", "\xC3\xA9\xC3\xA9x"},
        {"integer: digits and a leading minus", CT::IntegerNumber, 0, "-1a2-3.4", "-1234"},
        {"decimal: one point", CT::DecimalNumber, 0, "3.1.4,1", "3.141"},
        {"alphanumeric", CT::Alphanumeric, 0, "AB-12 c\xC3\xA9", "AB12c"},
        {"e-mail: one @, no double dots", CT::EmailAddress, 0, "a..b@@c d.e", "a.b@cd.e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->SetText("");
        field->contentType = c.type;
        field->characterLimit = c.limit;
        Focus();
        events.TextInput(c.typed);
        EXPECT_EQ(field->text(), c.expected);
        // Return ends the edit, so the next case starts with a fresh focus under its own type and
        // limit.
        events.KeyDown(UIKey::Return);
    }
}

TEST_F(InputFieldTest, MultiLineFieldsTakeNewlines) {
    // With this line type Return inserts a line break instead of ending the edit, and a break
    // inside typed text is kept.
    field->lineType = InputField::LineType::MultiLineNewline;
    Focus();
    events.TextInput("line 1");
    events.KeyDown(UIKey::Return);
    events.TextInput("line 2\n3");
    EXPECT_EQ(field->text(), "line 1\nline 2\n3");
    EXPECT_TRUE(field->isFocused());
    EXPECT_TRUE(ends.empty());
}

TEST_F(InputFieldTest, ANonInteractableFieldDoesNotTakeFocus) {
    field->interactable = false;
    Focus();
    EXPECT_FALSE(field->isFocused());
    field->interactable = true;
    // A read-only field is a separate case from a non-interactable one: here the keys and text
    // must leave it empty whatever the tap did.
    field->readOnly = true;
    Focus();
    events.TextInput("abc");
    events.KeyDown(UIKey::Backspace);
    EXPECT_EQ(field->text(), "");
}

// The press on the second field ends the first one's edit before typing goes on. The listeners sit
// on the first field, so ends holds its "a" and nothing from the other.
TEST_F(InputFieldTest, FocusMovesBetweenFields) {
    Image* bg = Box("emailInputField", {0, -200}, {600, 120});
    auto* other = bg->gameObject()->AddComponent<InputField>();
    Focus();
    events.TextInput("a");
    events.PointerDown(Centre(other));
    events.PointerUp(Centre(other));
    EXPECT_FALSE(field->isFocused());
    EXPECT_TRUE(other->isFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"a"}));
    events.TextInput("b");
    EXPECT_EQ(other->text(), "b");
    EXPECT_EQ(field->text(), "a");
}

}  // namespace

namespace {

TEST_F(InputFieldTest, CaretGeometryFollowsTheCaretThroughTheText) {
    Text* label = field->textComponent.get();
    label->fontSize = 20;  // 11 per code point, 23.4 per line with the approximation
    Rect r = label->rectTransform()->rect();
    // The caret has a place even before the field gets focus: with no text it stands at the
    // label's top-left corner.
    auto caret = field->caretGeometry();
    ASSERT_TRUE(caret.has_value());
    ExpectVecNear(caret->top, {r.xMin(), r.yMax()});
    Focus();
    events.TextInput("abc");
    caret = field->caretGeometry();
    ExpectVecNear(caret->top, {r.xMin() + 33, r.yMax()});
    EXPECT_NEAR(caret->height, 23.4f, 1e-4f);
    events.KeyDown(UIKey::LeftArrow);
    ExpectVecNear(field->caretGeometry()->top, {r.xMin() + 22, r.yMax()});
    field->lineType = InputField::LineType::MultiLineNewline;
    // The left arrow put the caret between b and c. End moves it behind c, so that Return opens an
    // empty second line and "d" lands there, one character in and one line down.
    events.KeyDown(UIKey::End);
    events.KeyDown(UIKey::Return);
    events.TextInput("d");
    ExpectVecNear(field->caretGeometry()->top, {r.xMin() + 11, r.yMax() - 23.4f});
    // Centred text: the caret moves with the line's start.
    label->alignment = TextAnchor::UpperCenter;
    // A line of one character starts at half the free width, and the caret stands 11 behind that
    // start. For a label 600 wide this is 294.5 + 11 = 305.5.
    ExpectVecNear(field->caretGeometry()->top, {r.xMin() + (r.width - 11) / 2 + 11, r.yMax() - 23.4f});
}

}  // namespace
