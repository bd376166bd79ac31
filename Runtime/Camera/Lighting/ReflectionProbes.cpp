/*
 * Chooses and blends the reflection textures that a renderer samples, and renders the probes that
 * are updated at run time. The system copies its registered probes into packed arrays, and
 * GetBlendInfo reads those copies, so a changed probe takes effect only once RebuildProbeData or
 * UpdateProbeData has run. A render request goes into one of two queues: complete updates are all
 * run in the next processing pass, while time-sliced steps are taken one per pass. Either way the
 * faces are drawn into a pooled pair of textures, filtered in two stages, then copied to the
 * probe's own texture or to the caller's target. That last step also refreshes the packed entry
 * and gives the pair back to the pool, so the order draw, filter, finish has to be kept.
 */
#include "Runtime/Camera/Lighting/ReflectionProbes.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapRendering.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/SpookyHash.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// Index: decode values and the blend record; the probe's operations; packing; the blend;
// registration and requests; rendering and finishing; the system's life.

namespace
{
// Null until CreateReflectionProbes runs and again after DestroyReflectionProbes, so callers of
// GetReflectionProbesPtr have to test the result.
ReflectionProbes* s_ReflectionProbes = nullptr;
// A count rather than a flag, so that nested render scopes unwind correctly: the inner one ending
// leaves the outer one still counted.
int s_ProbeRenderDepth = 0;

// Serves twice: as the floor that keeps volumes positive, and so usable as divisors, and as the
// threshold on the squared volume difference in the candidate sorter.
constexpr float kMinVolume = 0.00001f;

// Intensity is folded into all four decode components here, so no separate intensity has to be
// packed or sent to the shader. A null texture is treated as usage mode 0.
Vector4f DecodeValuesOf(const Texture* texture, float intensity)
{
    const bool linear = GetProjectColorSpace() == kLinearColorSpace;
    const Vector4f v = GetTextureDecodeVector(texture ? texture->GetUsageMode() : 0, linear);
    return Vector4f(v.x * intensity, v.y * intensity, v.z * intensity, v.w * intensity);
}

// Falls back to frame 0 when there is no time manager, so requests can still be stamped.
int CurrentFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetFrameCount() : 0;
}

void StoreVector(float* out, const Vector3f& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
} // namespace

