/*
 * Declares a pop-up component whose widgets are bound by name through Fields and whose button
 * actions are supplied at run time by SetNotification. Awake publishes the component as Instance,
 * which is empty until then.
 */
#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"

#include "ui/Text.h"

// The pop-up of the landscape canvas: the same service as NotificationUIManager, with the texts
// shown exactly as passed (no language binding).
class NotificationUIManager_LandScape : public Behaviour {
    FX_COMPONENT(NotificationUIManager_LandScape)
public:
    // Each Awake overwrites this, so with several components the last one to wake is the one found
    // here.
    static inline Ref<NotificationUIManager_LandScape> Instance;

    Ref<GameObject> notificationMessageObject;
    Ref<Text> notificatinMessageTxt;
    Ref<Text> notificationHeaderTxt;
    Ref<GameObject> firstButton;
    Ref<GameObject> secondButton;
    // Set at run time and therefore absent from Fields, which lists only object and widget
    // references.
    std::function<void()> buttonClickAction;
    std::function<void()> buttonClickAction2;

    void SetNotification(std::string headerMessage, std::string message, std::string button1Name,
                         std::function<void()> button1CallBack, std::string button2Name = "",
                         std::function<void()> button2CallBack = nullptr);
    void ResetNotification();
    void DisableNotification();
    void ClickActionButton1();
    void ClickActionButton2();

    template <class V>
    void Fields(V& v) {
        v("notificationMessageObject", notificationMessageObject);
        v("notificatinMessageTxt", notificatinMessageTxt);
        v("notificationHeaderTxt", notificationHeaderTxt);
        // The name strings are the lookup keys for the visitor, so they must stay in step with the
        // stored data.
        v("firstButton", firstButton);
        v("secondButton", secondButton);
    }

protected:
    void Awake() override { Instance = this; }
};
