/*
 * Builds the main scene in code: manager objects, then the portrait canvas with its panels, menus,
 * progress panel and pop-up, then the landscape canvas for full-screen video. Each panel builder
 * adds a behaviour, lays out widgets, connects the buttons and returns the behaviour.
 * BuildMainScene stores these on UIManager_Main and registers their load functions in panelLoads,
 * which serve the panel switcher. The wiring after the panel loop reads the stored references, so
 * it cannot move above the loop. Creation order under a canvas also decides what covers what.
 */
#include "app/MainSceneBuilder.h"

#include <string>
#include <vector>

#include "app/AppManager.h"
#include "app/AppVersionData.h"
#include "app/DeepLinkingManager.h"
#include "app/HomeScreenPanelUI.h"
#include "app/PanelManager_Main.h"
#include "app/TermsAndConditionsPanelUI.h"
#include "app/UIManager_Main.h"
#include "app/WelcomePanelUI.h"
#include "catalogue/CataloguePanelBuilder.h"
#include "catalogue/JsonManager.h"
#include "catalogue/ModelSelectionPanelUI.h"
#include "catalogue/ModelTypeSelectionPanelUI.h"
#include "catalogue/ModelTypeVaraintPanelUI.h"
#include "catalogue/ProductCategoryPanelUI.h"
#include "catalogue/ProductFactorPanelUI.h"
#include "catalogue/ProductPanelUI.h"
#include "content/AssertBundleDownloadManager.h"
#include "content/AssertBundleLoad.h"
#include "content/AssertBundleManager.h"
#include "content/BinaryFormatterUtlitity.h"
#include "content/DataStat.h"
#include "content/DownloadPanelBuilder.h"
#include "content/DownloadProgressBarPanelUI.h"
#include "content/MD5Encryption.h"
#include "content/OfflineManager.h"
#include "content/OfflineModelPanelUI.h"
#include "content/OfflinePanelBuilder.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "formats/LanguageEnum.h"
#include "kit/FullScreenVideoPlayer.h"
#include "kit/MainPanelEnum.h"
#include "kit/UiKit.h"
#include "localisation/LanguageManager.h"
#include "localisation/LanguagePanelBuilder.h"
#include "localisation/LanguageSelectionPanelUI.h"
#include "localisation/LanguageTextHolder.h"
#include "localisation/NotificationUIManager.h"
#include "localisation/NotificationUIManager_LandScape.h"
#include "player/scene/VideoSurfaceBuilder.h"
#include "support/AnalyticsEvents.h"
#include "support/FAQAssistantPanelUI.h"
#include "support/FAQPanelUI.h"
#include "support/HamburgerMenuPanelUI.h"
#include "support/MenuBarPanel.h"
#include "support/ServiceTagPanelBuilder.h"
#include "support/ServiceTagPanelUI.h"
#include "support/SupportPanelBuilder.h"
#include "support/SupportSceneBuilder.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Image.h"
#include "ui/LayoutElement.h"
#include "ui/RectTransform.h"
#include "ui/Shadow.h"
#include "ui/Text.h"
#include "ui/VerticalLayoutGroup.h"
#include "video/MediaPlayer.h"

