/*
 * Connects the texture classes to engine functions looked up by signature text, and registers both
 * classes with the runtime. Two macro lists pair an accessor name with a signature and a function
 * type; expanding them produces the accessors, and the public functions call whatever pointer an
 * accessor returns. Overloads with fewer parameters are small adapters in the unnamed namespace,
 * because a function pointer carries no default arguments. The base class's size setters raise an
 * exception and do not reach the engine.
 */
#include "Managed/OrvexEngine/Texture.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/OrvexException.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_TEXTURE_INTERNAL_CALLS(X)                                                                      \
    X(InternalGetWidth, "OrvexEngine.Texture::Internal_GetWidth(OrvexEngine.Texture)", int32_t (*)(Texture*)) \
    X(InternalGetHeight, "OrvexEngine.Texture::Internal_GetHeight(OrvexEngine.Texture)",                     \
      int32_t (*)(Texture*))

// The function type and the signature text must be kept in step by hand, since the compiler cannot
// compare them. The instance comes first in the function type but is missing from the text of
// instance calls such as Apply, while Internal_Create names it as an ordinary argument. A type
// ending in an ampersand is passed as a pointer.
#define ORVEX_TEXTURE2D_INTERNAL_CALLS(X)                                                                    \
    X(InternalCreate,                                                                                        \
      "OrvexEngine.Texture2D::Internal_Create(OrvexEngine.Texture2D,System.Int32,System.Int32,"              \
      "OrvexEngine.TextureFormat,System.Boolean,System.Boolean,System.IntPtr)",                              \
      void (*)(Texture2D*, int32_t, int32_t, int32_t, bool, bool, void*))                                    \
    X(GetWhiteTexture, "OrvexEngine.Texture2D::get_whiteTexture()", Texture2D* (*)())                        \
    X(InternalCallGetPixelBilinear,                                                                          \
      "OrvexEngine.Texture2D::INTERNAL_CALL_GetPixelBilinear(OrvexEngine.Texture2D,System.Single,"           \
      "System.Single,OrvexEngine.Color&)",                                                                   \
      void (*)(Texture2D*, float, float, Color*))                                                            \
    X(LoadImageCall, "OrvexEngine.Texture2D::LoadImage(System.Byte[],System.Boolean)",                       \
      bool (*)(Texture2D*, QuarnArray*, bool))                                                               \
    X(ApplyCall, "OrvexEngine.Texture2D::Apply(System.Boolean,System.Boolean)", void (*)(Texture2D*, bool, bool)) \
    X(InternalCallReadPixels,                                                                                \
      "OrvexEngine.Texture2D::INTERNAL_CALL_ReadPixels(OrvexEngine.Texture2D,OrvexEngine.Rect&,"             \
      "System.Int32,System.Int32,System.Boolean)",                                                           \
      void (*)(Texture2D*, Rect*, int32_t, int32_t, bool))                                                   \
    X(EncodeToJPGCall, "OrvexEngine.Texture2D::EncodeToJPG(System.Int32)", QuarnArray* (*)(Texture2D*, int32_t)) \
    X(EncodeToPNGCall, "OrvexEngine.Texture2D::EncodeToPNG()", QuarnArray* (*)(Texture2D*))

namespace
{
ORVEX_TEXTURE_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
ORVEX_TEXTURE2D_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

QuarnStringLiteral s_SizeNotSettable("Not allowed to set the width or height of a texture.");

// Both constructors end here. The managed object must already exist, because this only hands it to
// the engine to be set up.
void ConstructWithFormat(Texture2D* self, int32_t width, int32_t height, int32_t format, bool mipmap)
{
    // The fixed false is the linear flag and the null pointer stands for no existing native
    // texture. A 64 by 32 texture made through Construct arrives as 64, 32, 5, true, false, null.
    InternalCreate()(self, width, height, format, mipmap, false, nullptr);
}
void Construct(Texture2D* self, int32_t width, int32_t height)
{
    ConstructWithFormat(self, width, height, kTextureFormatARGB32, true);
}
// Repeats the header's default for markNonReadable; the two must be changed together or native and
// managed callers would get different behaviour.
bool LoadImageOnce(Texture2D* self, QuarnArray* data) { return Texture2D_LoadImage(self, data, false); }
void ApplyDefault(Texture2D* self) { Texture2D_Apply(self, true, false); }
void ApplyMipmaps(Texture2D* self, bool updateMipmaps) { Texture2D_Apply(self, updateMipmaps, false); }
void ReadPixelsDefault(Texture2D* self, Rect source, int32_t destX, int32_t destY)
{
    Texture2D_ReadPixels(self, source, destX, destY, true);
}
// The quality of 75 is also the default argument in the header, so a change belongs in both
// places.
QuarnArray* EncodeToJPGDefault(Texture2D* self) { return Texture2D_EncodeToJPG(self, 75); }
} // namespace

