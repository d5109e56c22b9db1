#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "formats/LanguageEnum.h"

class LanguageTextHolder;
class Text;

// The pop-up notification service: the one way the app asks the user to confirm, retry or
// acknowledge something. One pop-up at a time; a new one replaces the one shown, and the replaced
// one's callbacks never run.
class NotificationUIManager : public Behaviour {
    FX_COMPONENT_DECLARE(NotificationUIManager)
public:
    static inline Ref<NotificationUIManager> Instance;

    // The connection-error pop-up with one "Retry" button running `retry`, through the current
    // instance; without one, an error line naming `raisedBy` says no retry can be offered.
    static void RaiseInternetIssue(std::string_view raisedBy, std::function<void()> retry);
    // A one-button pop-up for a fault no language file words (a missing setting, damaged
    // content): shown with the texts passed, in every language. Without an instance, an error
    // line naming `raisedBy` says so.
    static void RaiseProblem(std::string_view raisedBy, std::string header, std::string message,
                             std::string button, std::function<void()> action, std::string button2 = "",
                             std::function<void()> action2 = nullptr);

    Ref<GameObject> notificationMessageObject;
    Ref<Text> notificatinMessageTxt;
    Ref<Text> notificationHeaderTxt;
    // Button objects; each one's label is the first text widget among its descendants.
    Ref<GameObject> firstButton;
    Ref<GameObject> secondButton;
    std::function<void()> buttonClickAction;
    std::function<void()> buttonClickAction2;
    Ref<LanguageTextHolder> langHolderRef;

    // Shows the pop-up. An empty `button2Name` gives a one-button pop-up (its action stays unset
    // even when a callback is passed). When the current language defines `languageEnum`, its texts
    // replace the ones passed, in the order the holder lists the pop-up's text widgets.
    void SetNotification(LanguageEnum languageEnum, std::string headerMessage, std::string message,
                         std::string button1Name, std::function<void()> button1CallBack,
                         std::string button2Name = "", std::function<void()> button2CallBack = nullptr);
    // Shows the pop-up with exactly these texts, for messages the language file has no block for.
    void SetNotificationText(std::string headerMessage, std::string message, std::string button1Name,
                             std::function<void()> button1CallBack);
    // Hides the pop-up, empties both labels and forgets both actions.
    void ResetNotification();
    // Hides the pop-up (close control).
    void DisableNotification();
    // Hide the pop-up, then run that button's action when one is set.
    void ClickActionButton1();
    void ClickActionButton2();

    template <class V>
    void Fields(V& v) {
        v("notificationMessageObject", notificationMessageObject);
        v("notificatinMessageTxt", notificatinMessageTxt);
        v("notificationHeaderTxt", notificationHeaderTxt);
        v("firstButton", firstButton);
        v("secondButton", secondButton);
        v("langHolderRef", langHolderRef);
    }

protected:
    void Awake() override { Instance = this; }
};
