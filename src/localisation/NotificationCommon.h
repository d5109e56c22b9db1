/*
 * Shows, fills and closes a one- or two-button notification for a service type that has the fields
 * used here. Show clears the last notification before storing the new texts and actions, and Click
 * closes the pop-up and then runs the action it is given.
 */
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "engine/GameObject.h"
#include "ui/Text.h"

// The steps the portrait and landscape notification services share. `M` has their fields.
namespace notification_detail {

inline Text* ButtonLabel(const Ref<GameObject>& button) {
    GameObject* g = button.get();
    return g ? g->GetComponentInChildren<Text>(true) : nullptr;
}

inline void SetText(Text* text, const std::string& value) {
    if (text) text->text = value;
}

template <class M>
void Reset(M& m) {
    if (GameObject* popup = m.notificationMessageObject.get()) popup->SetActive(false);
    SetText(ButtonLabel(m.firstButton), "");
    SetText(ButtonLabel(m.secondButton), "");
    // Once emptied, an action handed to Click runs nothing.
    m.buttonClickAction = nullptr;
    m.buttonClickAction2 = nullptr;
}

template <class M>
void Show(M& m, const std::string& headerMessage, const std::string& message, const std::string& button1Name,
          std::function<void()> button1CallBack, const std::string& button2Name,
          std::function<void()> button2CallBack) {
    Reset(m);
    if (GameObject* popup = m.notificationMessageObject.get()) popup->SetActive(true);
    SetText(m.notificatinMessageTxt.get(), message);
    SetText(m.notificationHeaderTxt.get(), headerMessage);
    m.buttonClickAction = std::move(button1CallBack);
    SetText(ButtonLabel(m.firstButton), button1Name);
    // Reset leaves this button's visibility alone, so it is hidden here and shown again only when
    // a second name is given.
    if (GameObject* second = m.secondButton.get()) second->SetActive(false);
    if (!button2Name.empty()) {
        if (GameObject* second = m.secondButton.get()) second->SetActive(true);
        // Without a callback the action stays empty from Reset, and a click on the button has
        // nothing to run.
        if (button2CallBack) m.buttonClickAction2 = std::move(button2CallBack);
        SetText(ButtonLabel(m.secondButton), button2Name);
    }
}

// Runs a copy of the action: an action may raise a new notification, which replaces the stored
// one while it runs.
inline void Click(const Ref<GameObject>& popup, const std::function<void()>& action) {
    // Hidden before the action runs; the other way round, a notification raised by the action
    // would be hidden at once.
    if (GameObject* g = popup.get()) g->SetActive(false);
    if (auto run = action) run();
}

}  // namespace notification_detail