void ReflectionProbeBlendInfo::Clear()
{
    // Zeroing the bytes directly means the struct must stay plain data; a member with its own
    // constructor or ownership would be corrupted here.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// ---------------------------------------------------------------------------------------
// The probe's operations

Orvex::Transform& ReflectionProbe::GetTransform() const
{
    return m_GameObject->GetTransform();
}

const char* ReflectionProbe::GetName() const
{
    return m_GameObject->GetName();
}

// Gives the instance ID of the texture that the current mode stands for. A realtime probe reports
// the black cube until its first finished render sets realtimeTextureValid, so a texture that
// exists but holds no result yet is not sampled. Zero means that nothing is available.
int ReflectionProbe::GetTextureID() const
{
    switch (mode)
    {
    case kModeCustom:
        return customTexture.GetInstanceID();
    case kModeRealtime:
        if (realtimeTexture && realtimeTextureValid)
            return realtimeTexture->GetInstanceID();
        if (const Cubemap* black = GetBlackCubeTexture())
            return black->GetInstanceID();
        return 0;
    case kModeBaked:
        return bakedTexture.GetInstanceID();
    default:
        ErrorString(FormatTempString("Unknown probe mode: %d", mode).c_str());
        return 0;
    }
}

Vector4f ReflectionProbe::GetHDRDecodeValues() const
{
    return DecodeValuesOf(PPtr<Texture>::FromInstanceID(GetTextureID()), intensity);
}

Vector3f ReflectionProbe::GetExtents() const
{
    // A negative size component is mirrored instead of giving an inverted box: a boxSize.x of -4
    // yields an extent of 2.
    return Vector3f(std::fabs(boxSize.x), std::fabs(boxSize.y), std::fabs(boxSize.z)) * 0.5f;
}

Vector3f ReflectionProbe::GetBoxCenter() const
{
    // The offset is added in world space, so rotating or scaling the probe's transform does not
    // move the box centre around it.
    return GetTransform().GetPosition() + boxOffset;
}

// Starts a render and returns the frame number of the request. Without force, a probe that is
// still queued keeps its pending request and the earlier frame number is returned, which is what
// lets Update call this repeatedly without piling up work.
int ReflectionProbe::RequestRender(int timeSlicing, PPtr<RenderTexture> target, bool force)
{
    if (queued && !force)
        return lastRequestFrame;
    queued = false;
    // A pair held from an unfinished render goes back to the pool, so the new request begins with
    // its own acquisition.
    if (renderData)
    {
        renderData->free = true;
        renderData = nullptr;
    }
    targetTexture = target;
    ReflectionProbes* system = GetReflectionProbesPtr();
    if (timeSlicing == kNoTimeSlicing)
    {
        needsRender = true;
        // A complete update is queued only for realtime probes; for the other modes this path just
        // raises needsRender.
        if (mode == kModeRealtime && system)
            system->QueueRequest(*this, ReflectionProbeRequest::kCompleteUpdate, 63);
    }
    else if (system)
    {
        // Individual faces give six requests with masks 1, 2, 4, 8, 16 and 32, which together make
        // 63. With the two filter requests that is eight steps, against three when all faces are
        // drawn in one step.
        if (timeSlicing == kIndividualFaces)
            for (int face = 0; face < 6; ++face)
                system->QueueRequest(*this, ReflectionProbeRequest::kRenderFaces, 1 << face);
        else
            system->QueueRequest(*this, ReflectionProbeRequest::kRenderFaces, 63);
        // The filter stages are queued after the faces because the queue is first in, first out,
        // and they work on what the faces have drawn.
        system->QueueRequest(*this, ReflectionProbeRequest::kFirstFilterStage, 63);
        system->QueueRequest(*this, ReflectionProbeRequest::kSecondFilterStageAndFinish, 63);
        queued = true;
    }
    lastRequestFrame = CurrentFrame();
    return lastRequestFrame;
}

// ---------------------------------------------------------------------------------------
// The system: default reflection and packing

ReflectionProbes::ReflectionProbes()
{
    m_DefaultBlendInfo.Clear();
}

ReflectionProbes::~ReflectionProbes()
{
    // The probes are not owned by the system and may outlive it, so their pointers into the pool
    // are cut before the pool is deleted.
    for (ReflectionProbe* probe : m_Probes)
    {
        probe->renderData = nullptr;
        probe->index = -1;
    }
    for (ReflectionProbeRenderData* data : m_RenderDataPool)
        ORVEX_DELETE(data, kMemDefault);
}

void ReflectionProbes::SetDefaultReflection(PPtr<Texture> cubemap, float intensity)
{
    m_DefaultReflection = cubemap;
    m_DefaultReflectionIntensity = intensity;
    // The default is also held in packed form in m_DefaultBlendInfo, so it has to be rebuilt for
    // the new cubemap or intensity to reach any blend.
    RebuildProbeData();
}

// Returns an object instance ID, suitable for PPtr lookup; the packed entries hold the graphics
// texture ID instead, and the two must not be mixed.
int ReflectionProbes::GetDefaultReflectionTextureID() const
{
    if (Texture* texture = m_DefaultReflection)
        return texture->GetInstanceID();
    const Cubemap* black = GetBlackCubeTexture();
    return black ? black->GetInstanceID() : 0;
}

Vector4f ReflectionProbes::GetDefaultReflectionHDRDecode() const
{
    const Texture* texture = PPtr<Texture>::FromInstanceID(GetDefaultReflectionTextureID());
    return DecodeValuesOf(texture, m_DefaultReflectionIntensity);
}

// Repacks everything from the registered probes and the default reflection. Each probe's index is
// assigned afresh here, so an index kept from before this call may name another probe afterwards.
void ReflectionProbes::RebuildProbeData()
{
    m_CubeProbeBoxes.reserve(m_Probes.size());
    m_CubeProbeData.reserve(m_Probes.size());
    m_CardProbeFrames.reserve(m_Probes.size());
    m_CardProbeData.reserve(m_Probes.size());
    // Clearing keeps the capacity, so running this on each Update does not allocate again unless
    // the number of probes has grown.
    m_CubeProbeBoxes.clear();
    m_CubeProbeData.clear();
    m_CardProbeFrames.clear();
    m_CardProbeData.clear();

    m_DefaultBlendInfo.Clear();
    const Texture* reflection = m_DefaultReflection;
    ReflectionProbeBlendEntry entry;
    std::memset(&entry, 0, sizeof(entry));
    const float infinity = std::numeric_limits<float>::infinity();
    // Infinite extents make the default reflection reach everywhere. Its boxProjection stays zero
    // from the memset, so GetBlendInfo does not try to grow this box, where infinite bounds would
    // produce undefined centres.
    for (float& extent : entry.boxExtents)
        extent = infinity;
    entry.textureID = reflection ? reflection->GetTextureID().m_ID : GetBlackCubeTextureID().m_ID;
    const Vector4f decode = DecodeValuesOf(reflection, m_DefaultReflectionIntensity);
    std::memcpy(entry.hdrDecode, &decode, sizeof(entry.hdrDecode));
    // Both slots hold the same entry, so the blend gives the default reflection whatever the
    // weight is. The second slot also serves as the partner when only one probe touches a
    // renderer.
    m_DefaultBlendInfo.probes[0] = entry;
    m_DefaultBlendInfo.probes[1] = entry;
    m_DefaultBlendInfo.weight = 0.0f;

    for (ReflectionProbe* probe : m_Probes)
    {
        // Cube and card probes are counted separately, so index 0 can belong to one of each; an
        // index has meaning only together with the probe's type.
        int index = 0;
        if (probe->type == ReflectionProbe::kTypeCube)
        {
            index = int(m_CubeProbeBoxes.size());
            m_CubeProbeBoxes.emplace_back();
            m_CubeProbeData.emplace_back();
        }
        else if (probe->type == ReflectionProbe::kTypeCard)
        {
            index = int(m_CardProbeFrames.size());
            m_CardProbeFrames.emplace_back();
            m_CardProbeData.emplace_back();
        }
        // The slot must already have been appended, because UpdateProbeData writes only to indices
        // within the arrays.
        UpdateProbeData(*probe, index);
    }
}

// Writes one probe into its packed slot. RebuildProbeData uses it for the full pass and
// FinishProbe for a single probe whose texture has just changed. An index of -1 marks a probe that
// has not been packed or has been removed, and is ignored.
void ReflectionProbes::UpdateProbeData(ReflectionProbe& probe, int index)
{
    if (index == -1)
        return;
    probe.index = index;
    const Texture* texture = PPtr<Texture>::FromInstanceID(probe.GetTextureID());
    const int textureID = texture ? texture->GetTextureID().m_ID : 0;
    if (probe.type == ReflectionProbe::kTypeCube && size_t(index) < m_CubeProbeData.size())
    {
        m_CubeProbeBoxes[size_t(index)] = probe.GetWorldAABB();
        CubeProbeData& data = m_CubeProbeData[size_t(index)];
        // A missing texture is packed as black with a neutral intensity of 1, so readers of the
        // arrays never have to handle an absent texture.
        data.textureID = textureID ? textureID : GetBlackCubeTextureID().m_ID;
        data.hdrDecode = texture ? probe.GetHDRDecodeValues() : DecodeValuesOf(nullptr, 1.0f);
        data.position = probe.GetTransform().GetPosition();
        data.boxProjection = probe.boxProjection ? 1.0f : 0.0f;
        data.importance = probe.importance;
    }
    else if (probe.type == ReflectionProbe::kTypeCard && size_t(index) < m_CardProbeData.size())
    {
        const Orvex::Transform& transform = probe.GetTransform();
        const Matrix4x4f frame = transform.GetLocalToWorldMatrixNoScale();
        const Vector3f scale = transform.GetWorldScaleLossy();
        m_CardProbeFrames[size_t(index)] = CardProbeFrame{frame.GetPosition(), frame.GetAxisZ()};
        CardProbeData& data = m_CardProbeData[size_t(index)];
        // Dividing the axis by the scale turns a dot product into card coordinates: with a scale.x
        // of 4, a point 4 units along the axis gives 1. The floor of 0.01 prevents division by
        // zero on a flattened card and matches the one in RenderCardProbe.
        data.right = frame.GetAxisX() / std::max(scale.x, 0.01f);
        data.up = frame.GetAxisY() / std::max(scale.y, 0.01f);
        data.textureID = textureID ? textureID : GetBlackTextureID().m_ID;
        data.hdrDecode = texture ? probe.GetHDRDecodeValues() : DecodeValuesOf(nullptr, 1.0f);
    }
}

// Blackens only the textures and cube decode values; boxes, positions and importance remain, so
// renderers still select the same probes. The change is temporary and is undone by the
// RebuildProbeData call that follows the render.
void ReflectionProbes::PackProbesAsBlack()
{
    const Vector4f none = DecodeValuesOf(nullptr, 1.0f);
    for (CubeProbeData& data : m_CubeProbeData)
    {
        data.textureID = GetBlackCubeTextureID().m_ID;
        data.hdrDecode = none;
    }
    for (CardProbeData& data : m_CardProbeData)
        data.textureID = GetBlackTextureID().m_ID;
}

// ---------------------------------------------------------------------------------------
// The blend

float ReflectionProbeIntersectionVolume(const AABB& renderer, const AABB& probe)
{
    const Vector3f minA = renderer.GetMin(), maxA = renderer.GetMax();
    const Vector3f minB = probe.GetMin(), maxB = probe.GetMax();
    float volume = 1.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float low = std::max(minA[axis], minB[axis]);
        const float high = std::min(maxA[axis], maxB[axis]);
        // Separated boxes give -1, while boxes that merely touch get through with a zero volume
        // that is then raised to kMinVolume. The sign alone therefore tells whether a probe
        // counts, and a flat renderer with no volume can still pick up a probe.
        if (high < low)
            return -1.0f;
        volume *= high - low;
    }
    return std::max(volume, kMinVolume);
}