namespace {

// Binds the widgets of a localised panel, in the order its text block lists its texts.
LanguageTextHolder* AddTextHolder(GameObject* panel, const std::vector<Text*>& texts) {
    // An entry carries just the widget, so its position in the list is what ties it to a string.
    // Inserting or dropping a text shifts the ones after it.
    auto* holder = panel->AddComponent<LanguageTextHolder>();
    for (Text* t : texts) {
        TextRefHolder entry;
        entry.plainTxtRef = t;
        holder->textRefHoldersList.push_back(entry);
    }
    return holder;
}

// The same for a panel bound to one block, whose own texts are then the block's English texts.
LanguageTextHolder* AddTextHolder(GameObject* panel, LanguageEnum block, const std::vector<Text*>& texts) {
    // The widgets go in first, so the holder's list is already complete when UseBuiltInTexts runs.
    LanguageTextHolder* holder = AddTextHolder(panel, texts);
    holder->UseBuiltInTexts(block);
    return holder;
}

// Takes the room left in a column, pushing what follows to the bottom.
void Spacer(GameObject* column) {
    GameObject* spacer = GameObject::Create("Spacer", column);
    UiKit::RectOf(spacer);
    auto* le = spacer->AddComponent<LayoutElement>();
    // Flexible height claims the spare room of the column, and the zero minimum lets the spacer
    // shrink to nothing when the column is full.
    le->flexibleHeight = 1;
    le->minHeight = 0;
}

// Returns its argument so that the alignment can be set inside a larger expression, as around the
// CaptionText calls below.
Text* Centred(Text* t) {
    t->alignment = TextAnchor::UpperCenter;
    return t;
}

// The listener keeps a Ref and resolves it at each click, so a click after the target has gone
// does nothing instead of calling through a stale pointer. The method must take no arguments, and
// what it returns is dropped.
template <class T, class Fn>
void OnClick(Button* button, Ref<T> target, Fn fn) {
    button->onClick.AddListener([target, fn] {
        if (T* t = target.get()) (t->*fn)();
    });
}

// Used for both the androidPanel and iosPanel texts, so an edit here reaches both. Adjacent
// literals join without a separator, so a piece that ends in the middle of a sentence needs its
// own trailing space. The quoted words in the last line repeat the label of the Iagree button and
// should change with it.
constexpr const char* kTermsText =
    "Fixlane shows you how to take apart and put back together the parts of your computer. Please read "
    "these terms before you use it.\n\n"
    "1. Your safety comes first. Switch the computer off, unplug it and remove any battery before you "
    "open it, and follow every caution the app shows. Wear an antistatic strap where a procedure asks for "
    "one.\n\n"
    "2. The procedures describe the models named in the catalogue. Check that the model shown matches your "
    "system before you start, and stop if anything looks different from what the app describes.\n\n"
    "3. Work at your own pace and at your own risk. Parts you remove or replace may be covered by your "
    "warranty only when the work is done as the manufacturer allows; check your warranty first.\n\n"
    "4. The app downloads content for the models you choose and keeps it on this device so you can use it "
    "offline. It records which models you download and open, and the steps you view, to improve the "
    "content. It never records what is on your computer.\n\n"
    "5. Requests for technical assistance are sent with the details you enter so that our team can reply "
    "to you.\n\n"
    "Choosing \"I agree\" below accepts these terms.";

// The panel passed in must already carry an Image, because the lookup result is used at once. The
// UiKit::Panel object from BuildMainScene meets this.
void BuildLogoPanel(GameObject* logo) {
    logo->GetComponent<Image>()->color = UiKit::kPrimary;
    GameObject* column = UiKit::Body(logo, "Logo", false);
    column->GetComponent<VerticalLayoutGroup>()->childAlignment = TextAnchor::MiddleCenter;
    // Keeps the column from stretching its children to full width, so the mark can stay square.
    column->GetComponent<VerticalLayoutGroup>()->childForceExpandWidth = false;

    GameObject* mark = GameObject::Create("LogoMark", column);
    UiKit::RectOf(mark);
    auto* le = mark->AddComponent<LayoutElement>();
    // Minimum and preferred size are equal, so a short column cannot squeeze the mark below 280 by
    // 280.
    le->preferredWidth = le->minWidth = 280;
    le->preferredHeight = le->minHeight = 280;
    auto* markImg = mark->AddComponent<Image>();
    markImg->color = UiKit::kSurface;
    markImg->cornerRadius = 64;
    markImg->raycastTarget = false;
    mark->AddComponent<Shadow>();
    GameObject* letter = GameObject::Create("Letter", mark);
    // The letter's rectangle covers the whole mark, so centring the text in it also centres it on
    // the mark.
    UiKit::RectOf(letter)->Stretch();
    auto* letterTxt = letter->AddComponent<Text>();
    letterTxt->text = "F";
    letterTxt->fontSize = 200;
    letterTxt->fontStyle = FontStyle::Bold;
    letterTxt->color = UiKit::kPrimary;
    letterTxt->alignment = TextAnchor::MiddleCenter;
    letterTxt->raycastTarget = false;

    Text* name = UiKit::TitleText(column, "AppName", "Fixlane");
    name->color = Color::white();
    name->alignment = TextAnchor::UpperCenter;
    Text* tagline = UiKit::CaptionText(column, "Tagline", "Repair assistant");
    tagline->color = UiKit::kSurface;
    tagline->alignment = TextAnchor::UpperCenter;
}

// A notification service over a hidden pop-up card, filling `canvas`; both orientations' services
// are built alike.
template <class Notifier>
Notifier* BuildNotifier(GameObject* canvas, const char* name, UiKit::PopupCard& popup) {
    // Both service classes must offer the same field names and the two click methods, since the
    // template assigns them by name. The card's parts go back through the popup parameter for
    // callers that need the widgets afterwards.
    GameObject* obj = GameObject::Create(name, canvas);
    UiKit::RectOf(obj)->Stretch();
    auto* notifier = obj->AddComponent<Notifier>();
    Ref<Notifier> ref(notifier);
    popup = UiKit::Popup(obj, "NotificationPopup");
    // Only the card is hidden. The object holding the service stays active, so the service can
    // wake and later show its card.
    popup.root->SetActive(false);
    notifier->notificationMessageObject = popup.root;
    notifier->notificationHeaderTxt = popup.header;
    notifier->notificatinMessageTxt = popup.message;
    notifier->firstButton = popup.firstButton->gameObject();
    notifier->secondButton = popup.secondButton->gameObject();
    OnClick(popup.firstButton, ref, &Notifier::ClickActionButton1);
    OnClick(popup.secondButton, ref, &Notifier::ClickActionButton2);
    return notifier;
}

}  // namespace

