#pragma once
// OrvexEngine.Sprite: sprites made from textures and their rectangles; OrvexEngine.Sprites.
// DataUtility: the UVs, padding and minimum size the UI toolkit draws sliced sprites with.
#include <cstdint>

#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Managed/OrvexEngine/Vector4.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Sprite : Object
{
};

enum SpriteMeshType : int32_t
{
    kSpriteMeshTypeFullRect = 0,
    kSpriteMeshTypeTight = 1,
};

/// Null for a null texture; a rectangle past the texture raises the argument exception.
Sprite* Sprite_Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude,
                      int32_t meshType, Vector4 border);
/// 100 pixels per unit, no extrusion, a tight mesh, no border.
Sprite* Sprite_Create(Texture2D* texture, Rect rect, Vector2 pivot);
Rect Sprite_get_rect(Sprite* self);
float Sprite_get_pixelsPerUnit(Sprite* self);
Texture2D* Sprite_get_texture(Sprite* self);
Rect Sprite_get_textureRect(Sprite* self);
Vector4 Sprite_get_border(Sprite* self);

namespace Sprites
{
struct DataUtility : QuarnObject
{
};

Vector4 DataUtility_GetInnerUV(Sprite* sprite);
Vector4 DataUtility_GetOuterUV(Sprite* sprite);
Vector4 DataUtility_GetPadding(Sprite* sprite);
Vector2 DataUtility_GetMinSize(Sprite* sprite);

void DeclareDataUtility(QuarnImage* image);
} // namespace Sprites

void DeclareSprite(QuarnImage* image);
} // namespace OrvexEngine
