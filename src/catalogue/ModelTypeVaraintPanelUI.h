#pragma once

#include "catalogue/ModelTypeSelectionPanelUI.h"

// The model-variant panel, shown for a model whose types are variants (typeIndex 1): it loads,
// chooses, proceeds, goes back and confirms downloads exactly as the model-type panel does.
class ModelTypeVaraintPanelUI : public ModelTypeSelectionPanelUI {
    FX_COMPONENT(ModelTypeVaraintPanelUI)
};
