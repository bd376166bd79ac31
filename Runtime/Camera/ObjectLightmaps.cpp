/*
 * Selects the lightmap keywords and textures for one object and sets the vectors that decode
 * lightmaps, with two small helpers for the world matrix and a quality setting. Keywords and
 * decode vectors go into the caller's pass context, while textures go into the device's built-in
 * parameters. Both lightmap functions accept null settings and then use defaults.
 */
#include "Runtime/Camera/ObjectLightmaps.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// Three groups whose members exclude each other, so a group is cleared before one of its members
// is enabled.
enum LightmapKeyword : ShaderKeyword
{
    kLightmapOff = 13,
    kLightmapOn = 14,
    kDirLightmapOff = 15,
    kDirLightmapCombined = 16,
    kDirLightmapSeparate = 17,
    kDynamicLightmapOff = 18,
    kDynamicLightmapOn = 19,
};

// Does nothing for an unknown name or without a device; the device is checked first because the
// parameter values belong to it.
void BindBuiltinTexture(const char* name, int32_t textureID)
{
    int index = -1;
    if (!IsGfxDevice() || !FindBuiltinTextureParam(name, index))
        return;
    BuiltinTextureValue& value = GetGfxDevice().GetBuiltinParamValues().GetWritableTextureParam(index);
    value.texID = TextureID(textureID);
    value.assignedDimension = kTexDim2D;
}
} // namespace

void SetupObjectLightmaps(const LightmapSetupData* settings, uint32_t indices, ShaderPassContext& context)
{
    // The low half is the static index and the high half the realtime one: 0xFFFF0002 means static
    // lightmap 2 and no realtime lightmap.
    const uint32_t s = indices & 0xFFFF;
    const uint32_t r = indices >> 16;
    const int32_t mode = settings ? settings->lightmapsMode : 0;
    ShaderKeywordSet& keywords = context.keywords;

    for (ShaderKeyword k : {kDirLightmapOff, kDirLightmapCombined, kDirLightmapSeparate})
        keywords.Disable(k);
    // One directional keyword covers both kinds of lightmap, so it is forced off only when the
    // object has neither.
    if (s >= 0xFFFE && r == 0xFFFF)
        keywords.Enable(kDirLightmapOff);
    else
        keywords.Enable(mode == 2 ? kDirLightmapSeparate : mode == 1 ? kDirLightmapCombined : kDirLightmapOff);

    keywords.Disable(kLightmapOff);
    keywords.Disable(kLightmapOn);
    if (s >= 0xFFFE)
        keywords.Enable(kLightmapOff);
    else
    {
        keywords.Enable(kLightmapOn);
        LightmapSetupData::Pair pair;
        // An index past the table takes the fallback pair; without settings the
        // default-constructed pair is bound.
        if (settings)
            pair = s < settings->pairCount ? settings->pairs[s] : settings->fallbackPair;
        BindBuiltinTexture("orvex_Lightmap", pair.lightmap);
        BindBuiltinTexture("orvex_LightmapInd", pair.indirect);
    }

    // Only 0xFFFF means no realtime lightmap; 0xFFFE is an index like any other.
    keywords.Disable(kDynamicLightmapOff);
    keywords.Disable(kDynamicLightmapOn);
    if (r == 0xFFFF)
        keywords.Enable(kDynamicLightmapOff);
    else
    {
        keywords.Enable(kDynamicLightmapOn);
        LightmapSetupData::Triple triple;
        if (settings)
            triple = r < settings->tripleCount ? settings->triples[r] : settings->fallbackTriple;
        BindBuiltinTexture("orvex_DynamicLightmap", triple.lightmap);
        // Modes that do not use these extra textures leave the earlier bindings in place.
        if (mode != 0)
            BindBuiltinTexture("orvex_DynamicDirectionality", triple.directionality);
        if (mode == 2)
            BindBuiltinTexture("orvex_DynamicNormal", triple.normal);
    }
}

void SetLightmapDecodeValues(const LightmapSetupData* settings, ShaderPassContext& context)
{
    static const FastPropertyName s_LightmapHDR("orvex_Lightmap_HDR");
    static const FastPropertyName s_DynamicLightmapHDR("orvex_DynamicLightmap_HDR");
    Vector4f decode(1.0f, 0.01f, 0.0f, 0.0f);
    // These defaults survive only without settings. In that case an effective colour space of 0
    // lowers y to 0.45454547, about 1/2.2.
    Vector4f dynamicDecode(5.0f, 1.0f, 0.0f, 0.0f);
    if (settings)
    {
        decode = settings->decodeValues;
        dynamicDecode = settings->dynamicDecodeValues;
    }
    else if (const PlayerSettings* player = GetPlayerSettingsPtr(); player && player->GetEffectiveColorSpace() == 0)
        dynamicDecode.y = 0.45454547f;
    context.properties.SetVector(s_LightmapHDR.index, decode, 0);
    context.properties.SetVector(s_DynamicLightmapHDR.index, dynamicDecode, 0);
}

void ApplyWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix, type);
}

bool GetSoftVegetationEnabled()
{
    // Without quality settings the answer is false.
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality && quality->GetCurrent().softVegetation;
}
