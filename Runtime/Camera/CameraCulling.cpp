// The camera's part of a cull: its values, planes and layer distances into the scene-culling
// parameters, the renderer lists of the five renderer types, and the LOD data of the cull.
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/TimeManager.h"

// The count is clamped to 0 through kMaxCullingPlanes, and planes past the limit are dropped,
// which can only make the cull keep more. The SIMD copy is rebuilt from the stored planes, so
// changing cullingPlanes elsewhere without this call would leave the two out of step.
void SetCullingPlanes(SceneCullingParameters& parameters, const Plane* planes, int count)
{
    if (count > kMaxCullingPlanes)
        count = kMaxCullingPlanes;
    if (count < 0)
        count = 0;
    for (int i = 0; i < count; ++i)
        parameters.cullingPlanes[i] = planes[i];
    parameters.cullingPlaneCount = count;
    PrepareOptimizedPlanes(parameters.cullingPlanes, count, parameters.cullingPlanesSimd);
}

void Camera::SetLayerCullDistances(const float distances[32])
{
    // The size is taken from the member because an array parameter is really a pointer, whose
    // sizeof would not cover the 32 floats.
    std::memcpy(m_LayerCullDistances, distances, sizeof(m_LayerCullDistances));
}

// Has to run before GatherRendererLists, which reads the occlusion query and the culling
// parameters set here. The results keep pointers into themselves, so they must stay at the same
// address until the cull is done.
void Camera::PrepareSceneCullingParameters(const CameraCullingParameters& parameters, int renderingPath,
                                           CullResults& results) const
{
    RendererScene* scene = GetRendererScenePtr();
    const void* occlusionData =
        (parameters.cullingFlags & kCullWithOcclusion) && scene ? scene->GetOcclusionData() : nullptr;
    CullingOutput& output = results.cullingOutput;
    results.activeLights.ResetCounts();
    IOcclusionCulling* service = GetIOcclusionCulling();
    if (occlusionData && service)
    {
        // The static list is allocated before the query is created because the query is given its
        // address.
        AllocateCullingList(output.visible[kStaticSceneRenderers],
                            service->GetStaticRendererCount(occlusionData));
        output.occlusionQuery =
            service->CreateQuery(occlusionData, &output.visible[kStaticSceneRenderers], 1);
    }
    else
    {
        // Occlusion needs the flag, the scene's data and the service together. If one is missing,
        // both data and query are cleared, so the useOcclusionCulling flag below and the
        // null-query test in GatherRendererLists reach the same answer.
        occlusionData = nullptr;
        output.occlusionQuery = nullptr;
    }

    SceneCullingParameters& culling = results.sceneCullingParameters;
    FillSceneCullingParameters(culling);
    culling.cullingOutput = &output;
    culling.singlePartOcclusion = parameters.singlePartOcclusion;
    culling.occlusionOption = parameters.occlusionOption;
    culling.occlusionData = occlusionData;
    culling.staticVisibility = scene ? scene->GetStaticVisibilityBuffer() : nullptr;
    culling.stereoEyeSelector = m_StereoEyeSelector;
    culling.cullLights = (parameters.cullingFlags & kCullLightsAndShadows) != 0;
    culling.forwardPathFlag = renderingPath == 1;
    culling.renderingPath = renderingPath;
    output.useOcclusionCulling = occlusionData != nullptr;
}

void Camera::FillSceneCullingParameters(SceneCullingParameters& parameters) const
{
    parameters.worldToClipMatrix = GetWorldToClipMatrix();
    parameters.position = GetPosition();
    Plane planes[6];
    float forwardOffset = 0.0f;
    CalculateCullingPlanes(planes, parameters.worldToClipMatrix, forwardOffset, false, m_FarClipPlane);
    // This resets the layer mode to none, so it must come before the mode is chosen below.
    SetupCullingParameters(parameters, planes, 6);
    if (m_SphericalLayerCulling)
    {
        // Spherical mode hands over the raw distances, zeros included, without the far-plane
        // substitution done for planar mode.
        std::memcpy(parameters.layerCullDistances, m_LayerCullDistances, sizeof(m_LayerCullDistances));
        parameters.layerCullMode = kLayerCullSpherical;
        return;
    }
    // Planar: a box is kept unless it lies wholly beyond the far plane moved to that distance.
    for (int i = 0; i < 32; ++i)
    {
        // Zero means no distance of its own, so the far plane applies. With a forward offset of 10
        // and a far plane of 1000, a layer distance of 50 gives 60 and zero gives 1010, the far
        // plane's own distance term.
        const float d = m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClipPlane;
        parameters.layerCullDistances[i] = forwardOffset + d;
    }
    parameters.layerCullMode = kLayerCullPlanar;
}

