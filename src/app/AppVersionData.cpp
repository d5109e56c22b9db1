/*
 * Writes the version label into the bound text once, on waking; an unbound text is skipped.
 */
#include "app/AppVersionData.h"

#include "device/Device.h"
#include "ui/Text.h"

std::string AppVersionData::VersionLabel() {
    return "Fixlane Version " + Application::version();
}

void AppVersionData::Awake() {
    if (Text* t = versionTxt.get()) t->text = VersionLabel();
}
