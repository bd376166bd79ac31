#include "Runtime/Objects/EditorExtension.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(EditorExtension, Object)