namespace
{
float BoxVolume(const AABB& box)
{
    const Vector3f e = box.GetExtent();
    // The floor keeps the result usable as a divisor when the renderer's box is flat in some axis.
    return std::max(kMinVolume, (2.0f * e.x) * (2.0f * e.y) * (2.0f * e.z));
}

// Shared faces count as inside, so two identical boxes are inside each other and the first test
// made by the caller wins.
bool BoxInside(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int axis = 0; axis < 3; ++axis)
        if (innerMin[axis] < outerMin[axis] || innerMax[axis] > outerMax[axis])
            return false;
    return true;
}

struct BlendCandidate
{
    int32_t index;
    float volume;
    int32_t importance;
};

/// The candidate order: importance, then clearly larger overlap, then the nearer box centre.
struct ReflectionProbeBlendInfoSorter
{
    // References only: the sorter must not outlive the renderer box and the box array it was
    // given.
    const AABB& renderer;
    const std::vector<AABB>& boxes;

    bool operator()(const BlendCandidate& a, const BlendCandidate& b) const
    {
        if (a.importance != b.importance)
            return a.importance > b.importance;
        const float difference = a.volume - b.volume;
        // Compares the square to ignore the sign. Volumes 2.000 and 2.002 differ by 0.000004 when
        // squared, below 0.00001, so they count as equal and distance decides; 2.0 and 2.1 give
        // 0.01 and the larger overlap wins.
        if (difference * difference > kMinVolume)
            return a.volume > b.volume;
        const Vector3f centre = renderer.GetCenter();
        return SqrMagnitude(boxes[size_t(a.index)].GetCenter() - centre) <
               SqrMagnitude(boxes[size_t(b.index)].GetCenter() - centre);
    }
};
} // namespace

// Returns the share of the first probe; the second gets one minus it. A volume2 of zero means
// there is no second probe. The more important probe, or failing that the one nested inside the
// other, takes the part of the renderer it covers, and the other takes the rest.
float CalculateProbeBlendWeight(int importance1, const AABB& box1, int importance2, const AABB& box2,
                                const AABB& rendererBox, int usageMode, float volume1, float volume2)
{
    const float rendererVolume = BoxVolume(rendererBox);
    if (volume2 > 0.0f)
    {
        // With a renderer volume of 8 and volume1 of 2, the more important first probe gets 2 / 8
        // = 0.25 and the second supplies the remaining 0.75.
        if (importance1 > importance2)
            return volume1 / rendererVolume;
        // The mirrored case: if the second probe covers 6 of 8, it takes 0.75 and the first is
        // left with 1 - 0.75 = 0.25.
        if (importance2 > importance1)
            return 1.0f - volume2 / rendererVolume;
        if (BoxInside(box1, box2))
            return volume1 / rendererVolume;
        if (BoxInside(box2, box1))
            return 1.0f - volume2 / rendererVolume;
        // Partly overlapping equals share by their overlap alone: volumes 3 and 1 give 0.75,
        // regardless of how much of the renderer neither of them covers.
        return volume1 / (volume1 + volume2);
    }
    // With a single probe, mode 2 lets the uncovered part of the renderer fade to the default
    // reflection in the second slot. The other modes use the probe in full.
    if (usageMode == 2)
        return std::min(1.0f, std::max(0.0f, volume1 / rendererVolume));
    return 1.0f;
}

