#pragma once

#include <string>

#include "engine/Component.h"

// Records the address the app was launched with and every deep link received since. What a deep
// link should open is not settled, so nothing acts on it yet.
class DeepLinkingManager : public Behaviour {
    FX_COMPONENT(DeepLinkingManager)
public:
    static inline Ref<DeepLinkingManager> Instance;

    std::string deeplinkURL;

    ~DeepLinkingManager() override;

    template <class V>
    void Fields(V& v) {
        v("deeplinkURL", deeplinkURL);
    }

protected:
    void Awake() override;

private:
    int listenerId_ = 0;
};
