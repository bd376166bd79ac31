#pragma once
// The renderer's animation bindings, registered for Renderer and every subclass: material
// swaps through object-reference curves on "m_Materials.Array.data[N]", and per-renderer
// material properties through float curves on "material.<name>[.<component>]", written into
// the renderer's custom property sheet so the shared Material never changes.
#include <cstdint>

#include "Runtime/Player/AnimationBindingInterface.h"

/// Custom binding types of the two bindings.
constexpr int kRendererBindingType = 21;
constexpr int kRendererMaterialBindingType = 22;

/// The attribute is the material slot index.
class RendererAnimationBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const CurveTarget&) const override { return 0.0f; }
    void SetFloatValue(const CurveTarget&, float) const override {}
    /// Ignored for a slot at or past the material count.
    void SetPPtrValue(const CurveTarget& target, int instanceID) const override;
    /// 0 for a slot at or past the material count.
    int GetPPtrValue(const CurveTarget& target) const override;
    bool GenerateBinding(const EngineString& propertyName, bool isPPtrCurve,
                         GenericBinding& out) const override;
    /// Keeps the slot in targetAddress; answers the class ID of Material.
    int BindValue(Object& target, const GenericBinding& binding, CurveTarget& inOut) const override;
};

/// Attribute bits: 0-27 the property name's 28-bit hash (the property ID once bound), 28-29
/// the vector component, 30 a colour letter named it, 31 a float property.
class RendererMaterialAnimationBinding final : public IAnimationBinding
{
public:
    static constexpr uint32_t kNameMask = 0x0FFFFFFFu;
    static constexpr uint32_t kColorFlag = 0x40000000u;
    static constexpr uint32_t kFloatFlag = 0x80000000u;

    float GetFloatValue(const CurveTarget& target) const override;
    void SetFloatValue(const CurveTarget& target, float value) const override;
    bool GenerateBinding(const EngineString& propertyName, bool isPPtrCurve,
                         GenericBinding& out) const override;
    /// Keeps the bound attribute in targetAddress; answers kAnimatedFloatValue.
    int BindValue(Object& target, const GenericBinding& binding, CurveTarget& inOut) const override;
};

/// Parses "m_Materials.Array.data[N]": false when refused, else the slot in index.
bool ParseMaterialSlotAttribute(const char* name, int32_t& index);

void InitializeRendererAnimationBindings();
void CleanupRendererAnimationBindings();
