/*
 * Builds, draws and publishes the shadow map of one light. CreateShadowMapJob gathers the casters
 * the cull found, settles size and format and schedules PrepareShadowMapJob, which works out
 * matrices, cascades and caster masks on a worker. RenderShadowMap then takes a texture from the
 * pool, waits for that worker and queues the drawing on the device. The job header is the state
 * they share: it is reference counted, and its preparation fence must be waited on before the
 * worker's results are read. ShadowMapCache keeps finished maps by light instance ID, and
 * SetShadowMatrices hands the matrices and splits to the shaders.
 */
#include "Runtime/Camera/Lighting/ShadowMaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/SortRenderObjects.h"
#include "Runtime/Camera/ReplacementShader.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Math/Frustum.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SharedMaterialData.h"

// ---------------------------------------------------------------------------------------
// Cache

ShadowMapCache* ShadowMapCache::Create() { return ORVEX_NEW(ShadowMapCache, kMemShadow)(); }

// Accepts null. The maps go back to the pool before the cache object itself is deleted.
void ShadowMapCache::Destroy(ShadowMapCache* cache)
{
    if (!cache)
        return;
    cache->ReleaseAll();
    ORVEX_DELETE(cache, kMemShadow);
}

void ShadowMapCache::Add(const CachedShadowMap& entry, int32_t lightInstanceID)
{
    m_Entries.emplace(lightInstanceID, entry);
}

// Returns null for a light without a map. The pointer leads into the container, so it must not be
// kept across ReleaseAll.
CachedShadowMap* ShadowMapCache::Find(int32_t lightInstanceID)
{
    const auto found = m_Entries.find(lightInstanceID);
    return found == m_Entries.end() ? nullptr : &found->second;
}

void ShadowMapCache::ReleaseAll()
{
    // When the pool is already gone the entries are simply dropped, and an entry without a texture
    // is skipped.
    RenderTexturePool* pool = GetRenderTexturePoolPtr();
    for (auto& entry : m_Entries)
        if (pool && entry.second.shadowMap)
            pool->ReleaseTempBuffer(entry.second.shadowMap);
    m_Entries.clear();
}

// ---------------------------------------------------------------------------------------
// Job records

ShadowMapJobHeader::ShadowMapJobHeader()
{
    for (Matrix4x4f& m : worldToShadow)
        m.SetZero();
    // The fourth component holds a squared radius. At minus infinity no squared distance can be
    // smaller, so a sphere that was never filled in contains no point.
    const float infinity = std::numeric_limits<float>::infinity();
    for (Vector4f& s : splitSpheres)
        s = Vector4f(0, 0, 0, -infinity);
}

ShadowMapJobHeader::~ShadowMapJobHeader()
{
    // The preparation job holds no reference of its own: a job dropped before its map was
    // drawn must not be freed under it.
    WaitForJobGroup(preparationFence);
    casterNodes.Cleanup();
}

// Copies what a shadow receiver needs: the texture pointer, matrices, spheres, split distances and
// cascade count. The casters and the split fractions stay behind with the job.
CachedShadowMap ShadowMapJobHeader::ToCached() const
{
    CachedShadowMap cached;
    cached.shadowMap = shadowMap;
    for (int i = 0; i < 4; ++i)
    {
        cached.worldToShadow[i] = worldToShadow[i];
        cached.splitSpheres[i] = splitSpheres[i];
    }
    std::memcpy(cached.splitDistances, splitDistances, sizeof(splitDistances));
    cached.cascadeCount = cascadeCount;
    return cached;
}

// Gives up one reference and accepts null. When the last one goes, the destructor waits for the
// worker, so this may block.
void ReleaseShadowMapJob(ShadowMapJobHeader* job)
{
    if (job)
        job->Release(kMemTempJobAlloc);
}

// ---------------------------------------------------------------------------------------
// Creating the job

namespace
{
// Null when there are no quality settings, so callers test the result before reading it.
const QualitySetting* Quality()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings ? &settings->GetCurrent() : nullptr;
}

bool UsesScreenSpaceShadows()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings && settings->UseScreenSpaceShadows();
}

// Rounds up: 1100 gives 2048, 1024 stays 1024, and zero or a negative value gives 1. The limit of
// 1 << 30 stops the shift before it overflows an int.
int NextPowerOfTwo(int value)
{
    int p = 1;
    while (p < value && p < (1 << 30))
        p <<= 1;
    return p;
}

// Recognises a box that never took in a point by its infinite corners. A box of zero size around a
// single point does not count as empty.
bool IsEmpty(const MinMaxAABB& box)
{
    const float infinity = std::numeric_limits<float>::infinity();
    return (box.m_Min.x == infinity && box.m_Min.y == infinity && box.m_Min.z == infinity) ||
           (box.m_Max.x == -infinity && box.m_Max.y == -infinity && box.m_Max.z == -infinity);
}

// Estimates the memory of a map in KB, with a depth buffer always counted and colour counted
// unless the format is a depth format the device supports. At 4 bytes a texel, 2048 x 2048 comes
// to 16384 KB, and a cube to six times that. The product is taken in 64 bits so that large maps
// cannot overflow.
int MapMemoryKB(int width, int height, int format, bool cube)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int64_t color = GetRenderTextureColorBytes(format);
    if ((format == 1 && caps.hasDepthTextures) || (format == 3 && caps.hasNativeShadowMap))
        color = 0;
    int64_t bytes = (color + GetRenderTextureDepthBytes(1)) * int64_t(width) * height;
    if (cube)
        bytes *= 6;
    return int(bytes / 1024);
}

void RunPreparation(void* userData) { PrepareShadowMapJob(*static_cast<ShadowMapJobHeader*>(userData)); }

// Fills five split borders from the cascade count. With two cascades, a near plane of 0.3, a
// shadow distance of 100.3 and a split of 0.25, the borders are 0.3, 25.3 and 100.3.
void SetupSplits(ShadowMapJobHeader& job, const QualitySetting* quality, float nearPlane, float shadowDistance)
{
    const int n = job.cascadeCount;
    job.splitDistances[0] = nearPlane;
    job.splitDistances[n] = shadowDistance;
    job.splitFractions[0] = 0.0f;
    job.splitFractions[n] = 1.0f;
    if (n == 2 && quality)
        job.splitFractions[1] = quality->shadowCascade2Split;
    else if (n == 4 && quality)
    {
        job.splitFractions[1] = quality->shadowCascade4Split.x;
        job.splitFractions[2] = quality->shadowCascade4Split.y;
        job.splitFractions[3] = quality->shadowCascade4Split.z;
    }
    for (int k = 1; k < n; ++k)
        job.splitDistances[k] = nearPlane + (shadowDistance - nearPlane) * job.splitFractions[k];
    // The borders past the last cascade grow by one percent each, so they keep rising and the
    // unused slots never form an empty or reversed range. After 100.3 the next is about 101.3.
    for (int k = n + 1; k <= 4; ++k)
    {
        job.splitDistances[k] = job.splitDistances[k - 1] * 1.01f;
        job.splitFractions[k] = job.splitFractions[k - 1] * 1.01f;
    }
}

