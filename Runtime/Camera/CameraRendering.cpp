// A camera culled and drawn: the cull entry points, the render in its fixed order of hooks,
// messages, events, depth textures, render loop, flares, filters and GUI layer, the device
// set-up of target, viewport, matrices and built-in values, the clear, the standalone render
// with the surrounding state saved, and the path, HDR and target decisions.
//
// Index of this file
//   1. Decisions (rendering path, HDR, intermediate target, stereo)
//   2. Culling
//   3. Render and the render loop
//   4. Device set-up (ApplyToDevice, ActivateTarget, PublishShaderValues, ClearTarget)
//   5. Depth textures
//   6. Clean-up, standalone render and the saved state
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/ShadowMaps.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/GIDebugVisualisation.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Lighting/Skybox.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/ReplacementPasses.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/BillboardParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Values passed to ExecuteEvent to name the moment in the render whose command buffers run. Just
// the events raised in this file are listed, so the numbers have gaps.
enum
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventAfterEverything = 20,
};

const char* const kDepthNormalsShaderName = "Hidden/Camera-DepthNormalTexture";

// True for the two paths that get special treatment throughout: they need an intermediate target,
// refuse multisampling and handle their depth textures differently.
bool IsDeferredPath(int path)
{
    return path == 2 || path == 3;
}

// Null when there are no quality settings, so each caller has to supply its own fallback.
const QualitySetting* CurrentQuality()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality ? &quality->GetCurrent() : nullptr;
}

// Falls back to 0 without quality settings, which the callers treat as no multisampling.
int QualityAntiAliasing()
{
    const QualitySetting* quality = CurrentQuality();
    return quality ? quality->antiAliasing : 0;
}

// The quality level asks for multisampling and the device can render it.
bool MSAAInEffect()
{
    // Levels 0 and 1 both count as off. A level of 4 on a device without multisampled render
    // textures is off as well.
    return QualityAntiAliasing() >= 2 && GetGraphicsCaps().hasMultiSampleRenderTextures;
}

// In a plain perspective or orthographic matrix, clip-space z takes nothing from view x or y, so
// these two entries are zero. A near plane tilted by a custom projection makes at least one of
// them non-zero. Such a projection rules out the deferred paths and the depth texture for
// screen-space shadows.
bool IsObliqueProjection(const Matrix4x4f& projection)
{
    return projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f;
}

// A null surface counts as not being the back buffer.
bool IsBackBuffer(const RenderSurfaceBase* surface)
{
    return surface && surface->backBuffer;
}

// Reaches native components first, through the camera's game object, and then the static script
// event. The two halves are independent: a camera without a game object still fires the script
// event, and a null method or an absent scripting manager skips just that event.
void SendCameraMessage(Camera& camera, const MessageIdentifier& message, ScriptingMethodPtr fire)
{
    if (GameObject* gameObject = camera.GetGameObjectPtr())
    {
        MessageData data;
        gameObject->SendMessageToComponents(message, data);
    }
    if (fire && GetScriptingManager())
        InvokeStaticWithWrapperArgument(fire, &camera);
}

// A negative index means there is no such keyword and leaves the set untouched, so callers can
// pass a looked-up index without testing it.
void SetKeyword(ShaderKeywordSet& keywords, int keyword, bool enabled)
{
    if (keyword < 0)
        return;
    if (enabled)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);
}

// The names the camera binds its textures under.
struct CameraPropertyNames
{
    FastPropertyName depthTexture{"_CameraDepthTexture"};
    FastPropertyName depthNormalsTexture{"_CameraDepthNormalsTexture"};
    FastPropertyName lastDepthTexture{"_LastCameraDepthTexture"};
    FastPropertyName lastDepthNormalsTexture{"_LastCameraDepthNormalsTexture"};
    FastPropertyName reflection{"_Reflection"};
};
// Built on the first call and kept, so the names are looked up once and not per frame.
const CameraPropertyNames& PropertyNames()
{
    static const CameraPropertyNames s_Names;
    return s_Names;
}

// The keyword index is resolved once, on first use, and then reused.
int SoftParticlesKeyword()
{
    static const int s_Keyword = GetShaderKeywordIndex("SOFTPARTICLES_ON");
    return s_Keyword;
}

// A matrix that negates z and leaves x and y alone: (1, 2, -5) becomes (1, 2, 5).
Matrix4x4f FlipZ()
{
    Matrix4x4f m;
    m.SetScaling(Vector3f(1.0f, 1.0f, -1.0f));
    return m;
}

// A temporary texture of the camera's pixel size, named, point-filtered and made active.
RenderTexture* TakeCameraTexture(const char* name, int depthFormat, int colorFormat)
{
    // The caller owns the result and must hand it back through ReturnToPool. Null means nothing
    // was taken and the active target is unchanged; on success the active target has changed,
    // which the depth passes rely on when they clear straight afterwards.
    RenderTexturePool* pool = GetRenderTexturePoolPtr();
    if (!pool)
        return nullptr;
    RenderTexture* texture =
        pool->GetTempBuffer(-1, -1, depthFormat, colorFormat, 0, RenderTexturePool::kColorSpaceLinear, 1);
    if (!texture)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(0);
    RenderTexture::SetActive(texture, 0, -1, 0);
    return texture;
}

// The target as a render-texture object of the registry: what the device binds and the pool
// sizes come from.
RenderTexture* TargetRenderTexture(const Camera& camera)
{
    // Resolved from the instance ID on each call and not cached, so callers must handle null,
    // which stands for a camera without a target texture.
    return PPtr<RenderTexture>::FromInstanceID(camera.GetTargetTextureInstanceID());
}

