/*
 * Fills and shows the pop-up, and routes its buttons, for callers that hold the component and for
 * callers that only know the static Instance. Both kinds of call end in the shared
 * notification_detail helpers, which work on this object's public widgets and callbacks. The
 * static Raise functions look the instance up first and, without one, log an error and discard the
 * callbacks they were given.
 */
#include "localisation/NotificationUIManager.h"

#include "core/Debug.h"
#include "localisation/LanguageTextHolder.h"
#include "localisation/NotificationCommon.h"
#include "ui/Text.h"

FX_COMPONENT_DEFINE(NotificationUIManager)

void NotificationUIManager::SetNotification(LanguageEnum languageEnum, std::string headerMessage,
                                            std::string message, std::string button1Name,
                                            std::function<void()> button1CallBack, std::string button2Name,
                                            std::function<void()> button2CallBack) {
    notification_detail::Show(*this, headerMessage, message, button1Name, std::move(button1CallBack),
                              button2Name, std::move(button2CallBack));
    // Comes after Show, so that the language's texts land on top of the ones passed in. Without a
    // holder the passed texts simply stay.
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(languageEnum);
}

void NotificationUIManager::SetNotificationText(std::string headerMessage, std::string message,
                                                std::string button1Name,
                                                std::function<void()> button1CallBack) {
    // The empty second name asks for a one-button pop-up.
    notification_detail::Show(*this, headerMessage, message, button1Name, std::move(button1CallBack), "",
                              nullptr);
}

void NotificationUIManager::ResetNotification() {
    notification_detail::Reset(*this);
}

void NotificationUIManager::DisableNotification() {
    // Only visibility changes here: texts and both actions stay as they were, unlike after
    // ResetNotification.
    if (GameObject* popup = notificationMessageObject.get()) popup->SetActive(false);
}

void NotificationUIManager::ClickActionButton1() {
    notification_detail::Click(notificationMessageObject, buttonClickAction);
}

void NotificationUIManager::ClickActionButton2() {
    notification_detail::Click(notificationMessageObject, buttonClickAction2);
}

void NotificationUIManager::RaiseInternetIssue(std::string_view raisedBy, std::function<void()> retry) {
    NotificationUIManager* notifications = Instance.get();
    if (!notifications) {
        Debug::LogError(std::string(raisedBy) + ": no NotificationUIManager to offer a retry");
        return;
    }
    // These English texts are what the user reads when the current language has no block for this
    // enum value.
    notifications->SetNotification(LanguageEnum::PoopUpPanel_InterNetIssue, "Internet Connection Error",
                                   "Please verify you are connected to the Internet and try again", "Retry",
                                   std::move(retry));
}

void NotificationUIManager::RaiseProblem(std::string_view raisedBy, std::string header, std::string message,
                                         std::string button, std::function<void()> action,
                                         std::string button2, std::function<void()> action2) {
    NotificationUIManager* notifications = Instance.get();
    if (!notifications) {
        Debug::LogError(std::string(raisedBy) + ": no NotificationUIManager to say: " + message);
        return;
    }
    // Goes to Show directly and not through SetNotification, because no language block may replace
    // these texts.
    notification_detail::Show(*notifications, header, message, button, std::move(action), button2,
                              std::move(action2));
}
