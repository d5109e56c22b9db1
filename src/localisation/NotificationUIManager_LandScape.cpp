/*
 * Drives the landscape pop-up through the same notification_detail helpers as
 * NotificationUIManager, handing them this component's own widgets and callbacks. Nothing is
 * loaded from a language holder after Show, so the passed texts are final.
 */
#include "localisation/NotificationUIManager_LandScape.h"

#include "localisation/NotificationCommon.h"

void NotificationUIManager_LandScape::SetNotification(std::string headerMessage, std::string message,
                                                      std::string button1Name,
                                                      std::function<void()> button1CallBack,
                                                      std::string button2Name,
                                                      std::function<void()> button2CallBack) {
    notification_detail::Show(*this, headerMessage, message, button1Name, std::move(button1CallBack),
                              button2Name, std::move(button2CallBack));
}

void NotificationUIManager_LandScape::ResetNotification() {
    notification_detail::Reset(*this);
}

void NotificationUIManager_LandScape::DisableNotification() {
    // The object reference may be empty, in which case there is nothing to hide. The texts and the
    // stored actions are left in place.
    if (GameObject* popup = notificationMessageObject.get()) popup->SetActive(false);
}

void NotificationUIManager_LandScape::ClickActionButton1() {
    notification_detail::Click(notificationMessageObject, buttonClickAction);
}

void NotificationUIManager_LandScape::ClickActionButton2() {
    notification_detail::Click(notificationMessageObject, buttonClickAction2);
}
