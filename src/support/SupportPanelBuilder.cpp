/*
 * Builds the help page, the assistance form, the preferences menu, the hamburger menu and the
 * rating panel out of plain objects. The helpers at the top draw the shared pieces, and
 * BuildSection makes the expandable tile that the help page and the preferences are stacked from.
 * Each builder adds its component first, hands a Ref of it to the click handlers, and stores the
 * finished controls in its fields. Sections lie in scroll areas without a layout group, so their
 * rectangles are set by hand and listed with their owner, which does the stacking. Texts are bound
 * to a LanguageTextHolder before its built-in texts are applied.
 */
#include "support/SupportPanelBuilder.h"

#include "kit/MainPanelLoads.h"

#include <cmath>
#include <memory>
#include <string>

#include "device/Device.h"
#include "engine/GameObject.h"
#include "engine/Texture.h"
#include "kit/MainPanelSwitcher.h"
#include "kit/UiKit.h"
#include "localisation/LanguageTextHolder.h"
#include "support/FAQAssistantPanelUI.h"
#include "support/FAQPanelUI.h"
#include "support/GearDropDown.h"
#include "support/HamburgerMenuPanelUI.h"
#include "support/HelpContent.h"
#include "support/MenuBarPanel.h"
#include "support/NestedPanel.h"
#include "support/RateUsPanelUI.h"
#include "support/UnderLineTextButton.h"
#include "ui/Button.h"
#include "ui/ContentSizeFitter.h"
#include "ui/Image.h"
#include "ui/InputField.h"
#include "ui/LayoutElement.h"
#include "ui/RectTransform.h"
#include "ui/ScrollRect.h"
#include "ui/Shadow.h"
#include "ui/ShortcutKey.h"
#include "ui/Text.h"
#include "ui/VerticalLayoutGroup.h"

namespace {

constexpr float kSectionHead = 140;  // a section's collapsed height
constexpr float kItemInset = 40;     // items' distance from the tile's sides
// Collapsed height of one question row, lower than kSectionHead because the rows sit inside a
// section.
constexpr float kQuestionHead = 110;

// Connects a click to a member function of a component. The Ref is resolved at click time, so the
// handler does nothing once the target is gone.
template <class T, class Fn>
void OnClick(Button* button, Ref<T> target, Fn fn) {
    button->onClick.AddListener([target, fn] {
        if (T* t = target.get()) (t->*fn)();
    });
}

// A rectangle hanging from its parent's top edge, stretched across it with the given insets.
RectTransform* TopStretch(GameObject* obj, float height, float left = 0, float right = 0) {
    RectTransform* rt = UiKit::RectOf(obj);
    rt->anchorMin = {0, 1};
    rt->anchorMax = {1, 1};
    // With the pivot on the top edge, a change of height grows the rectangle downwards and leaves
    // its top in place, which is what an expanding section needs.
    rt->pivot = {0.5f, 1};
    // The width is the parent's plus this negative amount, and the shift below makes up for
    // unequal insets. For left 40 and right 140 in a parent 600 wide, the width is 420 and the
    // centre moves by -50 to 250, so it spans 40 to 460.
    rt->sizeDelta = {-(left + right), height};
    rt->anchoredPosition = {(left - right) / 2, 0};
    return rt;
}

Text* AddText(GameObject* obj, const std::string& text, int size, Color color,
              FontStyle style = FontStyle::Normal, TextAnchor align = TextAnchor::UpperLeft) {
    auto* t = obj->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->color = color;
    t->fontStyle = style;
    t->alignment = align;
    // A label lies over the control it names, so it must not take the tap meant for the button or
    // field behind it.
    t->raycastTarget = false;
    return t;
}

// A scroll view filling what its column leaves, whose content is laid out by its owner (no layout
// group): the sections place themselves.
RectTransform* ManualScroll(GameObject* parent, const std::string& name) {
    GameObject* obj = UiKit::Child(parent, name);
    auto* le = obj->AddComponent<LayoutElement>();
    // Takes the height the column has left after its other children, and with a minimum of 0 it
    // can shrink to nothing instead of pushing them out.
    le->flexibleHeight = 1;
    le->minHeight = 0;
    auto* scroll = obj->AddComponent<ScrollRect>();
    scroll->horizontal = false;
    GameObject* viewport = UiKit::Child(obj, "Viewport");
    UiKit::RectOf(viewport)->Stretch();
    // The clear image draws nothing but gives the viewport a surface, so a drag that starts in the
    // gap between two sections still scrolls.
    viewport->AddComponent<Image>()->color = Color::clear();
    GameObject* content = UiKit::Child(viewport, "Content");
    // The content starts with no height; the panel that gets this rectangle must set it from its
    // sections. The inset of 8 keeps the tiles off the viewport's sides.
    RectTransform* contentRt = TopStretch(content, 0, 8, 8);
    scroll->content = contentRt;
    scroll->viewport = UiKit::RectOf(viewport);
    return contentRt;
}

// A link drawn as underlined primary-coloured text; the caller wires its click.
Button* LinkButton(GameObject* parent, const std::string& name, const std::string& label,
                   UnderLineTextButton** link) {
    GameObject* obj = UiKit::Child(parent, name);
    auto* le = obj->AddComponent<LayoutElement>();
    // This height counts only under a layout group. Inside a section there is none, so callers
    // there also set the rectangle with TopStretch.
    le->minHeight = le->preferredHeight = 80;
    auto* hit = obj->AddComponent<Image>();
    hit->color = Color::clear();
    auto* button = obj->AddComponent<Button>();
    // The clear image covers the whole row, so the link can be tapped beside its text as well as
    // on it.
    button->targetGraphic = hit;
    GameObject* labelObj = UiKit::Child(obj, "Label");
    UiKit::RectOf(labelObj)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {0, 8}, {0, 0});
    AddText(labelObj, label, UiKit::kBodySize, UiKit::kPrimary, FontStyle::Bold, TextAnchor::MiddleLeft);
    GameObject* line = UiKit::Child(obj, "Underline");
    RectTransform* lineRt = UiKit::RectOf(line);
    // Both vertical offsets are from the bottom edge: the line runs from 6 to 9, so it is 3 high,
    // at the lower edge of the label's rectangle, which begins at 8.
    lineRt->SetAnchorsAndOffsets({0, 0}, {1, 0}, {0, 6}, {0, 9});
    auto* lineImg = line->AddComponent<Image>();
    lineImg->color = UiKit::kPrimary;
    lineImg->raycastTarget = false;
    // Passing a null link leaves out the mail component; the callers that want SendEmail pass an
    // address and wire the click to what they get back.
    if (link) *link = obj->AddComponent<UnderLineTextButton>();
    return button;
}

