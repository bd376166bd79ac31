/*
 * Creates sprites and reads their properties by forwarding to engine internal calls, then
 * registers the managed classes. Two macro tables describe the calls, and each row yields an
 * accessor returning a function pointer. Structs cross the boundary by address, so public
 * functions that take or return them by value go through small INTERNAL wrappers. Those wrappers
 * are also registered, as private methods, beside the public ones.
 */
#include "Managed/OrvexEngine/Sprite.h"

#include "Managed/OrvexEngine/ByAddress.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_SPRITE_INTERNAL_CALLS(X)                                                                       \
    X(InternalCallCreate,                                                                                    \
      "OrvexEngine.Sprite::INTERNAL_CALL_Create(OrvexEngine.Texture2D,OrvexEngine.Rect&,OrvexEngine."        \
      "Vector2&,System.Single,System.UInt32,OrvexEngine.SpriteMeshType,OrvexEngine.Vector4&)",               \
      Sprite* (*)(Texture2D*, Rect*, Vector2*, float, uint32_t, int32_t, Vector4*))                          \
    X(InternalGetRect, "OrvexEngine.Sprite::INTERNAL_get_rect(OrvexEngine.Rect&)", void (*)(Sprite*, Rect*))  \
    X(GetPixelsPerUnit, "OrvexEngine.Sprite::get_pixelsPerUnit()", float (*)(Sprite*))                       \
    X(GetTexture, "OrvexEngine.Sprite::get_texture()", Texture2D* (*)(Sprite*))                              \
    X(InternalGetTextureRect, "OrvexEngine.Sprite::INTERNAL_get_textureRect(OrvexEngine.Rect&)",             \
      void (*)(Sprite*, Rect*))                                                                              \
    X(InternalGetBorder, "OrvexEngine.Sprite::INTERNAL_get_border(OrvexEngine.Vector4&)",                    \
      void (*)(Sprite*, Vector4*))

// These managed methods are static, so the sprite is spelled out in each name's parameter list,
// while the instance getters above leave it implicit. In both tables the native type takes the
// sprite first, and a managed reference (&) becomes a pointer.
#define ORVEX_DATA_UTILITY_INTERNAL_CALLS(X)                                                                 \
    X(InternalCallGetInnerUV,                                                                                \
      "OrvexEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV(OrvexEngine.Sprite,OrvexEngine.Vector4&)",  \
      void (*)(Sprite*, Vector4*))                                                                           \
    X(InternalCallGetOuterUV,                                                                                \
      "OrvexEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV(OrvexEngine.Sprite,OrvexEngine.Vector4&)",  \
      void (*)(Sprite*, Vector4*))                                                                           \
    X(InternalCallGetPadding,                                                                                \
      "OrvexEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding(OrvexEngine.Sprite,OrvexEngine.Vector4&)",  \
      void (*)(Sprite*, Vector4*))                                                                           \
    X(InternalGetMinSize,                                                                                    \
      "OrvexEngine.Sprites.DataUtility::Internal_GetMinSize(OrvexEngine.Sprite,OrvexEngine.Vector2&)",       \
      void (*)(Sprite*, Vector2*))

namespace
{
// Each slot becomes a function of the same name that returns the call's pointer, hence the double
// parentheses below: InternalGetRect() fetches the pointer and (self, value) calls it.
ORVEX_SPRITE_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
ORVEX_DATA_UTILITY_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void INTERNAL_get_rect(Sprite* self, Rect* value) { InternalGetRect()(self, value); }
void INTERNAL_get_textureRect(Sprite* self, Rect* value) { InternalGetTextureRect()(self, value); }
void INTERNAL_get_border(Sprite* self, Vector4* value) { InternalGetBorder()(self, value); }
void INTERNAL_CALL_GetInnerUV(Sprite* sprite, Vector4* value) { InternalCallGetInnerUV()(sprite, value); }
void INTERNAL_CALL_GetOuterUV(Sprite* sprite, Vector4* value) { InternalCallGetOuterUV()(sprite, value); }
void INTERNAL_CALL_GetPadding(Sprite* sprite, Vector4* value) { InternalCallGetPadding()(sprite, value); }
void Internal_GetMinSize(Sprite* sprite, Vector2* value) { InternalGetMinSize()(sprite, value); }
// Rectangle, pivot and border travel as pointers and the scalars by value. The mesh type is an
// int32_t here although the managed signature names the enum, so the argument order and widths
// must stay in step with the table row.
Sprite* INTERNAL_CALL_Create(Texture2D* texture, Rect* rect, Vector2* pivot, float pixelsPerUnit, uint32_t extrude,
                             int32_t meshType, Vector4* border)
{
    return InternalCallCreate()(texture, rect, pivot, pixelsPerUnit, extrude, meshType, border);
}
// Has one signature, so its address can be taken for registration without a cast; Sprite_Create is
// overloaded and its bare address would be ambiguous.
Sprite* CreateInFull(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude,
                     int32_t meshType, Vector4 border)
{
    return Sprite_Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, border);
}
// Serves the same purpose for the three-argument overload.
Sprite* CreateWithDefaults(Texture2D* texture, Rect rect, Vector2 pivot) { return Sprite_Create(texture, rect, pivot); }
} // namespace

