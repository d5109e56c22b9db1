/*
 * Reads the picture from the app manager on each call, keeping no copy here.
 */
#include "catalogue/SelectionPanelCommon.h"

#include "app/AppManager.h"

namespace selectionpanel {

std::shared_ptr<Sprite> Placeholder() {
    AppManager* app = AppManager::Instance();
    return app ? app->productPlaceHolderSpr : nullptr;
}

}  // namespace selectionpanel