// The drawn three-bar menu glyph on a clear touch area.
Button* MenuIcon(GameObject* bar, float x) {
    GameObject* obj = UiKit::Child(bar, "MenuBut");
    RectTransform* rt = UiKit::RectOf(obj);
    rt->anchorMin = rt->anchorMax = {0, 0.5f};
    // The pivot is on the left edge, so x is the distance from the bar's left side to the icon's
    // left side.
    rt->pivot = {0, 0.5f};
    rt->sizeDelta = {140, 140};
    rt->anchoredPosition = {x, 0};
    auto* hit = obj->AddComponent<Image>();
    hit->color = Color::clear();
    // Half of the 140 side, which rounds the touch area to a circle.
    hit->cornerRadius = 70;
    auto* button = obj->AddComponent<Button>();
    button->targetGraphic = hit;
    for (int i = 0; i < 3; ++i) {
        GameObject* line = UiKit::Child(obj, "Line_" + std::to_string(i));
        RectTransform* l = UiKit::RectOf(line);
        l->anchorMin = l->anchorMax = {0.5f, 0.5f};
        l->sizeDelta = {64, 8};
        // The bars sit at 20, 0 and -20 from the middle. Each is 8 high, which leaves gaps of 12
        // and makes the glyph 48 tall.
        l->anchoredPosition = {0, 20.0f - 20.0f * static_cast<float>(i)};
        auto* img = line->AddComponent<Image>();
        img->color = Color::white();
        img->cornerRadius = 4;
        img->raycastTarget = false;
    }
    return button;
}

// An input field in a white rounded box with a primary underline that shows the form's state.
InputField* FormField(GameObject* parent, const std::string& name, const std::string& placeholder,
                      float height, bool multiLine, Image** underline) {
    // Makes the box, its text, its placeholder and the line at its foot. The line is returned
    // through underline, which must not be null, and no colour is set on it here: that is left to
    // the panel that owns the form.
    GameObject* obj = UiKit::Child(parent, name);
    auto* le = obj->AddComponent<LayoutElement>();
    le->minHeight = le->preferredHeight = height;
    auto* bg = obj->AddComponent<Image>();
    bg->color = UiKit::kSurface;
    bg->cornerRadius = UiKit::kCornerRadius;
    bg->outlineWidth = 2;
    bg->outlineColor = UiKit::kTrack;
    auto* field = obj->AddComponent<InputField>();
    field->targetGraphic = bg;
    // A multi-line field takes Enter as a new line. Its text starts at the top left, while a
    // single line is centred vertically in the box.
    field->lineType = multiLine ? InputField::LineType::MultiLineNewline : InputField::LineType::SingleLine;
    GameObject* textObj = UiKit::Child(obj, "Text");
    UiKit::RectOf(textObj)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {32, 20}, {-32, -20});
    field->textComponent = AddText(textObj, "", UiKit::kBodySize, UiKit::kText, FontStyle::Normal,
                                   multiLine ? TextAnchor::UpperLeft : TextAnchor::MiddleLeft);
    GameObject* placeholderObj = UiKit::Child(obj, "Placeholder");
    // The same insets as the typed text, so the two do not shift against each other when typing
    // begins.
    UiKit::RectOf(placeholderObj)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {32, 20}, {-32, -20});
    field->placeholder =
        AddText(placeholderObj, placeholder, UiKit::kBodySize, UiKit::kTextSecondary, FontStyle::Italic,
                multiLine ? TextAnchor::UpperLeft : TextAnchor::MiddleLeft);
    GameObject* line = UiKit::Child(obj, "ReadyLine");
    // A strip 6 high along the bottom edge, 24 in from each side and so clear of the rounded
    // corners.
    UiKit::RectOf(line)->SetAnchorsAndOffsets({0, 0}, {1, 0}, {24, 0}, {-24, 6});
    *underline = line->AddComponent<Image>();
    (*underline)->raycastTarget = false;
    return field;
}

Text* Caption(GameObject* parent, const std::string& name, const std::string& text) {
    Text* t = UiKit::CaptionText(parent, name, text);
    return t;
}

