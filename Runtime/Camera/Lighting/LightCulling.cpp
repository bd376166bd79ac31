/*
 * Finds the lights that matter to a camera and turns them into active light records. CullLights
 * sorts the manager's lights into directional ones, which skip volume culling, and local ones with
 * a bounding sphere each. Parallel jobs then test the spheres against the culling planes and
 * project the visible lights to screen rectangles, and a combine step packs the results. The setup
 * functions append the records: directional lights first, then local lights once the jobs are
 * done. One index names the same local light in the light, sphere, shadow flag and rectangle
 * arrays, so these must stay in step.
 */
#include "Runtime/Camera/Lighting/LightCulling.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include "Runtime/Core/Jobs/JobBlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Math/Intersection.h"

// ---- light tests ---------------------------------------------------------------------------

int GetLightBakeState(const SharedLightData& light)
{
    // Answers 0 for realtime, 1 for mixed and 2 for fully baked. A light set to mixed that has not
    // actually been lightmapped still counts as 0.
    if (light.m_Type == kLightBakedOnly)
        return 2;
    if (!light.m_ActuallyLightmapped)
        return 0;
    return light.m_Lightmapping == kLightmappingMixed ? 1 : 2;
}

bool IsLightRealtimeVisible(const SharedLightData& light, uint32_t cullingMask)
{
    if (light.m_Type == kLightBakedOnly)
        return false;
    // Together with the test above this drops what GetLightBakeState calls 2, so the lights
    // CullLights collects are in state 0 or 1.
    if (light.m_ActuallyLightmapped && light.m_Lightmapping != kLightmappingMixed)
        return false;
    if ((cullingMask & light.m_CullingMask.m_Bits) == 0)
        return false;
    // Negated so that a NaN intensity from a file never counts as bright enough.
    if (!(light.m_Intensity >= 0.001f))
        return false;
    return IsLightVolumeValid(light);
}

// Guards later arithmetic: the culling job divides by the sphere radius and a spot's pyramid is
// built from its angle. A NaN range or angle fails the comparisons too. Other types have no volume
// to check and pass.
bool IsLightVolumeValid(const SharedLightData& light)
{
    if (light.m_Type == kLightPoint)
        return light.m_Range >= 1e-8f;
    if (light.m_Type == kLightSpot)
        return light.m_Range >= 0.001f && light.m_SpotAngle >= 0.001f;
    return true;
}

int FindMainLightIndex(const SharedLightData* const* lights, size_t count)
{
    // Stays -1 when the list is empty or every light is marked not important. The score starts at
    // -1, so a light of importance 0 can still win.
    int best = -1;
    float bestScore = -1.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const SharedLightData& light = *lights[i];
        if (light.m_RenderMode == kLightRenderNotImportant)
            continue;
        float score = light.GetLuminanceImportance();
        // Shadows weigh heavily: importance 0.1 with shadows scores 1.6 and beats an unshadowed
        // light of 1.0.
        if (light.m_Shadows.m_Type != 0)
            score *= 16.0f;
        // The strict comparison keeps the earlier light when two scores are equal.
        if (score > bestScore)
        {
            bestScore = score;
            best = int(i);
        }
    }
    return best;
}

// ---- scratch lists -------------------------------------------------------------------------

LocalLightCullData::~LocalLightCullData()
{
    FreeCullingList(visible);
    FreeCullingList(offScreen);
}

// Call after CullLights has filled the lights and before the jobs are scheduled. Each list has
// room for every light, because a job writes at its block's own offset and AddActiveLocalLights
// later moves entries from visible to offScreen.
void LocalLightCullData::AllocateResults()
{
    const int count = int(lights.size());
    AllocateCullingList(visible, count);
    AllocateCullingList(offScreen, count);
    fades.resize_uninitialized(size_t(count));
    rects.resize_uninitialized(size_t(count));
}

// ---- CullLights and the directional lights ---------------------------------------------------

