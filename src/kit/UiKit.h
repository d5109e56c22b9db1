#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/Math.h"
#include "engine/Texture.h"
#include "ui/EventInterfaces.h"
#include "ui/TextAnchor.h"
#include "ui/TextMeasurer.h"

class Button;
class GameObject;
class Image;
class RectTransform;
class RichText;
class ScrollRect;
class Text;
class Toggle;
class ToggleGroup;

// Builds widgets in Fixlane's look, so every panel of every subsystem reads as one product.
// Sizes are canvas units of the portrait reference (1080 x 1920). Every function creates named
// objects under `parent` (or `panel`) and returns the pieces a caller wires to its controller.
// Objects are named after the field or handler that uses them, so the Driver and the headless
// scripts find them by path ("MainScene/Canvas/HomeScreenPanel/Body/ChooseSystem_But").
class UiKit {
public:
    // Palette.
    static constexpr Color kPrimary = Color::FromHex(0x0B6E79);
    static constexpr Color kPrimaryDark = Color::FromHex(0x075159);
    static constexpr Color kAccent = Color::FromHex(0xF2A900);
    static constexpr Color kBackground = Color::FromHex(0xF5F7F8);
    static constexpr Color kSurface = Color::FromHex(0xFFFFFF);
    static constexpr Color kText = Color::FromHex(0x1E2328);
    static constexpr Color kTextSecondary = Color::FromHex(0x5B6670);
    static constexpr Color kCaution = Color::FromHex(0xC62828);
    static constexpr Color kCautionBackground = Color::FromHex(0xFDECEA);
    static constexpr Color kTrack = Color::FromHex(0xDDE3E6);
    static constexpr Color kDim = Color{0, 0, 0, 0.5f};
    // Opacity of a control that cannot be used (its own colours, faded).
    static constexpr float kDisabledAlpha = 0.5f;

    // Type sizes.
    static constexpr int kTitleSize = 60;
    static constexpr int kHeaderSize = 46;
    static constexpr int kBodySize = 36;
    static constexpr int kCaptionSize = 28;
    static constexpr int kButtonLabelSize = 38;

    // Shapes and spacing.
    static constexpr float kMargin = 48;
    static constexpr float kGap = 32;
    static constexpr float kCornerRadius = 24;
    static constexpr float kButtonHeight = 120;
    static constexpr float kHeaderHeight = 180;
    static constexpr float kPopupWidth = 900;
    // A pop-up card is never shorter than this, so it covers the centred logo block (mark, name and
    // tagline) of the panel behind it instead of leaving its top and bottom peeking out.
    static constexpr float kPopupMinHeight = 560;
    static constexpr float kReferenceWidth = 1080;
    // The slide-in menu's box when open, in portrait and landscape alike.
    static constexpr float kMenuWidth = 755;
    static constexpr float kReferenceHeight = 1920;

    // A full-screen panel in the background colour, filling `parent`.
    static GameObject* Panel(GameObject* parent, std::string_view name);

    // The primary bar across the top of `panel` (180 tall) with the title in white. A back control
    // (object `backName`) sits at the left and a gear (object `gearName`) at the right when their
    // names are not empty. Click handlers are wired by the caller.
    struct HeaderBar {
        GameObject* bar = nullptr;
        Text* title = nullptr;
        Button* back = nullptr;
        Button* gear = nullptr;
    };
    static HeaderBar Header(GameObject* panel, std::string_view title, std::string_view backName = "",
                            std::string_view gearName = "");

    // The area of `panel` below its header: a column with the outer margins in which children stack
    // from the top with the tile gap between them. `withHeader` false fills the whole panel.
    static GameObject* Body(GameObject* panel, std::string_view name = "Body", bool withHeader = true);

    // Text widgets: body (36, text colour), title (60, bold), caption (28, secondary colour).
    static Text* BodyText(GameObject* parent, std::string_view name, std::string_view text);
    static Text* TitleText(GameObject* parent, std::string_view name, std::string_view text);
    static Text* CaptionText(GameObject* parent, std::string_view name, std::string_view text);
    static RichText* BodyRichText(GameObject* parent, std::string_view name, std::string_view text);

    // Buttons 120 tall with the label centred in a child "Label" (38). Primary: filled with the
    // primary colour, white label. Outlined: white with a primary outline and a primary label.
    // `onClick`, when given, is added to the button's click event.
    static Button* PrimaryButton(GameObject* parent, std::string_view name, std::string_view label,
                                 std::function<void()> onClick = nullptr);
    static Button* OutlinedButton(GameObject* parent, std::string_view name, std::string_view label,
                                  std::function<void()> onClick = nullptr);
    // The "Label" text of a button made here (or the first text among its descendants).
    static Text* ButtonLabel(Button* button);

    // A row of a choice list: a white rounded tile with a check mark at the left and the label in
    // a child "Label". The toggle joins `group` when given.
    static Toggle* ToggleRow(GameObject* parent, std::string_view name, std::string_view label,
                             ToggleGroup* group = nullptr);

    // A vertical scroll list filling `parent`; rows go into `content`, stacked with the tile gap.
    struct ScrollList {
        ScrollRect* scroll = nullptr;
        GameObject* content = nullptr;
    };
    static ScrollList MakeScrollList(GameObject* parent, std::string_view name);

    // The pop-up: object `name` fills `parent` with the screen dimmed to 50% black and holds a
    // centred white card 900 wide: "Header", "Message", then buttons "FirstButton" (primary) and
    // "SecondButton" (outlined) side by side in "Buttons".
    struct PopupCard {
        GameObject* root = nullptr;
        GameObject* card = nullptr;
        Text* header = nullptr;
        Text* message = nullptr;
        Button* firstButton = nullptr;
        Button* secondButton = nullptr;
    };
    static PopupCard Popup(GameObject* parent, std::string_view name);

    // The placeholder picture shown while a catalogue picture loads, drawn from code.
    static std::shared_ptr<Sprite> PlaceholderSprite();
    // The mark of a ticked choice: a white tick on a primary disc, anti-aliased, drawn from code.
    static std::shared_ptr<Sprite> CheckMarkSprite();

    // Makes `key` press the button while the keyboard can reach it (nothing covers it). Header
    // back controls and pop-up buttons are bound to Escape here already.
    static void BindKey(Button* button, UIKey key);

    // The RectTransform of `obj`, added when it has none.
    static RectTransform* RectOf(GameObject* obj);
    // A child object of `parent` named `name`, with a RectTransform.
    static GameObject* Child(GameObject* parent, std::string_view name);
    // A text widget on `obj` that lets pointer input through to what is under it.
    static Text* Label(GameObject* obj, std::string_view text, int size, Color color, FontStyle style,
                       TextAnchor align);
    // A scroll list whose content lays its children out in a grid of `cellSize` cells, and that
    // content.
    static GameObject* ScrollGrid(GameObject* parent, std::string_view name, Vector2 cellSize);
};
