/*
 * Finds which renderers cast shadows for each shadowed light, and derives the camera data, sphere
 * and fade values that limit this work. SetupShadowCullData must fill the camera record first,
 * because both scheduling functions return at once without it. For each light they build private
 * culling parameters and start one parallel job per non-empty renderer type. The ranges of a job
 * write indices into separate slices of one caster list, and a final step packs the slices and
 * frees the job. Jobs keep pointers into the light's record and the camera data, so both must stay
 * in place until the culling fence completes.
 */
#include "Runtime/Camera/Lighting/ShadowCulling.h"

#include <cmath>
#include <cstring>

#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/OcclusionCulling.h"
#include "Runtime/Core/Jobs/JobBlockRange.h"
#include "Runtime/Core/Jobs/JobDependencyList.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/QualitySettings.h"

namespace
{
// Does the homogeneous divide by hand: w comes from the matrix's fourth row, which in column-major
// storage is elements 3, 7, 11 and 15. A w within 1e-7 of zero yields the origin instead of a
// division by almost nothing.
Vector3f ClipCornerToWorld(const Matrix4x4f& clipToWorld, float x, float y, float z)
{
    const float* m = clipToWorld.m_Data;
    const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
    const Vector3f p = clipToWorld.MultiplyPoint3(Vector3f(x, y, z));
    return std::fabs(w) <= 1e-7f ? Vector3f(0, 0, 0) : p / w;
}

// An ordinary perspective frustum seen from the camera: every far corner lies on the ray
// from the camera through its near corner, at the far-to-near ratio.
bool IsPlainFrustumFromPosition(const Matrix4x4f& clipToWorld, const Vector3f& p, float zNear, float zFar)
{
    // With near 1 and far 100 a far corner must lie 100 times as far from the camera as its near
    // corner. An orthographic box generally fails this, since its corners do not spread with
    // depth.
    const float ratio = zFar / zNear;
    static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& c : kCorners)
    {
        const Vector3f n = ClipCornerToWorld(clipToWorld, c[0], c[1], -1.0f);
        const Vector3f f = ClipCornerToWorld(clipToWorld, c[0], c[1], 1.0f);
        const Vector3f predicted = p + (n - p) * ratio;
        // Both sides are squared, so 0.01 allows an error of a tenth of the near-to-far edge:
        // about 9.9 units on an edge of 99.
        if (SqrMagnitude(predicted - f) > 0.01f * SqrMagnitude(f - n))
            return false;
    }
    return true;
}
} // namespace

bool Camera::GetShadowCullingSphere(Vector4f& sphere, float& shadowDistance, float& radius) const
{
    const float d = GetShadowDistance();
    // These outputs are written before the early return, so a caller that gets false still holds a
    // camera-centred sphere of full shadow distance, marked by w = 0.
    shadowDistance = radius = d;
    const Vector3f position = GetPosition();
    sphere = Vector4f(position.x, position.y, position.z, 0.0f);
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality && quality->GetCurrent().shadowProjection == 0)
        return false;
    // The fraction of the shadow distance by which the centre moves ahead of the camera. A narrow
    // view moves it further, up to 0.4, and a 180 degree view leaves it at the camera.
    float f = 0.4f;
    if (!m_Orthographic)
    {
        const float t = 1.0f - GetFov() / 180.0f;
        f = 0.4f * (t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
    }
    const Vector3f forward = -GetCameraToWorldMatrix().GetAxisZ();
    const Vector3f centre = position + forward * (f * d);
    sphere = Vector4f(centre.x, centre.y, centre.z, 1.0f);
    // Offset plus radius equals d, so the sphere touches the shadow distance straight ahead. With
    // a 60 degree view and d = 100, f is about 0.267, the centre lies 26.7 ahead and the radius is
    // 73.3.
    radius = (1.0f - f) * d;
    return true;
}

