#pragma once
// OrvexEngine.Shader and OrvexEngine.Material: keywords, property IDs and material properties;
// the name forms turn the name into its ID first.
#include <cstdint>

#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/MaterialPropertyNames.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Managed/OrvexEngine/Vector4.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Shader : Object
{
};
struct Material : Object
{
};

void Shader_EnableKeyword(QuarnString* keyword);
void Shader_DisableKeyword(QuarnString* keyword);
bool Shader_IsKeywordEnabled(QuarnString* keyword);
void Shader_set_maximumLOD(Shader* self, int32_t value);
/// -1 for null.
int32_t Shader_PropertyToID(QuarnString* name);

/// new Material(source): a copy of the source.
Material* Material_ctor(Material* source);
Shader* Material_get_shader(Material* self);
Color Material_get_color(Material* self);
void Material_set_color(Material* self, Color value);
Texture* Material_get_mainTexture(Material* self);
void Material_set_mainTexture(Material* self, Texture* value);
void Material_SetColor(Material* self, int32_t nameID, Color color);
void Material_SetColor(Material* self, QuarnString* propertyName, Color color);
Color Material_GetColor(Material* self, int32_t nameID);
Color Material_GetColor(Material* self, QuarnString* propertyName);
void Material_SetTexture(Material* self, int32_t nameID, Texture* texture);
void Material_SetTexture(Material* self, QuarnString* propertyName, Texture* texture);
Texture* Material_GetTexture(Material* self, int32_t nameID);
Texture* Material_GetTexture(Material* self, QuarnString* propertyName);
void Material_SetTextureOffset(Material* self, QuarnString* propertyName, Vector2 offset);
void Material_SetFloat(Material* self, int32_t nameID, float value);
void Material_SetFloat(Material* self, QuarnString* propertyName, float value);
float Material_GetFloat(Material* self, int32_t nameID);
float Material_GetFloat(Material* self, QuarnString* propertyName);
/// Integers are stored as floats.
void Material_SetInt(Material* self, QuarnString* propertyName, int32_t value);
/// A vector and a colour of one name are one property: x, y, z, w are r, g, b, a.
void Material_SetVector(Material* self, QuarnString* propertyName, Vector4 vector);
Vector4 Material_GetVector(Material* self, QuarnString* propertyName);
bool Material_HasProperty(Material* self, int32_t nameID);
bool Material_HasProperty(Material* self, QuarnString* propertyName);
QuarnString* Material_GetTag(Material* self, QuarnString* tag, bool searchFallbacks, QuarnString* defaultValue);
/// An absent tag gives "".
QuarnString* Material_GetTag(Material* self, QuarnString* tag, bool searchFallbacks);
void Material_EnableKeyword(Material* self, QuarnString* keyword);
void Material_DisableKeyword(Material* self, QuarnString* keyword);

void DeclareShader(QuarnImage* image);
void DeclareMaterial(QuarnImage* image);
} // namespace OrvexEngine
