#include "ui/RectMask2D.h"

// RectMask2D carries no logic of its own: RectTransform::clipRect and the draw list read it.