// p[2] and p[3] form a linear ramp, x * p[2] + p[3], that is 0 where fading starts and 1 at the
// radius. With radius and shadow distance both 100, fading starts at 80, p[2] is 0.05 and p[3] is
// -4, so a distance of 90 gives 0.5. A radius of 0 or less skips the divisions and makes the ramp
// a constant 1.
void ComputeShadowFadeParams(const Camera& camera, float p[4], float strength, float shadowDistance, float radius)
{
    p[0] = 1.0f - strength;
    if (radius > 0.0f)
    {
        const float start = radius - 0.2f * shadowDistance;
        // Converts a depth given as a fraction of the far plane into a fraction of the shadow
        // distance.
        p[1] = camera.GetFar() / shadowDistance;
        p[2] = 1.0f / (radius - start);
        p[3] = -start * p[2];
        return;
    }
    p[1] = INFINITY;
    p[2] = 0.0f;
    p[3] = 1.0f;
}

void SetupShadowCullData(const Camera& camera, const Vector3f& cameraPosition, const ShaderReplaceData& replacement,
                         const SceneCullingParameters& parameters, ShadowCullData& out)
{
    const Rectf pixels = camera.GetScreenViewportRect();
    const float d = camera.GetShadowDistance();
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f back = cameraToWorld.GetAxisZ();
    const float length = Magnitude(back);
    out.camera = &camera;
    out.cameraPosition = cameraPosition;
    // The view looks down negative z, hence the sign. A degenerate matrix gives a zero direction
    // instead of a division by zero.
    out.viewDirection = length > 1e-5f ? -back / length : Vector3f(0, 0, 0);
    out.shadowDistance = d;
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    // The shadow distance as a share of the projection's depth, 0.05 for 50 out of 1000; the
    // caster plane calculation takes it later.
    out.distanceRatio = d / out.projectionFar;
    out.pixelWidth = pixels.width;
    out.pixelHeight = pixels.height;
    // Both start equal, but only shadowWorldToClip may be replaced below. cameraWorldToClip keeps
    // the real projection, which the per-light parameters use.
    out.cameraWorldToClip = out.shadowWorldToClip = camera.GetWorldToClipMatrix();
    InvertGeneralMatrix4x4(out.shadowWorldToClip, out.clipToWorld);
    if (!IsPlainFrustumFromPosition(out.clipToWorld, cameraPosition, out.projectionNear, out.projectionFar))
    {
        // Oblique or skewed explicit projections are culled with the camera's plain one.
        Matrix4x4f projection;
        camera.CalculateProjectionMatrix(projection, camera.GetNear(), camera.GetFar());
        out.shadowWorldToClip = projection * camera.GetWorldToCameraMatrix();
        InvertGeneralMatrix4x4(out.shadowWorldToClip, out.clipToWorld);
    }
    // Must follow the check above, since the planes have to match whichever matrix was kept.
    camera.CalculateCullingPlanes(out.shadowCullPlanes, out.shadowWorldToClip, out.forwardOffset, true, d);
    std::memcpy(out.cameraShadowCullPlanes, out.shadowCullPlanes, sizeof(out.shadowCullPlanes));
    out.farOffset = out.forwardOffset + camera.GetFar();

    Vector4f sphere(0, 0, 0, 0);
    float radius = 1e15f, distance = d;
    out.stableFit = false;
    // The call overwrites radius even when it returns false, so the unbounded value has to be set
    // again in the other branch.
    if (camera.GetShadowCullingSphere(sphere, distance, radius))
        out.stableFit = true;
    else
        radius = 1e15f; // close fit: unbounded
    out.cullingSphereCenter = out.stableFit ? Vector3f(sphere.x, sphere.y, sphere.z) : Vector3f(0, 0, 0);
    out.cullingSphereRadius = radius;
    // The unbounded radius squares to 1e30, which still fits a float, so comparisons against it
    // stay finite.
    out.cullingSphereRadiusSquared = radius * radius;

    // The size is that of the destination array, so the camera's array must hold at least as many
    // entries.
    std::memcpy(out.layerCullDistances, camera.GetLayerCullDistances(), sizeof(out.layerCullDistances));
    out.layerCullSpherical = camera.GetLayerCullSpherical();
    // Only the address is kept, so the parameters must outlive this record.
    out.sceneCullingParameters = &parameters;
    out.replacementShader = replacement.shader;
    out.replacementTag = replacement.tagID;
}

// ---------------------------------------------------------------------------------------
// Shadows on or off, fading

