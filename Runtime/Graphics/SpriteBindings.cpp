#include "Runtime/Graphics/SpriteBindings.h"

#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"

ScriptingObjectPtr Sprite_CUSTOM_INTERNAL_CALL_Create(ScriptingObjectPtr textureWrapper, const Rectf* rect,
                                                      const Vector2f* pivot, float pixelsToUnits,
                                                      uint32_t extrude, int32_t meshType,
                                                      const Vector4f* border)
{
    Texture2D* texture = ResolveScriptingWrapper<Texture2D>(textureWrapper);
    const int width = texture->GetDataWidth(), height = texture->GetDataHeight();
    // The pixel window the mesh reads: a corner below 0 or an edge past the texture is refused.
    const bool inside = rect->x >= 0.0f && rect->y >= 0.0f && rect->x + rect->width <= float(width) &&
                        rect->y + rect->height <= float(height);
    if (!inside)
        RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", rect->x,
                               rect->y, rect->width, rect->height, width, height);
    auto* sprite =
        static_cast<Sprite*>(Object::Produce(ClassID(Sprite), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Reset();
    sprite->Initialize(texture, *rect, *pivot, pixelsToUnits, extrude, meshType, *border, false, nullptr);
    sprite->AwakeAfterLoad(4);
    return GetOrCreateScriptingWrapper(sprite);
}
