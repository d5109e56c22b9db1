/*
 * Expands the component definition where both holder and target are complete types.
 */
#include "ForwardRefHolder.h"

#include "ForwardRefTarget.h"

FX_COMPONENT_DEFINE(ForwardRefHolder)
