#pragma once
// The internal calls of OrvexEngine.RenderTexture. Each resolves the wrapper it is given
// (the empty NullReferenceException for a null or destroyed one) and runs one render-texture
// operation. Main thread only.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

/// A new texture behind the wrapper, with the surface hint set and awoken.
void RenderTexture_CUSTOM_Internal_CreateRenderTexture(ScriptingObjectPtr wrapper);
int32_t RenderTexture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr self);
int32_t RenderTexture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr self);
void RenderTexture_CUSTOM_Internal_SetWidth(ScriptingObjectPtr self, int32_t width);
void RenderTexture_CUSTOM_Internal_SetHeight(ScriptingObjectPtr self, int32_t height);
void RenderTexture_CUSTOM_Internal_SetSRGBReadWrite(ScriptingObjectPtr self, bool sRGB);
/// Bits 0 or less: no depth buffer; up to 16: 16 bits; more: 24 bits or more.
void RenderTexture_Set_Custom_PropDepth(ScriptingObjectPtr self, int32_t bits);
void RenderTexture_Set_Custom_PropFormat(ScriptingObjectPtr self, int32_t format);
void RenderTexture_Set_Custom_PropIsPowerOfTwo(ScriptingObjectPtr self, bool value);