// A star drawn from code: a five-pointed star filled with `fill` on a clear ground.
std::shared_ptr<Sprite> StarSprite(Color fill, Color edge) {
    // Side of the square texture in pixels. The star's centre is at (64, 66), and its tips reach
    // 60 from there, so the whole shape fits inside.
    constexpr int N = 128;
    auto tex = std::make_shared<Texture2D>(N, N);
    auto& px = tex->mutablePixels();
    float vx[10], vy[10];
    for (int i = 0; i < 10; ++i) {
        // Ten corners, alternating between tips at radius 60 and notches at 25, in steps of 36
        // degrees from 90. Corner 0 is (64, 6) and corner 1 is about (49.3, 45.8).
        float r = (i % 2 == 0) ? 60.0f : 25.0f;
        float a = static_cast<float>(M_PI) / 2 + static_cast<float>(i) * static_cast<float>(M_PI) / 5;
        vx[i] = 64 + r * std::cos(a);
        vy[i] = 66 - r * std::sin(a);
    }
    auto inside = [&](float x, float y, float grow) {
        // Even-odd test against the star, scaled about its centre.
        bool in = false;
        // j follows one corner behind i and starts at 9, so the first edge joins the last corner
        // to the first and closes the outline.
        for (int i = 0, j = 9; i < 10; j = i++) {
            float xi = 64 + (vx[i] - 64) * grow, yi = 66 + (vy[i] - 66) * grow;
            float xj = 64 + (vx[j] - 64) * grow, yj = 66 + (vy[j] - 66) * grow;
            // Counts the edges crossed by a ray towards larger x; an odd count means inside. The
            // first condition also rules out level edges, so the division by yj - yi is reached
            // only when the two differ.
            if (((yi > y) != (yj > y)) && (x < (xj - xi) * (y - yi) / (yj - yi) + xi)) in = !in;
        }
        return in;
    };
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            // The test is made at the pixel's centre, half a pixel in from its corner.
            float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            Color c = Color::clear();
            // Inside the full star but outside the one scaled to 0.85 is the rim. Along the tip
            // the full star begins at y = 6 and the smaller at 15, so pixel (63, 10) gets the edge
            // colour and pixel (64, 66) the fill.
            if (inside(fx, fy, 1.0f)) c = inside(fx, fy, 0.85f) ? fill : edge;
            // Four bytes a pixel, row after row: x = 64, y = 66 starts at (66 * 128 + 64) * 4 =
            // 34048.
            std::size_t i = (static_cast<std::size_t>(y) * N + static_cast<std::size_t>(x)) * 4;
            px[i] = static_cast<std::uint8_t>(std::lround(c.r * 255));
            px[i + 1] = static_cast<std::uint8_t>(std::lround(c.g * 255));
            px[i + 2] = static_cast<std::uint8_t>(std::lround(c.b * 255));
            px[i + 3] = static_cast<std::uint8_t>(std::lround(c.a * 255));
        }
    // Applied once after all pixels are written and before the sprite is made from the texture.
    tex->Apply();
    return Sprite::Create(tex, ::Rect{0, 0, static_cast<float>(N), static_cast<float>(N)},
                          Vector2{0.5f, 0.5f}, 100.0f);
}

}  // namespace

SectionParts BuildSection(GameObject* parent, const std::string& name, const std::string& title,
                          const std::vector<std::string>& items, float) {
    // Collects pointers to the parts so that callers can bind the texts and add their own
    // controls. The objects themselves belong to the tree under parent.
    SectionParts s;
    GameObject* tile = UiKit::Child(parent, name);
    RectTransform* rt = TopStretch(tile, kSectionHead);
    auto* bg = tile->AddComponent<Image>();
    bg->color = UiKit::kSurface;
    bg->cornerRadius = UiKit::kCornerRadius;
    tile->AddComponent<Shadow>();

    s.head = UiKit::Child(tile, "Head");
    // The head is as tall as the collapsed tile and is a child of its own, so only this strip
    // toggles the section and taps on the content below do not.
    TopStretch(s.head, kSectionHead);
    auto* hit = s.head->AddComponent<Image>();
    hit->color = Color::clear();
    auto* headButton = s.head->AddComponent<Button>();
    headButton->targetGraphic = hit;
    GameObject* titleObj = UiKit::Child(s.head, "Title");
    // The title's rectangle ends 15 above the section's collapsed edge, where the content begins.
    RectTransform* titleRt = TopStretch(titleObj, kSectionHead - 15, 40, 140);
    s.title = AddText(titleObj, title, UiKit::kHeaderSize - 6, UiKit::kText, FontStyle::Bold,
                      TextAnchor::MiddleLeft);
    GameObject* arrow = UiKit::Child(s.head, "Arrow");
    RectTransform* arrowRt = UiKit::RectOf(arrow);
    arrowRt->anchorMin = arrowRt->anchorMax = {1, 1};
    arrowRt->pivot = {0.5f, 0.5f};
    arrowRt->sizeDelta = {80, 80};
    // Half of 140 - 15 gives -62.5, the middle of the title's rectangle, so arrow and title share
    // one centre line.
    arrowRt->anchoredPosition = {-80, -(kSectionHead - 15) / 2};
    GameObject* glyph = UiKit::Child(arrow, "Glyph");
    UiKit::RectOf(glyph)->Stretch();
    AddText(glyph, "\u25BC", 40, UiKit::kPrimary, FontStyle::Bold, TextAnchor::MiddleCenter);  // ▼

    s.content = UiKit::Child(tile, "Content");
    RectTransform* contentRt = TopStretch(s.content, 30);
    auto* d = tile->AddComponent<GearDropDown>();
    d->rect = rt;
    // The collapsed height the drop-down works with; it has to agree with the height given to the
    // tile and the head.
    d->defaultSize = kSectionHead;
    d->contentRect = contentRt;
    d->arrowRect = arrowRt;
    d->headTxtRect = titleRt;
    for (std::size_t i = 0; i < items.size(); ++i) {
        GameObject* item = UiKit::Child(s.content, "Item_" + std::to_string(i));
        RectTransform* itemRt = TopStretch(item, 60, kItemInset, kItemInset);
        Text* t = AddText(item, items[i], UiKit::kBodySize, UiKit::kTextSecondary);
        // Texts enter the list first, in the order given. A caller that adds a link or button to
        // the content must append its rectangle afterwards, as the panels below do.
        d->contentsRect.push_back(itemRt);
        s.items.push_back(t);
    }
    s.dropDown = d;
    return s;
}

