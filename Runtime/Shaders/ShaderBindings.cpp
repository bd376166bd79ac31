/*
 * Forwards script calls to native shaders and materials, turning wrappers into objects and script
 * strings into UTF-8 on the way in, and results into wrappers or script strings on the way out.
 * Global keyword calls change the keyword set of the shared pass context, while material keyword
 * calls go to the one material. Properties are addressed by the integer ID that PropertyToID gives
 * for a name, so scripts can look it up once and reuse it.
 */
#include "Runtime/Shaders/ShaderBindings.h"

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// Gives a reference, so the wrapper must resolve to a live material.
Material& Resolve(ScriptingObjectPtr self)
{
    return *ResolveScriptingWrapper<Material>(self);
}
} // namespace

void Shader_CUSTOM_EnableKeyword(ScriptingStringArg keyword)
{
    // The UTF-8 copy is a temporary that lasts until the end of this statement, long enough for
    // the lookup. A name not seen before is registered by it.
    GetSharedPassContext().keywords.Enable(GetShaderKeywordIndex(keyword.ToUTF8().c_str()));
}

void Shader_CUSTOM_DisableKeyword(ScriptingStringArg keyword)
{
    GetSharedPassContext().keywords.Disable(GetShaderKeywordIndex(keyword.ToUTF8().c_str()));
}

bool Shader_CUSTOM_IsKeywordEnabled(ScriptingStringArg keyword)
{
    // Asking is not free of effects: an unknown name is registered too and takes up one of the
    // limited keyword indices.
    return GetSharedPassContext().keywords.IsEnabled(GetShaderKeywordIndex(keyword.ToUTF8().c_str()));
}

void Shader_Set_Custom_PropMaximumLOD(ScriptingObjectPtr self, int32_t lod)
{
    ResolveScriptingWrapper<Shader>(self)->SetMaximumLOD(lod);
}

int32_t Shader_CUSTOM_PropertyToID(ScriptingStringArg name)
{
    // Null is tested before the conversion to UTF-8, and -1 stands for no property.
    if (name.IsNull())
        return -1;
    return FastPropertyName(name.ToUTF8().c_str()).index;
}

ScriptingObjectPtr Material_Get_Custom_PropShader(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(Resolve(self).GetShader());
}

void Material_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, int32_t nameID, const ColorRGBAf* color)
{
    Resolve(self).SetColor(nameID, *color);
}

void Material_CUSTOM_INTERNAL_CALL_GetColor(ScriptingObjectPtr self, int32_t nameID, ColorRGBAf* out)
{
    *out = Resolve(self).GetColor(nameID);
}

void Material_CUSTOM_SetTexture(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr texture)
{
    Material& material = Resolve(self);
    material.SetTexture(nameID, static_cast<Texture*>(GetCachedPtrFromScriptingObject(texture)));
}

ScriptingObjectPtr Material_CUSTOM_GetTexture(ScriptingObjectPtr self, int32_t nameID)
{
    return GetOrCreateScriptingWrapper(Resolve(self).GetTexture(nameID));
}

void Material_CUSTOM_INTERNAL_CALL_SetTextureOffset(ScriptingObjectPtr self, ScriptingStringArg propertyName,
                                                    const Vector2f* offset)
{
    Material& material = Resolve(self);
    const int32_t id = Shader_CUSTOM_PropertyToID(propertyName);
    // Scale and offset are stored together, so the scale is read first and written back. With
    // scale (2, 2) and a new offset (0.5, 0), the material keeps (2, 2) and only the offset
    // changes.
    const Vector4f scaleAndOffset = material.GetTextureScaleAndOffset(id);
    material.SetTextureScaleAndOffset(id, Vector2f(scaleAndOffset.x, scaleAndOffset.y), *offset);
}

void Material_CUSTOM_SetFloat(ScriptingObjectPtr self, int32_t nameID, float value)
{
    Resolve(self).SetFloat(nameID, value);
}

float Material_CUSTOM_GetFloat(ScriptingObjectPtr self, int32_t nameID)
{
    return Resolve(self).GetFloat(nameID);
}

bool Material_CUSTOM_HasProperty(ScriptingObjectPtr self, int32_t nameID)
{
    return Resolve(self).HasProperty(nameID);
}

ScriptingStringPtr Material_CUSTOM_GetTag(ScriptingObjectPtr self, ScriptingStringArg tag, bool searchFallbacks,
                                          ScriptingStringArg defaultValue)
{
    Material& material = Resolve(self);
    // The tag is held in a local string so its characters stay valid while the script string is
    // built from them.
    const EngineString value =
        material.GetTag(tag.ToUTF8().c_str(), searchFallbacks, defaultValue.ToUTF8().c_str());
    return NewScriptingStringFromUTF8Length(value.c_str(), int32_t(value.size()));
}

ScriptingObjectPtr Material_CUSTOM_Internal_CreateWithMaterial(ScriptingObjectPtr wrapper, ScriptingObjectPtr source)
{
    const Material& original = Resolve(source);
    Material* copy = Material::CreateFromMaterial(original, 0);
    // The script side has already made the wrapper, so the copy is bound to that one instead of
    // getting a new wrapper.
    return BindScriptingWrapper(wrapper, copy);
}

void Material_CUSTOM_EnableKeyword(ScriptingObjectPtr self, ScriptingStringArg keyword)
{
    Resolve(self).EnableKeyword(keyword.ToUTF8().c_str());
}

void Material_CUSTOM_DisableKeyword(ScriptingObjectPtr self, ScriptingStringArg keyword)
{
    Resolve(self).DisableKeyword(keyword.ToUTF8().c_str());
}