void CullLights(dynamic_array<SharedLightData*>& directional, LocalLightCullData& local,
                dynamic_array<Vector4f>& spheres, const Camera& camera)
{
    LightManager* manager = GetLightManagerPtr();
    if (!manager)
        return;
    const uint32_t mask = camera.GetCullingMask();
    manager->GetAllLights().ForEach(
        [&](ListNode<Light>& node)
        {
            const Light& owner = *node.GetData();
            // The lists keep bare pointers; a reference is first taken in AppendActiveLight. Until
            // then the records must stay alive through their lights.
            SharedLightData* light = const_cast<SharedLightData*>(&owner.GetLightData());
            if (!IsLightRealtimeVisible(*light, mask))
                return;
            if (light->m_Type == kLightDirectional)
            {
                directional.push_back(light);
                return;
            }
            if (light->m_Type != kLightSpot && light->m_Type != kLightPoint)
            {
                ErrorStringObject("Unsupported light type", &owner);
                return;
            }
            const Vector3f p = light->GetWorldPosition();
            // A spot's sphere is centred on its apex. The range runs along the axis, so the rim of
            // the base lies farther away and the secant stretches the radius: range 10 with a
            // secant of 1.5 gives 15.
            const float radius = light->m_Type == kLightPoint ? light->m_Range : light->m_Range * light->m_SpotSecant;
            spheres.push_back(Vector4f(p.x, p.y, p.z, radius));
            local.lights.push_back(light);
            local.shadowFlags.push_back(light->m_Shadows.m_Type != 0 ? 1 : 0);
        });
}

namespace
{
ActiveLight& AppendActiveLight(SharedLightData& light, ActiveLights& out)
{
    ActiveLight& active = out.records.push_back();
    // Starts from default values, so that fields neither this function nor its caller sets are
    // still defined.
    active = ActiveLight();
    // Each active record holds its own reference, which has to be released when the record is
    // dropped.
    light.Retain();
    active.lightData = &light;
    active.bakeState = GetLightBakeState(light);
    active.cullingMask = light.m_CullingMask.m_Bits;
    active.hasCookie = light.m_HasCookie;
    active.renderMode = light.m_RenderMode;
    active.type = light.m_Type;
    active.importance = light.GetLuminanceImportance();
    return active;
}

// A directional light reaches everywhere, so it gets infinite bounds, the full screen rectangle
// and no fade, and needs no culling result.
void AddActiveDirectionalLight(SharedLightData& light, ActiveLights& out)
{
    ActiveLight& active = AppendActiveLight(light, out);
    const float infinity = std::numeric_limits<float>::infinity();
    active.shadowsInRange = true;
    active.visible = true;
    active.bounds = AABB(Vector3f(0, 0, 0), Vector3f(infinity, infinity, infinity));
    active.screenRect = Rectf(0, 0, 1, 1);
    active.offScreen = false;
    active.fade = 1.0f;
    if (light.m_Shadows.m_Type != 0)
        out.directionalShadows = true;
}
} // namespace

void AddActiveDirectionalLights(SharedLightData* const* lights, size_t count, ActiveLights& out)
{
    // Expects an empty record list, because the directional count below is taken from the total
    // size. The main light goes in first, so when hasMainLight is set it is record 0.
    out.directionalShadows = false;
    const int main = FindMainLightIndex(lights, count);
    out.hasMainLight = main != -1;
    if (main != -1)
        AddActiveDirectionalLight(*lights[main], out);
    for (size_t i = 0; i < count; ++i)
        if (int(i) != main)
            AddActiveDirectionalLight(*lights[i], out);
    out.directionalCount = int64_t(out.records.size());
}

// ---- culling jobs ------------------------------------------------------------------------------