bool AreShadowsEnabled(int lightType)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The test is the same for all light types: a directional light is also refused on a device
    // that cannot render to cubemaps.
    if (!caps.hasRenderTextures || !caps.hasShadows || !caps.hasRenderToCubemap || caps.npotRenderTextureSupport <= 0)
        return false;
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (!quality || quality->GetCurrent().shadows == 0)
        return false;
    // Shadow distance counts only for directional lights; at 0 the other types still pass here.
    return lightType != kLightDirectional || quality->GetCurrent().shadowDistance > 0.0f;
}

// The same arithmetic as the array overload, with x to w in place of p[0] to p[3]. A change to one
// must be made in the other to keep them in agreement.
void ComputeShadowFadeParams(const Camera& camera, Vector4f& out, float strength, float shadowDistance, float radius)
{
    out.x = 1.0f - strength;
    if (radius > 0.0f)
    {
        const float start = radius - 0.2f * shadowDistance;
        out.y = camera.GetFar() / shadowDistance;
        out.z = 1.0f / (radius - start);
        out.w = -start * out.z;
    }
    else
    {
        out.y = std::numeric_limits<float>::infinity();
        out.z = 0.0f;
        out.w = 1.0f;
    }
}

// ---------------------------------------------------------------------------------------
// Caster records and their jobs

void SetupShadowCasterCullRecord(const ActiveLight& light, const ShadowCullData& data,
                                 SceneCullingParameters& parameters, ShadowCasterCullRecord& record)
{
    // Each list gets room for every renderer of its type, because the jobs write straight into it
    // at fixed offsets and never grow it.
    for (int t = 0; t < CullingOutput::kRendererTypeCount; ++t)
        AllocateCullingList(record.casterLists[t], int(parameters.rendererLists[t].count));
    const SharedLightData& shared = *light.lightData;
    const bool directional = shared.m_Type == kLightDirectional;
    // One argument with two meanings: a direction for directional lights, a world position for the
    // rest. The type passed beside it tells them apart.
    const Vector3f lightVector = directional ? shared.GetForward() : shared.GetWorldPosition();
    static const uint8_t kNoSkip[6] = {};
    ShadowCasterPlanes planes;
    const bool orthographic = data.camera && data.camera->GetOrthographic();
    CalculateShadowCasterCullingPlanes(orthographic, data.shadowCullPlanes, data.clipToWorld, data.cameraPosition,
                                       shared.m_Type, lightVector, planes, kNoSkip, 1.0f, data.distanceRatio);
    parameters.worldToClipMatrix = data.cameraWorldToClip;
    parameters.position = data.cameraPosition;
    // The camera sets its own culling values along with the planes; without a camera only the
    // planes are set.
    if (data.camera)
        data.camera->SetupCullingParameters(parameters, planes.planes, planes.count);
    else
        SetCullingPlanes(parameters, planes.planes, planes.count);
    // Points against the light's forward direction. Other types keep the value copied from the
    // scene parameters.
    if (directional)
        parameters.sweepDirection = -shared.GetForward();
}