FAQPanelUI* BuildFAQPanel(GameObject* panel) {
    auto* ui = panel->AddComponent<FAQPanelUI>();
    Ref<FAQPanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, HelpContent::kTitle, "", "GearBut");
    OnClick(header.gear, ref, &FAQPanelUI::GearBut);
    // The page has no back control; Escape leaves it for the home panel, as the menu's Home does.
    panel->AddComponent<ShortcutKey>()->onPressed.AddListener([] {
        if (auto* pm = MainPanelSwitcher::Current()) pm->SwitchPanels(MainPanelEnum::HomeScreenPanel);
    });
    GameObject* body = UiKit::Body(panel);
    RectTransform* content = ManualScroll(body, "FAQScroll");
    // The page gets the rectangle itself, since no layout group sets the content's height from the
    // sections.
    ui->scrollContent = content;

    auto* holder = panel->AddComponent<LanguageTextHolder>();
    holder->Bind(header.title);
    ui->langHolderRef = holder;

    // Sections top to bottom: feedback, assistance, how-to guides, questions.
    SectionParts feedback = BuildSection(content->gameObject(), "Bar_0", HelpContent::kFeedbackTitle,
                                         {HelpContent::kFeedbackText}, 0);
    // Bind is given a text and no key, so the order of the calls matters: title, text, then the
    // control, section by section from the top.
    holder->Bind(feedback.title);
    holder->Bind(feedback.items[0]);
    UnderLineTextButton* link = nullptr;
    Button* mail = LinkButton(feedback.content, "SupportLink", HelpContent::kFeedbackLink, &link);
    // The section's content has no layout group, so the link is given its height and insets here,
    // in line with the text above it.
    TopStretch(mail->gameObject(), 80, kItemInset, kItemInset);
    OnClick(mail, Ref<UnderLineTextButton>(link), &UnderLineTextButton::SendEmail);
    // Listing the link after the text makes it one of the section's items; without this the
    // drop-down would not know of it.
    feedback.dropDown->contentsRect.push_back(UiKit::RectOf(mail->gameObject()));
    holder->Bind(UiKit::ButtonLabel(mail));

    SectionParts assist = BuildSection(content->gameObject(), "Bar_1", HelpContent::kAssistanceTitle,
                                       {HelpContent::kAssistanceText}, 0);
    holder->Bind(assist.title);
    holder->Bind(assist.items[0]);
    Button* request = UiKit::PrimaryButton(assist.content, "AssistantBut", HelpContent::kAssistanceButton);
    // As with the mail link, the rectangle replaces what a layout group would have done for the
    // button.
    TopStretch(request->gameObject(), UiKit::kButtonHeight, kItemInset, kItemInset);
    OnClick(request, ref, &FAQPanelUI::AssistantBut);
    assist.dropDown->contentsRect.push_back(UiKit::RectOf(request->gameObject()));
    holder->Bind(UiKit::ButtonLabel(request));

    std::vector<std::string> guides(std::begin(HelpContent::kGuides), std::end(HelpContent::kGuides));
    SectionParts howTo = BuildSection(content->gameObject(), "Bar_2", HelpContent::kGuidesTitle, guides, 0);
    holder->Bind(howTo.title);
    for (Text* t : howTo.items) {
        // The guides are the section's real content, so they get the main text colour in place of
        // the secondary one BuildSection uses.
        t->color = UiKit::kText;
        holder->Bind(t);
    }

    SectionParts faq = BuildSection(content->gameObject(), "Bar_3", HelpContent::kQuestionsTitle, {}, 0);
    holder->Bind(faq.title);
    GameObject* questions = UiKit::Child(faq.content, "Questions");
    // Starts with no height, because NestedPanel sets it to the sum of its rows.
    RectTransform* questionsRt = TopStretch(questions, 0, 16, 16);
    auto* nested = questions->AddComponent<NestedPanel>();
    nested->scrollContent = questionsRt;
    // Lets the list resize the section around it whenever a question opens or closes.
    nested->parentDropDownRef = faq.dropDown;
    Ref<NestedPanel> nestedRef(nested);
    for (std::size_t i = 0; i < std::size(HelpContent::kQuestions); ++i) {
        SectionParts q =
            BuildSection(questions, "Question_" + std::to_string(i), HelpContent::kQuestions[i].question,
                         {HelpContent::kQuestions[i].answer}, 0);
        // Questions read as rows of the list, not as tiles of their own.
        q.dropDown->gameObject()->GetComponent<Image>()->color = Color::clear();
        if (auto* shadow = q.dropDown->gameObject()->GetComponent<Shadow>())
            shadow->effectColor = Color::clear();
        // TopStretch sets every value again, so a second call simply replaces the tile's 140 with
        // 110. The head, defaultSize, title and arrow have to follow together, or the row would
        // collapse to one height and be drawn for another.
        TopStretch(q.dropDown->gameObject(), kQuestionHead);
        TopStretch(q.head, kQuestionHead);
        q.dropDown->defaultSize = kQuestionHead;
        RectTransform* qTitle = q.title->gameObject()->GetComponent<RectTransform>();
        TopStretch(q.title->gameObject(), kQuestionHead - 15, 24, 140);
        q.title->fontSize = UiKit::kBodySize;
        q.dropDown->headTxtRect = qTitle;
        RectTransform* arrowRt = q.dropDown->arrowRect.get();
        // The title is now 110 - 15 = 95 high, so the arrow's centre moves up from -62.5 to -47.5.
        arrowRt->anchoredPosition = {-80, -(kQuestionHead - 15) / 2};
        holder->Bind(q.title);
        holder->Bind(q.items[0]);
        // Captured by value for the click. It matches the row's place in nested->barList because
        // each pass of the loop adds exactly one row.
        const int index = static_cast<int>(i);
        // The list lays itself out; the page then makes room for it.
        q.head->GetComponent<Button>()->onClick.AddListener([nestedRef, ref, index] {
            if (NestedPanel* n = nestedRef.get()) n->ClickDropDown(index);
            if (FAQPanelUI* page = ref.get()) page->LoadMenuBar();
        });
        nested->barList.push_back(UiKit::RectOf(q.dropDown->gameObject()));
    }
    // To the outer section the whole list is a single item, whose height changes as questions
    // open.
    faq.dropDown->contentsRect.push_back(questionsRt);
    // The texts as the language file's English block words them.
    holder->UseBuiltInTexts(LanguageEnum::FAQPanel);

    // The count and the Bar_ names must agree with the four sections built above. The position in
    // barList is also the index passed to ClickDropDown, so the bars are added in order.
    for (int i = 0; i < 4; ++i) {
        GameObject* bar = content->gameObject()->Find("Bar_" + std::to_string(i));
        ui->barList.push_back(UiKit::RectOf(bar));
        bar->Find("Head")->GetComponent<Button>()->onClick.AddListener([ref, i] {
            if (FAQPanelUI* p = ref.get()) p->ClickDropDown(i);
        });
    }
    return ui;
}