// Clears the caller's pointer as well, so a second call does nothing and a texture is not released
// twice.
void ReturnToPool(RenderTexture*& texture)
{
    if (texture)
        if (RenderTexturePool* pool = GetRenderTexturePoolPtr())
            pool->ReleaseTempBuffer(texture);
    texture = nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------
// 1. Decisions

int Camera::CalculateRenderingPath() const
{
    // The stored value -1 means "use the player settings", and 1 (forward) is used when there are
    // none. Paths other than 2 and 3 are returned unchecked; 2 and 3 must pass the device and
    // projection tests below or they become 1.
    int path = m_RenderingPath;
    if (path == -1)
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        path = settings ? settings->GetRenderingPath() : 1;
    }
    if (!IsDeferredPath(path))
        return path;
    // The device layer derives its "deferred shading" flag from what legacy deferred
    // lighting needs and keeps its "deferred lighting" flag off: each path reads the flag
    // that holds its own conditions, so deferred shading always falls back to forward.
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool pathSupported = path == 2 ? caps.hasDeferredShading : caps.hasDeferredLighting;
    // All the conditions have to hold. An orthographic camera with path 2, for instance, gets 1
    // even on a device that supports the path.
    if (pathSupported && !m_Orthographic && caps.hasRenderTextures && !IsObliqueProjection(GetProjectionMatrix()))
        return path;
    return 1;
}

// HDR needs the camera's own switch, a device that can render to its default HDR format, and a
// path that allows it. ApplyToDevice stores the answer in m_HDRActive and passes it on to the
// keywords and the image filters.
bool Camera::DecideHDR() const
{
    if (!m_HDR)
        return false;
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (!device || !GetGraphicsCaps().SupportsRenderTextureFormat(device->GetDefaultHDRRTFormat()))
        return false;
    const int path = CalculateRenderingPath();
    // Outside the deferred paths any non-zero quality level refuses HDR. A level of 4 gives no HDR
    // in forward, while the same level under path 2 does not stand in the way.
    if (QualityAntiAliasing() != 0 && !IsDeferredPath(path))
        return false;
    return path != 3 || GetGraphicsCaps().hasDeferredHDR;
}

// The order of the tests matters: a deferred path needs an intermediate even with no filters, and
// multisampling rules one out even when filters are present. Filters decide only when neither
// applies.
bool Camera::NeedsIntermediateRenderTarget() const
{
    if (IsDeferredPath(CalculateRenderingPath()))
        return true;
    if (MSAAInEffect())
        return false;
    return m_RenderLoop->GetImageFilters().HasFilters();
}

// The sample count follows the target texture and not the quality level. Without a target texture,
// on a deferred path, or on a device without multisampled textures the answer is 1.
int Camera::GetIntermediateAntiAliasing() const
{
    const RenderTexture* target = TargetRenderTexture(*this);
    if (target && GetGraphicsCaps().hasMultiSampleRenderTextures && !IsDeferredPath(CalculateRenderingPath()))
        return target->GetAntiAliasing();
    return 1;
}

// True when ApplyToDevice may leave m_ActiveTarget null and bind the camera's own surfaces. With
// no target texture, back buffer surfaces and no multisampling, depth-only clearing draws directly
// while a skybox clear does not.
bool Camera::RendersDirectlyToTarget(bool needsIntermediate) const
{
    if (needsIntermediate || GetTargetTexture())
        return false;
    // ActivateTarget fills an empty slot 0 with the back buffer surface and leaves it there, so a
    // non-null surface alone does not mean a custom target; the backBuffer flag has to be tested
    // too.
    if (m_TargetSurfaces[0] && !m_TargetSurfaces[0]->backBuffer)
        return false;
    return MSAAInEffect() || (m_ClearFlags != kSkybox && m_ClearFlags != kSolidColor);
}

bool Camera::GetStereoEnabled() const
{
    // No head-mounted display is ever registered here.
    const ScreenManager* screen = GetScreenManagerPtr();
    const bool stereo = screen && screen->IsStereoscopic();
    // A camera drawing into a texture is not stereo by itself, except while a stereo render is
    // running and has set m_StereoRenderInProgress.
    if (stereo && GetTargetTexture() && !m_StereoRenderInProgress)
        return false;
    return stereo;
}

// Both eyes go through one render only if the view and projection are set explicitly and not
// derived, and the camera targets both eyes (3). Mirror mode forces it whatever the rest says.
bool Camera::RendersEyesTogether() const
{
    return (GetStereoEnabled() && !m_StereoViewIsDerived && !m_StereoProjectionIsDerived && m_TargetEye == 3) ||
           m_StereoMirrorMode;
}

void Camera::RenderBothEyes(uint32_t)
{
    m_StereoRenderInProgress = true;
    MatrixState saved;
    SaveMatrices(saved);
    // Without a head-mounted display there are no eyes to draw.
    RestoreMatrices(saved);
    m_StereoRenderInProgress = false;
}

void Camera::AddImageFilter(const ImageFilter& filter) { m_RenderLoop->GetImageFilters().Add(filter); }

void Camera::RemoveImageFilter(const ImageFilter& filter) { m_RenderLoop->GetImageFilters().Remove(filter); }

// Index 2 stands for whatever the camera is drawing into at that moment, so the answer changes
// during a render. Other indices are looked up among the render loop's textures.
RenderTexture* Camera::GetRenderTargetForCommandBuffer(int index) const
{
    return index == 2 ? m_ActiveTarget : m_RenderLoop->GetTexture(index);
}

