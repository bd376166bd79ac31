#pragma once
// ReflectionProbes: the process-wide environment reflection every renderer samples. The
// render settings hand it the scene's default reflection; the blend record of a renderer
// without cube probes around it is the default one (the sky twice, infinite boxes, weight 0).
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"

class Texture;
class AABB;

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

/// Two probe entries and the weight of the first; cleared, every word is 0.
struct ReflectionProbeBlendInfo
{
    ReflectionProbeBlendEntry probes[2];
    float weight;
};
static_assert(sizeof(ReflectionProbeBlendEntry) == 60 && sizeof(ReflectionProbeBlendInfo) == 124,
              "the record is compared and copied as bytes");

void ClearReflectionProbeBlendInfo(ReflectionProbeBlendInfo& info);

class ReflectionProbes
{
public:
    ReflectionProbes();

    /// Stores both, then rebuilds the packed data and the default blend record.
    void SetDefaultReflection(PPtr<Texture> cubemap, float intensity);
    /// The default reflection's instance ID when it resolves, else the built-in black cube's
    /// (0 when there is none).
    int GetDefaultReflectionTextureID() const;
    /// Decode values of that texture, scaled by the default intensity.
    Vector4f GetDefaultReflectionHDRDecode() const;
    float GetDefaultReflectionIntensity() const { return m_DefaultReflectionIntensity; }
    ReflectionProbeBlendInfo GetDefaultBlendInfo() const { return m_DefaultBlendInfo; }
    /// Without cube probes (this engine registers none) every renderer gets the default record.
    ReflectionProbeBlendInfo GetBlendInfo(const AABB& rendererBox, int anchorProbe, int anchorImportance,
                                          int usageMode) const;
    void RebuildProbeData();

private:
    PPtr<Texture> m_DefaultReflection;
    float m_DefaultReflectionIntensity = 1.0f;
    ReflectionProbeBlendInfo m_DefaultBlendInfo;
};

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
