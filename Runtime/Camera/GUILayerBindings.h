#pragma once
// The internal call of OrvexEngine.GUILayer. Main thread only.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// The wrapper of the element under the screen position's x and y (z is dropped), or null;
/// the empty NullReferenceException for a null or destroyed layer.
ScriptingObjectPtr GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector3f* screenPosition);
