/*
 * Fetches the shared placeholder picture from the current AppHost, or null without one.
 */
#include "catalogue/SelectionPanelCommon.h"

#include "content/AppHost.h"

namespace selectionpanel {

std::shared_ptr<Sprite> Placeholder() {
    AppHost* app = AppHost::Current();
    return app ? app->productPlaceHolderSpr : nullptr;
}

}  // namespace selectionpanel
