#pragma once
// ReflectionProbes: the process-wide environment reflection every renderer samples. The
// render settings hand it the scene's default reflection; registered probes are packed into
// per-probe arrays that the render loops read, blended per renderer, and, when realtime,
// rendered into cubes through a queue of requests processed once per frame.
//
// Index: the blend record; ReflectionProbe (what the system reads of a probe and keeps on it);
// the render data, requests and the system; the probe-render depth.
//
// No probe component exists in this engine: in the player the probe list stays empty and
// every renderer takes the default blend record.
#include <cstdint>
#include <deque>
#include <vector>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"

class Texture;
class RenderTexture;
class Camera;
namespace Orvex
{
class GameObject;
class Transform;
}
using Orvex::GameObject;

/// One probe of a blend record, as the shaders get it.
struct ReflectionProbeBlendEntry
{
    float boxCenter[3];
    float boxExtents[3];
    int32_t textureID;
    float hdrDecode[4];
    float probePosition[3];
    float boxProjection;
};

/// Two probe entries and the weight of the first.
struct ReflectionProbeBlendInfo
{
    ReflectionProbeBlendEntry probes[2];
    float weight;

    /// Every word 0.
    void Clear();
};
static_assert(sizeof(ReflectionProbeBlendEntry) == 60 && sizeof(ReflectionProbeBlendInfo) == 124,
              "the record is compared and copied as bytes");

/// Packed per cube probe.
struct CubeProbeData
{
    int32_t textureID;
    Vector4f hdrDecode;
    Vector3f position;
    float boxProjection;
    int32_t importance;
};
/// Packed per card probe: where it stands and where it looks.
struct CardProbeFrame
{
    Vector3f position;
    Vector3f forward;
};
struct CardProbeData
{
    Vector3f right;
    Vector3f up;
    int32_t textureID;
    Vector4f hdrDecode;
};

struct ReflectionProbeRenderData;

/// A reflection probe as the system reads it. The probe component is not part of this engine;
/// whatever stands for it fills these members and registers with the system.
class ReflectionProbe
{
public:
    enum Type
    {
        kTypeCube = 0,
        kTypeCard = 1,
    };
    enum Mode
    {
        kModeBaked = 0,
        kModeRealtime = 1,
        kModeCustom = 2,
    };
    enum TimeSlicing
    {
        kAllFacesAtOnce = 0,
        kIndividualFaces = 1,
        kNoTimeSlicing = 2,
    };

    explicit ReflectionProbe(GameObject& gameObject) : m_GameObject(&gameObject) {}

    GameObject& GetGameObject() const { return *m_GameObject; }
    Orvex::Transform& GetTransform() const;
    const char* GetName() const;

    /// Mode 2 the custom texture, 1 the realtime texture once rendered (else the black cube),
    /// 0 the baked texture; "Unknown probe mode: %d" and 0 for any other mode.
    int GetTextureID() const;
    /// Decode values of that texture, scaled by the intensity.
    Vector4f GetHDRDecodeValues() const;
    /// |box size| / 2 per axis.
    Vector3f GetExtents() const;
    /// World position plus the (unrotated) box offset.
    Vector3f GetBoxCenter() const;
    AABB GetWorldAABB() const { return AABB(GetBoxCenter(), GetExtents()); }
    /// Queues a render of the probe; the frame of its last request.
    int RequestRender(int timeSlicing, PPtr<RenderTexture> target, bool force);

    // What the system reads.
    int32_t type = kTypeCube;
    int32_t mode = kModeBaked;
    int32_t refreshMode = 0; ///< 1 every frame
    int32_t timeSlicingMode = kAllFacesAtOnce;
    int32_t resolution = 128;
    int32_t importance = 1;
    Vector3f boxSize = Vector3f(10, 10, 10);
    Vector3f boxOffset = Vector3f(0, 0, 0);
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float shadowDistance = 100.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    int32_t clearFlags = 1;
    ColorRGBAf backgroundColor = ColorRGBAf(0.192f, 0.302f, 0.475f, 0.0f);
    PPtr<Texture> bakedTexture;
    PPtr<Texture> customTexture;
    float intensity = 1.0f;
    bool hdr = true;
    bool boxProjection = false;
    bool occlusionCulling = true;

