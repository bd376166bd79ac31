#pragma once
// The internal calls of OrvexEngine.Sprite. Main thread only.
#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// A new sprite over texture's rectangle, awake, as its wrapper; null for a null or destroyed
/// texture. A rectangle reaching past the texture raises "Could not create sprite (%f, %f, %f,
/// %f) from a %dx%d texture." and makes nothing.
ScriptingObjectPtr Sprite_CUSTOM_INTERNAL_CALL_Create(ScriptingObjectPtr texture, const Rectf* rect,
                                                      const Vector2f* pivot, float pixelsToUnits,
                                                      uint32_t extrude, int32_t meshType,
                                                      const Vector4f* border);
void Sprite_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* out);
float Sprite_Get_Custom_PropPixelsPerUnit(ScriptingObjectPtr self);
ScriptingObjectPtr Sprite_Get_Custom_PropTexture(ScriptingObjectPtr self);
/// Raises for a sprite that is not rectangle-packed.
void Sprite_CUSTOM_INTERNAL_get_textureRect(ScriptingObjectPtr self, Rectf* out);
void Sprite_CUSTOM_INTERNAL_get_border(ScriptingObjectPtr self, Vector4f* out);

// ---- OrvexEngine.Sprites.DataUtility (the sprite is resolved) ----
void DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV(ScriptingObjectPtr sprite, Vector4f* out);
void DataUtility_CUSTOM_INTERNAL_CALL_GetOuterUV(ScriptingObjectPtr sprite, Vector4f* out);
void DataUtility_CUSTOM_INTERNAL_CALL_GetPadding(ScriptingObjectPtr sprite, Vector4f* out);
void DataUtility_CUSTOM_Internal_GetMinSize(ScriptingObjectPtr sprite, Vector2f* out);
