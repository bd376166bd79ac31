#pragma once
// The internal calls of OrvexEngine.Gradient, whose first field holds the address of its
// native Gradient record, and of OrvexEngine.Gizmos, which draw nothing in the player.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// A new default gradient (two opaque white keys) whose address goes in the object.
void Gradient_CUSTOM_Init(ScriptingObjectPtr self);
/// Frees the record and zeroes the address, so a second call or a later use finds none.
/// Also run by the finaliser.
void Gradient_CUSTOM_Cleanup(ScriptingObjectPtr self);

void Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(const Vector3f* from, const Vector3f* to);
void Gizmos_CUSTOM_INTERNAL_CALL_DrawCube(const Vector3f* center, const Vector3f* size);
void Gizmos_CUSTOM_INTERNAL_set_color(const ColorRGBAf* value);
