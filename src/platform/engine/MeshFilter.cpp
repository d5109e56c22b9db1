#include "engine/MeshFilter.h"

// MeshFilter is a plain holder; its source file keeps the one-header-one-source layout.