// The structs arrive by value, so the addresses passed on point at this function's own copies.
// They stay valid until the call returns, and the caller's values can't be changed through them.
Sprite* Sprite_Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude,
                      int32_t meshType, Vector4 border)
{
    return INTERNAL_CALL_Create(texture, &rect, &pivot, pixelsPerUnit, extrude, meshType, &border);
}
Sprite* Sprite_Create(Texture2D* texture, Rect rect, Vector2 pivot)
{
    // Delegates to the full overload so both forms reach the engine by one path. At 100 pixels per
    // unit, a rectangle 250 pixels wide covers 2.5 units.
    return Sprite_Create(texture, rect, pivot, 100.0f, 0, kSpriteMeshTypeTight, Vector4{0, 0, 0, 0});
}
// The wrapper fills a Rect through a pointer and ReadByAddress hands it back by value; the texture
// rectangle, the border and the DataUtility getters work the same way.
Rect Sprite_get_rect(Sprite* self) { return ReadByAddress(&INTERNAL_get_rect, self); }
// A float or a pointer is returned directly by the internal call, so this getter and the texture
// one need no wrapper.
float Sprite_get_pixelsPerUnit(Sprite* self) { return GetPixelsPerUnit()(self); }
Texture2D* Sprite_get_texture(Sprite* self) { return GetTexture()(self); }
Rect Sprite_get_textureRect(Sprite* self) { return ReadByAddress(&INTERNAL_get_textureRect, self); }
Vector4 Sprite_get_border(Sprite* self) { return ReadByAddress(&INTERNAL_get_border, self); }

namespace Sprites
{
Vector4 DataUtility_GetInnerUV(Sprite* sprite) { return ReadByAddress(&INTERNAL_CALL_GetInnerUV, sprite); }
Vector4 DataUtility_GetOuterUV(Sprite* sprite) { return ReadByAddress(&INTERNAL_CALL_GetOuterUV, sprite); }
Vector4 DataUtility_GetPadding(Sprite* sprite) { return ReadByAddress(&INTERNAL_CALL_GetPadding, sprite); }
// Reads a Vector2, unlike its three neighbours, so the result type is taken from the wrapper's
// pointer parameter.
Vector2 DataUtility_GetMinSize(Sprite* sprite) { return ReadByAddress(&Internal_GetMinSize, sprite); }

// The public getters return structs by value, while the private entries of the matching names
// expose the forms that write through a pointer. All are static, with the sprite as an ordinary
// argument.
void DeclareDataUtility(QuarnImage* image)
{
    QuarnDeclareClass<DataUtility>(image, "OrvexEngine.Sprites", "DataUtility")
        .StaticMethod("GetInnerUV", &DataUtility_GetInnerUV)
        .StaticMethod("GetOuterUV", &DataUtility_GetOuterUV)
        .StaticMethod("GetPadding", &DataUtility_GetPadding)
        .StaticMethod("GetMinSize", &DataUtility_GetMinSize)
        .StaticMethod("INTERNAL_CALL_GetInnerUV", &INTERNAL_CALL_GetInnerUV, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_GetOuterUV", &INTERNAL_CALL_GetOuterUV, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_GetPadding", &INTERNAL_CALL_GetPadding, kQuarnMethodPrivate)
        .StaticMethod("Internal_GetMinSize", &Internal_GetMinSize, kQuarnMethodPrivate);
}
} // namespace Sprites

// Create is registered twice under one name, and the parameter lists tell the overloads apart. The
// INTERNAL getters are registered as static methods even though they read one sprite, because they
// take it as an explicit first argument.
void DeclareSprite(QuarnImage* image)
{
    QuarnDeclareClass<Sprite>(image, "OrvexEngine", "Sprite")
        .Parent(QuarnClassOf<Object>)
        .StaticMethod("Create", &CreateInFull)
        .StaticMethod("Create", &CreateWithDefaults)
        .Method("get_rect", &Sprite_get_rect)
        .Method("get_pixelsPerUnit", &Sprite_get_pixelsPerUnit)
        .Method("get_texture", &Sprite_get_texture)
        .Method("get_textureRect", &Sprite_get_textureRect)
        .Method("get_border", &Sprite_get_border)
        .StaticMethod("INTERNAL_CALL_Create", &INTERNAL_CALL_Create, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_get_rect", &INTERNAL_get_rect, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_get_textureRect", &INTERNAL_get_textureRect, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_get_border", &INTERNAL_get_border, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
