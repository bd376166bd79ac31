#pragma once
// Light: the light component. Its settings live in a SharedLightData record that other threads
// read; every write goes through UnshareLightData first, so a record someone else holds never
// changes. An enabled light on an active GameObject is linked into the LightManager.
//
// Index of this file
//   1. Light
//   2. The animation binding
//   3. Registration
#include <cstdint>
#include <type_traits>

#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ListNode.h"
#include "Runtime/Player/AnimationBindingInterface.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/PPtrRemapper.h"

/// Up to version 5 the intensity was stored halved, and in gamma space in linear projects.
void ConvertOldLightIntensity(float& intensity);

// ---------------------------------------------------------------------------------------
// 1. Light

class Light : public Behaviour
{
    ORVEX_DECLARE_OBJECT_CLASS(Light, Behaviour)

    Light(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Light() override;

    // ---- Object and Behaviour slots ----
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int awakeMode) override;
    void CleanupBeforeDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- operations ----
    void OnTransformChanged();
    void SetColor(const ColorRGBAf& color);
    /// Clamped to [0, 8].
    void SetIntensity(float intensity);
    void Precalc();
    /// Copy on write: a record held by anybody else is replaced by a private copy.
    void UnshareLightData();
    void SetupHalo();
    void SetupFlare();

    /// The current record, read-only: writers unshare first.
    const SharedLightData& GetLightData() const { return *m_SharedLightData; }
    /// The record, unshared, for a writer that recomputes what it changes.
    SharedLightData& GetWritableLightData()
    {
        UnshareLightData();
        return *m_SharedLightData;
    }
    /// A reference for a reader on another thread; released under kMemVertexData.
    SharedLightData* AcquireLightData() const
    {
        m_SharedLightData->Retain();
        return m_SharedLightData;
    }
    int GetType() const { return m_SharedLightData->m_Type; }
    float GetBounceIntensity() const { return m_BounceIntensity; }
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }
    ListNode<Light>& GetListNode() { return m_ListNode; }

private:
    bool IsActiveEnabledWithGameObject() const;
    void RefreshTransform();
    /// Gives the flare slot back, if one is held.
    void ReleaseFlare();
    /// The occlusion ray of a light's flare passes layers 1 and 2.
    static constexpr uint32_t kFlareIgnoreLayers = 6;

    ListNode<Light> m_ListNode;
    SharedLightData* m_SharedLightData;
    float m_BounceIntensity = 1.0f;
    int32_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
};

template <class TransferFunction> void Light::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        if (transfer.IsWritingBack())
            UnshareLightData();
    }
    else if (transfer.IsReading())
        UnshareLightData();
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    SharedLightData& d = *m_SharedLightData;
    transfer.Transfer(d.m_Type, "m_Type", 0x800);
    transfer.Transfer(d.m_Color, "m_Color", 0x800);
    transfer.Transfer(d.m_Intensity, "m_Intensity");
    transfer.Transfer(d.m_Range, "m_Range", 0x800);
    transfer.Transfer(d.m_SpotAngle, "m_SpotAngle", 0x800);
    transfer.Transfer(d.m_CookieSize, "m_CookieSize");
    if (transfer.IsReading() && transfer.IsVersionAtMost(2))
        d.m_CookieSize = 2.0f * d.m_SpotAngle;
    transfer.Transfer(d.m_Shadows, "m_Shadows");
    transfer.Transfer(d.m_Cookie, "m_Cookie");
    transfer.Transfer(d.m_DrawHalo, "m_DrawHalo", 0x800);
    transfer.Transfer(d.m_ActuallyLightmapped, "m_ActuallyLightmapped", 0x800001);
    transfer.Align();
    transfer.Transfer(d.m_Flare, "m_Flare");
    transfer.Transfer(d.m_RenderMode, "m_RenderMode");
    transfer.Transfer(d.m_CullingMask, "m_CullingMask");
    transfer.Transfer(d.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");
    if (transfer.IsReading() && transfer.IsVersionAtMost(5))
        ConvertOldLightIntensity(d.m_Intensity);
}

// ---------------------------------------------------------------------------------------
// 2. The animation binding

/// Lets animation curves drive twelve of a light's properties, by the CRC-32 of their names.
class LightPropertyBinding : public IAnimationBinding
{
public:
    enum
    {
        kAttributeCount = 12
    };
    LightPropertyBinding();

    float GetFloatValue(const CurveTarget& target) const override;
    void SetFloatValue(const CurveTarget& target, float value) const override;
    /// Stores the CRC-32 of the name; true when it is one of the twelve.
    bool GenerateBinding(const EngineString& propertyName, bool isPPtrCurve, GenericBinding& out) const override;
    /// Keeps the attribute hash in targetAddress: 100001 for m_DrawHalo, 100002 for the others,
    /// -1 for an unknown attribute or a reference curve.
    int BindValue(Object& target, const GenericBinding& binding, CurveTarget& inOut) const override;

    /// The attribute's index in the table, or -1.
    int FindAttribute(uint32_t hash) const;

private:
    uint32_t m_Hashes[kAttributeCount];
};

// ---------------------------------------------------------------------------------------
// 3. Registration

void RegisterClass_Light();
/// The "OnTransformChanged" handler, the "m_IndirectIntensity" rename and, with an animation
/// module, the property binding (class 108, binding 25).
void InitializeClass_Light();
void CleanupClass_Light();