FAQAssistantPanelUI* BuildFAQAssistantPanel(GameObject* panel) {
    auto* ui = panel->AddComponent<FAQAssistantPanelUI>();
    Ref<FAQAssistantPanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Need Assistance", "BackBut");
    OnClick(header.back, ref, &FAQAssistantPanelUI::BackBut);
    // The form scrolls under the header where the screen is not tall enough for it (landscape).
    UiKit::ScrollList form = UiKit::MakeScrollList(panel, "Body");
    // The top offset leaves the header's height free, so the form scrolls beneath the header and
    // does not cover it.
    UiKit::RectOf(form.scroll->gameObject())
        ->SetAnchorsAndOffsets({0, 0}, {1, 1}, {0, 0}, {0, -UiKit::kHeaderHeight});
    GameObject* body = form.content;
    if (auto* column = body->GetComponent<VerticalLayoutGroup>())
        column->padding = RectOffset{UiKit::kMargin, UiKit::kMargin, UiKit::kMargin, UiKit::kMargin};
    UiKit::BodyText(body, "IntroTxt",
                    "Describe what you need help with. Our technicians reply to the e-mail address you "
                    "give.");
    ui->normalColor = UiKit::kTrack;
    ui->highlightColor = UiKit::kPrimary;
    // One handler serves all three fields, so finishing an edit in any of them runs the same
    // validation of the form.
    auto endEdit = [ref](const std::string&) {
        if (FAQAssistantPanelUI* p = ref.get()) p->ValidationInputField_OnEndEdit();
    };
    // Each FormField call overwrites this pointer, so the line is put into imgObjLists before the
    // next field is made.
    Image* line = nullptr;
    Caption(body, "NameLabel", "Name (optional)");
    ui->nameInputField = FormField(body, "nameInputField", "Your name", 110, false, &line);
    ui->imgObjLists.push_back(line);
    Caption(body, "EmailLabel", "E-mail address");
    InputField* email = FormField(body, "emailInputField", "you@example.com", 110, false, &line);
    email->contentType = InputField::ContentType::EmailAddress;
    ui->emailInputField = email;
    ui->imgObjLists.push_back(line);
    Caption(body, "MessageLabel", "Message");
    ui->contentInputField =
        FormField(body, "contentInputField", "What happened, and on which system?", 520, true, &line);
    ui->imgObjLists.push_back(line);
    // Reads the fields back from the component, so this has to come after all three have been
    // assigned.
    for (InputField* f : {ui->nameInputField.get(), ui->emailInputField.get(), ui->contentInputField.get()})
        f->onEndEdit.AddListener(endEdit);
    Button* submit = UiKit::PrimaryButton(body, "submitBut", "Submit");
    OnClick(submit, ref, &FAQAssistantPanelUI::Submit_Now_But);
    ui->submitBut = submit;
    for (Image* img : {line}) img->color = ui->normalColor;
    return ui;
}

