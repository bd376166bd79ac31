#pragma once
// The internal calls of OrvexEngine.Shader and OrvexEngine.Material: global and material
// keywords, property IDs, material properties and tags, and copying a material. Each call
// on an instance resolves its wrapper. Main thread only.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingTypes.h"

// ---- OrvexEngine.Shader ----
void Shader_CUSTOM_EnableKeyword(ScriptingStringArg keyword);
void Shader_CUSTOM_DisableKeyword(ScriptingStringArg keyword);
/// Whether the global keyword is on.
bool Shader_CUSTOM_IsKeywordEnabled(ScriptingStringArg keyword);
void Shader_Set_Custom_PropMaximumLOD(ScriptingObjectPtr self, int32_t lod);
/// -1 for a null name.
int32_t Shader_CUSTOM_PropertyToID(ScriptingStringArg name);

// ---- OrvexEngine.Material ----
ScriptingObjectPtr Material_Get_Custom_PropShader(ScriptingObjectPtr self);
void Material_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, int32_t nameID, const ColorRGBAf* color);
void Material_CUSTOM_INTERNAL_CALL_GetColor(ScriptingObjectPtr self, int32_t nameID, ColorRGBAf* out);
/// A null or destroyed texture wrapper sets none.
void Material_CUSTOM_SetTexture(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr texture);
ScriptingObjectPtr Material_CUSTOM_GetTexture(ScriptingObjectPtr self, int32_t nameID);
/// Keeps the property's scale, replaces its offset.
void Material_CUSTOM_INTERNAL_CALL_SetTextureOffset(ScriptingObjectPtr self, ScriptingStringArg propertyName,
                                                    const Vector2f* offset);
void Material_CUSTOM_SetFloat(ScriptingObjectPtr self, int32_t nameID, float value);
float Material_CUSTOM_GetFloat(ScriptingObjectPtr self, int32_t nameID);
bool Material_CUSTOM_HasProperty(ScriptingObjectPtr self, int32_t nameID);
ScriptingStringPtr Material_CUSTOM_GetTag(ScriptingObjectPtr self, ScriptingStringArg tag, bool searchFallbacks,
                                          ScriptingStringArg defaultValue);
/// A new material from code with the source's name, shader and properties, bound to wrapper.
ScriptingObjectPtr Material_CUSTOM_Internal_CreateWithMaterial(ScriptingObjectPtr wrapper, ScriptingObjectPtr source);
void Material_CUSTOM_EnableKeyword(ScriptingObjectPtr self, ScriptingStringArg keyword);
void Material_CUSTOM_DisableKeyword(ScriptingObjectPtr self, ScriptingStringArg keyword);