// The camera's own Skybox component wins if it is enabled and has a material. A disabled or empty
// component does not suppress the sky; it falls through to the scene's render settings. Null means
// there is no sky to draw.
Material* Camera::FindSkyboxMaterial() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (const Component* component = gameObject ? gameObject->FindComponentDerivedFrom(ClassID(Skybox)) : nullptr)
    {
        const Skybox& skybox = static_cast<const Skybox&>(*component);
        if (Material* material = skybox.GetEnabled() ? skybox.GetMaterial() : nullptr)
            return material;
    }
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings ? settings->GetSkyboxMaterial() : nullptr;
}

// ---------------------------------------------------------------------------------------
// 2. Culling

CameraRenderingParams Camera::GetRenderingParams() const
{
    // A snapshot of the matrices and position. Moving the camera afterwards does not change a set
    // already taken.
    CameraRenderingParams params;
    params.worldToCamera = GetWorldToCameraMatrix();
    params.projection = GetProjectionMatrix();
    params.position = GetPosition();
    return params;
}

// The explicit cull: kCullEvenWhenInactive lets a disabled or inactive camera through the liveness
// test in CustomCull, so StandaloneRender works on such cameras.
void Camera::Cull(Shader* replacementShader, const char* replacementTag, CullResults& results)
{
    CameraCullingParameters parameters;
    parameters.camera = this;
    parameters.replacementShader = replacementShader;
    // A null or empty tag becomes -1, meaning that no tag was given, instead of looking up an
    // empty name.
    parameters.replacementTag =
        replacementTag && replacementTag[0] ? GetShaderTagID(replacementTag) : -1;
    parameters.cullingFlags = kCullEvenWhenInactive | kCullLightsAndShadows | (m_OcclusionCulling ? kCullWithOcclusion : 0);
    CustomCull(parameters, results);
}

// Leaves out kCullEvenWhenInactive, so a disabled camera or one on an inactive object is dropped
// in CustomCull. Its results are then not marked valid, and Render returns at once for them.
void Camera::CullForRenderManager(CullResults& results)
{
    CameraCullingParameters parameters;
    parameters.camera = this;
    parameters.cullingFlags = kCullLightsAndShadows | (m_OcclusionCulling ? kCullWithOcclusion : 0);
    CustomCull(parameters, results);
}

// Fills the results for one later Render. The results count as usable only when isValid is set at
// the very end; each early return leaves it unset. Every return after the in-progress flag is
// raised has to lower it again, or the camera could not be culled any more.
void Camera::CustomCull(const CameraCullingParameters& parameters, CullResults& results)
{
    if (m_CullInProgress)
    {
        ErrorStringObject("Recursive culling with the same camera is not possible.", this);
        return;
    }
    if (!IsValidToRender())
        return;
    // Marked before the message: a cull started from "OnPreCull" is refused instead of
    // recursing through the message again.
    m_CullInProgress = true;
    SendCameraMessage(*this, kPreCull, GetCommonScriptingClasses().cameraFireOnPreCull);
    // Tested after the pre-cull message because a script may disable the camera or its object in
    // that callback, and the change should count for this cull.
    const GameObject* gameObject = GetGameObjectPtr();
    const bool live = gameObject && gameObject->IsActive() && GetEnabled();
    if (!live && (parameters.cullingFlags & kCullEvenWhenInactive) == 0)
    {
        m_CullInProgress = false;
        return;
    }
    PrepareSceneCullingParameters(parameters, CalculateRenderingPath(), results);
    // Scheduled first because the culling groups below receive the same fence and culling output.
    // Without occlusion data there is nothing to schedule.
    if (results.sceneCullingParameters.occlusionData)
        ScheduleOcclusionCullingJobs(results.occlusionFence, results.sceneCullingParameters, results.cullingOutput);
    if (CullingGroupManager* groups = GetCullingGroupManager())
        groups->CullAndSendEvents(results.sceneCullingParameters, GetInstanceID(), results.cullingOutput,
                                  results.occlusionFence);
    if (RendererScene* scene = GetRendererScenePtr())
        scene->ApplyPendingBoundsUpdates();
    // Runs the pending renderer updates before the lists are taken.
    GatherRendererLists(parameters, results);

    // A shader passed in by the caller takes precedence over the camera's default replacement.
    // With neither, the replacement is not set here, which Render and the depth pass take as
    // ordinary drawing.
    if (parameters.replacementShader)
    {
        results.replacement.shader = parameters.replacementShader;
        results.replacement.tagID = parameters.replacementTag;
    }
    else if (Shader* shader = PPtr<Shader>::FromInstanceID(m_DefaultReplacementShader))
    {
        results.replacement.shader = shader;
        results.replacement.tagID = m_DefaultReplacementTag.empty() ? -1 : GetShaderTagID(m_DefaultReplacementTag.c_str());
    }

    // Set up before CullScene, which receives the same results. The replacement has to be settled
    // by now because the shadow set-up reads it.
    if (parameters.cullingFlags & kCullLightsAndShadows)
    {
        results.shadowCullData = ORVEX_NEW(ShadowCullData, kMemTempAlloc)();
        SetupShadowCullData(*this, GetPosition(), results.replacement, results.sceneCullingParameters,
                            *results.shadowCullData);
    }
    CullScene(results.sceneCullingParameters, *this, results);
    // Set last, so Render cannot accept results whose lists are only partly filled.
    results.isValid = true;
    m_CullInProgress = false;
}

// ---------------------------------------------------------------------------------------
// 3. Render and the render loop