namespace
{
// One block of memory shared by all jobs of a cull. Each job writes its own slot in the count
// arrays, so no locking is needed. The pointers are borrowed, and what they point at must outlive
// the jobs.
struct alignas(16) LightCullingJobData
{
    const SceneCullingParameters* parameters;
    const Vector4f* spheres;
    LocalLightCullData* local;
    const ShadowCullData* shadowData;
    BlockRange blocks[kMaxCullingBlocks];
    int32_t visibleCounts[kMaxCullingBlocks];
    int32_t offScreenCounts[kMaxCullingBlocks];
    int32_t blockCount;
};

void LightCullingJob(void* userData, unsigned blockIndex)
{
    LightCullingJobData& job = *static_cast<LightCullingJobData*>(userData);
    LocalLightCullData& local = *job.local;
    const BlockRange& block = job.blocks[blockIndex];
    const SceneCullingParameters& parameters = *job.parameters;
    // Output goes to the block's own stretch of the shared arrays, starting at its first light. A
    // block cannot write more entries than it has lights, so neighbours never collide.
    int32_t* visible = local.visible.indices + block.startIndex;
    int32_t* offScreen = local.offScreen.indices + block.startIndex;
    float* fades = local.fades.data() + block.startIndex;
    int32_t visibleCount = 0, offScreenCount = 0;
    for (size_t i = block.startIndex; i < block.startIndex + block.rangeSize; ++i)
    {
        LightScreenRect& rect = local.rects[i];
        // The rectangles were allocated uninitialised, so this is cleared for every light,
        // including those that turn out not to be visible.
        rect.valid = 0;
        const Vector4f& s = job.spheres[i];
        const float d = DistanceOutsidePlanes(Vector3f(s.x, s.y, s.z), parameters.cullingPlanes,
                                              parameters.cullingPlaneCount);
        const float r = s.w;
        // Compares the distance outside the planes with the radius. With radius 10, a distance of
        // 5 is visible, 15 is off screen with fade 0.5, and 25 lands in neither list.
        if (d < r)
        {
            visible[visibleCount++] = int32_t(i);
            const SharedLightData& light = *local.lights[i];
            rect.valid = ComputeLightScreenRect(*job.shadowData, light, light.m_LocalToWorld, rect) ? 1 : 0;
        }
        else if (d < 2.0f * r)
        {
            // Fades are stored by position in the off-screen list, not by light index, and must be
            // moved together with it.
            fades[offScreenCount] = 1.0f - (d - r) / r;
            offScreen[offScreenCount++] = int32_t(i);
        }
    }
    job.visibleCounts[blockIndex] = visibleCount;
    job.offScreenCounts[blockIndex] = offScreenCount;
}

// Closes the gaps between the blocks' results. If blocks start at 0 and 32 with 3 and 5 visible
// lights, the second block's entries move from 32 to 3 and the size becomes 8. Going in block
// order, the write position never passes the block being read, so nothing unread is lost; source
// and target may overlap, hence memmove.
void CombineLightCullingJobs(void* userData)
{
    LightCullingJobData* job = static_cast<LightCullingJobData*>(userData);
    LocalLightCullData& local = *job->local;
    int32_t visible = 0, offScreen = 0;
    for (int b = 0; b < job->blockCount; ++b)
    {
        const size_t start = job->blocks[b].startIndex;
        std::memmove(local.visible.indices + visible, local.visible.indices + start,
                     size_t(job->visibleCounts[b]) * sizeof(int32_t));
        std::memmove(local.offScreen.indices + offScreen, local.offScreen.indices + start,
                     size_t(job->offScreenCounts[b]) * sizeof(int32_t));
        std::memmove(local.fades.data() + offScreen, local.fades.data() + start,
                     size_t(job->offScreenCounts[b]) * sizeof(float));
        visible += job->visibleCounts[b];
        offScreen += job->offScreenCounts[b];
    }
    local.visible.size = visible;
    local.offScreen.size = offScreen;
    // The last use of the job data, which ScheduleLightCullingJobs allocated.
    ORVEX_FREE(kMemTempJobAlloc, job);
}
} // namespace

void ScheduleLightCullingJobs(JobGroupHandle& fence, JobGroupHandle dependsOn, const SceneCullingParameters& parameters,
                              const Vector4f* spheres, LocalLightCullData& local, const ShadowCullData& shadowData)
{
    // With no local lights nothing is scheduled and the fence is left as it was.
    if (local.lights.empty())
        return;
    // Raw memory with no constructor run: the fields are assigned below, and the jobs fill in the
    // counts before the combine step reads them.
    auto* job = static_cast<LightCullingJobData*>(
        ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(LightCullingJobData), 16));
    job->parameters = &parameters;
    job->spheres = spheres;
    job->local = &local;
    job->shadowData = &shadowData;
    job->blockCount = SplitIntoBlockRanges(job->blocks, local.lights.size(), kMinLightsPerCullingJob);
    ScheduleParallelForJobAfter(fence, &LightCullingJob, job, job->blockCount, dependsOn, &CombineLightCullingJobs);
}

// ---- screen rectangles -------------------------------------------------------------------------

