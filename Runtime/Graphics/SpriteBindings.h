#pragma once
// The internal calls of OrvexEngine.Sprite. Main thread only.
#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// A new sprite over texture's rectangle, awake, as its wrapper. A rectangle reaching past the
/// texture raises "Could not create sprite (%f, %f, %f, %f) from a %dx%d texture." and makes
/// nothing.
ScriptingObjectPtr Sprite_CUSTOM_INTERNAL_CALL_Create(ScriptingObjectPtr texture, const Rectf* rect,
                                                      const Vector2f* pivot, float pixelsToUnits,
                                                      uint32_t extrude, int32_t meshType,
                                                      const Vector4f* border);