// The text holders list the widgets in the order of their language blocks: the header title,
// then the body texts, then the button labels. A control whose label no block carries keeps its
// scene text.

WelcomePanelUI* BuildWelcomePanel(GameObject* panel) {
    // The behaviour is added first because the button listeners below need a Ref to it.
    auto* ui = panel->AddComponent<WelcomePanelUI>();
    Ref<WelcomePanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Welcome", "", "MenuBarBut");
    OnClick(header.gear, ref, &WelcomePanelUI::MenuBarBut);

    GameObject* body = UiKit::Body(panel);
    Text* message =
        UiKit::TitleText(body, "WelcomeMessageTxt",
                         "Fixlane walks you through taking apart and putting back together the parts of "
                         "your computer, one step at a time.");
    Text* detail =
        UiKit::BodyText(body, "WelcomeDetailTxt",
                        "Every step shows the part in 3D, with tags on the screws, latches and cables, and "
                        "short clips of the work.");
    detail->color = UiKit::kTextSecondary;
    // Separates the texts from the buttons: the texts stay at the top and the three buttons gather
    // at the bottom.
    Spacer(body);
    Button* overview = UiKit::OutlinedButton(body, "VideoOverViewBut", "Watch the Overview");
    OnClick(overview, ref, &WelcomePanelUI::VideoOverViewBut);
    Button* terms = UiKit::OutlinedButton(body, "TermsAndConditionBut", "Terms of Use");
    OnClick(terms, ref, &WelcomePanelUI::TermsAndConditionBut);
    Button* next = UiKit::PrimaryButton(body, "NextBut", "Get Started");
    OnClick(next, ref, &WelcomePanelUI::NextBut);

    // The list runs title, two body texts, then the labels from top to bottom. Counted from zero,
    // the overview label is entry 3 and the Get Started label entry 5. Moving a button on screen
    // must not reorder this list unless the language block changes too.
    ui->langHolderRef = AddTextHolder(panel, LanguageEnum::WelcomePanel,
                                      {header.title, message, detail, UiKit::ButtonLabel(overview),
                                       UiKit::ButtonLabel(terms), UiKit::ButtonLabel(next)});
    return ui;
}

TermsAndConditionsPanelUI* BuildTermsAndConditionsPanel(GameObject* panel) {
    auto* ui = panel->AddComponent<TermsAndConditionsPanelUI>();
    Ref<TermsAndConditionsPanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Terms of Use", "BackButton");
    OnClick(header.back, ref, &TermsAndConditionsPanelUI::BackButton);

    GameObject* body = UiKit::Body(panel);
    UiKit::ScrollList list = UiKit::MakeScrollList(body, "TermsScroll");
    Text* android = UiKit::BodyText(list.content, "androidPanel", kTermsText);
    Text* ios = UiKit::BodyText(list.content, "iosPanel", kTermsText);
    // Both copies of the terms sit in the same scroll content, so leaving both active would show
    // the text twice. The behaviour receives both objects below.
    ios->gameObject()->SetActive(false);
    // The acceptance line and the button are children of the body, not of the scroll content, so
    // they stay in view while the long terms scroll.
    Text* acceptance =
        Centred(UiKit::CaptionText(body, "AcceptanceTxt", "I have read and accept the terms of use"));
    Button* agree = UiKit::PrimaryButton(body, "Iagree", "I agree");
    OnClick(agree, ref, &TermsAndConditionsPanelUI::Iagree);

    ui->androidPanel = android->gameObject();
    ui->iosPanel = ios->gameObject();
    // The same label is also the holder's last entry, so the panel code and the language holder
    // both reach this one widget.
    ui->buttonTxt = UiKit::ButtonLabel(agree);
    ui->langHolderRef = AddTextHolder(panel, LanguageEnum::TermsOfUsePanel,
                                      {header.title, android, acceptance, UiKit::ButtonLabel(agree)});
    return ui;
}