namespace
{
constexpr int kMaxFaceCorners = 8; // a quad clipped by one plane has at most five

// Corners must run in order around the outline, because ClipFace treats neighbours, and the last
// and first, as edges.
struct Face
{
    Vector3f corners[kMaxFaceCorners];
    int count = 0;
};

/// Keeps the part of the face where dot(n, p) > threshold.
void ClipFace(const Face& in, const Vector3f& n, float threshold, Face& out)
{
    out.count = 0;
    for (int i = 0; i < in.count; ++i)
    {
        const Vector3f& a = in.corners[i];
        const Vector3f& b = in.corners[(i + 1) % in.count];
        const float da = Dot(n, a) - threshold;
        const float db = Dot(n, b) - threshold;
        if (da > 0.0f)
            out.corners[out.count++] = a;
        // Adds the point where the edge crosses the plane. With da = 3 and db = -1 it lies 3/4 of
        // the way from a to b. The divisor cannot be 0, since one of the two is positive and the
        // other is not.
        if ((da > 0.0f) != (db > 0.0f))
            out.corners[out.count++] = a + (b - a) * (da / (da - db));
    }
}

void AddProjected(const Matrix4x4f& m, const Vector3f& p, float& minX, float& minY, float& maxX, float& maxY)
{
    const float* d = m.m_Data;
    const float w = d[3] * p.x + d[7] * p.y + d[11] * p.z + d[15];
    float x = 0.0f, y = 0.0f;
    // A w too close to 0 to divide by leaves the point at the screen centre.
    if (std::fabs(w) > 1e-7f)
    {
        x = (d[0] * p.x + d[4] * p.y + d[8] * p.z + d[12]) / w;
        y = (d[1] * p.x + d[5] * p.y + d[9] * p.z + d[13]) / w;
    }
    minX = std::fmin(minX, x);
    minY = std::fmin(minY, y);
    maxX = std::fmax(maxX, x);
    maxY = std::fmax(maxY, y);
}

Face MakeFace(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    Face f;
    f.corners[0] = a;
    f.corners[1] = b;
    f.corners[2] = c;
    f.count = 3;
    return f;
}

Face MakeFace(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d)
{
    Face f = MakeFace(a, b, c);
    f.corners[3] = d;
    f.count = 4;
    return f;
}

/// The apex and the four base corners of a spot light's pyramid.
void SpotPyramid(const SharedLightData& light, const Matrix4x4f& m, Vector3f points[5])
{
    const Vector3f apex = m.GetPosition();
    // Dividing by the cotangent gives half the width of the base: range 10 and cotangent 2 give 5.
    // The base corners are listed in order around the square, as the faces need.
    const float half = light.m_Range / light.m_SpotCotangent;
    const Vector3f centre = apex + m.GetAxisZ() * light.m_Range;
    const Vector3f right = m.GetAxisX() * half, up = m.GetAxisY() * half;
    points[0] = apex;
    points[1] = centre - right - up;
    points[2] = centre + right - up;
    points[3] = centre + right + up;
    points[4] = centre - right + up;
}
} // namespace

// Bounds the light on screen by clipping the faces of its pyramid or cube at the near plane and
// projecting what is left. Projecting the bare corners would not do, because a corner behind the
// camera lands in the wrong place.
bool ComputeLightScreenRect(const ShadowCullData& shadowData, const SharedLightData& light,
                            const Matrix4x4f& lightMatrix, LightScreenRect& out)
{
    Face faces[6];
    int faceCount = 0;
    if (light.m_Type == kLightSpot)
    {
        Vector3f p[5];
        SpotPyramid(light, lightMatrix, p);
        faces[faceCount++] = MakeFace(p[1], p[2], p[3], p[4]);
        // The four sides join the apex to neighbouring base corners; the modulo brings the last
        // side back to p[1].
        for (int i = 0; i < 4; ++i)
            faces[faceCount++] = MakeFace(p[0], p[1 + i], p[1 + (i + 1) % 4]);
    }
    else
    {
        const Vector3f c = lightMatrix.GetPosition();
        const float r = light.m_Range;
        Vector3f k[8];
        // The low three bits of i choose the sign on x, y and z, so corner 5 is +x, -y, +z.
        for (int i = 0; i < 8; ++i)
            k[i] = c + Vector3f(i & 1 ? r : -r, i & 2 ? r : -r, i & 4 ? r : -r);
        // The last two corners are swapped from counting order, so that the outline does not cross
        // itself.
        faces[faceCount++] = MakeFace(k[0], k[1], k[3], k[2]);
        faces[faceCount++] = MakeFace(k[4], k[5], k[7], k[6]);
        faces[faceCount++] = MakeFace(k[0], k[1], k[5], k[4]);
        faces[faceCount++] = MakeFace(k[2], k[3], k[7], k[6]);
        faces[faceCount++] = MakeFace(k[0], k[2], k[6], k[4]);
        faces[faceCount++] = MakeFace(k[1], k[3], k[7], k[5]);
    }
    const Vector3f& n = shadowData.viewDirection;
    const float b = Dot(n, shadowData.cameraPosition + n * shadowData.projectionNear);
    // Clips slightly beyond the near plane, by a margin that grows with the range and the plane's
    // offset. With the camera at the origin, near 0.3 and range 10, the threshold is 0.30103.
    const float threshold = b + 0.0001f * (light.m_Range + std::fabs(b));
    // Starts inverted, so if clipping removes every face the minimum stays above the maximum and
    // the function answers false.
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = -minX, maxY = -minX;
    for (int f = 0; f < faceCount; ++f)
    {
        Face clipped;
        ClipFace(faces[f], n, threshold, clipped);
        for (int i = 0; i < clipped.count; ++i)
            AddProjected(shadowData.cameraWorldToClip, clipped.corners[i], minX, minY, maxX, maxY);
    }
    minX = std::fmax(minX, -1.0f);
    minY = std::fmax(minY, -1.0f);
    maxX = std::fmin(maxX, 1.0f);
    maxY = std::fmin(maxY, 1.0f);
    // Maps clip coordinates from -1..1 to 0..1: an extent from -0.5 to 0.5 becomes x 0.25 and
    // width 0.5.
    out.x = (minX + 1.0f) * 0.5f;
    out.y = (minY + 1.0f) * 0.5f;
    out.width = (maxX - minX) * 0.5f;
    out.height = (maxY - minY) * 0.5f;
    // One axis with some extent is enough for true. AddActiveLocalLights then checks both sizes
    // itself, so a light with one empty axis is skipped there, while a false answer moves the
    // light to the off-screen list.
    return minY < maxY || minX < maxX;
}

