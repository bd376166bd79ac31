#include "Runtime/Camera/Lighting/ReflectionProbes.h"

#include <cstring>
#include <limits>

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorSpace.h"

namespace
{
ReflectionProbes* s_ReflectionProbes = nullptr;
int s_ProbeRenderDepth = 0;

Vector4f DecodeValuesOf(const Texture* texture, float intensity)
{
    const bool linear = GetProjectColorSpace() == kLinearColorSpace;
    const Vector4f v = GetTextureDecodeVector(texture ? texture->GetUsageMode() : 0, linear);
    return Vector4f(v.x * intensity, v.y * intensity, v.z * intensity, v.w * intensity);
}
} // namespace

void ClearReflectionProbeBlendInfo(ReflectionProbeBlendInfo& info)
{
    std::memset(&info, 0, sizeof(info));
}

ReflectionProbes::ReflectionProbes()
{
    ClearReflectionProbeBlendInfo(m_DefaultBlendInfo);
}

void ReflectionProbes::SetDefaultReflection(PPtr<Texture> cubemap, float intensity)
{
    m_DefaultReflection = cubemap;
    m_DefaultReflectionIntensity = intensity;
    RebuildProbeData();
}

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

void ReflectionProbes::RebuildProbeData()
{
    // No probe component registers with this system, so the packed arrays stay empty and
    // only the default record is rebuilt.
    ClearReflectionProbeBlendInfo(m_DefaultBlendInfo);
    const Texture* reflection = m_DefaultReflection;
    ReflectionProbeBlendEntry entry;
    std::memset(&entry, 0, sizeof(entry));
    const float infinity = std::numeric_limits<float>::infinity();
    for (float& extent : entry.boxExtents)
        extent = infinity;
    entry.textureID = reflection ? reflection->GetTextureID().m_ID : GetBlackCubeTextureID().m_ID;
    const Vector4f decode = DecodeValuesOf(reflection, m_DefaultReflectionIntensity);
    entry.hdrDecode[0] = decode.x;
    entry.hdrDecode[1] = decode.y;
    entry.hdrDecode[2] = decode.z;
    entry.hdrDecode[3] = decode.w;
    m_DefaultBlendInfo.probes[0] = entry;
    m_DefaultBlendInfo.probes[1] = entry;
    m_DefaultBlendInfo.weight = 0.0f;
}

ReflectionProbeBlendInfo ReflectionProbes::GetBlendInfo(const AABB&, int, int, int) const
{
    return m_DefaultBlendInfo;
}

void CreateReflectionProbes()
{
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
    return s_ProbeRenderDepth;
}

ReflectionProbeRenderScope::ReflectionProbeRenderScope()
{
    ++s_ProbeRenderDepth;
}

ReflectionProbeRenderScope::~ReflectionProbeRenderScope()
{
    --s_ProbeRenderDepth;
}
