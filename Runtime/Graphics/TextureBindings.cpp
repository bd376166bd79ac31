/*
 * Connects managed texture calls to the native Texture and Texture2D objects. Most calls turn the
 * wrapper into its native object, run one operation on it and convert the result for the script.
 * Pixel access goes through ResolveReadable, which raises an exception for a texture that is not
 * readable, while size queries and LoadImage resolve the wrapper directly. Creation runs the other
 * way: the native texture is built and initialized first and bound to the wrapper last.
 */
#include "Runtime/Graphics/TextureBindings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/ObjectTable.h"

namespace
{
/// Toward zero; a value that is not finite gives 0 and one beyond the int range its limit.
int TruncateToInt(float value)
{
    // Converting NaN or an out-of-range float to int is undefined, so both are dealt with before
    // the cast.
    if (!std::isfinite(value))
        return 0;
    // The clamp works in double because float cannot hold INT32_MAX exactly and would round it up
    // to 2^31. Thus -2.7f gives -2 and 3e9f gives 2147483647.
    return int(std::clamp(double(value), double(INT32_MIN), double(INT32_MAX)));
}

/// Scripts may touch the pixels only of a readable texture.
Texture2D& ResolveReadable(ScriptingObjectPtr self)
{
    Texture2D& texture = *ResolveScriptingWrapper<Texture2D>(self);
    if (!texture.GetIsReadable())
        RaiseOrvexException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                            "can make the texture readable in the Texture Import Settings.",
                            texture.GetName());
    return texture;
}
} // namespace

int32_t Texture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr texture)
{
    // The size getter is virtual, so the derived texture class answers, as Texture3D does with
    // m_Width.
    return ResolveScriptingWrapper<Texture>(texture)->GetDataWidth();
}

int32_t Texture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr texture)
{
    return ResolveScriptingWrapper<Texture>(texture)->GetDataHeight();
}

void Texture2D_CUSTOM_Internal_Create(ScriptingObjectPtr wrapper, int32_t width, int32_t height, int32_t format,
                                      bool mipmap, bool linear, void* nativeTexture)
{
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    if (!texture->InitTexture(width, height, TextureFormat(format), mipmap ? uint32_t(Texture2D::kMipMapFlag) : 0u, 1,
                              -1, nativeTexture))
    {
        // Deleted before raising, because the exception leaves the function and the wrapper is not
        // yet bound to the texture.
        DeleteObject(texture);
        RaiseOrvexException("Failed to create texture because of invalid parameters.");
    }
    texture->SetStoredColorSpace(linear ? 0 : 1);
    texture->AwakeAfterLoad(4);
    // Bound last, so the script sees the texture only after its color space is set and it has been
    // awakened.
    if (wrapper)
        BindScriptingWrapper(wrapper, texture);
}

void Texture2D_CUSTOM_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    ResolveReadable(self).Apply(updateMipmaps, makeNoLongerReadable);
}

void Texture2D_CUSTOM_INTERNAL_CALL_GetPixelBilinear(ScriptingObjectPtr self, float u, float v, ColorRGBAf* value)
{
    *value = ResolveReadable(self).GetPixelBilinear(0, u, v);
}

void Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(ScriptingObjectPtr self, const Rectf* source, int32_t destX,
                                               int32_t destY, bool recalculateMipMaps)
{
    // The permission is checked before the wrapper is resolved, so a forbidden read raises the
    // security exception even for an unreadable texture.
    if (!IsScreenReadingAllowed())
        RaiseSecurityException("Reading from the screen is not allowed when you have used a downloaded texture "
                               "without proper crossdomain.xml authorization");
    Texture2D& texture = ResolveReadable(self);
    // The low byte flips the rows read: what the device's inverted projection turned upside down.
    const int flags = (recalculateMipMaps ? 0x100 : 0) | (GetGfxDevice().GetInvertProjectionMatrix() ? 1 : 0);
    // Each component is truncated on its own: x 10.9 and width 5.9 become 10 and 5, so the right
    // edge is 15 although the sum was 16.8.
    texture.ReadPixels(0, TruncateToInt(source->x), TruncateToInt(source->y), TruncateToInt(source->width),
                       TruncateToInt(source->height), destX, destY, flags);
}

namespace
{
/// encoding 0 PNG, 1 JPG.
ScriptingArrayPtr EncodeToByteArray(ScriptingObjectPtr self, int encoding, int quality)
{
    Texture2D& texture = ResolveReadable(self);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!texture.EncodeTo(bytes, encoding, quality))
        return nullptr;
    // Looked up on the first successful encode and kept for later ones.
    static const ScriptingClassPtr s_Byte = FindScriptingClass("mscorlib.dll", "System", "Byte");
    ScriptingArrayPtr array = NewScriptingArray(s_Byte, 1, int32_t(bytes.size()));
    // The bytes are copied because the temporary buffer ends with this call.
    if (array && !bytes.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, 1), bytes.data(), bytes.size());
    return array;
}
} // namespace

ScriptingArrayPtr Texture2D_CUSTOM_EncodeToJPG(ScriptingObjectPtr self, int32_t quality)
{
    // A quality of 150 is passed on as 100, and -5 as 0.
    return EncodeToByteArray(self, 1, std::clamp(quality, 0, 100));
}

ScriptingArrayPtr Texture2D_CUSTOM_EncodeToPNG(ScriptingObjectPtr self)
{
    return EncodeToByteArray(self, 0, 0);
}

bool Texture2D_CUSTOM_LoadImage(ScriptingObjectPtr self, ScriptingArrayPtr data, bool markNonReadable)
{
    Texture2D& texture = *ResolveScriptingWrapper<Texture2D>(self);
    const int32_t length = GetScriptingArrayLength(data);
    // An empty array has no element 0 to point at, so a null pointer with length 0 is passed
    // instead.
    const void* bytes = length > 0 ? GetScriptingArrayElementPtr(data, 0, 1) : nullptr;
    // The DXT test looks at the format the texture has before the load.
    return texture.LoadImage(bytes, size_t(length), IsDXTTextureFormat(texture.GetTextureFormat()), markNonReadable);
}
