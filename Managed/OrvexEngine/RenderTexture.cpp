/*
 * Builds render textures and forwards their properties to the engine's internal calls. Three
 * managed constructors and the C++ factory all meet in Construct, which creates the native side,
 * then sets size, depth, format and the sRGB flag in turn. The property functions keep no copy of
 * a value, so a getter reads what the engine holds. Construct reuses those same setters, so a
 * change to one of them also changes construction.
 */
#include "Managed/OrvexEngine/RenderTexture.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/QualitySettings.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_RENDER_TEXTURE_INTERNAL_CALLS(X)                                                               \
    X(InternalCreate, "OrvexEngine.RenderTexture::Internal_CreateRenderTexture(OrvexEngine.RenderTexture)",   \
      void (*)(RenderTexture*))                                                                              \
    X(InternalGetWidth, "OrvexEngine.RenderTexture::Internal_GetWidth(OrvexEngine.RenderTexture)",           \
      int32_t (*)(RenderTexture*))                                                                           \
    X(InternalSetWidth, "OrvexEngine.RenderTexture::Internal_SetWidth(OrvexEngine.RenderTexture,System.Int32)", \
      void (*)(RenderTexture*, int32_t))                                                                     \
    X(InternalGetHeight, "OrvexEngine.RenderTexture::Internal_GetHeight(OrvexEngine.RenderTexture)",         \
      int32_t (*)(RenderTexture*))                                                                           \
    X(InternalSetHeight,                                                                                     \
      "OrvexEngine.RenderTexture::Internal_SetHeight(OrvexEngine.RenderTexture,System.Int32)",               \
      void (*)(RenderTexture*, int32_t))                                                                     \
    X(InternalSetSRGBReadWrite,                                                                              \
      "OrvexEngine.RenderTexture::Internal_SetSRGBReadWrite(OrvexEngine.RenderTexture,System.Boolean)",      \
      void (*)(RenderTexture*, bool))                                                                        \
    X(SetDepth, "OrvexEngine.RenderTexture::set_depth(System.Int32)", void (*)(RenderTexture*, int32_t))     \
    X(SetIsPowerOfTwo, "OrvexEngine.RenderTexture::set_isPowerOfTwo(System.Boolean)",                        \
      void (*)(RenderTexture*, bool))                                                                        \
    X(SetFormat, "OrvexEngine.RenderTexture::set_format(OrvexEngine.RenderTextureFormat)",                   \
      void (*)(RenderTexture*, int32_t))

namespace
{
// Makes one accessor per list entry, each returning the function pointer that the second pair of
// parentheses then calls with the texture as first argument.
ORVEX_RENDER_TEXTURE_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void Construct(RenderTexture* self, int32_t width, int32_t height, int32_t depth, int32_t format,
               int32_t readWrite)
{
    // Must stay first: the setters below act on the same object and need the native texture that
    // this call attaches to it.
    InternalCreate()(self);
    RenderTexture_set_width(self, width);
    RenderTexture_set_height(self, height);
    RenderTexture_set_depth(self, depth);
    RenderTexture_set_format(self, format);
    // Default is resolved here to a plain bool: it becomes true when the active colour space is
    // linear and false otherwise. An explicit mode skips the quality settings query, so Linear (1)
    // gives false and SRGB (2) gives true. A value outside the enum, such as 3, also gives false.
    const bool sRGB = readWrite == kRenderTextureReadWriteDefault
                          ? QualitySettings_get_activeColorSpace() == kColorSpaceLinear
                          : readWrite == kRenderTextureReadWriteSRGB;
    InternalSetSRGBReadWrite()(self, sRGB);
}
void ConstructWithFormat(RenderTexture* self, int32_t width, int32_t height, int32_t depth, int32_t format)
{
    // Leaves the read/write mode at Default, so the sRGB flag depends on the colour space active
    // when the texture is constructed, not on a later change to it.
    Construct(self, width, height, depth, format, kRenderTextureReadWriteDefault);
}
void ConstructDefault(RenderTexture* self, int32_t width, int32_t height, int32_t depth)
{
    // The format 7 matches the default argument of RenderTexture_ctor in the header. The two must
    // change together, or managed and C++ callers that omit the format would get different
    // textures.
    Construct(self, width, height, depth, 7, kRenderTextureReadWriteDefault);
}
} // namespace

// The C++ counterpart of the managed constructors: it allocates the object itself, then runs the
// same Construct body on it. The registered .ctor functions instead receive an object that already
// exists.
RenderTexture* RenderTexture_ctor(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t readWrite)
{
    auto* self = static_cast<RenderTexture*>(quarn_object_new(QuarnClassOf<RenderTexture>));
    Construct(self, width, height, depth, format, readWrite);
    return self;
}
int32_t RenderTexture_get_width(RenderTexture* self) { return InternalGetWidth()(self); }
void RenderTexture_set_width(RenderTexture* self, int32_t value) { InternalSetWidth()(self, value); }
int32_t RenderTexture_get_height(RenderTexture* self) { return InternalGetHeight()(self); }
void RenderTexture_set_height(RenderTexture* self, int32_t value) { InternalSetHeight()(self, value); }
void RenderTexture_set_depth(RenderTexture* self, int32_t value) { SetDepth()(self, value); }
// Construct does not touch this property, so a caller that wants it set has to do so after
// construction.
void RenderTexture_set_isPowerOfTwo(RenderTexture* self, bool value) { SetIsPowerOfTwo()(self, value); }
void RenderTexture_set_format(RenderTexture* self, int32_t value) { SetFormat()(self, value); }

// The three .ctor entries share one name and are told apart by their parameters: five, four or
// three integers after self. Width and height are registered as virtual, the other setters as
// plain methods. C++ code that calls RenderTexture_get_width directly reaches this file's body
// without virtual dispatch.
void DeclareRenderTexture(QuarnImage* image)
{
    QuarnDeclareClass<RenderTexture>(image, "OrvexEngine", "RenderTexture")
        .Parent(QuarnClassOf<Texture>)
        .Method(".ctor", &Construct)
        .Method(".ctor", &ConstructWithFormat)
        .Method(".ctor", &ConstructDefault)
        .Virtual("get_width", &RenderTexture_get_width)
        .Virtual("set_width", &RenderTexture_set_width)
        .Virtual("get_height", &RenderTexture_get_height)
        .Virtual("set_height", &RenderTexture_set_height)
        .Method("set_depth", &RenderTexture_set_depth)
        .Method("set_isPowerOfTwo", &RenderTexture_set_isPowerOfTwo)
        .Method("set_format", &RenderTexture_set_format);
}
} // namespace OrvexEngine