void Camera::Render(CullResults& results, ShaderPassContext& context, const CameraRenderingParams* params,
                    uint32_t renderFlags)
{
    // Results of a refused or dropped cull end here quietly, before any hook, message or device
    // call.
    if (!IsValidToRender() || !results.isValid)
        return;
    // Guards against a script callback rendering the same camera again, which would overwrite the
    // active target and the depth textures this render is using.
    if (m_RenderInProgress)
    {
        WarningStringObject("Attempting to render from a camera that is currently rendering. Create a copy of the "
                            "camera (Camera.CopyFrom) if you wish to do this.",
                            this);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();

    m_RenderInProgress = true;
    const Vector3f position = GetPosition();
    const TimeManager* time = GetTimeManagerPtr();
    const float inverseDelta = SafeInverseDeltaTime(time ? time->GetDeltaTime() : 0.0f);
    // Displacement since the last render times the inverse frame time. A second render in the same
    // frame from the same place therefore measures zero velocity.
    m_MeasuredVelocity = (position - m_PositionAtLastRender) * inverseDelta;
    m_PositionAtLastRender = position;
    RenderManager* manager = GetRenderManagerPtr();
    if (manager)
        manager->SetCurrentCamera(this);

    // The native hook runs even when script callbacks are switched off; the flag below covers just
    // the pre-render message and event.
    GetRuntimeHooks().cameraBeforeRender.Invoke(*this);
    if ((renderFlags & kRenderFlagNoScriptCallbacks) == 0)
        SendCameraMessage(*this, kPreRender, GetCommonScriptingClasses().cameraFireOnPreRender);

    // Taken after the pre-render callbacks, so a camera moved there is drawn from its new place.
    // The visible lists still come from the earlier cull.
    const CameraRenderingParams own = params ? *params : GetRenderingParams();
    // Depth textures come before the main set-up because drawing them changes the active texture
    // and the camera state on the device. The next call then applies the values for the main
    // picture. It is also the one call that asks for the filters to be prepared, so this happens
    // once per render.
    PrepareDepthTextures(results);
    ApplyToDevice(context, own, renderFlags | kRenderFlagPrepareImageFilters);
    RunRenderLoop(results, nullptr, renderFlags);

    // A disabled camera skips flares, filters, GUI and the final event unless the caller asks for
    // them, as StandaloneRender does.
    const bool drawExtras = (renderFlags & kRenderFlagEvenWhenDisabled) || GetEnabled();
    if (drawExtras)
    {
        // With a replacement shader the picture holds replaced materials, so flares and the object
        // callbacks are left out.
        if (!results.replacement.shader)
            DrawFlaresAndObjectCallbacks();
        m_RenderLoop->RenderImageFilters(TargetRenderTexture(*this), false);
    }
    // The filters are done, so command buffers that ask for the active target from here on get the
    // camera's own target and not an intermediate.
    m_ActiveTarget = TargetRenderTexture(*this);
    // Lowered before the GUI layer and the last event, so the guard at the top no longer refuses
    // this camera while they run.
    m_RenderInProgress = false;
    if (drawExtras)
    {
        if ((renderFlags & kRenderFlagNoScriptCallbacks) == 0)
            DrawGUILayer();
        m_EventCommandBuffers->ExecuteEvent(kCameraEventAfterEverything, &context);
    }
    // Wait first: the clean-up below walks the lights held in the results and clears renderers,
    // which should not happen while culling jobs are still running.
    results.WaitForCulling();
    if ((renderFlags & kRenderFlagKeepIntermediates) == 0)
        ClearIntermediateRenderers();
    EndOfRenderCleanup(&results);
}

void Camera::RunRenderLoop(CullResults& results, CameraRenderFunction function, uint32_t renderFlags)
{
    if (!IsValidToRender())
        return;
    // A given function replaces the standard loop completely, but the messages and the debug view
    // after it still run.
    if (function)
        function(*this, *m_RenderLoop, results, renderFlags);
    else
        m_RenderLoop->Render(results.sceneCullingParameters.renderingPath, results, m_ShadowMaps, false);
    // Sent before the image filters, because Render applies those only after this method has
    // returned. A post-render callback therefore draws into the unfiltered picture.
    if ((renderFlags & kRenderFlagNoScriptCallbacks) == 0)
        SendCameraMessage(*this, kPostRender, GetCommonScriptingClasses().cameraFireOnPostRender);
    if ((renderFlags & kRenderFlagEvenWhenDisabled) || GetEnabled())
        if (GIDebugVisualisation* view = GetGIDebugVisualisation())
            view->Render(*this);
    // The loop may end on a mirrored object; the state is reset so that later drawing does not
    // inherit it.
    GetGfxDevice().SetOddNegativeScale(false);
}

void Camera::DrawSkyboxIfNeeded()
{
    if (m_ClearFlags != kSkybox)
        return;
    // Returning before the events means that command buffers around the skybox do not run when
    // there is no sky material.
    Material* material = FindSkyboxMaterial();
    if (!material)
        return;
    ShaderPassContext& context = GetSharedPassContext();
    m_EventCommandBuffers->ExecuteEvent(kCameraEventBeforeSkybox, &context);
    Skybox::RenderForCamera(material, *this);
    m_EventCommandBuffers->ExecuteEvent(kCameraEventAfterSkybox, &context);
}

void Camera::DrawFlaresAndObjectCallbacks()
{
    // Flares need an enabled FlareLayer on the camera's object; the object callbacks below run
    // with or without one.
    const auto* flareLayer = static_cast<FlareLayer*>(GetGameObject().FindComponentDerivedFrom(ClassID(FlareLayer)));
    if (flareLayer && flareLayer->GetEnabled())
        GetFlareManager().RenderFlares();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->InvokeOnRenderObjectCallbacks();
}

void Camera::DrawGUILayer()
{
    auto* layer = static_cast<GUILayer*>(GetGameObject().FindComponentDerivedFrom(ClassID(GUILayer)));
    if (layer && layer->GetEnabled())
        layer->Render();
}

// ---------------------------------------------------------------------------------------
// 4. Device set-up

void Camera::ApplyToDevice(ShaderPassContext& context, uint32_t renderFlags)
{
    ApplyToDevice(context, GetRenderingParams(), renderFlags);
}

// Sets up the camera in a fixed order: keywords, filters, choice of target, binding and viewport,
// matrices, shader values. The flags pick the parts: with 0, the target is chosen but not bound
// and the filters are not prepared, while matrices and shader values are still set.
void Camera::ApplyToDevice(ShaderPassContext& context, const CameraRenderingParams& params, uint32_t renderFlags)
{
    GfxDevice& device = GetGfxDevice();
    // Decided anew on each set-up, since quality level, path and device support all feed into it.
    // The keyword and the filters must agree with the stored value.
    m_HDRActive = DecideHDR();
    SetKeyword(context.keywords, GetHDRKeywordIndex(), m_HDRActive);
    SetKeyword(context.keywords, GetColorSpaceGammaKeywordIndex(), GetProjectColorSpace() != kLinearColorSpace);

    const bool needsIntermediate = NeedsIntermediateRenderTarget();
    const int antiAliasing = GetIntermediateAntiAliasing();
    ImageFilters& filters = m_RenderLoop->GetImageFilters();
    if (renderFlags & kRenderFlagPrepareImageFilters)
        filters.Prepare(needsIntermediate, m_HDRActive, antiAliasing);

    // Starts from null so that the previous set-up's target cannot linger. Null after this block
    // means the camera's own surfaces are bound.
    m_ActiveTarget = nullptr;
    if (!RendersDirectlyToTarget(needsIntermediate))
    {
        if (renderFlags & kRenderFlagFinalTarget)
            m_ActiveTarget = filters.GetCurrentTarget();
        else
        {
            m_ActiveTarget = filters.GetFirstTemporary();
            // Clear flags 3 and 4 keep what the target holds: the intermediate starts from it,
            // once, when the render prepares its filters (later set-ups would copy over the
            // picture drawn so far).
            RenderTexture* target = TargetRenderTexture(*this);
            if (m_ActiveTarget && target && (renderFlags & kRenderFlagPrepareImageFilters) &&
                (renderFlags & kRenderFlagDontCopyTarget) == 0 &&
                (m_ClearFlags == kDepthOnly || m_ClearFlags == kDontClear))
                ImageFilters::BlitCopy(target, m_ActiveTarget);
        }
        // The filters had no texture to offer, so drawing goes straight into the target texture,
        // or into the camera's surfaces if there is none.
        if (!m_ActiveTarget)
            m_ActiveTarget = TargetRenderTexture(*this);
    }

    if (renderFlags & kRenderFlagSetTarget)
    {
        if (m_ActiveTarget)
            m_ActiveTarget = m_ActiveTarget->CreateIfNeeded();
        const bool backBuffer = ActivateTarget();
        // The viewport is set here because ActivateTarget binds with kFlagDontSetViewport. The
        // back buffer uses the camera's rectangle on the screen; a texture uses the render
        // rectangle.
        const RectInt viewport = RectfToRectInt(backBuffer ? GetScreenViewportRect() : GetRenderRectangle());
        device.NoteViewport(viewport);
        device.SetViewport(viewport);
    }
    // The matrices go to the device before the shader values are published, because publishing
    // reads the device for the projection flip and the clip planes.
    device.SetProjectionMatrix(params.projection);
    device.SetViewMatrix(params.worldToCamera);
    PublishShaderValues(context, params);
    const QualitySetting* quality = CurrentQuality();
    SetBillboardCameraParams(context.keywords, device.GetBuiltinParamValues(),
                             quality && quality->billboardsFaceCameraPosition, params.worldToCamera, params.position);
}

bool Camera::ActivateTarget()
{
    GfxDevice& device = GetGfxDevice();
    // Filled on first use and kept, so a camera without surfaces of its own draws to the back
    // buffer from then on.
    if (!m_TargetSurfaces[0])
        m_TargetSurfaces[0] = device.GetBackBufferColorSurface();
    RenderSurfaceBase* depth = m_TargetDepth ? m_TargetDepth : device.GetBackBufferDepthSurface();
    if (m_ActiveTarget)
    {
        RenderSurfaceBase* color = m_ActiveTarget->GetColorSurface();
        RenderTexture::SetActiveSurfaces(1, &color, m_ActiveTarget->GetDepthSurface(), &m_ActiveTarget, 0, -1,
                                         RenderTexture::kFlagDontSetViewport);
    }
    else
    {
        // Binds the camera's own surfaces, possibly several at once, and then takes the owner of
        // the first as the active target, so m_ActiveTarget matches what is bound.
        RenderTexture::SetActiveSurfaces(m_TargetSurfaceCount, m_TargetSurfaces, depth, m_TargetSurfaceOwners, 0, -1,
                                         RenderTexture::kFlagDontSetViewport);
        m_ActiveTarget = m_TargetSurfaceOwners[0];
    }
    // Asks the device what is really bound instead of inferring it from the branch taken above.
    return IsBackBuffer(device.GetActiveRenderColorSurface(0));
}

void Camera::PublishShaderValues(ShaderPassContext& context, const CameraRenderingParams& params) const
{
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    UpdateShaderTimeParams(-1.0f);
    values.SetVectorParam(kShaderVecWorldSpaceCameraPos,
                          Vector4f(params.position.x, params.position.y, params.position.z, 0.0f));

    // The matrix handed to shaders has its z negated against the one given to the device: a point
    // with view z -5 gets z 5. The inverse is computed from the flipped matrix so that the pair
    // stays consistent.
    const Matrix4x4f worldToCamera = FlipZ() * params.worldToCamera;
    Matrix4x4f cameraToWorld;
    InvertAffineMatrix4x4(worldToCamera, cameraToWorld);
    values.SetMatrixParam(kShaderMatWorldToCamera, worldToCamera);
    values.SetMatrixParam(kShaderMatCameraToWorld, cameraToWorld);
    Matrix4x4f flipY;
    flipY.SetScaling(Vector3f(1.0f, -1.0f, 1.0f));
    // Mirrors world y before the camera transform, so the world point (1, 2, 3) is seen where (1,
    // -2, 3) would be.
    context.properties.SetMatrix(PropertyNames().reflection.index, worldToCamera * flipY);
    UpdateCameraWorldClipPlanes(device);

    const float n = GetProjectionNear();
    const float f = GetProjectionFar();
    // Holds the flip sign, near, far and 1/far. A far plane of 1000 gives 0.001 in the last place;
    // a far plane of 0 gives 1 to avoid the division.
    values.SetVectorParam(kShaderVecProjectionParams, Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, n, f,
                                                               f == 0.0f ? 1.0f : 1.0f / f));
    const Rectf r = GetScreenViewportRect();
    // The last two values are one plus the size of a pixel: a width of 1920 gives about 1.00052.
    values.SetVectorParam(kShaderVecScreenParams, Vector4f(r.width, r.height, 1.0f + 1.0f / r.width,
                                                           1.0f + 1.0f / r.height));
    const float k = n == 0.0f ? f : f / n;
    // These let a shader turn stored depth d into distance as a fraction of far: 1 / (x * d + y).
    // With near 0.5 and far 1000, k is 2000, so x is -1999 and y is 2000; d = 0 gives 0.0005,
    // which is near / far, and d = 1 gives 1. The last two values are the same divided by far, for
    // world units.
    values.SetVectorParam(kShaderVecZBufferParams, Vector4f(1.0f - k, k, (1.0f - k) / f, k / f));
    const Matrix4x4f& p = params.projection;
    // Judged from the matrix's last row and not from m_Orthographic, so a custom projection passed
    // in the parameters is classified by what it really does.
    const bool orthographic = p.Get(3, 0) == 0.0f && p.Get(3, 1) == 0.0f && p.Get(3, 2) == 0.0f && p.Get(3, 3) == 1.0f;
    // Half width and half height of the orthographic view: size 5 with aspect 1.5 gives 7.5 and 5.
    values.SetVectorParam(kShaderVecOrthoParams, Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f,
                                                          orthographic ? 1.0f : 0.0f));
    Matrix4x4f inverseProjection;
    // A perspective matrix is not affine, so the quicker inverse used for the camera matrix above
    // would give wrong results here.
    InvertGeneralMatrix4x4(p, inverseProjection);
    values.SetMatrixParam(kShaderMatCameraProjection, p);
    values.SetMatrixParam(kShaderMatCameraInvProjection, inverseProjection);
}

