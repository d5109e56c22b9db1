#include "ui/LayoutElement.h"

// LayoutElement is plain data read through LayoutUtility.