MenuBarPanel* BuildMenuBarPanel(GameObject* menuBar) {
    auto* ui = menuBar->AddComponent<MenuBarPanel>();
    Ref<MenuBarPanel> ref(ui);
    // Over whatever panel is shown: its own background keeps taps from reaching it.
    menuBar->AddComponent<Image>()->color = UiKit::kBackground;
    UiKit::HeaderBar header = UiKit::Header(menuBar, HelpContent::kPreferencesTitle, "BackBut");
    OnClick(header.back, ref, &MenuBarPanel::BackBut);
    GameObject* body = UiKit::Body(menuBar);
    // The scroll area takes the free height of the body, and the two links added to the body at
    // the end stay in view below it.
    RectTransform* content = ManualScroll(body, "PreferencesScroll");
    ui->scrollContent = content;
    auto* holder = menuBar->AddComponent<LanguageTextHolder>();
    holder->Bind(header.title);
    ui->langHolderRef = holder;

    SectionParts support = BuildSection(content->gameObject(), "Bar_0", HelpContent::kSupportTitle,
                                        {HelpContent::kSupportText}, 0);
    holder->Bind(support.title);
    holder->Bind(support.items[0]);
    UnderLineTextButton* link = nullptr;
    Button* mail = LinkButton(support.content, "ContactSupport", HelpContent::kSupportLink, &link);
    TopStretch(mail->gameObject(), 80, kItemInset, kItemInset);
    OnClick(mail, Ref<UnderLineTextButton>(link), &UnderLineTextButton::SendEmail);
    support.dropDown->contentsRect.push_back(UiKit::RectOf(mail->gameObject()));
    holder->Bind(UiKit::ButtonLabel(mail));

    SectionParts about = BuildSection(content->gameObject(), "Bar_1", HelpContent::kAboutTitle,
                                      {HelpContent::kAboutText, "Version " + Application::version()}, 0);
    // Only the description is bound; the version line is put together at run time and is left out
    // of the translated texts.
    holder->Bind(about.title);
    holder->Bind(about.items[0]);

    SectionParts data = BuildSection(content->gameObject(), "Bar_2", HelpContent::kDataTitle,
                                     {HelpContent::kDataText, ""}, 0);
    holder->Bind(data.title);
    holder->Bind(data.items[0]);
    // Filled each time the panel shows: the room the downloads take is no language's text.
    ui->storageTxt = data.items[1];
    // Replaces the name Item_1 that BuildSection gave it. The pointer in storageTxt is unaffected,
    // but a search by name must use the new one.
    data.items[1]->gameObject()->name = "StorageTxt";
    // The label is not bound to the holder, so it keeps this wording in each language. The null
    // link means no mail component is added.
    Button* removeAll = LinkButton(data.content, "RemoveAllDownloadsBut", "Remove All Downloads", nullptr);
    TopStretch(removeAll->gameObject(), 80, kItemInset, kItemInset);
    OnClick(removeAll, ref, &MenuBarPanel::RemoveAllDownloadsBut);
    data.dropDown->contentsRect.push_back(UiKit::RectOf(removeAll->gameObject()));
    // Kept so that ShowStorage can switch the control on or off with the amount stored.
    ui->removeAllDownloadsBut = removeAll;

    // A child of the body and not of the scrolled content, so its LayoutElement gives the height
    // and no TopStretch is needed.
    Button* terms = LinkButton(body, "TermsAndConditionBut", HelpContent::kTermsLink, nullptr);
    OnClick(terms, ref, &MenuBarPanel::TermsAndConditionBut);
    holder->Bind(UiKit::ButtonLabel(terms));
    Button* privacy = LinkButton(body, "PrivacyPolicyBut", HelpContent::kPrivacyLink, nullptr);
    OnClick(privacy, ref, &MenuBarPanel::PrivacyPolicyBut);
    holder->Bind(UiKit::ButtonLabel(privacy));
    holder->UseBuiltInTexts(LanguageEnum::Preferences);

    // One pass for each of the three sections above. The names and the count must agree with them,
    // since the loop index becomes the argument of ClickDropDown.
    for (int i = 0; i < 3; ++i) {
        GameObject* bar = content->gameObject()->Find("Bar_" + std::to_string(i));
        ui->barList.push_back(UiKit::RectOf(bar));
        bar->Find("Head")->GetComponent<Button>()->onClick.AddListener([ref, i] {
            if (MenuBarPanel* p = ref.get()) p->ClickDropDown(i);
        });
    }
    // Fitted again in every layout pass where a width or a text changed.
    ui->FitItemsToText();
    return ui;
}