// Sizes the map from the light's extent on screen, rounded up to a power of two and then shifted
// down by the resolution setting. A spot light half as wide as a 1920 pixel view gives 2 x 960 =
// 1920, rounded to 2048; a shift of 1 makes it 1024. The result is then held between a small
// minimum and the limits of the video memory class and the device.
int MapSize(const ShadowMapJobHeader& job, const ActiveLight& light, const GraphicsCaps& caps)
{
    const bool large = caps.videoMemoryMB >= 480.0f;
    const float pw = job.cameraShadowValues.pixelWidth, ph = job.cameraShadowValues.pixelHeight;
    const Rectf& rect = light.screenRect;
    int s;
    switch (job.lightType)
    {
    case kLightSpot:
        s = NextPowerOfTwo(int(2.0f * std::max(rect.width * pw, rect.height * ph))) >> job.resolutionShift;
        return s < 16 ? 16 : std::min(s, std::min(large ? 2048 : 1024, caps.maxRenderTextureSize));
    // A directional light has no extent on screen, so the longer side of the view stands in for
    // it: 3.8 x 1920 = 7296 rounds up to 8192 before the shift and the limits apply.
    case kLightDirectional:
        s = NextPowerOfTwo(int(3.8f * float(int(std::max(pw, ph))))) >> job.resolutionShift;
        return s < 32 ? 32 : std::min(s, std::min(large ? 4096 : 2048, caps.maxRenderTextureSize));
    case kLightPoint:
        s = NextPowerOfTwo(int(std::max(rect.width * pw, rect.height * ph))) >> job.resolutionShift;
        return s < 16 ? 16 : std::min(s, std::min(large ? 1024 : 512, caps.maxCubeMapSize));
    default: return 128;
    }
}

/// The format of the map; -1 when the device has none for the light.
int MapFormat(ShadowMapJobHeader& job, const GraphicsCaps& caps)
{
    if (job.lightType == kLightPoint)
    {
        job.cube = true;
        if (!caps.hasRenderToCubemap)
            return -1;
        // The OpenGL ES devices keep point-light depth in 8-bit colour.
        if (caps.isOpenGLES)
            return caps.SupportsRenderTextureFormat(0) ? 0 : -1;
        // The order is the preference: the first format the device supports wins.
        for (int format : {14, 12, 15})
            if (caps.SupportsRenderTextureFormat(format))
                return format;
        return -1;
    }
    job.cube = false;
    // Two cascades sit side by side, so half the height gives each a square tile: 4096 x 4096
    // becomes 4096 x 2048, two tiles of 2048. This changes the job, so it must run once, after the
    // size is set.
    if (job.cascadeCount == 2)
        job.height /= 2;
    return caps.hasNativeShadowMap ? 3 : 1;
}
} // namespace

bool AreSoftShadowsEnabled()
{
    const QualitySetting* quality = Quality();
    return !GetGraphicsCaps().isOpenGLES2 && quality && quality->shadows == 2 && quality->shadowDistance > 0.0f;
}

// Returns null when there is nothing to draw or no room for a map; otherwise the caller holds a
// reference to a job whose preparation is already scheduled. The job keeps pointers to the cull
// results, the light and the receiver bounds, so the bounds must live until the preparation has
// finished and the light until the map is drawn.
ShadowMapJobHeader* CreateShadowMapJob(CullResults& results, const ActiveLight& light, const MinMaxAABB& receivers)
{
    if (IsEmpty(receivers) || !results.shadowCullData || !light.lightData || !light.shadowedLight)
        return nullptr;
    const SharedLightData& shared = *light.lightData;
    const QualitySetting* quality = Quality();
    ShadowMapJobHeader* job = ORVEX_NEW(ShadowMapJobHeader, kMemTempJobAlloc)();
    job->cullResults = &results;
    job->light = &light;
    job->cameraShadowValues = *results.shadowCullData;
    job->receiverBounds = &receivers;
    job->lightType = shared.m_Type;
    // A resolution of -1 on the light means the quality setting decides.
    const int level = shared.m_Shadows.m_Resolution == -1 ? (quality ? quality->shadowResolution : 0)
                                                           : shared.m_Shadows.m_Resolution;
    // Level 3 keeps the full computed size, and each level below it halves the map once more.
    job->resolutionShift = 3 - level;

    const ShadowCullData& camera = job->cameraShadowValues;
    const bool perspective = camera.camera && !camera.camera->GetOrthographic();
    // Cascades need a directional light, a perspective camera and screen-space shadows together;
    // any count other than 2 or 4 falls back to one.
    job->cascadeCount = 1;
    if (shared.m_Type == kLightDirectional && perspective && UsesScreenSpaceShadows() && quality)
        job->cascadeCount = quality->shadowCascades == 2 || quality->shadowCascades == 4 ? quality->shadowCascades : 1;
    SetupSplits(*job, quality, camera.camera ? camera.camera->GetNear() : camera.projectionNear,
                camera.shadowDistance);
    for (int k = job->cascadeCount; k < 4; ++k)
        job->worldToShadow[k].SetZero();

    ShadowCasterCullRecord& record = *light.shadowedLight;
    // The culling jobs write the caster lists, so no list may be read before this wait.
    WaitForJobGroup(record.cullingFence);
    const SceneCullingParameters& scene = results.sceneCullingParameters;
    CullingOutput casterOutput; // the caster lists, as the scene-culled hook reads a cull's output
    for (int t = 0; t < CullingOutput::kRendererTypeCount; ++t)
        casterOutput.visible[t] = record.casterLists[t];
    GetRuntimeHooks().rendererSceneCulled.Invoke(&casterOutput, results.sceneCullingParameters.rendererLists);

    size_t casterCount = 0;
    for (const IndexList& list : record.casterLists)
        casterCount += size_t(list.size);
    // The scene-culled hook has already run by now, so its listeners are called even for a light
    // that turns out to have no casters.
    if (casterCount == 0)
    {
        ReleaseShadowMapJob(job);
        return nullptr;
    }
    // Room for the nodes and for 128 bytes of data per caster is reserved up front, to spare
    // reallocation while the renderers append themselves.
    job->casterNodes.Reserve(casterCount);
    job->casterNodes.GetData().reserve(casterCount * 128);
    const int tag = results.replacement.shader ? results.replacement.tagID : -1;
    dynamic_array<BaseRenderer*> typeRenderers[RuntimeHooks::kRendererTypeCount];
    RuntimeHooks& hooks = GetRuntimeHooks();
    for (int t = 0; t < CullingOutput::kRendererTypeCount; ++t)
    {
        const IndexList& list = record.casterLists[t];
        const SceneNode* nodes = scene.rendererLists[t].nodes;
        for (int i = 0; i < list.size; ++i)
        {
            // The list holds indices into the scene's node array of the same list type, not
            // renderers. That list type is a different numbering from GetRendererType, which picks
            // the hook below.
            BaseRenderer* renderer = nodes[list.indices[i]].renderer;
            renderer->AddAsRenderNode(job->casterNodes, t, list.indices[i], tag);
            const int type = renderer->GetRendererType();
            if (type < RuntimeHooks::kRendererTypeCount && !hooks.rendererTypeCulled[type].IsEmpty())
                typeRenderers[type].push_back(renderer);
        }
    }
    // The per-type hooks take the camera by reference, so without a camera they are not called.
    // They run after all lists are walked, giving each listener one array per renderer type.
    if (camera.camera)
        for (int t = 0; t < RuntimeHooks::kRendererTypeCount; ++t)
            if (!typeRenderers[t].empty())
                hooks.rendererTypeCulled[t].Invoke(typeRenderers[t].data(), int(typeRenderers[t].size()),
                                                   *const_cast<Camera*>(camera.camera));

    const GraphicsCaps& caps = GetGraphicsCaps();
    // The size comes first because MapFormat may halve the height.
    job->width = job->height = MapSize(*job, light, caps);
    job->format = MapFormat(*job, caps);
    if (job->format < 0)
    {
        ReleaseShadowMapJob(job);
        return nullptr;
    }
    // One map may use at most 30 percent of the video memory not yet taken by render textures, in
    // KB. With 1024 MB in total and 512 MB in use, that is 524288 x 0.3, or about 157286 KB.
    const int budget = int((double(caps.videoMemoryMB) * 1024.0 - double(RenderTexture::GetTotalMemory()) / 1024.0) * 0.3);
    // Each round halves both sides and so quarters the memory: 65536 KB against a budget of 20000
    // drops to 16384 and stops. If the budget is zero or negative no size can fit, and the loop
    // ends by its size test, leaving a side of 4 or less that is rejected below.
    while (MapMemoryKB(job->width, job->height, job->format, job->cube) >= budget)
    {
        const int previousWidth = job->width, previousHeight = job->height;
        job->width /= 2;
        job->height /= 2;
        if (previousHeight < 10 || previousWidth <= 9)
            break;
    }
    if (job->width < 5 || job->height <= 4)
    {
        ReleaseShadowMapJob(job);
        return nullptr;
    }
    // Scheduled last, because the worker divides the final width and height into cascades and none
    // of the failure returns above then has a running worker to wait for.
    ScheduleJob(job->preparationFence, &RunPreparation, job);
    return job;
}