HomeScreenPanelUI* BuildHomeScreenPanel(GameObject* panel) {
    auto* ui = panel->AddComponent<HomeScreenPanelUI>();
    Ref<HomeScreenPanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Home", "", "GearBut");
    OnClick(header.gear, ref, &HomeScreenPanelUI::GearBut);

    GameObject* body = UiKit::Body(panel);
    Text* message = UiKit::TitleText(body, "HomeMessageTxt", "What would you like to repair today?");
    Spacer(body);
    Button* choose = UiKit::PrimaryButton(body, "ChooseSystem_But", "Choose Your System");
    OnClick(choose, ref, &HomeScreenPanelUI::ChooseSystem_But);
    Button* saved = UiKit::OutlinedButton(body, "SavedProcedure_But", "Saved Procedures");
    OnClick(saved, ref, &HomeScreenPanelUI::SavedProcedure_But);
    Button* faq = UiKit::OutlinedButton(body, "FAQ_But", "Help & FAQ");
    OnClick(faq, ref, &HomeScreenPanelUI::FAQ_But);
    // Starts empty because AppVersionData writes the version into it. BuildMainScene looks it up
    // by path, so the name must stay, and it is left out of the text list below because it has no
    // string in the language block.
    Centred(UiKit::CaptionText(body, "VersionTxt", ""));

    ui->langHolderRef = AddTextHolder(panel, LanguageEnum::HomePanel,
                                      {header.title, message, UiKit::ButtonLabel(choose),
                                       UiKit::ButtonLabel(saved), UiKit::ButtonLabel(faq)});
    return ui;
}

// Gives the model panels the download confirmation pop-up (the service-tag panel's), which they
// hide whenever they load; the model panel also learns the two type panels it reads the chosen
// type's reference from.
static void ConnectDownloadPopUp(UIManager_Main* ui) {
    if (!ui) return;
    // Reads the service-tag panel and the three model panels from the UI manager, so it has to run
    // once the panel loop has stored them.
    ServiceTagPanelUI* serviceTag = ui->serviceTagPanelUIRef.get();
    // Without a service-tag panel the model panels receive an empty Ref, so the assignments below
    // need no case of their own.
    Ref<GameObject> popUp = serviceTag ? serviceTag->downloadPopUp : Ref<GameObject>();
    if (ModelSelectionPanelUI* p = ui->modelSelectionPanelUIRef.get()) {
        p->downloadPopUpPanel = popUp;
        p->modelTypeSelectionPanel = ui->modelTypeSelectionPanelUIRef.get();
        p->modelTypeVariantPanel = ui->modelTypeVaraintPanelUIRef.get();
    }
    if (ModelTypeSelectionPanelUI* p = ui->modelTypeSelectionPanelUIRef.get()) p->downloadPopUpPanel = popUp;
    if (ModelTypeVaraintPanelUI* p = ui->modelTypeVaraintPanelUIRef.get()) p->downloadPopUpPanel = popUp;
}

