/*
 * Turns a directional light's shadow map into a screen-sized mask by drawing one full-screen quad
 * with a collector material. The material is made on first use and kept in a static for later
 * calls, while the mask comes from the temporary texture pool. The light's command buffers run
 * just before and just after the draw, and the shader keywords are switched between the two so
 * that each stage sees its own set.
 */
#include "Runtime/Camera/Lighting/ScreenSpaceShadows.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/Lighting/ShadowKeywords.h"
#include "Runtime/Camera/Lighting/ShadowMaps.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
Material* s_CollectorMaterial = nullptr;

Material* GetCollectorMaterial()
{
    if (s_CollectorMaterial)
        return s_CollectorMaterial;
    // A failed lookup is not remembered, so a later call tries again once the shader can be found.
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper ? mapper->FindShader(kShadowCollectorShaderName) : nullptr;
    if (shader)
        s_CollectorMaterial = Material::CreateMaterial(shader, 61);
    return s_CollectorMaterial;
}
} // namespace

int ChooseShadowCollectorSubShader(const Shader& collector, int shadowType)
{
    if (shadowType != 2 || !AreSoftShadowsEnabled() || GetGraphicsCaps().shaderLevel < 30)
        return 0;
    const int index = collector.FindSubShaderIndexWithTag(GetShaderTagID("ShadowmapFilter"), GetShaderTagID("PCF_5x5"));
    // A negative result, meaning no match, and a match at 0 both end as sub-shader 0.
    return index > 0 ? index : 0;
}

RenderTexture* CollectScreenSpaceShadows(Camera& camera, SharedLightData& light, RenderTexture* shadowMap,
                                         int shadowType, ShaderPassContext& context)
{
    Material* material = GetCollectorMaterial();
    RenderTexturePool* pool = GetRenderTexturePoolPtr();
    if (!pool)
        return nullptr;
    // These keywords serve the collector pass and the first command buffer event; the second call
    // near the end replaces them.
    SetupShadowKeywords(context.keywords, kLightDirectional, shadowType, false, false);
    const RectInt pixels = camera.GetScreenViewportRectInt();
    RenderTexture* mask =
        pool->GetTempBuffer(pixels.width, pixels.height, 0, 0, 0, RenderTexturePool::kColorSpaceLinear, 1);
    if (!mask)
        return nullptr;
    mask->SetName("Screenspace ShadowMap");
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(mask, 0, -1, 0);
    // If the material or its pass is unavailable, the mask is still returned and holds this clear
    // colour, apart from what the command buffers draw.
    device.Clear(1, ColorRGBAf(1, 0, 1, 0), 1.0f, 0);
    LoadFullScreenOrthoMatrix(0, device, -1.0f, 100.0f);
    static const int s_ShadowMapTexture = FastPropertyName("_ShadowMapTexture").index;
    // Set before SetPass, which has to see the current map because the material is shared between
    // calls.
    if (material)
        material->SetTexture(s_ShadowMapTexture, shadowMap);
    light.m_CommandBuffers.ExecuteEvent(2, &context);
    if (material && material->GetShader())
    {
        const int sub = ChooseShadowCollectorSubShader(*material->GetShader(), shadowType);
        if (const ShaderChannelBindings* channels = material->SetPass(0, context, sub))
        {
            // Each corner carries its pixel's view ray to the far plane, in camera space.
            Matrix4x4f flip;
            // Camera space looks down negative z, so a point 10 units ahead has z = -10; the flip
            // makes it +10.
            flip.SetScaling(Vector3f(1, 1, -1));
            const Matrix4x4f worldToCamera = flip * camera.GetWorldToCameraMatrix();
            const float far = camera.GetProjectionFar();
            static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            device.ImmediateBegin(kPrimitiveQuads, channels);
            for (const auto& c : kCorners)
            {
                // With the corners on the far plane, the interpolated ray times a pixel's depth as
                // a fraction of far gives its camera-space position.
                const Vector3f ray = worldToCamera.MultiplyPoint3(camera.ViewportToWorldPoint(Vector3f(c[0], c[1], far)));
                device.ImmediateTexCoordAll(c[0], c[1], 0.0f);
                // The normal slot carries the ray, unnormalised, because its length is part of the
                // data.
                device.ImmediateNormal(ray.x, ray.y, ray.z);
                device.ImmediateVertex(c[0], c[1], 0.1f);
            }
            device.ImmediateEnd();
        }
    }
    // Released only after the draw that samples it; in stereo the map stays with the caller.
    if (!camera.GetStereoEnabled() && shadowMap)
        pool->ReleaseTempBuffer(shadowMap);
    // Comes before event 3 so that its command buffers run with the lit passes' keywords.
    SetupShadowKeywords(context.keywords, kLightDirectional, shadowType, true, true);
    light.m_CommandBuffers.ExecuteEvent(3, &context);
    return mask;
}