// Builds the two entries and the weight for one renderer from the packed arrays. A valid anchor
// bypasses the search, otherwise the overlapping probes are sorted and the best two are used. With
// no cube probes or no overlap, the default blend is returned.
ReflectionProbeBlendInfo ReflectionProbes::GetBlendInfo(const AABB& rendererBox, int anchorProbe, int anchorImportance,
                                                        int usageMode) const
{
    if (m_CubeProbeData.empty())
        return m_DefaultBlendInfo;
    dynamic_array<BlendCandidate> candidates(kMemTempAlloc);
    // An anchor index from a stale render node names no packed probe: the renderer blends.
    if (anchorProbe != -1 && anchorProbe >= 0 && size_t(anchorProbe) < m_CubeProbeData.size())
    {
        // The anchor is the only candidate, so the second slot takes the default. Mode 3 then
        // forces a weight of 1, which is why the volume of 1 given here does not influence the
        // result.
        candidates.push_back(BlendCandidate{anchorProbe, 1.0f, anchorImportance});
        usageMode = 3;
    }
    else
    {
        for (size_t i = 0; i < m_CubeProbeBoxes.size(); ++i)
        {
            const float volume = ReflectionProbeIntersectionVolume(rendererBox, m_CubeProbeBoxes[i]);
            if (volume > 0.0f)
                candidates.push_back(BlendCandidate{int32_t(i), volume, m_CubeProbeData[i].importance});
        }
        // The whole list is sorted because slots 0 and 1 are read straight from its front;
        // importance comes first, so a slight overlap with an important probe beats a large one
        // with a lesser probe.
        std::sort(candidates.begin(), candidates.end(), ReflectionProbeBlendInfoSorter{rendererBox, m_CubeProbeBoxes});
        if (candidates.empty())
            return m_DefaultBlendInfo;
    }

    ReflectionProbeBlendInfo blend;
    for (int e = 0; e < 2; ++e)
    {
        ReflectionProbeBlendEntry& entry = blend.probes[e];
        if (size_t(e) >= candidates.size())
        {
            // A single candidate is paired with the default reflection, so the shader constants
            // for both slots are filled.
            entry = m_DefaultBlendInfo.probes[e];
            continue;
        }
        const size_t index = size_t(candidates[size_t(e)].index);
        const AABB& box = m_CubeProbeBoxes[index];
        const CubeProbeData& data = m_CubeProbeData[index];
        StoreVector(entry.boxCenter, box.GetCenter());
        StoreVector(entry.boxExtents, box.GetExtent());
        entry.textureID = data.textureID;
        std::memcpy(entry.hdrDecode, &data.hdrDecode, sizeof(entry.hdrDecode));
        StoreVector(entry.probePosition, data.position);
        entry.boxProjection = data.boxProjection;
    }

    if (usageMode == 3)
        blend.weight = 1.0f;
    else
    {
        const BlendCandidate& first = candidates[0];
        const bool second = candidates.size() > 1;
        // The weight is computed from the packed boxes before any growing below, so the enlarged
        // boxes do not affect how the probes are shared.
        blend.weight = CalculateProbeBlendWeight(
            first.importance, m_CubeProbeBoxes[size_t(first.index)], second ? candidates[1].importance : -1,
            second ? m_CubeProbeBoxes[size_t(candidates[1].index)] : AABB(), rendererBox, usageMode, first.volume,
            second ? candidates[1].volume : 0.0f);
    }

    for (ReflectionProbeBlendEntry& entry : blend.probes)
    {
        if (entry.boxProjection == 0.0f)
            continue;
        // Box projection needs the renderer to lie within the box, so this copy is stretched to
        // contain it. A box from -5 to 5 with a renderer reaching 7 becomes -5 to 7, with centre 1
        // and extent 6. The packed box is untouched and other renderers are unaffected.
        MinMaxAABB grown(AABB(Vector3f(entry.boxCenter[0], entry.boxCenter[1], entry.boxCenter[2]),
                              Vector3f(entry.boxExtents[0], entry.boxExtents[1], entry.boxExtents[2])));
        grown.Encapsulate(rendererBox.GetMin());
        grown.Encapsulate(rendererBox.GetMax());
        StoreVector(entry.boxCenter, (grown.m_Min + grown.m_Max) * 0.5f);
        StoreVector(entry.boxExtents, (grown.m_Max - grown.m_Min) * 0.5f);
    }
    return blend;
}

