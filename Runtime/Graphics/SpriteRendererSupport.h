#pragma once
// What the sprite renderer takes from the sprite code: its own serialized fields after the
// renderer's ("m_Sprite", "m_Color", "m_FlipX", "m_FlipY"), and the animation binding that
// lets object-reference curves swap its sprite.
#include <cstdint>

#include "Runtime/Animator/Bindings/AnimationBinding.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/MathTransfers.h"

class Sprite;

/// The binding type under which sprite-renderer curves are registered.
constexpr int32_t kSpriteRendererBindingType = 23;

struct SpriteRendererData
{
    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    bool m_FlipX = false;
    bool m_FlipY = false;

    /// The renderer's sprite setter: takes a sprite instance ID.
    void SetSprite(int32_t instanceID) { m_Sprite = PPtr<Sprite>::FromInstanceID(instanceID); }

    /// After the renderer's own fields.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Sprite, "m_Sprite");
        transfer.Transfer(m_Color, "m_Color");
        transfer.Align();
        transfer.Transfer(m_FlipX, "m_FlipX");
        transfer.Transfer(m_FlipY, "m_FlipY");
    }
};

/// Object-reference curves on "m_Sprite"; the bound target is the renderer's SpriteRendererData.
class SpriteRendererAnimationBinding : public animation::IAnimationBinding
{
public:
    float GetFloatValue(const animation::BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const animation::BoundCurve&, float) const override {}
    void SetPPtrValue(const animation::BoundCurve& bind, int32_t instanceID) const override;
    int32_t GetPPtrValue(const animation::BoundCurve& bind) const override;
    bool GenerateBinding(const char* attribute, bool isPPtrCurve, animation::GenericBinding& outBinding) const override;
    ClassIDType GetPPtrReferencedClassID(const animation::GenericBinding&) const override;
    animation::AnimationBindingPropertyInfo GetPropertyInfo(const animation::GenericBinding&) const override { return {}; }
};

/// Start-up: registers the binding for SpriteRenderer when the animation module is present.
void InitializeSpriteRendererAnimationBinding();
/// Shut-down: unregisters and frees it.
void CleanupSpriteRendererAnimationBinding();