// ---------------------------------------------------------------------------------------
// Preparing the job (worker thread)

namespace
{
// Maps clip coordinates from -1..1 to texture coordinates 0..1 on all three axes: -1 x 0.5 + 0.5 =
// 0 and 1 x 0.5 + 0.5 = 1.
Matrix4x4f TextureBias()
{
    Matrix4x4f m;
    m.SetScaling(Vector3f(0.5f, 0.5f, 0.5f));
    m.SetPosition(Vector3f(0.5f, 0.5f, 0.5f));
    return m;
}

/// The inverse of light-to-world with its forward column negated.
Matrix4x4f ViewFromLightToWorld(const Matrix4x4f& lightToWorld)
{
    Matrix4x4f flipped = lightToWorld;
    // The light looks along its positive Z axis while the projections here expect the view to look
    // down negative Z, so the axis is turned before inverting.
    for (int r = 0; r < 3; ++r)
        flipped.Get(r, 2) = -flipped.Get(r, 2);
    Matrix4x4f view;
    InvertGeneralMatrix4x4(flipped, view);
    return view;
}

// Gives an unused cascade finite, harmless matrices. The valid flag is what keeps it from being
// drawn, and PrepareDirectional later replaces its shadow matrix with that of a valid cascade.
void MakeInvalidCascade(ShadowCascade& cascade)
{
    cascade.lightToWorld.SetIdentity();
    cascade.view.SetIdentity();
    cascade.projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    cascade.worldToClip = cascade.projection;
    cascade.worldToShadow = TextureBias() * cascade.projection;
    cascade.valid = false;
}

/// How far the stable-fit sphere moves forward, as a fraction of the shadow distance.
float SphereOffsetFactor(const Camera& camera)
{
    // An orthographic camera has no opening angle, so it takes the full 0.4. For perspective the
    // factor shrinks as the view widens: 60 degrees gives 0.4 x (1 - 1/3), about 0.27.
    if (camera.GetOrthographic())
        return 0.4f;
    return 0.4f * std::clamp(1.0f - camera.GetFov() / 180.0f, 0.0f, 1.0f);
}

void Grow(MinMaxAABB& box, const Vector3f& min, const Vector3f& max)
{
    box.Encapsulate(min);
    box.Encapsulate(max);
}

// Turns the queued nodes into casters and parts. A part is one material whose shader has a shadow
// caster pass; a node that yields no part is left out, which may leave the job without casters.
void AddCasterParts(ShadowMapJobHeader& job)
{
    const ShadowCullData& camera = job.cameraShadowValues;
    RenderNodeQueue& queue = job.casterNodes;
    const Lumeric::ParsedShader* replacement =
        camera.replacementShader ? camera.replacementShader->GetParsedShader() : nullptr;
    for (int n = 0; n < int(queue.GetNodeCount()); ++n)
    {
        RenderNode& node = queue.GetNode(n);
        const RenderNodeMaterial* materials = queue.GetCustomData<RenderNodeMaterial>(node.materialsOffset);
        const int32_t* subsets = queue.GetCustomData<int32_t>(node.subsetIndicesOffset);
        const int64_t first = int64_t(job.parts.size());
        for (int m = 0; m < node.materialCount; ++m)
        {
            const auto* data = static_cast<const SharedMaterialData*>(materials[m].sharedMaterialData);
            Shader* own = data ? data->shader : nullptr;
            const Lumeric::ParsedShader* parsed = own ? own->GetParsedShader() : nullptr;
            if (!parsed)
                continue;
            // With a replacement shader the material's own shader only helps to pick the
            // subshader. The index found is then used on the replacement shader, both here and
            // when the part is drawn.
            const int sub = replacement ? FindReplacementSubShader(*parsed, replacement, camera.replacementTag,
                                                                    materials[m].tagValue)
                                        : own->GetActiveSubShaderIndex();
            Shader* shader = replacement ? camera.replacementShader : own;
            int passIndex = 0;
            if (sub < 0 || !shader->GetShadowCasterPass(sub, passIndex))
                continue;
            job.parts.push_back(ShadowCasterPart{subsets[m], sub, shader, materials[m].sharedMaterialData});
        }
        if (int64_t(job.parts.size()) == first)
            continue;
        // The parts of one caster lie next to each other, so a half-open index range is enough to
        // find them. The caster keeps the address of the node's bounds, so the node queue must
        // neither grow nor be cleaned up while casters are in use.
        job.casters.push_back(ShadowCaster{&node.worldBounds, 0.0f, n, 1, first, int64_t(job.parts.size())});
        // Casters outside the camera's shadow planes remain in the list but do not stretch the
        // bounds that set the depth range of the cascades.
        if (job.lightType == kLightDirectional && AABBInsideFrustum(node.worldBounds, camera.cameraShadowCullPlanes))
            Grow(job.casterBounds, node.worldBounds.GetMin(), node.worldBounds.GetMax());
    }
}

// Fits an orthographic light camera to each slice of the view. Stable fit encloses the slice in a
// sphere, while close fit uses just the part of the slice that meets the receivers. Both then
// share the depth range, texel snapping, matrices and the placement in the atlas.
void PrepareDirectional(ShadowMapJobHeader& job)
{
    const ShadowCullData& camera = job.cameraShadowValues;
    const QualitySetting* quality = Quality();
    const bool stableFit = quality && quality->shadowProjection == 1;
    const int n = job.cascadeCount;
    // One cascade fills the map, two share one row and four form a 2 x 2 grid. A 4096 x 4096 map
    // with four cascades therefore has tiles of 2048 x 2048.
    job.cascadeColumns = n == 1 ? 1 : 2;
    job.cascadeRows = n == 4 ? 2 : 1;
    job.cascadeWidth = job.width / job.cascadeColumns;
    job.cascadeHeight = job.height / job.cascadeRows;
    const Vector3f lx = job.lightLocalToWorld.GetAxisX(), ly = job.lightLocalToWorld.GetAxisY();
    const Vector3f lz = job.lightForward;

    // The camera frustum to slice: camera space under stable fit, else world space.
    Matrix4x4f frustumToWorld = camera.clipToWorld;
    Matrix4x4f cameraToWorld;
    if (camera.camera)
        cameraToWorld = camera.camera->GetCameraToWorldMatrix();
    float coverage = 1.0f;
    bool cameraSpace = false;
    if (stableFit && camera.camera)
    {
        Matrix4x4f projection, inverse;
        camera.camera->CalculateProjectionMatrix(projection, camera.projectionNear, camera.projectionFar);
        InvertGeneralMatrix4x4(projection, inverse);
        const float* m = inverse.m_Data;
        // This sum is the homogeneous w of the clip corner (1, 1, 1), by which the unprojected
        // point must be divided. When it is nearly zero the world-space frustum and full coverage
        // stay in use.
        const float w = m[3] + m[7] + m[11] + m[15];
        if (std::fabs(w) > 1e-7f)
        {
            const Vector3f corner = inverse.MultiplyPoint3(Vector3f(1, 1, 1)) / w;
            const float k = Magnitude(corner) / camera.projectionFar;
            const float k2 = k * k;
            const float o = SphereOffsetFactor(*camera.camera);
            // Finds the depth, as a fraction of the shadow distance D, at which the frustum's
            // edges leave a sphere centred o x D ahead of the camera with radius (1 - o) x D. It
            // is the larger root of k2 x² - 2 o x + o² - (1 - o)² = 0. For a square 90 degree
            // view, k2 is 3 and o is 0.2, so coverage is (0.2 + sqrt(1.84)) / 3, about 0.52.
            coverage = (o + std::sqrt(o * o + (1 - o) * (1 - o) * k2 - o * o * k2)) / k2;
            frustumToWorld = inverse;
            cameraSpace = true;
        }
    }
    Vector3f corners[8];
    GetFrustumCorners(frustumToWorld, corners);

    // The depth range has to hold the receivers as well as the casters, so both boxes are joined.
    MinMaxAABB all = job.casterBounds;
    Grow(all, job.receiverBounds->m_Min, job.receiverBounds->m_Max);
    Vector3f allCorners[8];
    // The three bits of i choose minimum or maximum for x, y and z: i = 5 is maximum x, minimum y,
    // maximum z.
    for (int i = 0; i < 8; ++i)
        allCorners[i] = Vector3f(i & 1 ? all.m_Max.x : all.m_Min.x, i & 2 ? all.m_Max.y : all.m_Min.y,
                                 i & 4 ? all.m_Max.z : all.m_Min.z);

    const float range = camera.projectionFar - camera.projectionNear;
    for (int k = 0; k < 4; ++k)
    {
        ShadowCascade& cascade = job.cascades[k];
        if (k >= n || IsEmpty(job.casterBounds))
        {
            MakeInvalidCascade(cascade);
            continue;
        }
        // The covered shadow distance as a fraction of the camera's near-to-far range, since the
        // slices are cut from the full frustum. Near 0.3, far 1000.3 and distance 100.3 at
        // coverage 1 give 0.1; a split at 0.25 then ends at 0.025, which is a depth of 25.3.
        const float c = (camera.shadowDistance * coverage - camera.projectionNear) / range;
        if (c <= 1e-5f)
        {
            MakeInvalidCascade(cascade);
            continue;
        }
        const float f0 = c * job.splitFractions[k], f1 = c * job.splitFractions[k + 1];
        cascade.splitNear = camera.projectionNear + range * f0;
        cascade.splitFar = camera.projectionNear + range * f1;
        Vector3f slice[8];
        GetFrustumSliceCorners(corners, f0, f1, slice);

        dynamic_array<Vector3f> clipped(kMemTempJobAlloc);
        if (!stableFit)
        {
            ClipFrustumToBoundsAndExtrude(slice, lz, *job.receiverBounds, clipped);
            // No receiver lies in this slice, so nothing could show a shadow from it and the
            // cascade is skipped.
            if (clipped.empty())
            {
                MakeInvalidCascade(cascade);
                continue;
            }
        }
        // A temporary origin behind the casters, from which all extents are measured. It is added
        // back when the centre is computed, so the factor 1.2 does not affect the final position.
        const Vector3f casterCentre = job.casterBounds.GetCenter();
        const float r = Magnitude(job.casterBounds.m_Max - job.casterBounds.m_Min) * 0.5f;
        const Vector3f provisional = casterCentre - lz * (r * 1.2f);
        float minZ = std::numeric_limits<float>::max(), maxZ = -minZ;
        for (const Vector3f& p : allCorners)
        {
            const float d = Dot(p - provisional, lz);
            minZ = std::min(minZ, d);
            maxZ = std::max(maxZ, d);
        }
        const float middle = (minZ + maxZ) * 0.5f, half = (maxZ - minZ) * 0.5f;

        float minX, maxX, minY, maxY;
        if (!stableFit)
        {
            minX = minY = std::numeric_limits<float>::max();
            maxX = maxY = -minX;
            for (const Vector3f& p : clipped)
            {
                const Vector3f d = p - provisional;
                minX = std::min(minX, Dot(d, lx));
                maxX = std::max(maxX, Dot(d, lx));
                minY = std::min(minY, Dot(d, ly));
                maxY = std::max(maxY, Dot(d, ly));
            }
        }
        else
        {
            Vector3f centre;
            float radius;
            // The sphere's size does not change when the camera turns or moves, so neither do the
            // cascade's width and texel size. That is what lets the snapping below hold shadow
            // edges still.
            GetFrustumBoundingSphere(slice, centre, radius);
            // The sphere reaches beyond its slice, so the split moves out to the sphere's far end:
            // a centre at z = -20 with radius 15 gives 35. This reads z as camera depth and must
            // come before the centre is moved to world space.
            cascade.splitFar = std::min(std::fabs(centre.z) + radius, camera.shadowDistance);
            if (cameraSpace)
                centre = cameraToWorld.MultiplyPoint3(centre);
            cascade.sphereCenter = centre;
            cascade.sphereRadius = radius;
            const Vector3f d = centre - provisional;
            minX = Dot(d, lx) - radius;
            maxX = Dot(d, lx) + radius;
            minY = Dot(d, ly) - radius;
            maxY = Dot(d, ly) + radius;
        }
        float w = maxX - minX, t = maxY - minY;
        // Tiles share one texture, so each cascade is widened by ten texels, about five per side,
        // to keep filtering at its edge from reaching a neighbour. A width of 204.8 over 2048
        // texels grows by 1 to 205.8.
        if (n > 1)
        {
            w += w / float(job.cascadeWidth) * 10.0f;
            t += t / float(job.cascadeHeight) * 10.0f;
        }
        cascade.texelSizeX = w / float(job.cascadeWidth);
        cascade.texelSizeY = t / float(job.cascadeHeight);
        const Vector3f centre =
            provisional + lx * ((minX + maxX) * 0.5f) + ly * ((minY + maxY) * 0.5f) + lz * middle;
        // Snapping to whole texels keeps the map still as the camera moves; in double, far from the origin too.
        const double sx = std::fmod(double(centre.x) * lx.x + double(centre.y) * lx.y + double(centre.z) * lx.z,
                                    double(cascade.texelSizeX));
        // With a texel of 0.1, a centre at 5.27 along the axis leaves a remainder of 0.07 and
        // moves back to 5.2.
        const double sy = std::fmod(double(centre.x) * ly.x + double(centre.y) * ly.y + double(centre.z) * ly.z,
                                    double(cascade.texelSizeY));
        const Vector3f position = centre - lx * float(sx) - ly * float(sy) - lz * (half * 1.1f);
        cascade.lightToWorld.SetPositionAndAxes(position, lx, ly, lz);
        const float nearOffset = quality ? std::max(quality->shadowNearPlaneOffset, 0.0f) : 0.0f;
        // The position lies 1.1 x half behind the centre, so the contents span 0.1 to 2.1 x half
        // and the far plane at 2.2 leaves a margin. For half = 50 they span 5 to 105, between
        // planes at 5 and 110. The quality offset can only pull the near plane back, even to a
        // negative value, which an orthographic projection permits.
        cascade.projectionNear = 0.1f * half - nearOffset;
        cascade.projectionFar = 2.2f * half;
        cascade.projection.SetOrtho(-w * 0.5f, w * 0.5f, -t * 0.5f, t * 0.5f, cascade.projectionNear,
                                    cascade.projectionFar);
        cascade.view = ViewFromLightToWorld(cascade.lightToWorld);
        cascade.worldToClip = cascade.projection * cascade.view;
        cascade.worldToShadow = TextureBias() * cascade.worldToClip;
        cascade.valid = true;
        job.worldToShadow[k] = cascade.worldToShadow;
        job.splitSpheres[k] = Vector4f(cascade.sphereCenter.x, cascade.sphereCenter.y, cascade.sphereCenter.z,
                                       cascade.sphereRadius * cascade.sphereRadius);
    }
    // The masks use the spheres and split depths of the finished cascades, so this has to follow
    // the loop.
    ComputeCasterCascadeMasks(job.casters, job.cascades, n, job.lightLocalToWorld, lz, camera);

    int firstValid = -1;
    for (int k = 0; k < 4; ++k)
    {
        if (!job.cascades[k].valid)
        {
            job.worldToShadow[k].SetIdentity();
            continue;
        }
        if (firstValid < 0)
            firstValid = k;
        // Shrinks the 0..1 range of a cascade into its own tile. Cascade 3 of four is in column 1,
        // row 1, so it is scaled by 0.5 and moved by 0.5 to cover 0.5..1 on both axes.
        // DrawShadowMap places its viewports by the same formula.
        const int column = k % job.cascadeColumns, row = k / job.cascadeColumns;
        Matrix4x4f atlas;
        atlas.SetScaling(Vector3f(1.0f / float(job.cascadeColumns), 1.0f / float(job.cascadeRows), 1.0f));
        atlas.SetPosition(Vector3f(float(column) / float(job.cascadeColumns), float(row) / float(job.cascadeRows), 0));
        job.worldToShadow[k] = atlas * job.cascades[k].worldToShadow;
    }
    // Slots without a valid cascade repeat the first valid matrix, so a lookup in any slot still
    // lands in a drawn tile. If no cascade is valid all four slots are identity, and slot 3 merely
    // copies one of them.
    const int source = firstValid < 0 ? 3 : firstValid;
    for (int k = 0; k < 4; ++k)
        if (!job.cascades[k].valid)
            job.worldToShadow[k] = job.worldToShadow[source];
}

void PreparePoint(ShadowMapJobHeader& job)
{
    // Each row of nine is a view rotation: right, up and backward axes, for the cube faces +X, -X,
    // +Y, -Y, +Z, -Z. The view looks against its third axis, so the first face, with (-1, 0, 0)
    // there, looks along +X; faceDirections negates that axis for the same reason.
    static const float kBases[6][9] = {
        {0, 0, -1, 0, -1, 0, -1, 0, 0}, {0, 0, 1, 0, -1, 0, 1, 0, 0},  {1, 0, 0, 0, 0, 1, 0, -1, 0},
        {1, 0, 0, 0, 0, -1, 0, 1, 0},   {1, 0, 0, 0, -1, 0, 0, 0, -1}, {-1, 0, 0, 0, -1, 0, 0, 0, 1}};
    // A near plane of at least 0.1 avoids a zero near distance, with which a perspective
    // projection loses its depth.
    const float nearPlane = std::max(job.shadowNearPlane, 0.1f);
    for (int i = 0; i < 6; ++i)
    {
        const float* b = kBases[i];
        Matrix4x4f basis;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                basis.Get(r, c) = b[r * 3 + c];
        Matrix4x4f translation;
        translation.SetTranslation(-job.lightPosition);
        job.faceViews[i] = basis * translation;
        job.faceDirections[i] = -Vector3f(b[6], b[7], b[8]);
        // Six square views of 90 degrees meet exactly at their edges and cover every direction.
        // The far plane lies one percent past the range, so casters right at the range are not cut
        // off.
        job.faceProjections[i].SetPerspective(90.0f, 1.0f, nearPlane, job.range * 1.01f);
    }
}

// Builds the view by negating Z in the light's local space, with the opening angle taken straight
// from the light's cotangent. A spot light has a single view, so only matrix slot 0 is filled.
void PrepareSpot(ShadowMapJobHeader& job)
{
    Matrix4x4f flip;
    flip.SetScaling(Vector3f(1, 1, -1));
    job.spotView = flip * job.lightWorldToLocal;
    job.spotProjection.SetPerspectiveFromCotangent(job.spotCotangent, std::max(job.shadowNearPlane, 0.1f), job.range);
    job.worldToShadow[0] = TextureBias() * job.spotProjection * job.spotView;
}
} // namespace