void Camera::ClearTarget(bool colorOnly)
{
    uint32_t mask;
    switch (m_ClearFlags)
    {
    // Everything but bit 0, the colour bit, so the existing picture stays and the rest is cleared.
    case kDepthOnly: mask = 6; break;
    case kDontClear: mask = 0; break;
    default: mask = 7; break;
    }
    // A colour-only clear of a depth-only camera gives 6 & 1 = 0 and returns below without
    // touching the target; a skybox or solid colour camera keeps mask 1.
    if (colorOnly)
        mask &= 1;
    if (mask == 0)
        return;
    ColorRGBAf color = m_BackGroundColor;
    // The background colour is stored in gamma space and has to be converted when the project
    // renders in linear space.
    if (GetProjectColorSpace() == kLinearColorSpace)
        color = GammaToLinearSpace(color);
    GfxDevice& device = GetGfxDevice();
    // The scissor confines the clear to this camera's rectangle, so cameras sharing the target
    // keep their pictures. It is switched off again so that it does not clip later draws.
    device.SetScissorRect(RectfToRectInt(GetRenderRectangle()));
    GraphicsHelper::Clear(mask, color, 1.0f, 0, GetSharedPassContext());
    device.DisableScissor();
}

// ---------------------------------------------------------------------------------------
// 5. Depth textures

