/*
 * Carries the script call to GUILayer::HitTest: the wrapper is resolved to its layer, and the
 * element found is wrapped for the way back.
 */
#include "Runtime/Camera/GUILayerBindings.h"

#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Mono/ScriptingWrappers.h"

ScriptingObjectPtr GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector3f* screenPosition)
{
    GUILayer& layer = *ResolveScriptingWrapper<GUILayer>(self);
    return GetOrCreateScriptingWrapper(layer.HitTest(Vector2f(screenPosition->x, screenPosition->y)));
}