// ---- active local lights -------------------------------------------------------------------

namespace
{
struct LocalLightView
{
    Vector3f planeNormal;
    float planeDistance;
    float cameraNear;
    float cameraFar;
    bool shadowsPossible;
};

void AddActiveLocalLight(const ShadowCullData& shadowData, const LocalLightView& view, SharedLightData& light,
                         int localIndex, const Vector4f& sphere, bool shadowFlag, bool visible, const Rectf& rect,
                         float fade, ActiveLights& out)
{
    ActiveLight& active = AppendActiveLight(light, out);
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float r = sphere.w;
    // The depth of the sphere's centre along the view direction, measured from the camera.
    const float c = Dot(view.planeNormal, centre) + view.planeDistance;
    active.visible = visible;
    active.offScreen = !visible;
    active.screenRect = rect;
    active.fade = fade;
    active.localIndex = localIndex;
    const Vector3f position = light.GetWorldPosition();
    active.positionAndRange = Vector4f(position.x, position.y, position.z, light.m_Range);
    float nearest;
    if (light.m_Type == kLightSpot)
    {
        Vector3f points[5];
        SpotPyramid(light, light.m_LocalToWorld, points);
        float smallest = std::numeric_limits<float>::max(), largest = -smallest;
        Vector3f lo = points[0], hi = points[0];
        for (const Vector3f& p : points)
        {
            const float d = Dot(view.planeNormal, p) + view.planeDistance;
            smallest = std::fmin(smallest, d);
            largest = std::fmax(largest, d);
            lo = Vector3f(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
            hi = Vector3f(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
        }
        // The 0.1 percent margins here and on the far test make a light that just touches a plane
        // count as crossing it.
        active.intersectsNear = smallest <= view.cameraNear * 1.001f;
        active.intersectsFar = view.cameraFar * 0.999f <= largest;
        // The light lies inside both its sphere and its pyramid, so the larger of the two nearest
        // depths is the tighter bound.
        nearest = std::fmax(c - r, smallest);
        // A spot wholly beyond the far plane is hidden but keeps its record, so the counts its
        // caller keeps still match the list.
        if (view.cameraFar < nearest)
        {
            active.visible = false;
            active.screenRect = Rectf(0, 0, 0, 0);
        }
        active.bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    }
    else
    {
        nearest = c - r;
        active.bounds = AABB(centre, Vector3f(r, r, r));
        // The test reaches past the sphere itself: a radius of 10 counts as 12.7 on the near and
        // far sides.
        active.intersectsNear = c - 1.27f * r <= view.cameraNear * 1.001f;
        active.intersectsFar = view.cameraFar * 0.999f <= c + 1.27f * r;
    }

    // A mixed light that casts no realtime shadow here is entirely in the lightmaps.
    bool shadowless = !shadowFlag;
    // Even the nearest part of the light is past the shadow distance, so it gets no shadows.
    if (nearest >= shadowData.shadowDistance)
    {
        active.shadowsInRange = false;
        shadowless = true;
    }
    else
    {
        active.shadowsInRange = view.shadowsPossible;
        if (!view.shadowsPossible)
            shadowless = true;
        else if (shadowData.stableFit)
        {
            const float reach = r + shadowData.cullingSphereRadius;
            // Compares squared lengths to avoid a root. This sphere test comes first, and the
            // caster volume is tested just for lights that pass it.
            const bool overlaps = SqrMagnitude(centre - shadowData.cullingSphereCenter) <= reach * reach;
            if (!overlaps || !IsInShadowCasterVolume(shadowData, active.bounds))
            {
                active.shadowsInRange = false;
                shadowless = true;
            }
        }
    }
    // As with the far plane above, the light is hidden by its flag and an empty rectangle while
    // the record stays in place.
    if (active.bakeState == 1 && shadowless)
    {
        active.visible = false;
        active.screenRect = Rectf(0, 0, 0, 0);
    }
}

void AddActiveLocalLights(const ShadowCullData& shadowData, const LocalLightView& view, LocalLightCullData& local,
                          const Vector4f* spheres, ActiveLights& out)
{
    // Fixes the record order: visible spots, visible points, off-screen spots, off-screen points.
    // The counts divide the list into these runs. The visible pass must come first, since it can
    // still append to the off-screen list.
    const int32_t types[2] = {kLightSpot, kLightPoint};
    for (int32_t type : types)
    {
        int64_t& count = type == kLightSpot ? out.visibleSpotCount : out.visiblePointCount;
        for (int32_t k = 0; k < local.visible.size; ++k)
        {
            const int32_t i = local.visible.indices[k];
            SharedLightData& light = *local.lights[size_t(i)];
            if (light.m_Type != type)
                continue;
            const LightScreenRect& rect = local.rects[size_t(i)];
            if (!rect.valid)
            {
                // Near enough to count as visible but with nothing on screen, so the light joins
                // the off-screen list at full strength. There is room, because the jobs put a
                // light in at most one of the two lists.
                local.fades[size_t(local.offScreen.size)] = 1.0f;
                local.offScreen.indices[local.offScreen.size++] = i;
                continue;
            }
            // Negated so that a NaN size is skipped as well. Such a light gets no record and is
            // not counted.
            if (!(rect.width > 1e-5f && rect.height > 1e-5f))
                continue;
            AddActiveLocalLight(shadowData, view, light, i, spheres[i], local.shadowFlags[size_t(i)] != 0, true,
                                Rectf(rect.x, rect.y, rect.width, rect.height), 1.0f, out);
            ++count;
        }
    }
    for (int32_t type : types)
    {
        int64_t& count = type == kLightSpot ? out.offScreenSpotCount : out.offScreenPointCount;
        for (int32_t k = 0; k < local.offScreen.size; ++k)
        {
            const int32_t i = local.offScreen.indices[k];
            SharedLightData& light = *local.lights[size_t(i)];
            if (light.m_Type != type)
                continue;
            // The fade is looked up by list position k, while the light, sphere and flag use the
            // light index i.
            AddActiveLocalLight(shadowData, view, light, i, spheres[i], local.shadowFlags[size_t(i)] != 0, false,
                                Rectf(0, 0, 0, 0), local.fades[size_t(k)], out);
            ++count;
        }
    }
}
} // namespace

// Call once the culling jobs have finished, because it reads the lists their combine step packs,
// and after AddActiveDirectionalLights, which takes the whole record count as its own.
void SetupActiveLocalLights(const ShadowCullData& shadowData, LocalLightCullData& local, const Vector4f* spheres,
                            ActiveLights& out)
{
    LocalLightView view;
    view.planeNormal = shadowData.viewDirection;
    // Makes the dot product with the normal plus this distance a depth from the camera: with the
    // camera at z = 5 looking along +z it is -5, so a point at z = 12 has depth 7.
    view.planeDistance = -Dot(shadowData.viewDirection, shadowData.cameraPosition);
    // Without a camera the projection's own near and far distances stand in.
    view.cameraNear = shadowData.camera ? shadowData.camera->GetNear() : shadowData.projectionNear;
    view.cameraFar = shadowData.camera ? shadowData.camera->GetFar() : shadowData.projectionFar;
    // If shadows end at or before the near plane, no local light can show any.
    view.shadowsPossible = shadowData.shadowDistance > view.cameraNear;
    AddActiveLocalLights(shadowData, view, local, spheres, out);
}
