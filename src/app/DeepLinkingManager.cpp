/*
 * Keeps one live instance across scene changes and records the launch address, which each later
 * link overwrites.
 */
#include "app/DeepLinkingManager.h"

#include "device/Device.h"
#include "engine/GameObject.h"

void DeepLinkingManager::Awake() {
    // A duplicate leaves before adding a listener, so its listenerId_ stays 0 and the destructor
    // removes nothing.
    if (DeepLinkingManager* live = Instance.get(); live && live != this) {
        Destroy(gameObject());
        return;
    }
    Instance = this;
    Ref<DeepLinkingManager> self(this);
    listenerId_ = Application::deepLinkActivated.AddListener([self](const std::string& url) {
        if (DeepLinkingManager* me = self.get()) me->deeplinkURL = url;
    });
    const std::string launched = Application::absoluteURL();
    deeplinkURL = launched.empty() ? "[none]" : launched;
    DontDestroyOnLoad(gameObject());
}

DeepLinkingManager::~DeepLinkingManager() {
    if (listenerId_ != 0) Application::deepLinkActivated.RemoveListener(listenerId_);
}
