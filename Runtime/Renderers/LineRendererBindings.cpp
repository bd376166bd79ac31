#include "Runtime/Renderers/LineRendererBindings.h"

#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Renderers/LineRenderer.h"

namespace
{
/// The receiver: NullReferenceException for a null or destroyed wrapper, or one bound to an
/// object that is no line renderer.
LineRenderer& ResolveLineRenderer(ScriptingObjectPtr self)
{
    Object* object = GetCachedPtrFromScriptingObject(self);
    if (!object || !object->IsDerivedFrom<LineRenderer>())
        RaiseNullReferenceExceptionForWrapper(self);
    return *static_cast<LineRenderer*>(object);
}
} // namespace

void LineRenderer_CUSTOM_INTERNAL_CALL_SetVertexCount(ScriptingObjectPtr self, int32_t count)
{
    ResolveLineRenderer(self).SetVertexCount(count);
}

void LineRenderer_CUSTOM_INTERNAL_CALL_SetPosition(ScriptingObjectPtr self, int32_t index, const Vector3f* position)
{
    LineRenderer& line = ResolveLineRenderer(self);
    RequireScriptingArgument(position);
    line.SetPosition(index, *position);
}