HamburgerMenuPanelUI* BuildHamburgerMenu(GameObject* content, MainPanelSwitcher* switcher) {
    auto* ui = content->AddComponent<HamburgerMenuPanelUI>();
    Ref<HamburgerMenuPanelUI> ref(ui);
    auto* holder = content->AddComponent<LanguageTextHolder>();
    ui->langHolderRef = holder;

    // The entries scroll when the screen is not tall enough for them all (a landscape one):
    // the content is its own viewport, and the column is as tall as its entries.
    auto* scroll = content->AddComponent<ScrollRect>();
    scroll->horizontal = false;
    scroll->vertical = true;
    content->AddComponent<Image>()->color = Color::clear();  // catches drags between entries
    GameObject* column = UiKit::Child(content, "Entries");
    RectTransform* columnRt = UiKit::RectOf(column);
    // The pivot at the top left keeps the first entry in place while the fitter below lets the
    // column grow downwards.
    columnRt->pivot = {0, 1};
    columnRt->SetAnchorsAndOffsets({0, 1}, {0, 1}, {0, 0}, {UiKit::kMenuWidth, 0});
    // Takes the column's height from its entries, which gives the scroll view the true length to
    // scroll.
    column->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = columnRt;
    auto* layout = column->AddComponent<VerticalLayoutGroup>();
    layout->padding = RectOffset{UiKit::kMargin, UiKit::kMargin, UiKit::kMargin, UiKit::kMargin};
    layout->spacing = 8;
    layout->childControlWidth = true;
    layout->childControlHeight = true;
    layout->childForceExpandWidth = true;
    // Rows keep their preferred height; with expansion on, spare height would be shared out among
    // them.
    layout->childForceExpandHeight = false;

    Text* title = UiKit::TitleText(column, "MenuTitle", HelpContent::kMenuTitle);
    title->color = UiKit::kPrimary;
    holder->Bind(title);

    // One row of the menu: the object's name, its label and the handler called on a tap. The order
    // of the table is the order on screen and also the order in which the labels are bound, so a
    // new entry affects both.
    struct Entry {
        const char* name;
        const char* label;
        void (HamburgerMenuPanelUI::*fn)();
    } entries[] = {
        {"Home_But", HelpContent::kMenuHome, &HamburgerMenuPanelUI::Home_But},
        {"ChooseSystem_But", HelpContent::kMenuChooseSystem, &HamburgerMenuPanelUI::ChooseSystem_But},
        {"SavedProcedure_But", HelpContent::kMenuSaved, &HamburgerMenuPanelUI::SavedProcedure_But},
        {"FAQ_But", HelpContent::kMenuFaq, &HamburgerMenuPanelUI::FAQ_But},
        {"HowToVideos_But", HelpContent::kMenuGuides, &HamburgerMenuPanelUI::HowToVideos_But},
        {"FeedBack_But", HelpContent::kMenuFeedback, &HamburgerMenuPanelUI::FeedBack_But},
        {"NeedAssistance_But", HelpContent::kMenuAssistance, &HamburgerMenuPanelUI::NeedAssistance_But},
        {"LanguageBut", HelpContent::kMenuLanguage, &HamburgerMenuPanelUI::LanguageBut},
        {"AboutFixlane_But", HelpContent::kMenuAbout, &HamburgerMenuPanelUI::AboutFixlane_But},
    };
    for (const auto& e : entries) {
        GameObject* row = UiKit::Child(column, e.name);
        auto* le = row->AddComponent<LayoutElement>();
        // Set by hand because the row's own children are placed by anchors and give the layout no
        // height to go by.
        le->minHeight = le->preferredHeight = 104;
        auto* bg = row->AddComponent<Image>();
        bg->color = Color::clear();
        bg->cornerRadius = 16;
        auto* button = row->AddComponent<Button>();
        button->targetGraphic = bg;
        button->colors.pressedColor = Color{0.85f, 0.9f, 0.91f, 1};
        GameObject* labelObj = UiKit::Child(row, "Label");
        UiKit::RectOf(labelObj)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {16, 0}, {-16, 0});
        holder->Bind(AddText(labelObj, e.label, UiKit::kBodySize + 2, UiKit::kText, FontStyle::Normal,
                             TextAnchor::MiddleLeft));
        OnClick(button, ref, e.fn);
    }
    UnderLineTextButton* link = nullptr;
    Button* support = LinkButton(column, "ContactVornSupport", HelpContent::kMenuContact, &link);
    // The mail link is handled by its own component and not by the menu's, unlike the entries
    // above.
    OnClick(support, Ref<UnderLineTextButton>(link), &UnderLineTextButton::SendEmail);
    holder->Bind(UiKit::ButtonLabel(support));

    // Closing is the switcher's: the slide-out.
    Button* close = UiKit::OutlinedButton(column, "CloseBut", HelpContent::kMenuClose);
    // Gives Escape the same effect as a tap on the close button.
    UiKit::BindKey(close, UIKey::Escape);
    Ref<MainPanelSwitcher> pm(switcher);
    close->onClick.AddListener([pm] {
        if (MainPanelSwitcher* p = pm.get()) p->Close_HamburgerMenu();
    });
    holder->Bind(UiKit::ButtonLabel(close));
    holder->UseBuiltInTexts(LanguageEnum::HamburgerMenuPanel);
    return ui;
}

