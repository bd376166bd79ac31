/*
 * Connects script calls to native sprites. Creation checks the texture and the requested pixel
 * window first, then produces, resets, initializes and awakens a sprite before handing back its
 * wrapper. The getters resolve their wrapper through one shared helper and copy a value out of the
 * sprite, through the out pointer or as the return value.
 */
#include "Runtime/Graphics/SpriteBindings.h"

#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"

ScriptingObjectPtr Sprite_CUSTOM_INTERNAL_CALL_Create(ScriptingObjectPtr textureWrapper, const Rectf* rect,
                                                      const Vector2f* pivot, float pixelsToUnits,
                                                      uint32_t extrude, int32_t meshType,
                                                      const Vector4f* border)
{
    auto* texture = static_cast<Texture2D*>(GetCachedPtrFromScriptingObject(textureWrapper));
    if (!texture)
        return nullptr;
    const int width = texture->GetDataWidth(), height = texture->GetDataHeight();
    // The pixel window the mesh reads: a corner below 0 or an edge past the texture is refused.
    const bool inside = rect->x >= 0.0f && rect->y >= 0.0f && rect->x + rect->width <= float(width) &&
                        rect->y + rect->height <= float(height);
    // A NaN in the rectangle also lands here, because its comparisons are false. On a texture 64
    // pixels wide, x 40 with width 24 passes (64 <= 64) and width 25 does not. Testing before
    // Produce means a refused rectangle leaves no sprite behind.
    if (!inside)
        RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", rect->x,
                               rect->y, rect->width, rect->height, width, height);
    auto* sprite =
        static_cast<Sprite*>(Object::Produce(ClassID(Sprite), 0, kMemBaseObject, kCreateObjectDefault));
    // Reset comes before Initialize so that defaults cannot replace the values set from the
    // arguments; waking comes last, once the geometry has been set up.
    sprite->Reset();
    sprite->Initialize(texture, *rect, *pivot, pixelsToUnits, extrude, meshType, *border, false, nullptr);
    sprite->AwakeAfterLoad(4);
    return GetOrCreateScriptingWrapper(sprite);
}

namespace
{
const Sprite& Resolve(ScriptingObjectPtr self)
{
    return *ResolveScriptingWrapper<Sprite>(self);
}
} // namespace

void Sprite_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* out)
{
    *out = Resolve(self).GetRect();
}

float Sprite_Get_Custom_PropPixelsPerUnit(ScriptingObjectPtr self)
{
    return Resolve(self).GetPixelsToUnits();
}

ScriptingObjectPtr Sprite_Get_Custom_PropTexture(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(static_cast<Texture2D*>(Resolve(self).GetRenderData().texture));
}

void Sprite_CUSTOM_INTERNAL_get_textureRect(ScriptingObjectPtr self, Rectf* out)
{
    const SpriteRenderData& data = Resolve(self).GetRenderData();
    // Only the value 1 in the two lowest bits is refused: settingsRaw 5 raises, while 4 and 7
    // pass, since the packing rotation starts at bit 2.
    if ((data.settingsRaw & 3u) == 1u)
        RaiseOrvexException("Sprite is not rectangle-packed. TextureRect is invalid.");
    *out = data.textureRect;
}

void Sprite_CUSTOM_INTERNAL_get_border(ScriptingObjectPtr self, Vector4f* out)
{
    *out = Resolve(self).GetBorder();
}

void DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV(ScriptingObjectPtr sprite, Vector4f* out)
{
    *out = Resolve(sprite).GetInnerUV();
}

void DataUtility_CUSTOM_INTERNAL_CALL_GetOuterUV(ScriptingObjectPtr sprite, Vector4f* out)
{
    *out = Resolve(sprite).GetOuterUV();
}

void DataUtility_CUSTOM_INTERNAL_CALL_GetPadding(ScriptingObjectPtr sprite, Vector4f* out)
{
    *out = Resolve(sprite).GetPadding();
}

// A border of left 4, bottom 2, right 6, top 3 gives (10, 5).
void DataUtility_CUSTOM_Internal_GetMinSize(ScriptingObjectPtr sprite, Vector2f* out)
{
    *out = Resolve(sprite).GetMinSize();
}