// Runs on a worker. It copies the light's values into the job first, because the caster gathering
// and the per-type steps read them from there, as the drawing does later.
void PrepareShadowMapJob(ShadowMapJobHeader& job)
{
    const SharedLightData& light = *job.light->lightData;
    job.lightType = light.m_Type;
    job.range = light.m_Range;
    job.shadowType = light.m_Shadows.m_Type;
    job.bias = light.m_Shadows.m_Bias;
    job.normalBias = light.m_Shadows.m_NormalBias;
    job.shadowNearPlane = light.m_Shadows.m_NearPlane;
    job.lightPosition = light.GetWorldPosition();
    job.lightForward = light.GetForward();
    job.lightLocalToWorld = light.m_LocalToWorld;
    job.lightWorldToLocal = light.m_WorldToLocal;
    job.spotCotangent = light.m_SpotCotangent;
    AddCasterParts(job);
    // Without casters no matrices are computed; RenderShadowMap tests the same list before it
    // queues any drawing.
    if (job.casters.empty())
        return;
    if (job.lightType == kLightDirectional)
        PrepareDirectional(job);
    else if (job.lightType == kLightPoint)
        PreparePoint(job);
    else if (job.lightType == kLightSpot)
        PrepareSpot(job);
}

void ComputeCasterCascadeMasks(dynamic_array<ShadowCaster>& casters, const ShadowCascade* cascades, int cascadeCount,
                               const Matrix4x4f& lightLocalToWorld, const Vector3f& lightDirection,
                               const ShadowCullData& camera)
{
    const QualitySetting* quality = Quality();
    const bool stableFit = quality && quality->shadowProjection == 1;
    // A single close-fit cascade has nothing to choose between, so the casters keep the mask they
    // were created with.
    if (cascadeCount == 1 && !stableFit)
        return;
    // One bit per cascade: four cascades give 15. Every caster starts in all cascades and the
    // tests below only take bits away.
    const int all = (1 << cascadeCount) - 1;
    for (ShadowCaster& caster : casters)
        caster.cascadeMask = all;
    const Vector3f lx = lightLocalToWorld.GetAxisX(), ly = lightLocalToWorld.GetAxisY();
    const float cameraNear = camera.camera ? camera.camera->GetNear() : camera.projectionNear;
    for (int k = 0; k < cascadeCount; ++k)
    {
        const ShadowCascade& cascade = cascades[k];
        if (!cascade.valid)
            continue;
        if (stableFit)
        {
            // Compares centres in the plane across the light, ignoring the distance along it,
            // since a caster far up the light can still throw a shadow into the sphere. With a
            // sphere radius of 10 and a caster extent length of 3, the bit goes once the centres
            // are more than 13 apart.
            const float cx = Dot(cascade.sphereCenter, lx), cy = Dot(cascade.sphereCenter, ly);
            for (ShadowCaster& caster : casters)
            {
                const Vector3f& c = caster.worldBounds->m_Center;
                const float dx = Dot(c, lx) - cx, dy = Dot(c, ly) - cy;
                const float reach = Magnitude(caster.worldBounds->m_Extent) + cascade.sphereRadius;
                if (dx * dx + dy * dy > reach * reach)
                    caster.cascadeMask &= ~(1 << k);
            }
        }
        if (cascadeCount > 1)
        {
            // Works on a copy, as every cascade has to start from the camera's unshifted planes.
            Plane frustum[6];
            std::memcpy(frustum, camera.shadowCullPlanes, sizeof(frustum));
            frustum[4].distance += cascade.splitNear - cameraNear;
            frustum[5].distance += cascade.splitFar - camera.shadowDistance;
            // Flags the four sides and the outer ends of the shadow range, which leaves just the
            // borders between cascades. With two cascades, the first leaves its far plane
            // unflagged and the second its near plane.
            const uint8_t skip[6] = {1, 1, 1, 1, uint8_t(k == 0 ? 1 : 0), uint8_t(k == cascadeCount - 1 ? 1 : 0)};
            ShadowCasterPlanes planes;
            CalculateShadowCasterCullingPlanes(camera.camera && camera.camera->GetOrthographic(), frustum,
                                               camera.clipToWorld, camera.cameraPosition, kLightDirectional,
                                               lightDirection, planes, skip, 1.0f, camera.distanceRatio);
            for (ShadowCaster& caster : casters)
                if (!AABBInsidePlanes(*caster.worldBounds, planes.planes, planes.count))
                    caster.cascadeMask &= ~(1 << k);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Drawing

uint64_t ShadowCasterSortKey(bool twoSided, uint32_t batchingKey, uint16_t sortValue, float depth)
{
    // Packs the two-sided flag into bit 63, the batching key into bits 32 to 62, the sort value
    // into bits 16 to 31 and a 14-bit depth at the bottom. Clamping keeps the depth from spilling
    // upward; 0.5 becomes 8191. The upper half alone decides in DrawCasters whether two entries
    // may share a batch.
    depth = depth < 0.0f ? 0.0f : (depth > 1.0f ? 1.0f : depth);
    return (uint64_t(twoSided ? 1 : 0) << 63) | (uint64_t(batchingKey & 0x7FFFFFFFu) << 32) |
           (uint64_t(sortValue) << 16) | uint64_t(uint32_t(depth * 16383.0f) & 0x3FFF);
}

namespace
{
// One material part of one caster waiting to be drawn. The indices lead back into the job's caster
// and part arrays, so sorting moves only small records.
struct CasterEntry
{
    uint64_t key;
    int32_t caster;
    int32_t part;
    bool operator<(const CasterEntry& other) const { return key < other.key; }
};

struct CasterEntryOrder
{
    bool operator()(const CasterEntry& a, const CasterEntry& b) const { return a.key < b.key; }
};

int VectorIndex(const char* name) { return BuiltinVectorIndex(name); }

struct ShadowNames
{
    int lightPositionRange = VectorIndex("_LightPositionRange");
    int worldSpaceLightPos = VectorIndex("_WorldSpaceLightPos0");
    int lightShadowBias = VectorIndex("orvex_LightShadowBias");
    int splitsNear = VectorIndex("_LightSplitsNear");
    int splitsFar = VectorIndex("_LightSplitsFar");
    int splitSpheres[4] = {VectorIndex("orvex_ShadowSplitSpheres0"), VectorIndex("orvex_ShadowSplitSpheres1"),
                           VectorIndex("orvex_ShadowSplitSpheres2"), VectorIndex("orvex_ShadowSplitSpheres3")};
    int splitSqRadii = VectorIndex("orvex_ShadowSplitSqRadii");
    int cascadeScales = VectorIndex("orvex_ShadowCascadeScales");
};

// The name lookups happen once, on the first call, and later draws reuse the indices.
const ShadowNames& Names()
{
    static const ShadowNames s_Names;
    return s_Names;
}

// Draws the casters whose mask has the bit of this cascade. It sorts their parts by state and then
// depth, applies a pass only when the state changes and lets BatchRenderer collect the draws in
// between. The view and world matrices are saved first and put back on both ways out.
void DrawCasters(ShadowMapJobHeader& job, int cascade, const Matrix4x4f& worldToClip)
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f savedView, savedWorld;
    device.GetViewMatrix(savedView);
    device.GetWorldMatrix(savedWorld);
    dynamic_array<CasterEntry> entries(kMemTempJobAlloc);
    RenderNodeQueue& nodes = job.casterNodes;
    for (size_t c = 0; c < job.casters.size(); ++c)
    {
        const ShadowCaster& caster = job.casters[c];
        if ((caster.cascadeMask & (1 << cascade)) == 0)
            continue;
        const RenderNode& node = nodes.GetNode(caster.nodeIndex);
        const Vector3f centre = caster.worldBounds->m_Center;
        // Takes only the z and w rows of the column-major matrix, which is all the depth needs. It
        // is the camera's shadow matrix, so parts with equal state are ordered by camera depth,
        // not by distance from the light. A w of zero counts as depth 0 to avoid the division.
        const float* m = job.cameraShadowValues.shadowWorldToClip.m_Data;
        const float z = m[2] * centre.x + m[6] * centre.y + m[10] * centre.z + m[14];
        const float w = m[3] * centre.x + m[7] * centre.y + m[11] * centre.z + m[15];
        const float depth = w != 0.0f ? z / w : 0.0f;
        for (int64_t p = caster.firstPart; p < caster.endPart; ++p)
        {
            const auto* data = static_cast<const SharedMaterialData*>(job.parts[size_t(p)].sharedMaterialData);
            const uint32_t batching = data ? uint32_t(data->shadowCasterHash) : 0;
            entries.push_back(CasterEntry{
                ShadowCasterSortKey((node.flags & RenderNode::kTwoSidedShadows) != 0, batching, 0, depth),
                int32_t(c), int32_t(p)});
        }
    }
    JobGroupHandle sortFence;
    SortRenderObjectsParallel(entries.data(), entries.size(), CasterEntryOrder(), sortFence);
    // The loop below compares neighbouring entries, so the order must be final before it starts.
    WaitForJobGroup(sortFence);
    if (entries.empty())
    {
        device.SetViewMatrix(savedView);
        device.SetWorldMatrix(savedWorld);
        return;
    }
    device.SetGlobalDepthBias(1.0f, 1.0f);
    SetLODFade(device, job.context, 0.0f);
    BatchRenderer batch(kMemTempJobAlloc);
    batch.SetRenderNodes(&nodes);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const ShaderChannelBindings* channels = nullptr;
    const CasterEntry* last = nullptr;
    bool culledOff = false;
    for (const CasterEntry& entry : entries)
    {
        const ShadowCaster& caster = job.casters[size_t(entry.caster)];
        const ShadowCasterPart& part = job.parts[size_t(entry.part)];
        RenderNode& node = nodes.GetNode(caster.nodeIndex);
        if (node.renderer)
            node.renderer->RefreshIfDirty();
        // Shifting off the lower half leaves the two-sided flag and batching key, so differing
        // depths do not break a batch. Custom properties are not part of the key and need their
        // own comparison. The comparison is with the previous entry, which is enough because equal
        // keys are adjacent.
        const bool joins = last && (last->key >> 32) == (entry.key >> 32) &&
                           nodes.GetNode(job.casters[size_t(last->caster)].nodeIndex).customPropertyHash ==
                               node.customPropertyHash;
        if (joins)
        {
            if (part.shader->IsBatchingDisabled(caster.lodFade))
                batch.Flush();
        }
        else
        {
            // Draws already queued belong to the previous pass and must go out before any of that
            // state changes.
            batch.Flush();
            SetLODFade(device, job.context, caster.lodFade);
            const bool twoSided = (node.flags & RenderNode::kTwoSidedShadows) != 0;
            // The two-sided flag is the highest bit of the key and the keys rise, so within one
            // call the cull mode switches at most once.
            if (twoSided != culledOff)
            {
                device.SetForceCullMode(twoSided ? kCullOff : kCullUnknown);
                culledOff = twoSided;
            }
            const int kind = node.renderer ? node.renderer->GetRendererType() : -1;
            // For renderer types 5 to 8 the normal bias is zeroed just while the pass is applied.
            // The reference points at the device's live value, so the old one is written back for
            // the entries that follow.
            Vector4f& bias = values.GetWritableVectorParam(Names().lightShadowBias);
            const float savedNormalBias = bias.z;
            if (kind >= 5 && kind <= 8)
                bias.z = 0.0f;
            int passIndex = 0;
            Lumeric::Pass* pass = part.shader->GetShadowCasterPass(part.subShaderIndex, passIndex);
            const auto* data = static_cast<const SharedMaterialData*>(part.sharedMaterialData);
            channels = pass && data ? ApplyPassWithMaterialData(*data, *pass, job.context, part.shader, passIndex)
                                    : nullptr;
            bias.z = savedNormalBias;
        }
        last = &entry;
        // When a pass could not be applied there are no channels. The entry is skipped, and so are
        // those that join it, since they reuse the same value.
        if (channels)
            batch.AddCustom(caster.nodeIndex, part.subsetIndex, channels);
    }
    // The last batch is still pending and has to be drawn before the matrices, depth bias and cull
    // mode are reset.
    batch.Flush();
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForceCullMode(kCullUnknown);
}

void SetViewAndProjection(const Matrix4x4f& view, const Matrix4x4f& projection)
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
}

// Clears to white and depth 1, the farthest value, so texels no caster covers give no shadow.
void ClearMap()
{
    GetGfxDevice().Clear(7, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
}

// Device callback that draws the whole map. It sets the light's bias and position values, then
// draws six faces, the cascades or one spot view through DrawCasters. The light's command buffers
// run at event 0 after the first clear and at event 1 after the last draw.
void DrawShadowMap(void* userData)
{
    ShadowMapJobHeader& job = *static_cast<ShadowMapJobHeader*>(userData);
    GfxDevice& device = GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    const bool inverted = device.GetInvertProjectionMatrix();
    // Point lights are drawn with the opposite projection flip. The former state returns before
    // the event 1 command buffers run.
    device.SetInvertProjectionMatrix(job.lightType == kLightPoint ? !inverted : inverted);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const ShadowNames& names = Names();
    SharedLightData& light = *job.light->lightData;
    // Clip depth spans -1 to 1 in OpenGL and 0 to 1 elsewhere, so the same bias has to be doubled
    // there to shift the stored depth equally.
    const float clipBias = GetGraphicsCaps().usesOpenGLClipSpace ? 2.0f : 1.0f;
    const Vector3f p = job.lightPosition;
    if (job.lightType == kLightPoint)
    {
        values.SetVectorParam(names.lightPositionRange, Vector4f(p.x, p.y, p.z, 1.0f / job.range));
        values.SetVectorParam(names.worldSpaceLightPos, Vector4f(p.x, p.y, p.z, 1.0f));
        values.SetVectorParam(names.lightShadowBias, Vector4f(job.bias * clipBias, 0, 0, 0));
        for (int face = 0; face < 6; ++face)
        {
            RenderTexture::SetActive(job.shadowMap, 0, face, 0);
            ClearMap();
            // Once per light rather than once per face.
            if (face == 0)
                light.m_CommandBuffers.ExecuteEvent(0, &job.context);
            SetViewAndProjection(job.faceViews[face], job.faceProjections[face]);
            Plane planes[6];
            ExtractFrustumPlanes(job.faceProjections[face] * job.faceViews[face], planes);
            // Each face overwrites the masks and uses bit 0 alone, which is why DrawCasters gets
            // cascade 0 every time. Only the first four planes are tested, so near and far reject
            // nothing here.
            for (ShadowCaster& caster : job.casters)
                caster.cascadeMask = AABBInsidePlanes(*caster.worldBounds, planes, 4) ? 1 : 0;
            DrawCasters(job, 0, job.faceProjections[face] * job.faceViews[face]);
        }
    }
    else if (job.lightType == kLightDirectional)
    {
        const Vector3f f = job.lightForward;
        values.SetVectorParam(names.worldSpaceLightPos, Vector4f(f.x, f.y, f.z, 0.0f));
        // All cascades share this texture, so it is bound and cleared once, before the first tile
        // is drawn.
        RenderTexture::SetActive(job.shadowMap, 0, -1, 0);
        ClearMap();
        light.m_CommandBuffers.ExecuteEvent(0, &job.context);
        const bool widerNormalBias = job.shadowType == 2 && GetGraphicsCaps().shaderLevel >= 30 &&
                                     UsesScreenSpaceShadows() && AreSoftShadowsEnabled();
        for (int k = 0; k < job.cascadeCount; ++k)
        {
            const ShadowCascade& cascade = job.cascades[k];
            if (!cascade.valid)
                continue;
            SetViewAndProjection(cascade.view, cascade.projection);
            Matrix4x4f deviceProjection;
            device.GetDeviceProjectionMatrix(deviceProjection);
            // The depth scale turns a bias in world units into clip depth, so it has to be read
            // after this cascade's projection is set. For a clip range of -1 to 1 over 100 units z
            // is -0.02, and a bias of 0.05 becomes 0.001.
            const float z = deviceProjection.Get(2, 2);
            const float normalBias = job.normalBias * (widerNormalBias ? 2.5f : 1.0f);
            // The normal bias grows with the cascade's larger texel side, since coarse texels need
            // a bigger push to avoid self-shadowing. A normal bias of 0.4 at a texel of 0.1 gives
            // 0.04, or 0.1 with the wider soft-shadow factor.
            values.SetVectorParam(names.lightShadowBias,
                                  Vector4f(-job.bias * z, 1.0f,
                                           normalBias * std::max(cascade.texelSizeX, cascade.texelSizeY), 0.0f));
            const int column = k % job.cascadeColumns, row = k / job.cascadeColumns;
            RectInt viewport{column * job.cascadeWidth, row * job.cascadeHeight, job.cascadeWidth, job.cascadeHeight};
            // Leaves a border of one cleared texel around a lone cascade, so that lookups clamped
            // to the edge of the map find no caster.
            if (job.cascadeCount == 1)
                viewport = RectInt{viewport.x + 1, viewport.y + 1, viewport.width - 2, viewport.height - 2};
            device.SetViewport(viewport);
            DrawCasters(job, k, cascade.worldToClip);
        }
    }
    else
    {
        values.SetVectorParam(names.worldSpaceLightPos, Vector4f(p.x, p.y, p.z, 1.0f));
        RenderTexture::SetActive(job.shadowMap, 0, -1, 0);
        ClearMap();
        light.m_CommandBuffers.ExecuteEvent(0, &job.context);
        SetViewAndProjection(job.spotView, job.spotProjection);
        values.SetVectorParam(names.lightShadowBias, Vector4f(job.bias * clipBias, 0, 0, 0));
        DrawCasters(job, 0, job.spotProjection * job.spotView);
    }
    device.SetInvertProjectionMatrix(inverted);
    light.m_CommandBuffers.ExecuteEvent(1, &job.context);
    // The casters point at bounds inside this queue, so after the cleanup the job cannot be drawn
    // a second time.
    job.casterNodes.Cleanup();
    device.SetWireframe(wireframe);
}

void RunDrawShadowMap(void* userData)
{
    ShadowMapJobHeader* job = static_cast<ShadowMapJobHeader*>(userData);
    DrawShadowMap(userData);
    job->Release(kMemTempJobAlloc); // the device's reference ends with the callback
}
} // namespace

// Returns null when there is no pool or the texture cannot be made. Otherwise the map comes back
// while its drawing may still be queued; it is a temporary buffer of the pool and has to be
// returned there, as ShadowMapCache::ReleaseAll does.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& job, ShaderPassContext& context)
{
    RenderTexturePool* pool = GetRenderTexturePoolPtr();
    if (!pool)
        return nullptr;
    RenderTexture* map = pool->GetTempBuffer(job.width, job.height, 1, job.format,
                                             job.cube ? uint32_t(RenderTexturePool::kFlagCube) : 0u,
                                             RenderTexturePool::kColorSpaceLinear, 1);
    if (!map)
        return nullptr;
    map->SetName("Shadowmap");
    const bool compare = job.format == 3 && (UsesScreenSpaceShadows() || job.light->lightData->m_Shadows.m_Type == 2);
    map->SetShadowSamplingMode(compare ? 0 : 1);
    // A pooled texture may not exist on the device yet. If creating it fails, the buffer goes back
    // to the pool at once.
    if (!map->IsCreated() && !map->Create())
    {
        pool->ReleaseTempBuffer(map);
        return nullptr;
    }
    job.shadowMap = map;
    // The drawing may run after this call has returned, so it works on the job's own copy of the
    // context.
    job.context.CopyFrom(context);
    // The worker fills the caster list, so the test below has to wait for it. The size and format
    // were fixed when the job was created, which is why the texture could be fetched before the
    // wait.
    WaitForJobGroup(job.preparationFence);
    if (!job.casters.empty())
    {
        // The extra reference is taken before the hand-over, so the caller may release the job at
        // any time; RunDrawShadowMap gives it back.
        job.Retain();
        GetGfxDevice().ExecuteAsync(&RunDrawShadowMap, &job, JobGroupHandle());
    }
    context.properties.CopyFrom(job.context.properties);
    return map;
}

// ---------------------------------------------------------------------------------------
// Shader values

void SetShadowMatrices(const Matrix4x4f worldToShadow[4], int cascadeCount, const float splitDistances[5],
                       const Vector4f splitSpheres[4], ShaderKeywordSet& keywords)
{
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    // Starts at 1: slot 0 is not written here and keeps the value it has.
    for (int i = 1; i < 4; ++i)
        values.SetMatrixParam(kShaderMatWorldToShadow + i, worldToShadow[i]);
    const ShadowNames& names = Names();
    // Cascade i runs from near[i] to far[i], so the five borders are sent as two overlapping
    // groups of four. Borders of 0.3, 25.3 and 100.3 put 0.3 and 25.3 first in the near vector,
    // and 25.3 and 100.3 first in the far one.
    values.SetVectorParam(names.splitsNear,
                          Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
    values.SetVectorParam(names.splitsFar,
                          Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
    for (int i = 0; i < 4; ++i)
        values.SetVectorParam(names.splitSpheres[i], splitSpheres[i]);
    values.SetVectorParam(names.splitSqRadii,
                          Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
    float lengths[4];
    // The small addition keeps the divisions below finite for a zeroed matrix. Lengths of 0.02 and
    // 0.005 for the first two cascades give the second a scale of about 4, while slots that repeat
    // the first matrix give 1.
    for (int i = 0; i < 4; ++i)
        lengths[i] = Magnitude(worldToShadow[i].GetAxisX()) + 1e-6f;
    values.SetVectorParam(names.cascadeScales,
                          Vector4f(1.0f, lengths[0] / lengths[1], lengths[0] / lengths[2], lengths[0] / lengths[3]));
    constexpr uint64_t kSingleCascade = 1ull << 12;
    const uint64_t word = keywords.GetWord(0);
    // Set for a single cascade and cleared for more, so a keyword set reused from another light
    // does not keep the wrong variant.
    keywords.SetWord(0, cascadeCount < 2 ? word | kSingleCascade : word & ~kSingleCascade);
}
