/*
 * Readies the shadow maps of the forward loop's lights and hands their values to the shaders.
 * Preparation looks each light up in the shadow map cache and creates a shadow map job only on a
 * miss. A job is later rendered into a texture and returned in the same form as a cached entry, so
 * both routes end in a texture and matrices that can be passed to the parameter setup before
 * drawing.
 */
#include "Runtime/Camera/RenderLoops/ShadowLights.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include "Runtime/Camera/Lighting/ShadowMaps.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

void PrepareForwardShadowLight(ForwardShadowLight& record, const ActiveLight& light, CullResults& results,
                               ShadowMapCache& cache)
{
    // A hit ends the preparation: no job is created and the receiver bounds stay as they were.
    record.cachedEntry = cache.Find(light.lightData->m_OwnerInstanceID);
    if (record.cachedEntry)
        return;
    // Gives flat receivers some volume: bounds with y from 0 to 0 become -0.01 to 0.01.
    const Vector3f widen(0.01f, 0.01f, 0.01f);
    record.receiverBounds.m_Min = record.receiverBounds.m_Min - widen;
    record.receiverBounds.m_Max = record.receiverBounds.m_Max + widen;
    record.job = CreateShadowMapJob(results, light, record.receiverBounds);
}

ForwardShadowLight* PrepareForwardShadowLights(ForwardShadowLight* main, dynamic_array<ForwardShadowLight>& additional,
                                               CullResults& results, ShadowMapCache& cache)
{
    if (main && main->light)
    {
        PrepareForwardShadowLight(*main, *main->light, results, cache);
        if (main->cachedEntry)
            main->shadowTexture = main->cachedEntry->shadowMap;
    }
    // These records must have a light, which is dereferenced without a test, unlike the main one.
    // They stay in the array even when they get neither a cached map nor a job.
    for (ForwardShadowLight& record : additional)
    {
        PrepareForwardShadowLight(record, *record.light, results, cache);
        if (record.cachedEntry)
        {
            record.shadowTexture = record.cachedEntry->shadowMap;
            record.worldToShadow = record.cachedEntry->worldToShadow[0];
        }
    }
    // Null tells the caller that the main light has no shadow to draw: no light, or neither a
    // cached map nor a job.
    return main && main->light && (main->cachedEntry || main->job) ? main : nullptr;
}

CachedShadowMap RenderShadowMapOfJob(Camera& camera, ShadowMapJobHeader& job, ShaderPassContext& context)
{
    const bool stereo = camera.GetStereoEnabled();
    Camera::MatrixState saved;
    // In stereo the camera's matrices are saved around the shadow rendering, so that later drawing
    // finds them unchanged.
    if (stereo)
        camera.SaveMatrices(saved);
    RenderTexture* map = RenderShadowMap(job, context);
    CachedShadowMap data = job.ToCached();
    data.shadowMap = map;
    if (stereo)
        camera.RestoreMatrices(saved);
    return data;
}

namespace
{
struct ShadowParamNames
{
    int shadowMapTexture = FastPropertyName("_ShadowMapTexture").index;
    int lightPositionRange = BuiltinVectorIndex("_LightPositionRange");
    int lightmapFade = BuiltinVectorIndex("orvex_LightmapFade");
    int lightShadowData = BuiltinVectorIndex("_LightShadowData");
    int offsets[4] = {BuiltinVectorIndex("_ShadowOffsets0"), BuiltinVectorIndex("_ShadowOffsets1"),
                      BuiltinVectorIndex("_ShadowOffsets2"), BuiltinVectorIndex("_ShadowOffsets3")};
};
} // namespace

void SetupForwardShadowParams(const Camera& camera, float shadowDistance, float cullingRadius,
                              const SharedLightData& light, RenderTexture* shadowTexture,
                              const Matrix4x4f& worldToShadow, ShaderPassContext& context)
{
    // The names are resolved once, on the first call, and reused afterwards.
    static const ShadowParamNames s_Names;
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    values.SetMatrixParam(kShaderMatWorldToShadow, worldToShadow);
    context.properties.SetTexture(s_Names.shadowMapTexture, shadowTexture);
    if (light.m_Type == kLightPoint)
    {
        const Vector3f p = light.GetWorldPosition();
        // Storing the reciprocal lets a distance be scaled by multiplication: range 10 gives 0.1.
        values.SetVectorParam(s_Names.lightPositionRange, Vector4f(p.x, p.y, p.z, 1.0f / light.m_Range));
    }
    Vector4f fade;
    ComputeShadowFadeParams(camera, fade, light.m_Shadows.m_Strength, shadowDistance, cullingRadius);
    values.SetVectorParam(s_Names.lightmapFade, fade);
    values.SetVectorParam(s_Names.lightShadowData, fade);
    // Without a texture there is no size to derive the offsets from, so they keep their previous
    // values.
    if (!shadowTexture)
        return;
    // Half a texel in texture coordinates, 0.5 / 1024 = 0.00048828125 for a width of 1024; the
    // four sign combinations place samples diagonally around the centre.
    const float h = 0.5f / float(shadowTexture->GetDataWidth()), v = 0.5f / float(shadowTexture->GetDataHeight());
    values.SetVectorParam(s_Names.offsets[0], Vector4f(-h, -v, 0, 0));
    values.SetVectorParam(s_Names.offsets[1], Vector4f(h, -v, 0, 0));
    values.SetVectorParam(s_Names.offsets[2], Vector4f(-h, v, 0, 0));
    values.SetVectorParam(s_Names.offsets[3], Vector4f(h, v, 0, 0));
}