void AddMenuButtons(MainPanelSwitcher& switcher) {
    Ref<MainPanelSwitcher> pm(&switcher);
    // Needs the panels and their headers to exist already: empty references and panels without a
    // child named Header are passed over.
    for (const auto& panelRef : switcher.panelList) {
        GameObject* panel = panelRef.get();
        GameObject* bar = panel ? panel->Find("Header") : nullptr;
        // A bar that already has the button is skipped, so calling this again adds no second icon.
        if (!bar || bar->Find("MenuBut")) continue;
        // Beside a back control at the left, if there is one.
        bool hasBackAtLeft = false;
        // The scan has to come before MenuIcon, which itself adds a button anchored at the left.
        // Only children with a Button count, so a title or an image at the left does not move the
        // icon.
        for (const auto& child : bar->children()) {
            RectTransform* rt = child->GetComponent<RectTransform>();
            if (child->GetComponent<Button>() && rt && rt->anchorMin.x == 0 && rt->anchorMax.x == 0)
                hasBackAtLeft = true;
        }
        // The icon is 140 wide: beside a back control it spans 160 to 300 from the left, otherwise
        // 20 to 160.
        Button* menu = MenuIcon(bar, hasBackAtLeft ? 160.0f : 20.0f);
        menu->onClick.AddListener([pm] {
            if (MainPanelSwitcher* p = pm.get()) p->Open_HamburgerMenu();
        });
    }
}

RateUsPanelUI* BuildRateUsPanel(GameObject* panel, int starCount) {
    auto* ui = panel->AddComponent<RateUsPanelUI>();
    Ref<RateUsPanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Rate Your Experience", "BackBut");
    OnClick(header.back, ref, &RateUsPanelUI::BackBut);
    GameObject* body = UiKit::Body(panel);
    UiKit::TitleText(body, "QuestionTxt", "How did the installation go?");
    // Both sprites are drawn once and shared by all the stars. They must be ready before the loop
    // below, which gives each star the normal one.
    ui->highlightSpr = StarSprite(UiKit::kAccent, Color::FromHex(0xC98C00));
    ui->normalSpr = StarSprite(UiKit::kSurface, UiKit::kTrack);
    ui->normalColor = UiKit::kTrack;
    ui->highlightColor = UiKit::kPrimary;

    GameObject* stars = UiKit::Child(body, "Stars");
    auto* starsLe = stars->AddComponent<LayoutElement>();
    starsLe->minHeight = starsLe->preferredHeight = 160;
    for (int i = 0; i < starCount; ++i) {
        GameObject* star = UiKit::Child(stars, "Star_" + std::to_string(i));
        RectTransform* rt = UiKit::RectOf(star);
        rt->anchorMin = rt->anchorMax = {0.5f, 0.5f};
        rt->sizeDelta = {140, 140};
        // Spreads the stars evenly about the middle, 170 apart. Five stand at -340, -170, 0, 170
        // and 340, four at -255, -85, 85 and 255; at 140 wide, the gap between them is 30.
        rt->anchoredPosition = {(static_cast<float>(i) - (static_cast<float>(starCount) - 1) / 2) * 170, 0};
        auto* img = star->AddComponent<Image>();
        img->sprite = ui->normalSpr;
        auto* button = star->AddComponent<Button>();
        button->targetGraphic = img;
        button->onClick.AddListener([ref, i] {
            if (RateUsPanelUI* p = ref.get()) p->RateStartBut(i);
        });
        // Added from left to right, because RateUsPanelUI fills the stars by their position in
        // this list and the tap passes the same index.
        ui->startObj.emplace_back(star);
    }
    UiKit::CaptionText(body, "CommentLabel", "Your comments");
    Image* line = nullptr;
    InputField* comment =
        FormField(body, "rateInputField", "What worked well, and what could be clearer?", 420, true, &line);
    comment->onEndEdit.AddListener([ref](const std::string&) {
        if (RateUsPanelUI* p = ref.get()) p->TagInputField_OnEndEdit();
    });
    ui->rateInputField = comment;
    ui->imgObjLists.push_back(line);
    // FormField leaves the line's colour open, so it gets the not-ready colour here, the one
    // LoadUI also paints.
    line->color = ui->normalColor;
    Button* submit = UiKit::PrimaryButton(body, "submitBut", "Submit");
    OnClick(submit, ref, &RateUsPanelUI::RateButton);
    ui->submitBut = submit;

    // The thank-you card over the panel.
    UiKit::PopupCard popup = UiKit::Popup(panel, "RateSuccessPopUp");
    popup.header->text = "Thank You!";
    popup.message->text = "Your feedback helps us improve every procedure.";
    // The card needs no buttons: PopUpEnable leaves the panel by itself after its delay, and the
    // next LoadUI hides the card.
    if (GameObject* buttons = popup.card->Find("Buttons")) buttons->SetActive(false);
    popup.root->SetActive(false);
    ui->rateSuccessPopUpObj = popup.root;
    return ui;
}

// The overloads differ only in the panel's type, so the pointer passed in picks both the panel id
// and the load operation.
void AddPanelLoad(MainPanelLoads& loads, FAQAssistantPanelUI* panel) {
    loads.Set(MainPanelEnum::FAQAssistantPanel,
              LoadOf<FAQAssistantPanelUI>(panel, &FAQAssistantPanelUI::LoadUI));
}

void AddPanelLoad(MainPanelLoads& loads, FAQPanelUI* panel) {
    // Shown from the switcher, the help page opens on its feedback section.
    Ref<FAQPanelUI> ref(panel);
    // A lambda is used here because LoadBar takes the section to open, where the other panels
    // register a member function without arguments.
    loads.Set(MainPanelEnum::FAQPanel, [ref] {
        if (FAQPanelUI* p = ref.get()) p->LoadBar(FAQBAREnum::FeedBackBar);
    });
}
