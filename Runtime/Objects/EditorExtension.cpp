/*
 * Registers EditorExtension under Object and instantiates its forwarding Transfer template.
 */
#include "Runtime/Objects/EditorExtension.h"

#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(EditorExtension, Object)
ORVEX_INSTANTIATE_TRANSFER(EditorExtension)