// Planes 0 to 3 come from the matrix in either case. The near and far planes are rebuilt from the
// view matrix and clip distances when the view is derived or force is set; otherwise the extracted
// ones stay. In both cases forwardOffset plus a distance gives the far plane's distance term for
// that distance.
void Camera::CalculateCullingPlanes(Plane planes[6], const Matrix4x4f& worldToClip, float& forwardOffset,
                                    bool force, float farDistance) const
{
    ExtractFrustumPlanes(worldToClip, planes);
    if (!m_WorldToCameraIsDerived && !force)
    {
        forwardOffset = planes[5].distance - farDistance;
        return;
    }
    Matrix4x4f cameraToWorld;
    InvertGeneralMatrix4x4(GetWorldToCameraMatrix(), cameraToWorld);
    const Vector3f position = cameraToWorld.GetPosition();
    // The camera looks down its negative z axis, so the z axis of the inverse points backwards and
    // is negated for forward.
    Vector3f back = cameraToWorld.GetAxisZ();
    const float length = Magnitude(back);
    back = length > 1e-5f ? back / length : Vector3f(0, 0, 0);
    const Vector3f forward = -back;
    const float along = Dot(forward, position);
    // Both normals point into the frustum. If the camera lies 10 along forward, with near 0.3 and
    // far 1000, the distance terms are -10.3 and 1010, which keeps points between 10.3 and 1010
    // along forward.
    planes[4] = Plane(forward, -along - m_NearClipPlane);
    planes[5] = Plane(-forward, along + farDistance);
    forwardOffset = along;
}

void Camera::SetupCullingParameters(SceneCullingParameters& parameters, const Plane* planes, int count) const
{
    parameters.isOrthographic = m_Orthographic;
    parameters.lodPosition = GetPosition();
    parameters.fieldOfView = GetFov();
    parameters.orthographicSize = m_OrthographicSize;
    // The cast drops the fraction, so a viewport 719.9 high counts as 719 pixels.
    parameters.cameraPixelHeight = static_cast<int32_t>(GetScreenViewportRect().height);
    SetCullingPlanes(parameters, planes, count);
    parameters.layerCullMode = kLayerCullNone;
    parameters.cullingMask = m_CullingMask.m_Bits;
}

void Camera::GatherRendererLists(const CameraCullingParameters& /*parameters*/, CullResults& results)
{
    // Pending updates run before the node and bounds pointers are taken, so the lists describe the
    // updated renderers.
    RunPendingRendererUpdates(false);
    SceneCullingParameters& culling = results.sceneCullingParameters;
    RendererCullData* lists = culling.rendererLists;
    if (RendererScene* scene = GetRendererScenePtr())
    {
        const void* occlusionData = scene->GetOcclusionData();
        IOcclusionCulling* service = GetIOcclusionCulling();
        const size_t nodeCount = scene->GetNodeCount();
        size_t staticCount =
            occlusionData && service ? size_t(service->GetStaticRendererCount(occlusionData)) : 0;
        // Static renderers are the first entries of the scene arrays and the rest are dynamic: 100
        // nodes with 30 static give a dynamic list of 70 starting at 30. The clamp keeps the
        // unsigned subtraction from wrapping. Without occlusion data every node counts as dynamic.
        if (staticCount > nodeCount)
            staticCount = nodeCount;
        const SceneNode* nodes = scene->GetNodes().data();
        const AABB* bounds = scene->GetBounds().data();
        lists[kStaticSceneRenderers] = RendererCullData{bounds, nodes, staticCount};
        lists[kDynamicSceneRenderers] =
            RendererCullData{bounds + staticCount, nodes + staticCount, nodeCount - staticCount};
        const IntermediateRenderers& sceneDrawQueue = scene->GetIntermediateRenderers();
        lists[kSceneIntermediateRenderers] = RendererCullData{
            sceneDrawQueue.GetBounds().data(), sceneDrawQueue.GetNodes().data(), sceneDrawQueue.GetCount()};
    }
    else
    {
        // Empty lists replace whatever an earlier cull left in these results.
        for (int t = kStaticSceneRenderers; t <= kSceneIntermediateRenderers; ++t)
            lists[t] = RendererCullData();
    }
    lists[kCameraIntermediateRenderers] =
        RendererCullData{m_CameraDrawQueue.GetBounds().data(), m_CameraDrawQueue.GetNodes().data(),
                         m_CameraDrawQueue.GetCount()};
    lists[kTerrainRenderers] = RendererCullData{results.terrainBounds.data(), results.terrainNodes.data(),
                                                results.terrainNodes.size()};

    CullingOutput& output = results.cullingOutput;
    // Starts after the static type because, when a query exists, its visible list was already
    // allocated and handed to that query. Without one, it is allocated below.
    for (int t = kDynamicSceneRenderers; t < CullingOutput::kRendererTypeCount; ++t)
        AllocateCullingList(output.visible[t], static_cast<int>(lists[t].count));
    if (output.occlusionQuery == nullptr)
        AllocateCullingList(output.visible[kStaticSceneRenderers],
                            static_cast<int>(lists[kStaticSceneRenderers].count));
    ComputeLODData(results);
}

// Each record shares its index with the manager it came from, and a null manager still gets a
// default record so later indices do not shift. The culling parameters must be filled already, as
// the managers read them.
void Camera::ComputeLODData(CullResults& results)
{
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    CollectLODGroupManagers(this, managers, 0);
    results.lodDataRecords.resize_initialized(managers.size(), LODDataRecord());
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the LOD data is computed as if no time had passed.
    const float deltaTime = time ? time->GetDeltaTime() : 0.0f;
    for (size_t i = 0; i < managers.size(); ++i)
    {
        if (LODGroupManager* manager = managers[i])
        {
            results.lodDataRecords[i] =
                manager->GetCameraLODData(results.sceneCullingParameters, this, deltaTime);
            manager->RemoveStaleCameraData();
        }
        else
            results.lodDataRecords[i] = LODDataRecord();
    }
    // The pointer is taken after the resize, which may move the storage; resizing the records
    // again before the cull ends would leave it dangling.
    results.sceneCullingParameters.lodData =
        results.lodDataRecords.empty() ? nullptr : results.lodDataRecords.data();
}