namespace
{
// One block serves all ranges of one renderer type. Workers share it without locks because each
// changes only its own entry in ranges and its own slice of output. The 16-byte alignment is
// matched by the allocation.
struct alignas(16) CasterCullingJob
{
    const SceneCullingParameters* parameters; ///< the light's
    // Null selects the plain bounds test instead of the occlusion query.
    void* occlusionQuery;
    ShadowCasterCullContext context;
    int32_t lightType;
    bool localLight; ///< spot and point lights: the light's own volume as well
    int32_t rendererType;
    IndexList* output;
    BlockRange ranges[kMaxCullingBlocks];
    int32_t rangeCount;
};

// Handles one range in place: a first cull fills the slice, then each filter narrows it. A range
// starting at 64 with 64 renderers uses output entries 64 to 127 only, so neighbouring ranges
// cannot collide.
void CullCasterRange(void* userData, unsigned rangeIndex)
{
    CasterCullingJob& job = *static_cast<CasterCullingJob*>(userData);
    BlockRange& range = job.ranges[rangeIndex];
    const SceneCullingParameters& parameters = *job.parameters;
    const RendererCullData& renderers = parameters.rendererLists[job.rendererType];
    const int first = int(range.startIndex), end = first + int(range.rangeSize);
    IndexList list;
    list.indices = job.output->indices + first;
    list.reservedSize = end - first;
    if (job.occlusionQuery)
    {
        // The query narrows an existing list, so it starts with every index in the range. The
        // indices are absolute, since the node and bounds arrays are not offset.
        for (int i = first; i < end; ++i)
            list.indices[i - first] = i;
        list.size = end - first;
        OcclusionCullingQuery(renderers.bounds, job.occlusionQuery, list);
    }
    else
        CullBoundsInRange(parameters, renderers.bounds, first, end, list);
    FilterVisibleIndices(parameters, renderers.nodes, renderers.bounds, list);
    // Without localLight just the node test runs; a spot light adds its frustum and a point light
    // its sphere. A local light of another type gets no filter here.
    if (!job.localLight)
        FilterIndicesByNodeTest(list, renderers.nodes, renderers.bounds, job.context);
    else if (job.lightType == kLightSpot)
        CullShadowCasterNodes(list, renderers.nodes, renderers.bounds, job.context);
    else if (job.lightType == kLightPoint)
        FilterIndicesByNodeAndSphere(list, renderers.nodes, renderers.bounds, job.context);
    if (!job.localLight && parameters.customCullCallback)
        parameters.customCullCallback(renderers.nodes, renderers.bounds, list, parameters.customCullUserData);
    range.rangeSize = size_t(list.size); // from here on: the range's survivors
}

// Closes the gaps between the ranges' survivors while keeping their order. With starts 0, 64 and
// 128 and survivors 10, 0 and 5, the last five move to entry 10 and the size becomes 15.
void CombineCasterRanges(void* userData)
{
    CasterCullingJob* job = static_cast<CasterCullingJob*>(userData);
    IndexList& output = *job->output;
    size_t total = 0;
    for (int r = 0; r < job->rangeCount; ++r)
    {
        const BlockRange& range = job->ranges[r];
        // Source and target may overlap, hence memmove. The packed total never passes a range's
        // start, so survivors not yet moved are not overwritten.
        if (total != range.startIndex && range.rangeSize)
            std::memmove(output.indices + total, output.indices + range.startIndex, range.rangeSize * sizeof(int32_t));
        total += range.rangeSize;
    }
    output.size = int32_t(total);
    // The job frees itself here, as the last step to use it.
    ORVEX_FREE(kMemTempJobAlloc, job);
}

/// The lightmapped casters of a mixed light stay out of a forward camera's realtime shadows.
bool ExcludesLightmappedCasters(const SharedLightData& light, const SceneCullingParameters& parameters)
{
    return light.m_Type != kLightBakedOnly && light.m_ActuallyLightmapped && light.m_Lightmapping == kLightmappingMixed &&
           parameters.renderingPath == 1;
}

// Starts the jobs for one light. localLight chooses whether the light's own volume is tested, and
// dependsOn holds the jobs back until earlier culling is done.
void ScheduleCasterJobs(ShadowCasterCullRecord& record, const ActiveLight& light, const ShadowCullData& data,
                        uint32_t cameraMask, bool localLight, JobGroupHandle dependsOn)
{
    const SceneCullingParameters& parameters = record.lightCullingParameters;
    const SharedLightData& shared = *light.lightData;
    // Sized by the number of non-empty types, so the loop must skip exactly the empty ones.
    JobFenceList* fences = BeginJobFenceList(record.cullingFence, CountNonEmptyRendererTypes(parameters.rendererLists));
    for (int t = 0; t < CullingOutput::kRendererTypeCount; ++t)
    {
        const size_t count = parameters.rendererLists[t].count;
        if (count == 0)
            continue;
        auto* job = static_cast<CasterCullingJob*>(ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CasterCullingJob), 16));
        // The allocation is raw memory; the empty parentheses also zero the plain fields that not
        // every light type sets.
        new (job) CasterCullingJob();
        // Points into the record, not at a copy, so the array of shadowed lights must not be
        // resized while jobs run.
        job->parameters = &parameters;
        job->occlusionQuery = record.occlusionQuery;
        job->context.shadowCullData = &data;
        job->context.excludeLightmapped = ExcludesLightmappedCasters(shared, parameters);
        // A caster's layer must be in both masks: 0110 for the light and 0011 for the camera leave
        // 0010.
        job->context.cullingMask = light.cullingMask & cameraMask;
        job->lightType = shared.m_Type;
        job->localLight = localLight;
        if (localLight && shared.m_Type == kLightSpot)
        {
            // The projection looks down negative z while the light shines along its positive z, so
            // z is mirrored first.
            Matrix4x4f flip;
            flip.SetScaling(Vector3f(1, 1, -1));
            job->context.worldToLocal = shared.m_WorldToLocal;
            job->context.spotProjection.SetPerspectiveFromCotangent(shared.m_SpotCotangent, 1e-4f, shared.m_Range);
            job->context.spotProjection = job->context.spotProjection * flip;
            // Including the world-to-light matrix puts these planes in world space, where the
            // renderer bounds are.
            ExtractFrustumPlanes(job->context.spotProjection * shared.m_WorldToLocal, job->context.spotPlanes);
        }
        else if (localLight)
        {
            job->context.sphere = Sphere(light.bounds.m_Center, light.positionAndRange.w);
        }
        job->rendererType = t;
        job->output = &record.casterLists[t];
        job->rangeCount = SplitIntoBlockRanges(job->ranges, count, kShadowCasterNodesPerRange);
        // The combine function runs once, after all ranges have finished, because it reads every
        // range's final size.
        AddParallelForJobToFenceList(fences, &CullCasterRange, job, job->rangeCount, dependsOn, &CombineCasterRanges);
    }
    EndJobFenceList(fences);
}

