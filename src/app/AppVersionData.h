#pragma once

#include <string>

#include "engine/Component.h"

#include "ui/Text.h"

// Writes the version label: "Fixlane Version " followed by the application's version.
class AppVersionData : public Behaviour {
    FX_COMPONENT(AppVersionData)
public:
    Ref<Text> versionTxt;

    static std::string VersionLabel();

    template <class V>
    void Fields(V& v) {
        v("versionTxt", versionTxt);
    }

protected:
    void Awake() override;
};