void SetReflectionProbeConstants(ShaderPropertySheet& sheet, const ReflectionProbeBlendInfo& blend)
{
    struct Names
    {
        int cube, hdr, boxMin, boxMax, position;
    };
    // A local static, so the property names are looked up once, on the first call, and not for
    // every renderer.
    static const Names s_Names[2] = {
        {FastPropertyName("orvex_SpecCube0").index, FastPropertyName("orvex_SpecCube0_HDR").index,
         FastPropertyName("orvex_SpecCube0_BoxMin").index, FastPropertyName("orvex_SpecCube0_BoxMax").index,
         FastPropertyName("orvex_SpecCube0_ProbePosition").index},
        {FastPropertyName("orvex_SpecCube1").index, FastPropertyName("orvex_SpecCube1_HDR").index,
         FastPropertyName("orvex_SpecCube1_BoxMin").index, FastPropertyName("orvex_SpecCube1_BoxMax").index,
         FastPropertyName("orvex_SpecCube1_ProbePosition").index},
    };
    for (int e = 0; e < 2; ++e)
    {
        const ReflectionProbeBlendEntry& entry = blend.probes[e];
        const Names& names = s_Names[e];
        const Vector3f centre(entry.boxCenter[0], entry.boxCenter[1], entry.boxCenter[2]);
        const Vector3f extents(entry.boxExtents[0], entry.boxExtents[1], entry.boxExtents[2]);
        const Vector3f low = centre - extents, high = centre + extents;
        // The two weights sum to one: a blend weight of 0.75 sends 0.75 for the first cube and
        // 0.25 for the second. They travel in the w component of the box minimum.
        const float weight = e == 0 ? blend.weight : 1.0f - blend.weight;
        sheet.SetTextureEnv(names.cube, entry.textureID, kTexDimCUBE);
        sheet.SetVector(names.hdr, Vector4f(entry.hdrDecode[0], entry.hdrDecode[1], entry.hdrDecode[2], entry.hdrDecode[3]), 0);
        sheet.SetVector(names.boxMin, Vector4f(low.x, low.y, low.z, weight), 0);
        sheet.SetVector(names.boxMax, Vector4f(high.x, high.y, high.z, 1.0f), 0);
        // The w component carries the box projection switch, 1 or 0, as packed by UpdateProbeData.
        sheet.SetVector(names.position, Vector4f(entry.probePosition[0], entry.probePosition[1], entry.probePosition[2],
                                                 entry.boxProjection),
                        0);
    }
}

// ---------------------------------------------------------------------------------------
// Registration and requests

void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    // Adding a probe twice has no effect, so the packed arrays get one slot per probe. The new
    // probe has no slot until the next rebuild.
    if (!IsRegistered(probe))
        m_Probes.push_back(&probe);
}

// Cuts every tie between the system and the probe: the list entry, the queued requests and the
// pooled textures, which become reusable. Packed slots are left as they are until the next
// rebuild.
void ReflectionProbes::RemoveProbe(ReflectionProbe& probe)
{
    m_Probes.erase(std::remove(m_Probes.begin(), m_Probes.end(), &probe), m_Probes.end());
    // Queued requests would outlive the probe.
    const auto ofProbe = [&](const ReflectionProbeRequest& request) { return request.probe == &probe; };
    m_ImmediateRequests.erase(std::remove_if(m_ImmediateRequests.begin(), m_ImmediateRequests.end(), ofProbe),
                              m_ImmediateRequests.end());
    m_TimeSlicedRequests.erase(std::remove_if(m_TimeSlicedRequests.begin(), m_TimeSlicedRequests.end(), ofProbe),
                               m_TimeSlicedRequests.end());
    if (probe.renderData)
        probe.renderData->free = true;
    probe.renderData = nullptr;
    probe.queued = false;
    probe.index = -1;
}

bool ReflectionProbes::IsRegistered(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

ReflectionProbe* ReflectionProbes::FindProbe(const GameObject& gameObject) const
{
    for (ReflectionProbe* probe : m_Probes)
        if (&probe->GetGameObject() == &gameObject)
            return probe;
    return nullptr;
}

// Unregistered probes are refused because a request holds a bare pointer, and RemoveProbe is what
// clears such pointers from the queues.
void ReflectionProbes::QueueRequest(ReflectionProbe& probe, int type, int faceMask)
{
    if (!IsRegistered(probe))
        return;
    const ReflectionProbeRequest request{&probe, type, faceMask};
    if (type != ReflectionProbeRequest::kCompleteUpdate)
        m_TimeSlicedRequests.push_back(request);
    else if (std::none_of(m_ImmediateRequests.begin(), m_ImmediateRequests.end(),
                          [&](const ReflectionProbeRequest& r) { return r.probe == &probe && r.type == type; }))
        m_ImmediateRequests.push_back(request);
    probe.queued = true;
}

// The order matters: requests are made first, then the arrays are repacked with current positions
// and settings, and only then are renders run, because those renders sample the packed data.
void ReflectionProbes::Update()
{
    for (ReflectionProbe* probe : m_Probes)
        if (probe->refreshMode == 1 && probe->mode == ReflectionProbe::kModeRealtime)
            probe->RequestRender(probe->timeSlicingMode, PPtr<RenderTexture>(), false);
    RebuildProbeData();
    ProcessRequests();
}

// Runs all immediate requests and at most one time-sliced step. If realtime probes are turned off
// in the quality settings it returns before touching the queues, so pending requests wait there
// until they are enabled.
bool ReflectionProbes::ProcessRequests()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool enabled = quality && quality->GetCurrent().realtimeReflectionProbes;
    m_RealtimeProbesEnabledState = enabled ? 1 : 0;
    if (!enabled)
        return false;
    bool finished = false;
    // A render may queue again (a callback requesting a probe): run what was queued before.
    std::vector<ReflectionProbeRequest> immediate;
    immediate.swap(m_ImmediateRequests);
    for (const ReflectionProbeRequest& request : immediate)
    {
        ProcessRequest(request);
        finished |= request.type == ReflectionProbeRequest::kSecondFilterStageAndFinish;
    }
    // One step per call spreads the cost, and the queue is shared: two probes that each need three
    // steps take six calls, the first finishing before the second starts.
    if (!m_TimeSlicedRequests.empty())
    {
        const ReflectionProbeRequest request = m_TimeSlicedRequests.front();
        m_TimeSlicedRequests.pop_front();
        ProcessRequest(request);
        finished |= request.type == ReflectionProbeRequest::kSecondFilterStageAndFinish;
    }
    return finished;
}