// Works in dependency order: managers, the canvas with its controlling components, the panels, the
// links between them, the overlays, and last the landscape canvas. Most objects are filled first
// and hidden afterwards, and their references are handed to PanelManager_Main, which does the
// showing and hiding at run time.
void BuildMainScene(Scene& scene) {
    // Long-lived managers, each on a root of its own: the first copy keeps its root across scene
    // changes, and a later main scene's copies go without touching anything else.
    auto* app = GameObject::Create("AppManager", scene)->AddComponent<AppManager>();
    // Local pointers are kept just for the managers that need wiring: this one takes its sprite
    // here, the catalogue gets its scene data after the panel loop, and the two package managers
    // get the progress panel near the end.
    app->productPlaceHolderSpr = UiKit::PlaceholderSprite();
    auto* catalogue = GameObject::Create("JsonManager", scene)->AddComponent<JsonManager>();
    GameObject::Create("LanguageManager", scene)->AddComponent<LanguageManager>();
    GameObject::Create("DeepLinkingManager", scene)->AddComponent<DeepLinkingManager>();
    auto* store = GameObject::Create("AssertBundleManager", scene)->AddComponent<AssertBundleManager>();
    GameObject::Create("AssertBundleLoad", scene)->AddComponent<AssertBundleLoad>();
    BuildSupportManagers(scene);
    GameObject::Create("BinaryFormatterUtlitity", scene)->AddComponent<BinaryFormatterUtlitity>();
    GameObject::Create("OfflineManager", scene)->AddComponent<OfflineManager>();
    auto* downloads =
        GameObject::Create("AssertBundleDownloadManager", scene)->AddComponent<AssertBundleDownloadManager>();
    GameObject::Create("MD5Encryption", scene)->AddComponent<MD5Encryption>();
    GameObject::Create("DataStat", scene)->AddComponent<DataStat>();

    // --- portrait canvas ---
    GameObject* canvasObj = GameObject::Create("Canvas", scene);
    auto* canvas = canvasObj->AddComponent<Canvas>();
    canvas->referenceResolution = {UiKit::kReferenceWidth, UiKit::kReferenceHeight};
    // Half weight scales equally by width and height, so a screen with another aspect ratio than
    // the reference lands between the two fits.
    canvas->matchWidthOrHeight = 0.5f;
    // PanelManager_Main::PortraitCanvasWidth reads this rectangle to work out how far the menu
    // slides.
    UiKit::RectOf(canvasObj);
    // The switcher sits on the canvas and not on a panel because it hides the panels itself and
    // runs the menu and video coroutines, which must go on while panels change.
    auto* pm = canvasObj->AddComponent<PanelManager_Main>();
    auto* ui = canvasObj->AddComponent<UIManager_Main>();
    auto* version = canvasObj->AddComponent<AppVersionData>();
    Ref<PanelManager_Main> pmRef(pm);
    pm->portraitCanvas = canvasObj;

    // The panels, in MainPanelEnum order; each waits hidden until the switcher shows it.
    for (int i = 0; i < kMainPanelCount; ++i) {
        GameObject* panel = UiKit::Panel(canvasObj, MainPanelName(static_cast<MainPanelEnum>(i)));
        // The list needs an entry for each value, even one the switch below does not fill, because
        // SwitchPanels uses the enum value as the index. The variant panel, for example, has value
        // 14 and must be the fifteenth entry.
        pm->panelList.emplace_back(panel);
        switch (static_cast<MainPanelEnum>(i)) {
            case MainPanelEnum::LanguageSelectionPanel:
                ui->languageSelectionPanelUIRef = BuildLanguageSelectionPanel(panel);
                AddPanelLoad(ui->panelLoads, ui->languageSelectionPanelUIRef.get());
                break;
            case MainPanelEnum::WelcomePanel:
                ui->welcomePanelUIRef = BuildWelcomePanel(panel);
                // The panels whose builders are above name their enum member and load method
                // explicitly, since the methods differ: the terms panel uses
                // Load_TermsAndConditionPanel where this one uses LoadUI. The other filled cases
                // go through AddPanelLoad, which is given the panel alone.
                ui->panelLoads.Set(MainPanelEnum::WelcomePanel,
                                   LoadOf(ui->welcomePanelUIRef.get(), &WelcomePanelUI::LoadUI));
                break;
            case MainPanelEnum::TermsAndConditionsPanel:
                ui->termsAndConditionPanelUIRef = BuildTermsAndConditionsPanel(panel);
                ui->panelLoads.Set(MainPanelEnum::TermsAndConditionsPanel,
                                   LoadOf(ui->termsAndConditionPanelUIRef.get(),
                                          &TermsAndConditionsPanelUI::Load_TermsAndConditionPanel));
                break;
            case MainPanelEnum::ServiceTagPanel:
                ui->serviceTagPanelUIRef = BuildServiceTagPanel(panel);
                AddPanelLoad(ui->panelLoads, ui->serviceTagPanelUIRef.get());
                break;
            case MainPanelEnum::HomeScreenPanel:
                ui->homeScreenPanelUIRef = BuildHomeScreenPanel(panel);
                ui->panelLoads.Set(MainPanelEnum::HomeScreenPanel,
                                   LoadOf(ui->homeScreenPanelUIRef.get(), &HomeScreenPanelUI::LoadUI));
                // Both parts of the path must match the object names made by BuildHomeScreenPanel,
                // because the result is used without a check. The lookup has to follow that
                // builder within this case.
                version->versionTxt = panel->Find("Body/VersionTxt")->GetComponent<Text>();
                break;
            case MainPanelEnum::OfflineModelPanel:
                ui->offlineModelPanelUIRef = BuildOfflineModelPanel(panel);
                AddPanelLoad(ui->panelLoads, ui->offlineModelPanelUIRef.get());
                break;
            case MainPanelEnum::ProductPanel:
                ui->ProductPanelUIRef = BuildProductPanel(panel);
                AddPanelLoad(ui->panelLoads, ui->ProductPanelUIRef.get());
                break;
            case MainPanelEnum::ProductFactorPanel:
                ui->productFactorPanelUIRef = BuildProductFactorPanel(panel);
                AddPanelLoad(ui->panelLoads, ui->productFactorPanelUIRef.get());
                break;
            case MainPanelEnum::ProductCategoryPanel:
                ui->productCatPanelUIRef = BuildProductCategoryPanel(panel);
                AddPanelLoad(ui->panelLoads, ui->productCatPanelUIRef.get());
                break;
            case MainPanelEnum::ModelSelectionPanel:
                ui->modelSelectionPanelUIRef = BuildModelSelectionPanel(panel);
                AddPanelLoad(ui->panelLoads, ui->modelSelectionPanelUIRef.get());
                break;
            case MainPanelEnum::ModelTypeSelectionPanel:
                ui->modelTypeSelectionPanelUIRef = BuildModelTypeSelectionPanel(panel);
                AddPanelLoad(ui->panelLoads, ui->modelTypeSelectionPanelUIRef.get());
                break;
            case MainPanelEnum::ModelVariantPanel:
                ui->modelTypeVaraintPanelUIRef = BuildModelVariantPanel(panel);
                AddPanelLoad(ui->panelLoads, ui->modelTypeVaraintPanelUIRef.get());
                break;
            case MainPanelEnum::FAQPanel:
                ui->fAQPanelUIRef = BuildFAQPanel(panel);
                AddPanelLoad(ui->panelLoads, ui->fAQPanelUIRef.get());
                break;
            case MainPanelEnum::FAQAssistantPanel:
                ui->fAQAssistantPanelUIRef = BuildFAQAssistantPanel(panel);
                AddPanelLoad(ui->panelLoads, ui->fAQAssistantPanelUIRef.get());
                break;
            default:
                break;  // filled by the catalogue, download, help and service-tag work
        }
        // Hiding comes after the switch, so the builders work on an active panel. A panel without
        // a case of its own is hidden here as well.
        panel->SetActive(false);
    }

    // Needs the product panel stored by the loop above, and hands it to the catalogue manager
    // together with that manager's scene data.
    AssignCatalogueSceneData(catalogue, ui->ProductPanelUIRef.get());
    ConnectDownloadPopUp(ui);

    GameObject* logo = UiKit::Panel(canvasObj, "LogoPanel");
    BuildLogoPanel(logo);
    // Starts hidden because PanelManager_Main::Start shows the logo only while
    // AppManager::isAppLoaded is false. The logo is not in panelList, so Reset leaves it alone and
    // EnableAppPanel hides it explicitly.
    logo->SetActive(false);
    pm->logoPanel = logo;

    // The preferences menu bar.
    GameObject* menuBar = GameObject::Create("MenuBarPanel", canvasObj);
    UiKit::RectOf(menuBar)->Stretch();
    ui->menuBarPanelUIRef = BuildMenuBarPanel(menuBar);
    menuBar->SetActive(false);
    // Enable_Preferences shows this object first and then calls LoadUI on the behaviour stored
    // above. It is also outside panelList, so switching panels does not close it.
    pm->menuBarPanel = menuBar;

    // The slide-in menu: a dimmed screen that closes it when tapped, the box growing from the left
    // edge, and the content shown once the box stands still.
    GameObject* hamburger = GameObject::Create("HamburgerMenuPanel", canvasObj);
    UiKit::RectOf(hamburger)->Stretch();
    // Made before the box so that the box lies over it. Taps on the box stay there, and taps on
    // the dimmed rest reach this button.
    GameObject* closeArea = GameObject::Create("Close_HamburgerMenu", hamburger);
    UiKit::RectOf(closeArea)->Stretch();
    closeArea->AddComponent<Image>()->color = UiKit::kDim;
    // A tap starts the closing slide; the menu object itself is hidden only in the slide's
    // completion callback.
    OnClick(closeArea->AddComponent<Button>(), pmRef, &PanelManager_Main::Close_HamburgerMenu);
    GameObject* box = GameObject::Create("HamburgerBox", hamburger);
    // The box is anchored to all four sides, and its right edge is pulled in by the reference
    // width, so on a canvas of exactly that width it starts with no width at all.
    // AnimationTransition then moves only that edge. With a canvas of 1000 units and a menu of
    // 700, it goes from -1000 to -300, leaving a box 700 wide.
    UiKit::RectOf(box)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {0, 0}, {-UiKit::kReferenceWidth, 0});
    box->AddComponent<Image>()->color = UiKit::kSurface;
    box->AddComponent<Shadow>();
    GameObject* content = GameObject::Create("HamburgerContent", box);
    UiKit::RectOf(content)->Stretch();
    ui->HamburgerMenuPanelUIRef = BuildHamburgerMenu(content, pm);
    // HamburgerTransition hides the content at the start of a slide and shows it at the end, so
    // the entries are not seen squeezed into a narrow box.
    content->SetActive(false);
    hamburger->SetActive(false);
    pm->hamburgerMenuPanel = hamburger;
    pm->hamburgerBoxObj = box;
    pm->hamburgerContent = content;
    // The curve must span 0 to 1 on both axes, because it is evaluated at elapsed time over
    // duration and its value goes to Lerp. Halfway through it gives 0.5, so an edge going from
    // -1000 to -300 stands at -650.
    pm->hamburgerTransitionCurve = AnimationCurve::EaseInOut(0, 0, 1, 1);
    AddMenuButtons(*pm);
    // BuildHamburgerMenu is given just the content object and the switcher, so the links to the
    // FAQ and preferences panels are added here, once all three exist.
    if (HamburgerMenuPanelUI* menu = ui->HamburgerMenuPanelUIRef.get()) {
        menu->faqPanel = ui->fAQPanelUIRef;
        menu->menuBarPanel = ui->menuBarPanelUIRef;
    }
    if (MenuBarPanel* prefs = ui->menuBarPanelUIRef.get()) {
        Ref<TermsAndConditionsPanelUI> terms = ui->termsAndConditionPanelUIRef;
        // Captures a Ref to the terms panel, so the callback does nothing once that panel is gone.
        // It enters through LoadFrom_MenuBar, not through the load registered for panel switching.
        prefs->onTermsAndConditions = [terms] {
            if (TermsAndConditionsPanelUI* t = terms.get()) t->LoadFrom_MenuBar();
        };
    }

    // The download progress panel and loading screen, over the panels and under the pop-up.
    ui->downloadProgressBarPanelUIRef = BuildDownloadProgressBarPanel(canvasObj);
    // The package managers show this scene's progress panel (a later scene's copies hand it to the
    // copies that stay); a finished download is an analytics event.
    store->progressPanel = ui->downloadProgressBarPanelUIRef;
    downloads->progressPanel = ui->downloadProgressBarPanelUIRef;
    // The analytics instance is looked up when a download finishes and nothing is captured. The
    // callback can therefore stay on a manager that outlives this scene without pointing into it.
    downloads->onProductDownloaded = [] {
        if (AnalyticsEvents* analytics = AnalyticsEvents::Instance()) analytics->ProductDowloadEvent();
    };

    // The pop-up, over everything else of the portrait canvas.
    UiKit::PopupCard popup;
    // Anything new for the portrait canvas belongs before this call, or it would be created later
    // and cover the pop-up.
    auto* notifier = BuildNotifier<NotificationUIManager>(canvasObj, "NotificationUIManager", popup);
    // Uses the overload without a language block, so the four widgets are bound but no built-in
    // texts are chosen for them here.
    notifier->langHolderRef = AddTextHolder(
        notifier->gameObject(), {popup.header, popup.message, UiKit::ButtonLabel(popup.firstButton),
                                 UiKit::ButtonLabel(popup.secondButton)});

    // --- landscape canvas: the full-screen clip and its own pop-up ---
    // Built shown so its behaviours wake; the switcher hides it on the first frame while the
    // screen is portrait.
    GameObject* landscapeObj = GameObject::Create("LandscapeCanvas", scene);
    auto* landscape = landscapeObj->AddComponent<Canvas>();
    // The portrait reference size with its sides swapped, so both canvases scale alike after the
    // screen turns.
    landscape->referenceResolution = {UiKit::kReferenceHeight, UiKit::kReferenceWidth};
    landscape->matchWidthOrHeight = 0.5f;
    // Draws this canvas above the portrait one, which stays active underneath while a clip plays.
    landscape->sortingOrder = 1;
    UiKit::RectOf(landscapeObj);
    pm->landscapeCanvas = landscapeObj;

    GameObject* videoObj = GameObject::Create("FullScreenVideo", landscapeObj);
    UiKit::RectOf(videoObj)->Stretch();
    // The black image fills the whole screen, so the area around a clip of another shape stays
    // black and the portrait panels do not show through.
    videoObj->AddComponent<Image>()->color = Color::black();
    auto* media = videoObj->AddComponent<MediaPlayer>();
    auto* player = videoObj->AddComponent<FullScreenVideoPlayer>();
    player->videoPlayer = media;
    // The surface takes its texture from the same MediaPlayer that was given to the full-screen
    // player, so what it plays is what appears. The last argument is the long side of the screen
    // less a margin at both ends: 1920 with a margin of 40 would give 1840.
    VideoSurfaceBuilder::AddClipSurface(videoObj, media, media->texture(),
                                        UiKit::kReferenceHeight - 2 * UiKit::kMargin);
    GameObject* close = GameObject::Create("CloseButton", videoObj);
    RectTransform* closeRt = UiKit::RectOf(close);
    // Anchor and pivot both sit in the top-right corner, so the negative position below moves the
    // button inwards by one margin on each axis.
    closeRt->anchorMin = closeRt->anchorMax = {1, 1};
    closeRt->pivot = {1, 1};
    closeRt->sizeDelta = {120, 120};
    closeRt->anchoredPosition = {-UiKit::kMargin, -UiKit::kMargin};
    auto* closeImg = close->AddComponent<Image>();
    closeImg->color = Color{0, 0, 0, 0.6f};
    // Half of the 120-unit side, which turns the square into a circle. Change the two together.
    closeImg->cornerRadius = 60;
    Button* closeVideo = close->AddComponent<Button>();
    // Closing goes through the switcher because it also has to stop the playback coroutine, turn
    // the screen back to portrait and stop the player.
    OnClick(closeVideo, pmRef, &PanelManager_Main::DisableFullScreen_Video);
    // Ties Escape to the button itself, so key and tap share one closing path.
    UiKit::BindKey(closeVideo, UIKey::Escape);
    GameObject* closeGlyph = GameObject::Create("Label", close);
    UiKit::RectOf(closeGlyph)->Stretch();
    auto* glyph = closeGlyph->AddComponent<Text>();
    glyph->text = "\u2715";  // ✕
    glyph->fontSize = 56;
    glyph->color = Color::white();
    glyph->alignment = TextAnchor::MiddleCenter;
    // The glyph covers the whole button, so it must not take pointer hits; they go to the button's
    // own image.
    glyph->raycastTarget = false;
    // Hides the clip but not the canvas around it. EnableFullScreen_Video shows this object again
    // before it starts the playback coroutine, and DisableFullScreen_Video hides it.
    videoObj->SetActive(false);
    pm->fullScreenVideoObj = videoObj;
    pm->fullScreenVideoPlayer = player;

    // Needed only as the output argument; BuildNotifier has already connected the card's parts to
    // the service.
    UiKit::PopupCard landPopup;
    // Created after the video object, so a message lies over a playing clip.
    BuildNotifier<NotificationUIManager_LandScape>(landscapeObj, "NotificationUIManager_LandScape",
                                                   landPopup);
}
