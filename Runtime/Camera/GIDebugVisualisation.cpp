/*
 * A stub: the getter answers null and drawing does nothing.
 */
#include "Runtime/Camera/GIDebugVisualisation.h"

void GIDebugVisualisation::Render(Camera&) {}

GIDebugVisualisation* GetGIDebugVisualisation()
{
    return nullptr;
}