    // What the system keeps on the probe.
    RenderTexture* realtimeTexture = nullptr;
    bool realtimeTextureValid = false;
    bool queued = false;
    int lastRenderFrame = -1;
    int lastRequestFrame = -1;
    int index = -1;
    bool needsRender = false;
    ReflectionProbeRenderData* renderData = nullptr;
    PPtr<RenderTexture> targetTexture;

private:
    GameObject* m_GameObject;
};

/// One render-texture set, reused between probes of the same format key.
struct ReflectionProbeRenderData
{
    uint64_t key[2] = {0, 0};
    bool free = false;
    RenderTexture* a = nullptr; ///< the camera renders into it
    RenderTexture* b = nullptr; ///< the filters' second cube
};

struct ReflectionProbeRequest
{
    enum Type
    {
        kRenderFaces = 0,
        kFirstFilterStage = 1,
        kSecondFilterStageAndFinish = 2,
        kCompleteUpdate = 3,
    };
    ReflectionProbe* probe;
    int32_t type;
    int32_t faceMask;
};

class ReflectionProbes
{
public:
    ReflectionProbes();
    ~ReflectionProbes();
    ReflectionProbes(const ReflectionProbes&) = delete;
    ReflectionProbes& operator=(const ReflectionProbes&) = delete;

    /// Stores both, then rebuilds the packed data and the default blend record.
    void SetDefaultReflection(PPtr<Texture> cubemap, float intensity);
    /// The default reflection's instance ID when it resolves, else the built-in black cube's
    /// (0 when there is none).
    int GetDefaultReflectionTextureID() const;
    /// Decode values of that texture, scaled by the default intensity.
    Vector4f GetDefaultReflectionHDRDecode() const;
    float GetDefaultReflectionIntensity() const { return m_DefaultReflectionIntensity; }
    ReflectionProbeBlendInfo GetDefaultBlendInfo() const { return m_DefaultBlendInfo; }
    /// The two most suitable cube probes around the renderer's box and the first's weight; an
    /// anchor probe index (not -1) stands alone with weight 1. The default record without
    /// cube probes or overlap.
    ReflectionProbeBlendInfo GetBlendInfo(const AABB& rendererBox, int anchorProbe, int anchorImportance,
                                          int usageMode) const;
    void RebuildProbeData();
    void UpdateProbeData(ReflectionProbe& probe, int index);
    /// One frame of probe work: every-frame realtime probes request, the data is repacked, the
    /// queued requests run.
    void Update();
    /// False while "realtimeReflectionProbes" is off (the requests stay queued); else true when a
    /// request that finishes a time-sliced probe ran.
    bool ProcessRequests();
    /// The hidden render camera, made on first use.
    Camera* GetProbeCamera();

    // Registration (the probes' owner calls these).
    void AddProbe(ReflectionProbe& probe);
    /// Also drops the probe's queued requests and frees its render data.
    void RemoveProbe(ReflectionProbe& probe);
    bool IsRegistered(const ReflectionProbe& probe) const;
    /// The registered probe on the GameObject, or null.
    ReflectionProbe* FindProbe(const GameObject& gameObject) const;
    /// Types 0-2 go to the time-sliced queue, type 3 once per probe to the immediate list.
    void QueueRequest(ReflectionProbe& probe, int type, int faceMask);

