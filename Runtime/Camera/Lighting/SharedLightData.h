#pragma once
// The settings of a light and what is derived from them, in one reference-counted record that
// culling jobs, the render loops and the shadow passes read while the main thread goes on. The
// owning Light writes a record only while it holds the only reference (copy on write).
#include <cstdint>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderEventCommandBuffers.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"

namespace Orvex
{
class Transform;
}

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightBakedOnly = 3,
};

enum LightRenderMode : int32_t
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2,
};

enum LightmappingMode : int32_t
{
    kLightmappingMixed = 1,
    kLightmappingBaked = 2,
    kLightmappingRealtime = 4,
};

/// The four command-buffer events of a light: around its shadow map, around its shadow mask.
enum LightEvent
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenSpaceMask = 2,
    kLightEventAfterScreenSpaceMask = 3,
    kLightEventCount = 4,
};

struct ShadowSettings
{
    int32_t m_Type = 0; ///< 0 none, 1 hard, 2 soft
    int32_t m_Resolution = -1; ///< -1: the quality level's
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;

    static const char* GetTypeString() { return "ShadowSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Type, "m_Type", 0x800);
        transfer.Transfer(m_Resolution, "m_Resolution");
        transfer.Transfer(m_Strength, "m_Strength");
        transfer.Transfer(m_Bias, "m_Bias");
        transfer.Transfer(m_NormalBias, "m_NormalBias");
        transfer.Transfer(m_NearPlane, "m_NearPlane");
    }
};

/// The vertex-lighting form of a light, recomputed by Precalc.
struct VertexLightParams
{
    Vector4f position{0, 0, 0, 1};
    Vector4f spotDirection{0, 0, 1, 1};
    ColorRGBAf color{0, 0, 0, 1};
    float range = 0.0f;
    float quadAtten = 0.0f;
    float spotAngle = 0.0f;
    int32_t type = 1;
};

/// A reference stored as "PPtr<Texture>" or "PPtr<Flare>": the classes behind them need not be
/// registered for the reference to load and save.
template <const char* kTypeName> struct NamedReference
{
    int instanceID = 0;
    static const char* GetTypeString() { return kTypeName; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TransferPPtr(instanceID, transfer); }
};
inline constexpr char kTextureReferenceName[] = "PPtr<Texture>";
inline constexpr char kFlareReferenceName[] = "PPtr<Flare>";
typedef NamedReference<kTextureReferenceName> TextureReference;
typedef NamedReference<kFlareReferenceName> FlareReference;

class SharedLightData : public ThreadSharedObject
{
public:
    SharedLightData();
    ~SharedLightData() override;

    /// The serialized settings' Reset values.
    void Reset();
    /// Every setting, derived field, command-buffer list (each buffer gains a reference) and both
    /// matrices of other.
    void CopyFrom(const SharedLightData& other);
    void CheckConsistency();
    void Precalc();
    void PrecalcVertexLightParams();
    /// The rigid matrices of the Transform's world position and rotation.
    void SetTransform(const Orvex::Transform& transform);
    int GetShadowResolution() const;
    void RemoveAllCommandBuffers();
    /// The cookie's object, or null.
    Object* GetCookieObject() const;
    /// m_Intensity × (0.3 r + 0.59 g + 0.11 b).
    float GetLuminanceImportance() const
    {
        return m_Intensity * (0.3f * m_Color.r + 0.59f * m_Color.g + 0.11f * m_Color.b);
    }
    Vector3f GetWorldPosition() const { return m_LocalToWorld.GetPosition(); }
    Vector3f GetForward() const { return m_LocalToWorld.GetAxisZ(); }

    int32_t m_OwnerInstanceID = 0;
    ColorRGBAf m_Color{1, 1, 1, 1};
    BitField m_CullingMask;
    int32_t m_Type = kLightPoint;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    float m_SpotCotangent = 3.7320509f;
    float m_SpotSecant = 1.0352762f;
    int32_t m_RenderMode = kLightRenderAuto;
    int32_t m_Lightmapping = kLightmappingRealtime;
    bool m_HasCookie = false;
    bool m_DrawHalo = false;
    bool m_ActuallyLightmapped = false;
    FlareReference m_Flare;
    TextureReference m_Cookie;
    ShadowSettings m_Shadows;
    VertexLightParams m_VertexParams;
    ColorRGBAf m_LinearColor{1, 1, 1, 1};
    RenderEventCommandBuffers m_CommandBuffers{kLightEventCount};
    Matrix4x4f m_LocalToWorld;
    Matrix4x4f m_WorldToLocal;
};