void ReflectionProbes::ProcessRequest(const ReflectionProbeRequest& request)
{
    ReflectionProbe& probe = *request.probe;
    switch (request.type)
    {
    case ReflectionProbeRequest::kRenderFaces:
        RenderProbeFaces(probe, request.faceMask);
        break;
    case ReflectionProbeRequest::kFirstFilterStage:
        RunFilterStage(probe, false);
        break;
    case ReflectionProbeRequest::kSecondFilterStageAndFinish:
        RunFilterStage(probe, true);
        FinishProbe(probe);
        break;
    case ReflectionProbeRequest::kCompleteUpdate:
    {
        const RenderSettings* settings = GetRenderSettingsPtr();
        const int bounces = settings ? settings->GetReflectionBounces() : 1;
        // Each round finishes the probe, which publishes its texture and repacks it, so the
        // following round can reflect the result of the one before. Finishing also releases the
        // texture pair, and the next round acquires one again.
        for (int bounce = 0; bounce < bounces; ++bounce)
        {
            RenderProbeFaces(probe, 63);
            RunFilterStage(probe, false);
            RunFilterStage(probe, true);
            FinishProbe(probe);
        }
        break;
    }
    default:
        break;
    }
}

// Filters the pair in two steps that can be queued separately. It does nothing without render data
// or without mip levels, so platforms where the textures have no mips go straight from drawing to
// finishing.
void ReflectionProbes::RunFilterStage(ReflectionProbe& probe, bool second)
{
    const ReflectionProbeRenderData* data = probe.renderData;
    if (!data || !data->a || !data->a->HasMipMap())
        return;
    if (second)
        RenderReflectionCubemap(data->a, data->b, kCubeFilterBHoldsPreviousLevel, 63, 2, -1, true);
    else
        RenderReflectionCubemap(data->a, data->b, kCubeFilterBHoldsPreviousLevel, 63, 1, 1, false);
}

// ---------------------------------------------------------------------------------------
// Rendering and finishing

bool ReflectionProbeTexturesHaveMips()
{
    const GfxDevice* device = GetGfxDeviceUnchecked();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // OpenGL ES 2.0 needs shader support for choosing a mip level, so that capability decides
    // there. On other devices the shader level does, and it has to exceed 20.
    if (device && device->GetRenderer() == kGfxRendererOpenGLES20)
        return caps.gles.hasShaderTextureLOD;
    return caps.shaderLevel > 20;
}

