#pragma once
// The internal calls of OrvexEngine.LineRenderer. Main thread only.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"

void LineRenderer_CUSTOM_INTERNAL_CALL_SetVertexCount(ScriptingObjectPtr self, int32_t count);
/// The position comes by reference.
void LineRenderer_CUSTOM_INTERNAL_CALL_SetPosition(ScriptingObjectPtr self, int32_t index, const Vector3f* position);
