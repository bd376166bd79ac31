#pragma once
// What the sprite renderer takes from the sprite code: its own serialized fields after the
// renderer's ("m_Sprite", "m_Color", "m_FlipX", "m_FlipY").
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/MathTransfers.h"

class Sprite;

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
