/*
 * Keeps one light's settings usable and derives from them the values that shading reads.
 * CheckConsistency forces stored settings into the ranges the maths can take, Precalc then turns
 * colour, intensity and spot angle into linear colour, cone factors and vertex-lighting
 * parameters, and SetTransform supplies the matrices those parameters take position and direction
 * from. Nothing recomputes by itself, so a changed setting or transform leaves the derived fields
 * stale until Precalc runs again. CopyFrom duplicates settings and derived fields together, so a
 * copy needs no recomputation.
 */
#include "Runtime/Camera/Lighting/SharedLightData.h"

#include <cmath>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/QualitySettings.h"

namespace
{
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
} // namespace

SharedLightData::SharedLightData()
{
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
}

SharedLightData::~SharedLightData()
{
    m_CommandBuffers.RemoveAll();
}

// Leaves the owner ID, flare, cookie, command buffers, matrices and m_ActuallyLightmapped as they
// were.
void SharedLightData::Reset()
{
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_Type = kLightPoint;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    // Cotangent and secant of 15 degrees, half the default 30-degree spot angle; they must change
    // together with that default.
    m_SpotCotangent = 3.7320509f;
    m_SpotSecant = 1.0352762f;
    m_RenderMode = kLightRenderAuto;
    m_Lightmapping = kLightmappingRealtime;
    m_HasCookie = false;
    m_DrawHalo = false;
    m_Shadows = ShadowSettings();
    m_VertexParams = VertexLightParams();
    m_LinearColor = ColorRGBAf(1, 1, 1, 1);
}

// Fields are listed by hand, so a new member has to be added here or copies will keep their old
// value for it.
void SharedLightData::CopyFrom(const SharedLightData& o)
{
    m_OwnerInstanceID = o.m_OwnerInstanceID;
    m_Color = o.m_Color;
    m_CullingMask = o.m_CullingMask;
    m_Type = o.m_Type;
    m_Intensity = o.m_Intensity;
    m_Range = o.m_Range;
    m_SpotAngle = o.m_SpotAngle;
    m_CookieSize = o.m_CookieSize;
    m_SpotCotangent = o.m_SpotCotangent;
    m_SpotSecant = o.m_SpotSecant;
    m_RenderMode = o.m_RenderMode;
    m_Lightmapping = o.m_Lightmapping;
    m_HasCookie = o.m_HasCookie;
    m_DrawHalo = o.m_DrawHalo;
    m_ActuallyLightmapped = o.m_ActuallyLightmapped;
    m_Flare = o.m_Flare;
    m_Cookie = o.m_Cookie;
    m_Shadows = o.m_Shadows;
    m_VertexParams = o.m_VertexParams;
    m_LinearColor = o.m_LinearColor;
    m_CommandBuffers.CopyFrom(o.m_CommandBuffers);
    m_LocalToWorld = o.m_LocalToWorld;
    m_WorldToLocal = o.m_WorldToLocal;
}

Object* SharedLightData::GetCookieObject() const
{
    return InstanceIDToObjectOrLoad(m_Cookie.instanceID);
}

void SharedLightData::CheckConsistency()
{
    // The cookie is judged by the type as stored, before the type is clamped.
    if (const Object* cookie = GetCookieObject())
    {
        const bool isCube = cookie->GetClassID() == ClassID(Cubemap);
        // Point lights accept only cubemaps and the other types accept anything but a cubemap.
        bool drop = m_Type == kLightPoint ? !isCube : isCube;
        if (!drop && m_Type == kLightSpot)
        {
            // The texture classes carry their size through the shader-side interface.
            const Texture* texture = dynamic_cast<const Texture*>(cookie);
            if (texture && texture->GetDataWidth() != texture->GetDataHeight())
            {
                LogMessage("Spotlight cookies must be square (width and height must be equal)", 0, "", __LINE__,
                           kError, m_OwnerInstanceID);
                drop = true;
            }
        }
        if (drop)
            m_Cookie.instanceID = 0;
    }
    // Out-of-range types move to the nearest end: -1 becomes spot and 7 becomes baked-only.
    if (m_Type < kLightSpot)
        m_Type = kLightSpot;
    if (m_Type > kLightBakedOnly)
        m_Type = kLightBakedOnly;
    // The valid modes are 1, 2 and 4, so a range clamp would let 3 through; anything unknown
    // becomes realtime.
    if (m_Lightmapping != kLightmappingMixed && m_Lightmapping != kLightmappingBaked &&
        m_Lightmapping != kLightmappingRealtime)
        m_Lightmapping = kLightmappingRealtime;
    if (m_Range < 0.0f)
        m_Range = 0.0f;
    // With 1 to 179 degrees the half angle stays within 0.5 to 89.5, which keeps the sine and
    // cosine that Precalc divides by away from zero.
    if (m_SpotAngle > 179.0f)
        m_SpotAngle = 179.0f;
    if (m_SpotAngle < 1.0f)
        m_SpotAngle = 1.0f;
    if (m_CookieSize < 0.0f)
        m_CookieSize = 0.0f;
    m_Shadows.m_Bias = Clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_NormalBias = Clamp(m_Shadows.m_NormalBias, 0.0f, 3.0f);
    m_Shadows.m_NearPlane = Clamp(m_Shadows.m_NearPlane, 0.1f, 10.0f);
}