int32_t Texture_get_width(Texture* self) { return InternalGetWidth()(self); }
int32_t Texture_get_height(Texture* self) { return InternalGetHeight()(self); }
// Neither the instance nor the value affects the outcome, so both stay unnamed. The setter is
// registered as virtual, which lets a derived class put a working one in its place.
void Texture_set_width(Texture*, int32_t) { quarn_raise_exception(NewOrvexException(s_SizeNotSettable.Get())); }
void Texture_set_height(Texture*, int32_t) { quarn_raise_exception(NewOrvexException(s_SizeNotSettable.Get())); }

// For native callers, who need allocation as well as construction. The registered .ctor is
// Construct itself, which receives an object that has already been allocated.
Texture2D* Texture2D_ctor(int32_t width, int32_t height)
{
    auto* self = static_cast<Texture2D*>(quarn_object_new(QuarnClassOf<Texture2D>));
    Construct(self, width, height);
    return self;
}
Texture2D* Texture2D_ctor(int32_t width, int32_t height, int32_t format, bool mipmap)
{
    auto* self = static_cast<Texture2D*>(quarn_object_new(QuarnClassOf<Texture2D>));
    ConstructWithFormat(self, width, height, format, mipmap);
    return self;
}
Texture2D* Texture2D_get_whiteTexture() { return GetWhiteTexture()(); }
Color Texture2D_GetPixelBilinear(Texture2D* self, float u, float v)
{
    // The engine returns the colour through a pointer, so a local receives it and is then returned
    // by value.
    Color value{};
    InternalCallGetPixelBilinear()(self, u, v, &value);
    return value;
}
bool Texture2D_LoadImage(Texture2D* self, QuarnArray* data, bool markNonReadable)
{
    return LoadImageCall()(self, data, markNonReadable);
}
void Texture2D_Apply(Texture2D* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    ApplyCall()(self, updateMipmaps, makeNoLongerReadable);
}
void Texture2D_ReadPixels(Texture2D* self, Rect source, int32_t destX, int32_t destY, bool recalculateMipMaps)
{
    // The rectangle is this function's own copy, so its address is good only until the call
    // returns, and a change made through it would not reach the caller.
    InternalCallReadPixels()(self, &source, destX, destY, recalculateMipMaps);
}
QuarnArray* Texture2D_EncodeToJPG(Texture2D* self, int32_t quality) { return EncodeToJPGCall()(self, quality); }
QuarnArray* Texture2D_EncodeToPNG(Texture2D* self) { return EncodeToPNGCall()(self); }

void DeclareTexture(QuarnImage* image)
{
    // The setters registered below fetch this message when they raise, so it is declared together
    // with their class.
    s_SizeNotSettable.Declare();
    QuarnDeclareClass<Texture>(image, "OrvexEngine", "Texture")
        .Parent(QuarnClassOf<Object>)
        .Virtual("get_width", &Texture_get_width)
        .Virtual("get_height", &Texture_get_height)
        .Virtual("set_width", &Texture_set_width)
        .Virtual("set_height", &Texture_set_height);
}

// Overloads are registered under one name and differ in the parameters of their function pointers:
// Apply appears with two, one and no arguments after the instance.
void DeclareTexture2D(QuarnImage* image)
{
    QuarnDeclareClass<Texture2D>(image, "OrvexEngine", "Texture2D")
        .Parent(QuarnClassOf<Texture>)
        .Method(".ctor", &Construct)
        .Method(".ctor", &ConstructWithFormat)
        .StaticMethod("get_whiteTexture", &Texture2D_get_whiteTexture)
        .Method("GetPixelBilinear", &Texture2D_GetPixelBilinear)
        .Method("LoadImage", &Texture2D_LoadImage)
        .Method("LoadImage", &LoadImageOnce)
        .Method("Apply", &Texture2D_Apply)
        .Method("Apply", &ApplyMipmaps)
        .Method("Apply", &ApplyDefault)
        .Method("ReadPixels", &Texture2D_ReadPixels)
        .Method("ReadPixels", &ReadPixelsDefault)
        .Method("EncodeToJPG", &Texture2D_EncodeToJPG)
        .Method("EncodeToJPG", &EncodeToJPGDefault)
        .Method("EncodeToPNG", &Texture2D_EncodeToPNG);
}
} // namespace OrvexEngine
