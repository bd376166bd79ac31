#pragma once
// The internal calls of OrvexEngine.Texture and OrvexEngine.Texture2D. Each resolves the
// wrapper it is called on (the empty NullReferenceException for a null or destroyed one),
// runs one texture operation and converts the result back. Main thread only.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/ScriptingTypes.h"

// ---- OrvexEngine.Texture ----
int32_t Texture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr texture);
int32_t Texture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr texture);

// ---- OrvexEngine.Texture2D ----
/// Creates the texture behind a new wrapper; "Failed to create texture because of invalid
/// parameters." when the sizes or the format are refused.
void Texture2D_CUSTOM_Internal_Create(ScriptingObjectPtr wrapper, int32_t width, int32_t height, int32_t format,
                                      bool mipmap, bool linear, void* nativeTexture);
void Texture2D_CUSTOM_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable);
void Texture2D_CUSTOM_INTERNAL_CALL_GetPixelBilinear(ScriptingObjectPtr self, float u, float v, ColorRGBAf* value);
/// Refused while reading from the screen is not permitted.
void Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(ScriptingObjectPtr self, const Rectf* source, int32_t destX,
                                               int32_t destY, bool recalculateMipMaps);
/// The JPEG bytes (quality clamped to 0..100) as a new byte array; null on failure.
ScriptingArrayPtr Texture2D_CUSTOM_EncodeToJPG(ScriptingObjectPtr self, int32_t quality);
/// The PNG bytes as a new byte array; null on failure.
ScriptingArrayPtr Texture2D_CUSTOM_EncodeToPNG(ScriptingObjectPtr self);
bool Texture2D_CUSTOM_LoadImage(ScriptingObjectPtr self, ScriptingArrayPtr data, bool markNonReadable);
