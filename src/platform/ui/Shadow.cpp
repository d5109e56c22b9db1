#include "ui/Shadow.h"

// Shadow is plain data for the renderer.