// Makes a texture from the probe's own settings. AcquireRenderData reuses textures by a key, so a
// new probe setting that is used here must also enter that key, or a probe could be given textures
// of the wrong kind.
RenderTexture* CreateProbeTexture(const ReflectionProbe& probe, bool mipMaps)
{
    GfxDevice& device = GetGfxDevice();
    const bool linear = GetProjectColorSpace() == kLinearColorSpace;
    auto* texture = static_cast<RenderTexture*>(
        Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetHideFlags(61);
    texture->SetName(probe.GetName());
    texture->SetWidth(probe.resolution);
    texture->SetHeight(probe.resolution);
    texture->SetColorFormat(probe.hdr ? device.GetDefaultHDRRTFormat() : device.GetDefaultRTFormat());
    texture->SetDepthFormat(0);
    texture->SetDimension(probe.type == ReflectionProbe::kTypeCube ? kTexDimCUBE : kTexDim2D);
    // The sRGB conversion applies only to low-range textures in linear colour space; HDR textures
    // hold linear values already.
    texture->SetSRGBReadWrite(linear && !probe.hdr);
    texture->SetMipMap(mipMaps);
    // Automatic mips are off because the lower levels are produced by the filter stages, which run
    // after the faces are drawn.
    texture->SetGenerateMips(false);
    texture->AwakeAfterLoad(4);
    if (mipMaps)
        texture->SetFilterMode(2);
    texture->SetAnisoLevel(0);
    // Created last, once size, format and dimension are set.
    texture->Create();
    return texture;
}

// Finds a free pair of matching textures or makes a new one, and attaches it to the probe. Pairs
// are never shared between two renders in progress: one is taken only while marked free and stays
// taken until finished, replaced or released with its probe.
ReflectionProbeRenderData& ReflectionProbes::AcquireRenderData(ReflectionProbe& probe)
{
    const bool linear = GetProjectColorSpace() == kLinearColorSpace;
    const uint64_t deviceKey = uint64_t(uint32_t(GetGfxDevice().GetDeviceHashKey()));
    const int32_t type = probe.type, resolution = probe.resolution, colorSpace = GetProjectColorSpace();
    const uint8_t hdr = probe.hdr ? 1 : 0, sRGB = (linear && !probe.hdr) ? 1 : 0;
    uint64_t key[2] = {0, 0};
    // Each call takes the current key as its seed and writes the new one back, so the final key
    // depends on all the fields and on their order.
    SpookyHash::Hash128(&deviceKey, sizeof(deviceKey), &key[0], &key[1]);
    SpookyHash::Hash128(&type, sizeof(type), &key[0], &key[1]);
    SpookyHash::Hash128(&resolution, sizeof(resolution), &key[0], &key[1]);
    SpookyHash::Hash128(&hdr, sizeof(hdr), &key[0], &key[1]);
    SpookyHash::Hash128(&colorSpace, sizeof(colorSpace), &key[0], &key[1]);
    SpookyHash::Hash128(&sRGB, sizeof(sRGB), &key[0], &key[1]);

    for (ReflectionProbeRenderData* data : m_RenderDataPool)
        if (data->free && data->key[0] == key[0] && data->key[1] == key[1])
        {
            data->free = false;
            probe.renderData = data;
            return *data;
        }
    auto* data = ORVEX_NEW(ReflectionProbeRenderData, kMemDefault)();
    data->key[0] = key[0];
    data->key[1] = key[1];
    const bool mips = ReflectionProbeTexturesHaveMips();
    data->a = CreateProbeTexture(probe, mips);
    data->b = CreateProbeTexture(probe, mips);
    m_RenderDataPool.push_back(data);
    probe.renderData = data;
    return *data;
}

// Draws the given faces into the probe's pair. The pair is acquired on the first step and kept for
// later ones, so faces drawn over several passes end up in the same texture.
void ReflectionProbes::RenderProbeFaces(ReflectionProbe& probe, int faceMask)
{
    ReflectionProbeRenderData& data = probe.renderData ? *probe.renderData : AcquireRenderData(probe);
    const RenderSettings* settings = GetRenderSettingsPtr();
    const int bounces = settings ? settings->GetReflectionBounces() : 1;
    if (bounces == 1)
    {
        // One bounce: no probe sees another probe's reflection.
        PackProbesAsBlack();
        RenderProbe(data, &probe, faceMask, probe.occlusionCulling);
        // Puts the real textures back at once, before any renderer outside this probe render can
        // read the black entries.
        RebuildProbeData();
    }
    else
        RenderProbe(data, &probe, faceMask, probe.occlusionCulling);
}

void ReflectionProbes::RenderProbe(ReflectionProbeRenderData& data, ReflectionProbe* probe, int faceMask,
                                   bool occlusionCulling)
{
    if (!probe || probe->type == ReflectionProbe::kTypeCube)
        RenderCubeProbe(probe, data.a, faceMask, occlusionCulling);
    else if (probe->type == ReflectionProbe::kTypeCard)
        RenderCardProbe(*probe, data.a, occlusionCulling);
}

namespace
{
/// The sky alone: no object passes.
void CullEverything(const SceneNode*, const AABB*, IndexList& list, void*)
{
    // An empty list leaves only the camera's clear, so the skybox is what ends up in the cubemap.
    list.size = 0;
}

/// Swaps the quality level's shadow distance for the probe's while it lives.
struct ShadowDistanceSwap
{
    explicit ShadowDistanceSwap(float distance) : quality(GetQualitySettingsPtr())
    {
        if (!quality)
            return;
        // The old value is stored before the change and restored by the destructor, so early
        // returns also put it back. The swap must live across the render call, since the setting
        // is global to the quality level.
        saved = quality->GetShadowDistance();
        quality->SetShadowDistance(distance);
    }
    ~ShadowDistanceSwap()
    {
        if (quality)
            quality->SetShadowDistance(saved);
    }
    ShadowDistanceSwap(const ShadowDistanceSwap&) = delete;
    ShadowDistanceSwap& operator=(const ShadowDistanceSwap&) = delete;
    QualitySettings* quality;
    float saved = 0.0f;
};

/// The background in 8-bit channels with alpha 255, as the probe's camera clears to it.
ColorRGBAf OpaqueBackground(const ColorRGBAf& color)
{
    ColorRGBA32 bytes(color);
    // The alpha of the probe's colour is ignored: a background with alpha 0 still clears to 1.
    bytes.a = 255;
    return ColorRGBAf(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, 1.0f);
}

void ApplyProbeCameraSettings(Camera& camera, const ReflectionProbe& probe)
{
    camera.SetNear(probe.nearClip);
    camera.SetFar(probe.farClip);
    camera.SetClearFlags(uint32_t(probe.clearFlags));
    camera.SetBackgroundColor(OpaqueBackground(probe.backgroundColor));
    camera.SetCullingMask(probe.cullingMask);
}
} // namespace

// Draws the chosen faces from the probe's position with axis-aligned orientation, whatever the
// probe's rotation. A null probe means that only the sky is drawn, from the origin.
void ReflectionProbes::RenderCubeProbe(ReflectionProbe* probe, RenderTexture* target, int faceMask,
                                       bool occlusionCulling)
{
    if (!target)
        return;
    // The flag is true only when all six faces are about to be redrawn. During individual-face
    // updates it is false, so the faces drawn in earlier steps are kept.
    if (target->IsCreated())
        RenderTexture::DiscardContents(target, faceMask == 63, true);
    Camera* camera = GetProbeCamera();
    if (!camera)
        return;
    Orvex::Transform& transform = camera->GetGameObject().GetTransform();
    // The camera is shared with card probes, which leave it rotated and orthographic, so both are
    // reset here.
    transform.SetRotation(Quaternionf::Identity());
    camera->SetOrthographic(false);
    // Held until the function returns, so that GetReflectionProbeRenderDepth is above zero during
    // the camera's render.
    const ReflectionProbeRenderScope depth;
    if (probe)
    {
        transform.SetPosition(probe->GetTransform().GetPosition());
        const ShadowDistanceSwap shadows(probe->shadowDistance);
        ApplyProbeCameraSettings(*camera, *probe);
        camera->SetAspect(1.0f);
        camera->SetOcclusionCulling(occlusionCulling);
        camera->RenderToCubemap(target, faceMask);
    }
    else
    {
        transform.SetPosition(Vector3f(0, 0, 0));
        camera->SetClearFlags(Camera::kSkybox);
        camera->SetAspect(1.0f);
        camera->RenderToCubemap(target, faceMask, &CullEverything, nullptr);
    }
}

// Renders a flat card with an orthographic camera that is placed so the view matches the card's
// rectangle exactly.
void ReflectionProbes::RenderCardProbe(ReflectionProbe& probe, RenderTexture* target, bool occlusionCulling)
{
    Camera* camera = GetProbeCamera();
    if (!camera || !target)
        return;
    const Orvex::Transform& probeTransform = probe.GetTransform();
    const Matrix4x4f frame = probeTransform.GetLocalToWorldMatrixNoScale();
    const Vector3f lossy = probeTransform.GetWorldScaleLossy();
    // The same floor as in UpdateProbeData, so the rendered area and the packed axes agree; it
    // also keeps the aspect ratio from dividing by zero.
    const float sx = std::max(lossy.x, 0.01f), sy = std::max(lossy.y, 0.01f);

    // Looking along minus the third column, minus the second column up.
    const Vector3f forward = Normalize(-frame.GetAxisZ());
    // For an unrotated card, forward is (0, 0, -1), right comes out as (1, 0, 0) and up as (0, -1,
    // 0). Building up from the other two keeps the three axes perpendicular.
    const Vector3f right = Normalize(Cross(-frame.GetAxisY(), forward));
    const Vector3f up = Cross(forward, right);
    Matrix3x3f rotation;
    for (int row = 0; row < 3; ++row)
    {
        rotation.Get(row, 0) = right[row];
        rotation.Get(row, 1) = up[row];
        rotation.Get(row, 2) = forward[row];
    }
    Orvex::Transform& transform = camera->GetGameObject().GetTransform();
    // The camera is moved back by the near distance so that its near plane falls on the card: with
    // a nearClip of 0.3 it sits at 0.3 along the axis and looks back towards 0.
    transform.SetPosition(frame.GetPosition() + frame.GetAxisZ() * probe.nearClip);
    transform.SetRotation(RotationMatrixToQuaternion(rotation));

    const ShadowDistanceSwap shadows(probe.shadowDistance);
    ApplyProbeCameraSettings(*camera, probe);
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    camera->SetOrthographic(true);
    // The orthographic size is half the view height, so a scale of 4 by 2 gives size 2 and aspect
    // 2, a view reaching 4 to each side and 2 up and down.
    camera->SetOrthographicSize(sy);
    camera->SetAspect(sx / sy);
    camera->SetOcclusionCulling(occlusionCulling);
    camera->SetTargetTexture(target);
    camera->StandaloneRender(kRenderFlagSetTarget, nullptr, "");
}

// Publishes the filtered result and closes the render. With a target texture the result goes there
// and the probe's own texture is destroyed; otherwise that texture is created when first needed
// and filled.
void ReflectionProbes::FinishProbe(ReflectionProbe& probe)
{
    ReflectionProbeRenderData& data = probe.renderData ? *probe.renderData : AcquireRenderData(probe);
    if (RenderTexture* target = probe.targetTexture)
    {
        // Both sources are the same texture, so the blend amounts to a copy into the target.
        CubemapBlend(data.a, data.a, target, 1.0f);
        if (probe.realtimeTexture)
        {
            DestroyObjectImmediate(probe.realtimeTexture);
            probe.realtimeTexture = nullptr;
        }
    }
    else
    {
        if (!probe.realtimeTexture)
            probe.realtimeTexture = CreateProbeTexture(probe, ReflectionProbeTexturesHaveMips());
        // Copying into a separate texture lets the pooled pair be reused and, with several
        // bounces, lets the probe be sampled while its pair is being drawn again.
        CubemapBlend(data.a, data.a, probe.realtimeTexture, 1.0f);
        probe.realtimeTextureValid = true;
        probe.queued = false;
        probe.lastRenderFrame = CurrentFrame();
    }
    // The packed entry still names the previous texture or black; without this, later renders in
    // the same pass would not see the new result.
    UpdateProbeData(probe, probe.index);
    probe.needsRender = false;
    // Released only after the copy, because from here on another probe may take the pair and draw
    // over it.
    data.free = true;
    probe.renderData = nullptr;
}

// Creates the camera on first use and keeps it for all later probe renders. It is disabled so that
// it draws only when explicitly told to.
Camera* ReflectionProbes::GetProbeCamera()
{
    if (m_ProbeCamera)
        return m_ProbeCamera;
    GameObject& gameObject = CreateGameObjectWithHideFlags("Reflection Probes Camera", true, 61, "Camera", nullptr);
    m_ProbeCamera = static_cast<Camera*>(gameObject.FindComponentOfExactClass(ClassID(Camera)));
    if (m_ProbeCamera)
        m_ProbeCamera->SetEnabled(false);
    return m_ProbeCamera;
}

// ---------------------------------------------------------------------------------------
// The system's life and the probe-render depth

void CreateReflectionProbes()
{
    // A repeated call keeps the existing system along with its registered probes.
    if (!s_ReflectionProbes)
        s_ReflectionProbes = ORVEX_NEW(ReflectionProbes, kMemDefault)();
}

void DestroyReflectionProbes()
{
    ORVEX_DELETE(s_ReflectionProbes, kMemDefault);
    s_ReflectionProbes = nullptr;
}

ReflectionProbes* GetReflectionProbesPtr()
{
    return s_ReflectionProbes;
}

int GetReflectionProbeRenderDepth()
{
    // Zero means that no scope is open, so a caller can tell a probe's render from an ordinary
    // one.
    return s_ProbeRenderDepth;
}

ReflectionProbeRenderScope::ReflectionProbeRenderScope()
{
    // Paired with the destructor, so the count is restored on every way out of the enclosing
    // block.
    ++s_ProbeRenderDepth;
}

ReflectionProbeRenderScope::~ReflectionProbeRenderScope()
{
    --s_ProbeRenderDepth;
}