void Camera::PrepareDepthTextures(CullResults& results)
{
    ShaderPassContext& context = GetSharedPassContext();
    const int softParticles = SoftParticlesKeyword();
    // The context is shared between cameras, so the keyword may still be on from the last one. It
    // starts off and is enabled only where depth will be available.
    SetKeyword(context.keywords, softParticles, false);
    const QualitySetting* quality = CurrentQuality();
    const bool noSoft = m_Orthographic || !quality || !quality->softParticles;
    // Works on a copy, so the additions below do not stick to the camera's setting. Bit 1 asks for
    // the depth texture and bit 2 for the depth and normals texture.
    uint32_t mode = m_DepthTextureMode;
    // The path is the one fixed at cull time, which keeps this step in line with the render loop
    // that reads the same value.
    const int path = results.sceneCullingParameters.renderingPath;
    const bool deferred = IsDeferredPath(path);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Depth textures with stencil: the device samples depth from a render texture.
    const bool depthWithStencil = caps.hasNativeDepthTexture;
    // Done apart from the test further down because a deferred path may drop its depth bit and
    // return early, and soft particles have to be on all the same.
    if (deferred && !noSoft)
        SetKeyword(context.keywords, softParticles, true);
    if (!depthWithStencil && deferred)
        mode |= 1;
    if (!deferred)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        const bool shadowsOn = quality && quality->shadows != 0 && caps.hasShadows;
        // A replacement shader without lit passes collects no shadows: no depth for them.
        const Lumeric::ParsedShader* replacement =
            results.replacement.shader ? results.replacement.shader->GetParsedShader() : nullptr;
        const bool lit = !results.replacement.shader || (replacement && replacement->usesLightingPaths);
        // Screen-space shadows need the depth texture even if the camera did not ask for it, but
        // only when a shadowed light was found, the quality level and device allow shadows, and
        // the projection is not oblique.
        if (settings && settings->UseScreenSpaceShadows() && lit && !results.shadowedLights.empty() && shadowsOn &&
            !IsObliqueProjection(GetProjectionMatrix()))
            mode |= 1;
    }
    else
    {
        // Deferred paths drop bit 2 in either case. A mode of 3 ends as 0 on a device with native
        // depth textures, so no extra pass is drawn, and as 1 on a device without them.
        if (depthWithStencil)
            mode &= ~1u;
        mode &= ~2u;
    }
    if (mode == 0 || !caps.SupportsRenderTextureFormat(kRTFormatDepth) || !IsValidToRender() || !caps.hasRenderTextures)
        return;
    if ((mode & 1) && !noSoft)
        SetKeyword(context.keywords, softParticles, true);
    if (mode & 1)
        DrawDepthTexture(results, context);
    if (mode & 2)
        DrawDepthNormalsTexture(results, context);
    // On the OpenGL renderers the depth pass's texture is replaced as the active one straight
    // away; on the others the main set-up follows without this step.
    const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
    const bool gles = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
                      renderer == kGfxRendererOpenGLCore;
    if (gles && (m_DepthTextureThisFrame || m_DepthNormalsTextureThisFrame))
        RenderTexture::SetActive(m_ActiveTarget, 0, -1, 0);
}