    const std::vector<ReflectionProbe*>& GetProbes() const { return m_Probes; }
    const std::vector<AABB>& GetCubeProbeBoxes() const { return m_CubeProbeBoxes; }
    const std::vector<CubeProbeData>& GetCubeProbeData() const { return m_CubeProbeData; }
    const std::vector<CardProbeFrame>& GetCardProbeFrames() const { return m_CardProbeFrames; }
    const std::vector<CardProbeData>& GetCardProbeData() const { return m_CardProbeData; }
    const std::vector<ReflectionProbeRenderData*>& GetRenderDataPool() const { return m_RenderDataPool; }
    size_t GetImmediateRequestCount() const { return m_ImmediateRequests.size(); }
    size_t GetTimeSlicedRequestCount() const { return m_TimeSlicedRequests.size(); }
    int GetRealtimeProbesEnabledState() const { return m_RealtimeProbesEnabledState; }

    ReflectionProbeRenderData& AcquireRenderData(ReflectionProbe& probe);
    void FinishProbe(ReflectionProbe& probe);

private:
    void ProcessRequest(const ReflectionProbeRequest& request);
    void RenderProbeFaces(ReflectionProbe& probe, int faceMask);
    void RunFilterStage(ReflectionProbe& probe, bool second);
    void RenderProbe(ReflectionProbeRenderData& data, ReflectionProbe* probe, int faceMask, bool occlusionCulling);
    void RenderCubeProbe(ReflectionProbe* probe, RenderTexture* target, int faceMask, bool occlusionCulling);
    void RenderCardProbe(ReflectionProbe& probe, RenderTexture* target, bool occlusionCulling);
    void PackProbesAsBlack();

    PPtr<Texture> m_DefaultReflection;
    float m_DefaultReflectionIntensity = 1.0f;
    Camera* m_ProbeCamera = nullptr;
    std::vector<ReflectionProbe*> m_Probes;
    int m_RealtimeProbesEnabledState = -1;
    std::vector<ReflectionProbeRenderData*> m_RenderDataPool;
    std::vector<ReflectionProbeRequest> m_ImmediateRequests;
    std::deque<ReflectionProbeRequest> m_TimeSlicedRequests;
    std::vector<AABB> m_CubeProbeBoxes;
    std::vector<CubeProbeData> m_CubeProbeData;
    std::vector<CardProbeFrame> m_CardProbeFrames;
    std::vector<CardProbeData> m_CardProbeData;
    ReflectionProbeBlendInfo m_DefaultBlendInfo;
};

class ShaderPropertySheet;
/// The record into the sheet: "orvex_SpecCube0"/"1" (cube textures), their "_HDR" decode values,
/// "_BoxMin" = centre - extents (w: the entry's weight, 1 - weight for the second), "_BoxMax" =
/// centre + extents (w 1) and "_ProbePosition" (w: box projection).
void SetReflectionProbeConstants(ShaderPropertySheet& sheet, const ReflectionProbeBlendInfo& blend);

/// A new render texture for the probe: its resolution, the device's default (HDR) format, no
/// depth, cube or 2D by type, manual mips when asked; created at once.
RenderTexture* CreateProbeTexture(const ReflectionProbe& probe, bool mipMaps);
/// Whether probe textures get mip maps on this device.
bool ReflectionProbeTexturesHaveMips();
/// The intersection volume of two boxes: -1 apart, else at least 0.00001 (touching counts).
float ReflectionProbeIntersectionVolume(const AABB& renderer, const AABB& probe);
/// The first entry's weight of a blend.
float CalculateProbeBlendWeight(int importance1, const AABB& box1, int importance2, const AABB& box2,
                                const AABB& rendererBox, int usageMode, float volume1, float volume2);

void CreateReflectionProbes();
void DestroyReflectionProbes();
/// Null before the render settings' class start-up and after its clean-up.
ReflectionProbes* GetReflectionProbesPtr();

/// Above 0 while a reflection probe renders: the sky then stays unlit by the sun.
int GetReflectionProbeRenderDepth();
/// Raises the probe-render depth for its lifetime: a probe render holds one around its camera.
struct ReflectionProbeRenderScope
{
    ReflectionProbeRenderScope();
    ~ReflectionProbeRenderScope();
    ReflectionProbeRenderScope(const ReflectionProbeRenderScope&) = delete;
    ReflectionProbeRenderScope& operator=(const ReflectionProbeRenderScope&) = delete;
};
