/*
 * Ties a native Gradient to its managed object by storing the address in the object, while the
 * gizmo calls do nothing.
 */
#include "Runtime/Mono/InternalCalls/GradientGizmosBindings.h"

#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/InternalCalls/NativeRecordSlot.h"

void Gradient_CUSTOM_Init(ScriptingObjectPtr self)
{
    if (!self)
        return;
    // Overwrites the stored address without reading it, so each Init needs its own Cleanup before
    // another.
    NativeRecordSlot<Gradient>(self) = new Gradient();
}

void Gradient_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    if (!self)
        return;
    delete NativeRecordSlot<Gradient>(self);
    NativeRecordSlot<Gradient>(self) = nullptr;
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(const Vector3f*, const Vector3f*) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawCube(const Vector3f*, const Vector3f*) {}
void Gizmos_CUSTOM_INTERNAL_set_color(const ColorRGBAf*) {}