void Camera::DrawDepthTexture(CullResults& results, ShaderPassContext& context)
{
    // Gives back a texture left from an earlier pass before the pointer is overwritten; otherwise
    // it would never return to the pool.
    ReturnToPool(m_DepthTextureThisFrame);
    m_DepthTextureThisFrame = TakeCameraTexture("Camera DepthTexture", 2, kRTFormatDepth);
    if (!m_DepthTextureThisFrame)
        return;
    GfxDevice& device = GetGfxDevice();
    device.Clear(7, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    // Flags 0 publish the matrices and shader values but do not bind the camera's target, so the
    // depth texture taken above stays the one drawn into.
    ApplyToDevice(context, GetRenderingParams(), 0);
    m_EventCommandBuffers->ExecuteEvent(kCameraEventBeforeDepthTexture, &context);
    RenderDepthPass(results.visibleNodes, results.replacement, false, context);
    device.SetOddNegativeScale(false);
    // Bound only once the pass is finished, so the texture is not offered for reading while it is
    // being written. The after-event command buffers below can already sample it.
    context.properties.SetTexture(PropertyNames().depthTexture.index, m_DepthTextureThisFrame);
    context.properties.SetTexture(PropertyNames().lastDepthTexture.index, m_DepthTextureThisFrame);
    m_EventCommandBuffers->ExecuteEvent(kCameraEventAfterDepthTexture, &context);
}

void Camera::DrawDepthNormalsTexture(CullResults& results, ShaderPassContext& context)
{
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper ? mapper->FindShader(kDepthNormalsShaderName) : nullptr;
    // Checked before any texture is taken, so without a usable shader the pool and the active
    // target are left alone.
    if (!shader || !shader->IsSupported())
        return;
    ReturnToPool(m_DepthNormalsTextureThisFrame);
    m_DepthNormalsTextureThisFrame = TakeCameraTexture("Camera DepthNormalsTexture", 1, 0 /* ARGB32 */);
    if (!m_DepthNormalsTextureThisFrame)
        return;
    GraphicsHelper::Clear(7, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0, context);
    ApplyToDevice(context, GetRenderingParams(), 0);
    m_EventCommandBuffers->ExecuteEvent(kCameraEventBeforeDepthNormalsTexture, &context);
    // Draws the visible nodes with the depth-normals shader, matched through the "RenderType" tag.
    // The results' own replacement shader plays no part here, unlike in the depth pass.
    RenderReplacementPass(results.visibleNodes, shader, "RenderType", context);
    GetGfxDevice().SetOddNegativeScale(false);
    context.properties.SetTexture(PropertyNames().depthNormalsTexture.index, m_DepthNormalsTextureThisFrame);
    context.properties.SetTexture(PropertyNames().lastDepthNormalsTexture.index, m_DepthNormalsTextureThisFrame);
    m_EventCommandBuffers->ExecuteEvent(kCameraEventAfterDepthNormalsTexture, &context);
}

void Camera::ReturnDepthTextures()
{
    ReturnToPool(m_DepthTextureThisFrame);
    ReturnToPool(m_DepthNormalsTextureThisFrame);
}

// ---------------------------------------------------------------------------------------
// 6. Clean-up, standalone render and the saved state

void Camera::EndOfRenderCleanup(CullResults* results)
{
    // The results are optional; without them the lights' command buffers are skipped and the
    // camera's own textures are still released.
    if (results)
        for (const ShadowCasterCullRecord& record : results->shadowedLights)
        {
            // The cast turns a negative index into a huge one (-1 becomes the largest size_t), so
            // the single bounds test below rejects both negative and too large values.
            const size_t index = size_t(record.activeLightIndex);
            if (index < results->activeLights.records.size())
                if (SharedLightData* light = results->activeLights.records[index].lightData)
                    light->m_CommandBuffers.ReleaseTemporaryRTs();
        }
    // All temporaries of this render go back here: those of the command buffers, the render loop
    // and the depth passes. Pointers to them must not be kept beyond this call.
    m_EventCommandBuffers->ReleaseTemporaryRTs();
    m_RenderLoop->ReleaseTextures();
    ReturnDepthTextures();
    // Both eyes of a stereo render share the maps; the stereo render releases them after the second.
    if (m_ShadowMaps && !GetStereoEnabled())
        m_ShadowMaps->ReleaseAll();
}

void Camera::StandaloneRender(uint32_t renderFlags, Shader* replacementShader, const char* replacementTag)
{
    FlushRenderJobs();
    // Camera canvases take their place and scripts rebuild their UI before the canvases'
    // batches are queued for this camera.
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    if (hooks.canvasUpdateBatches)
        hooks.canvasUpdateBatches();
    if (hooks.canvasWillRender)
        hooks.canvasWillRender();
    GetRuntimeHooks().cameraStandaloneRender.Invoke(*this);
    ShaderPassContext& context = GetSharedPassContext();
    CameraRenderOldState saved;
    // State is saved only when the caller does not pass kRenderFlagStandalone, so a render started
    // in the middle of another camera's work leaves that camera's set-up as it was.
    const bool keepState = (renderFlags & kRenderFlagStandalone) == 0;
    if (keepState)
        saved.Save(context);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    // Done before the cull, because the projection used for culling depends on the aspect.
    ResetAspectIfDerived();

    CullResults results;
    Cull(replacementShader, replacementTag, results);
    GfxDevice& device = GetGfxDevice();
    // Remembers who opened the frame: a call made inside a running frame must not end it for its
    // caller.
    bool begunHere = false;
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        begunHere = true;
        if (!device.IsValidState())
        {
            results.WaitForCulling();
            device.EndFrame();
            return;
        }
    }
    // An explicit render draws flares, filters, GUI and the final event even for a disabled
    // camera. With a replacement shader the pre-render and post-render callbacks and the GUI layer
    // are dropped; the pre-cull message has already been sent by Cull.
    uint32_t flags = renderFlags | kRenderFlagEvenWhenDisabled;
    if (replacementShader)
        flags |= kRenderFlagNoScriptCallbacks;
    Render(results, context, nullptr, flags);
    if (keepState)
        saved.Restore(context);
    // Render can return before its own wait, for example on invalid results. The results are a
    // local variable, so the jobs have to be finished before this method leaves.
    results.WaitForCulling();
    if (begunHere)
        device.EndFrame();
}