void SharedLightData::Precalc()
{
    m_HasCookie = GetCookieObject() != nullptr;
    const float i = m_Intensity;
    // Intensity is multiplied in before the conversion, so the gamma curve acts on the product;
    // alpha is only scaled. This happens in either project colour space, unlike the vertex colour
    // below.
    m_LinearColor = ColorRGBAf(GammaToLinearSpace(m_Color.r * i), GammaToLinearSpace(m_Color.g * i),
                               GammaToLinearSpace(m_Color.b * i), m_Color.a * i);
    const float h = m_SpotAngle * 0.5f * kDegreesToRadians;
    m_SpotCotangent = std::cos(h) / std::sin(h);
    m_SpotSecant = 1.0f / std::cos(h);
    PrecalcVertexLightParams();
}

// Reads m_LocalToWorld, so SetTransform has to come first when the light has moved.
void SharedLightData::PrecalcVertexLightParams()
{
    VertexLightParams& p = m_VertexParams;
    ColorRGBAf color(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity,
                     m_Color.a * m_Intensity);
    if (GetProjectColorSpace() == kLinearColorSpace)
        color = GammaToLinearSpace(color);
    p.color = color;
    p.range = m_Range;
    const Vector3f position = m_LocalToWorld.GetPosition();
    const Vector3f forward = m_LocalToWorld.GetAxisZ();
    switch (m_Type)
    {
    case kLightSpot:
        p.position = Vector4f(position.x, position.y, position.z, 1.0f);
        p.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        // Scaled so that this factor times the squared distance is 25 at the edge of the range: a
        // range of 10 gives 0.25, and 0.25 × 100 = 25.
        p.quadAtten = 25.0f / (m_Range * m_Range);
        p.spotAngle = m_SpotAngle;
        p.type = kLightSpot;
        break;
    case kLightDirectional:
        // A w of 0 marks a direction instead of a point; the forward axis is stored without
        // negation.
        p.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        p.spotDirection = Vector4f(1, 0, 0, 0);
        p.quadAtten = 0.0f;
        // -1 lies outside the 1 to 179 degrees of a checked spot angle, so it stands for no cone.
        p.spotAngle = -1.0f;
        p.type = kLightDirectional;
        break;
    case kLightPoint:
        p.position = Vector4f(position.x, position.y, position.z, 1.0f);
        p.spotDirection = Vector4f(1, 0, 0, 0);
        p.quadAtten = 25.0f / (m_Range * m_Range);
        p.spotAngle = -1.0f;
        p.type = kLightPoint;
        break;
    case kLightBakedOnly:
        // Colour and range were already set above; position, direction, attenuation and angle keep
        // their previous values.
        p.type = kLightBakedOnly;
        break;
    default:
        LogMessage("Unsupported light type", 0, "", __LINE__, kError, m_OwnerInstanceID);
        break;
    }
}

// Only the matrices change here; the vertex position and direction follow at the next Precalc or
// PrecalcVertexLightParams.
void SharedLightData::SetTransform(const Orvex::Transform& transform)
{
    m_LocalToWorld = transform.GetLocalToWorldMatrixNoScale();
    m_WorldToLocal = transform.GetWorldToLocalMatrixNoScale();
}

int SharedLightData::GetShadowResolution() const
{
    // Any value but -1 is the light's own choice and overrides the quality level; without quality
    // settings the result is 0.
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality ? quality->GetCurrent().shadowResolution : 0;
}

void SharedLightData::RemoveAllCommandBuffers()
{
    m_CommandBuffers.RemoveAll();
}