bool HasNodes(const SceneCullingParameters& parameters)
{
    return CountNonEmptyRendererTypes(parameters.rendererLists) != 0;
}
} // namespace

void ScheduleShadowCullingForLights(size_t count, const SceneCullingParameters& parameters, CullResults& results)
{
    if (count == 0 || parameters.renderingPath == 0 || !results.shadowCullData)
        return;
    const ShadowCullData& data = *results.shadowCullData;
    const uint32_t cameraMask = data.camera ? data.camera->GetCullingMask() : 0xFFFFFFFFu;
    IOcclusionCulling* service = parameters.occlusionData ? GetIOcclusionCulling() : nullptr;
    // The count is clamped to the records that exist.
    for (size_t i = 0; i < count && i < results.shadowedLights.size(); ++i)
    {
        ShadowCasterCullRecord& record = results.shadowedLights[i];
        const ActiveLight& light = results.activeLights.records[size_t(record.activeLightIndex)];
        // Each light needs its own copy, since the setup call overwrites its planes and, for
        // directional lights, its sweep direction.
        record.lightCullingParameters = parameters;
        SetupShadowCasterCullRecord(light, data, record.lightCullingParameters, record);
        if (!HasNodes(record.lightCullingParameters))
            continue;
        // One query per light, shared by the jobs of all its renderer types.
        if (service)
            record.occlusionQuery = service->CreateQuery(parameters.occlusionData, nullptr, 0);
        ScheduleCasterJobs(record, light, data, cameraMask, false, results.occlusionFence);
    }
}

// Covers the half-open span from first to end, clamped to the records present. Unlike
// ScheduleShadowCullingForLights, it tests the light's own volume, creates no occlusion query and
// waits on the renderer culling fence.
void PrepareShadowedLights(size_t first, size_t end, CullResults& results)
{
    if (!results.shadowCullData)
        return;
    const ShadowCullData& data = *results.shadowCullData;
    const SceneCullingParameters& parameters = results.sceneCullingParameters;
    const uint32_t cameraMask = data.camera ? data.camera->GetCullingMask() : 0xFFFFFFFFu;
    for (size_t i = first; i < end && i < results.shadowedLights.size(); ++i)
    {
        ShadowCasterCullRecord& record = results.shadowedLights[i];
        const ActiveLight& light = results.activeLights.records[size_t(record.activeLightIndex)];
        record.lightCullingParameters = parameters;
        SetupShadowCasterCullRecord(light, data, record.lightCullingParameters, record);
        if (HasNodes(record.lightCullingParameters))
            ScheduleCasterJobs(record, light, data, cameraMask, true, results.rendererCullingFence);
    }
}