namespace
{
// A negative offset means the sheet has no such texture, and the binding comes back with its
// default values.
CameraRenderOldState::Binding SaveBinding(const ShaderPropertySheet& sheet, const FastPropertyName& name)
{
    CameraRenderOldState::Binding binding;
    const int32_t offset = sheet.FindTextureProperty(name.index);
    if (offset >= 0)
    {
        const ShaderTextureRecord& record = sheet.GetTextureAt(offset);
        binding.present = true;
        binding.textureID = record.textureID;
        binding.dimension = record.dimension;
    }
    return binding;
}
} // namespace

// Keeps the camera and the active texture as instance IDs and not pointers, so an object destroyed
// during the nested render is looked up as null in Restore.
void CameraRenderOldState::Save(ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    viewport = device.GetViewport();
    const RenderManager* manager = GetRenderManagerPtr();
    cameraInstanceID = manager ? manager->GetCurrentCameraInstanceID() : 0;
    const RenderTexture* active = RenderTexture::GetActive(0);
    activeTextureInstanceID = active ? active->GetInstanceID() : 0;
    sRGBWrite = device.GetSRGBWrite();
    device.GetWorldMatrix(world);
    device.GetViewMatrix(view);
    device.GetProjectionMatrix(projection);
    // Just these two bindings are kept. The "_Last" names are not, so after a standalone render
    // they still refer to the textures it drew.
    depthTexture = SaveBinding(context.properties, PropertyNames().depthTexture);
    depthNormalsTexture = SaveBinding(context.properties, PropertyNames().depthNormalsTexture);
}

void CameraRenderOldState::Restore(ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    Camera* camera = PPtr<Camera>::FromInstanceID(cameraInstanceID);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(camera);
    // Brings back the earlier camera's keywords and shader values. Flags 0 bind no target and do
    // not prepare its filters again; the exact device state is put back by the lines below.
    if (camera)
        camera->ApplyToDevice(context, camera->GetRenderingParams(), 0);
    // Must follow the camera set-up and precede the viewport: this call does not pass
    // kFlagDontSetViewport, so the saved viewport is applied afterwards to have the last word.
    RenderTexture::SetActive(PPtr<RenderTexture>::FromInstanceID(activeTextureInstanceID), 0, -1, 0);
    device.SetSRGBWrite(sRGBWrite);
    device.SetViewport(viewport);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    // Recomputed after the saved matrices are in place, since the camera set-up above left the
    // planes of its own matrices.
    UpdateCameraWorldClipPlanes(device);
    // Bindings that were absent come back empty.
    context.properties.SetTextureEnv(PropertyNames().depthTexture.index, depthTexture.textureID,
                                     depthTexture.dimension);
    context.properties.SetTextureEnv(PropertyNames().depthNormalsTexture.index, depthNormalsTexture.textureID,
                                     depthNormalsTexture.dimension);
}
