// The CPU side of a Texture2D's pixels: reading, sampling and writing them, reading the
// active render target back into them, and encoding them as PNG or JPEG. Nothing here
// changes the GPU copy.
#include <algorithm>
#include <atomic>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/ImageEncoding.h"
#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
// One flag for the whole process, shared by every texture. It is atomic so threads can read and
// set it without a lock; the relaxed accesses order no other memory, so seeing a new value says
// nothing about other writes made before it.
std::atomic<bool> g_ScreenReadingAllowed{true};

void LogError(const Object* object, const TempString& message)
{
    ErrorStringObject(message.c_str(), object);
}
} // namespace

bool IsScreenReadingAllowed()
{
    return g_ScreenReadingAllowed.load(std::memory_order_relaxed);
}

void SetScreenReadingAllowed(bool allowed)
{
    g_ScreenReadingAllowed.store(allowed, std::memory_order_relaxed);
}

// GetPixelBilinear and GetPixels call this before they dereference the CPU copy. GetPixels32 makes
// its own checks instead, and it fails without a message when there is no copy.
bool Texture2D::CheckHasPixelData() const
{
    const SharedTextureData* data = GetSharedTextureData();
    if (data && data->GetWidth() != 0 && data->GetHeight() != 0)
        return true;
    // The message separates three causes: a copy with a zero side, a missing copy on a readable
    // texture, and a missing copy because the texture is marked not readable.
    TempString message;
    if (data)
        message = FormatTempString("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), data->GetWidth(),
                                   data->GetHeight());
    else if (m_IsReadable)
        message = FormatTempString("Texture '%s' has no data", GetName());
    else
        message = FormatTempString("Texture '%s' is not readable, the texture memory can not be accessed from "
                                   "scripts. You can make the texture readable in the Texture Import Settings.",
                                   GetName());
    LogMessageOnce(message.c_str(), kError, GetInstanceID());
    return false;
}

// Samples mip level 0 only. Each failure returns transparent black, which a caller cannot tell
// from a real pixel of that value.
ColorRGBAf Texture2D::GetPixelBilinear(int imageIndex, float u, float v) const
{
    if (!CheckHasPixelData())
        return ColorRGBAf(0, 0, 0, 0);
    const SharedTextureData& data = *GetSharedTextureData();
    if (imageIndex < 0 || imageIndex >= data.GetImageCount())
    {
        LogError(this, FormatTempString("GetPixelBilinear called on an undefined image (valid values are 0 - %d",
                                        data.GetImageCount() - 1));
        return ColorRGBAf(0, 0, 0, 0);
    }
    return GetImagePixelBilinear(data.GetMipData(imageIndex, 0), data.GetWidth(), data.GetHeight(), data.GetFormat(),
                                 m_TextureSettings.m_WrapMode == 1, u, v);
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* colors, int imageIndex) const
{
    // An empty rectangle succeeds before any other check, so it returns true even without a CPU
    // copy or with a bad mip or image index, and colors is not touched.
    if (width == 0 || height == 0)
        return true;
    if (!CheckHasPixelData())
        return false;
    const SharedTextureData& data = *GetSharedTextureData();
    if (mip < 0 || mip >= data.GetMipCount())
    {
        ErrorStringObject("Invalid mip level", this);
        return false;
    }
    if (imageIndex < 0 || imageIndex >= data.GetImageCount())
    {
        LogError(this, FormatTempString("GetPixels called on an undefined image (valid values are 0 - %d",
                                        data.GetImageCount() - 1));
        return false;
    }
    // The rectangle is in pixels of the chosen level, not of level 0, and is passed on unchecked
    // together with that level's size: level 2 of a 256x64 image is described as 64x16.
    return GetImagePixels(data.GetMipData(imageIndex, mip), data.GetMipWidth(mip), data.GetMipHeight(mip),
                          data.GetFormat(), x, y, width, height, colors);
}

// Reads image 0 only. Formats the blitter handles are converted straight into the caller's array,
// compressed ones are decoded, and the rest fail without a message.
bool Texture2D::GetPixels32(int mip, ColorRGBA32* colors, int count) const
{
    const SharedTextureData* data = GetSharedTextureData();
    if (!data)
        return false;
    if (data->GetWidth() == 0 || data->GetHeight() == 0)
    {
        LogError(this, FormatTempString("GetPixels32 called on a degenerate image (dimensions %dx%d)",
                                        data->GetWidth(), data->GetHeight()));
        return false;
    }
    // The range test comes first because the size shifts and offsets below rely on a valid level.
    // An empty byte array is reported with the same message as a bad level.
    if (mip < 0 || mip >= data->GetMipCount() || data->GetData().empty())
    {
        ErrorStringObject("Invalid mip level", this);
        return false;
    }
    const TextureFormat format = data->GetFormat();
    // Tests the capacity in 64 bits, so the product cannot overflow an int and a negative count
    // fails. A larger count is accepted and the surplus entries are not needed.
    auto fits = [&](int width, int height) {
        if (int64_t(count) >= int64_t(width) * height)
            return true;
        LogError(this, FormatTempString("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least "
                                        "%d x %d",
                                        count, width, height));
        return false;
    };
    if (IsCPUImageFormat(format))
    {
        const ImageView level = data->GetImage(0, mip);
        if (!fits(level.GetWidth(), level.GetHeight()))
            return false;
        // The view wraps the caller's array as tightly packed RGBA32 rows of width * 4 bytes, so
        // the blit converts the format and writes the result in place without a temporary.
        BlitImage(ImageView(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32, colors),
                  level, kBlitCopy);
        return true;
    }
    if (!IsCompressedTextureFormat(format))
        return false;
    // A compressed level is never treated as smaller than the format's minimum side. With a
    // minimum of 4, level 3 of a 16x16 texture would be 2x2 but is read as 4x4, so the caller must
    // provide 16 colors rather than 4.
    const int minimum = GetTextureFormatMinDimension(format);
    const int width = std::max(data->GetWidth() >> mip, minimum);
    const int height = std::max(data->GetHeight() >> mip, minimum);
    if (!fits(width, height))
        return false;
    const size_t offset = data->GetMipOffset(mip);
    // Bytes from the start of the level to the end of the whole array, which may include later
    // levels and images. The comparison keeps the unsigned subtraction from wrapping to a huge
    // size.
    const size_t available = offset < data->GetData().size() ? data->GetData().size() - offset : 0;
    const uint8_t* blocks = data->GetMipData(0, mip);
    // With both sides a multiple of the minimum, the decoded image has exactly the size checked by
    // fits, so it can go directly into the caller's array.
    if (width % minimum == 0 && height % minimum == 0)
        return DecompressTextureImage(format, width, height, blocks, available, width, height,
                                      reinterpret_cast<uint32_t*>(colors));
    // Otherwise the sides are rounded up: with a minimum of 4, a width of 10 becomes (10 + 3) / 4
    // * 4 = 12. Decoding at that size needs longer rows than the caller's array has, hence the
    // scratch image, of which only the top-left width x height part is copied out.
    const int paddedWidth = (width + minimum - 1) / minimum * minimum;
    const int paddedHeight = (height + minimum - 1) / minimum * minimum;
    ImageBuffer scratch(paddedWidth, paddedHeight, kTexFormatRGBA32);
    if (!DecompressTextureImage(format, width, height, blocks, available, paddedWidth, paddedHeight,
                                reinterpret_cast<uint32_t*>(scratch.GetImageData())))
        return false;
    BlitImage(ImageView(width, height, width * 4, kTexFormatRGBA32, colors), scratch.GetSubImage(0, 0, width, height),
              kBlitCopy);
    return true;
}

bool Texture2D::SetPixels32(int mip, const ColorRGBA32* colors, int count)
{
    const SharedTextureData* data = GetSharedTextureData();
    if (!data || mip < 0 || mip >= data->GetMipCount())
        return false;
    // The level must be fetched through GetWriteImageReference, since the pixels may be shared
    // with other holders. That call can replace the CPU copy, so the data pointer read above must
    // not be used after it. Unlike GetPixels32, count has to match the level's pixel count
    // exactly.
    ImageView level;
    if (!GetWriteImageReference(level, 0, mip) || int64_t(count) != int64_t(level.GetWidth()) * level.GetHeight())
        return false;
    // The const_cast is needed because ImageView takes a mutable pointer; the colors are only the
    // source of the blit.
    BlitImage(level,
              ImageView(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32,
                        const_cast<ColorRGBA32*>(colors)),
              kBlitCopy);
    return true;
}

void Texture2D::ReadPixels(int imageIndex, int x, int y, int width, int height, int destX, int destY, int flags)
{
    // The destination corner must lie inside the texture, which guarantees that m_Width - destX
    // and m_Height - destY are at least 1 when the rectangle is clipped below.
    if (destX < 0 || destY < 0 || destX >= m_Width || destY >= m_Height)
    {
        ErrorStringObject("Trying to read pixels out of bounds", this);
        return;
    }
    if (width < 0 || height < 0)
    {
        ErrorStringObject("Negative read pixels rectangle width|height", this);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceBase* active = device.GetActiveRenderColorSurface(0);
    // This only reports the problem; the read still goes ahead.
    if (!device.IsInsideFrame() && (!active || active->backBuffer))
        ErrorStringObject("ReadPixels was called to read pixels from system frame buffer, while not inside drawing "
                          "frame.",
                          this);
    const int images = GetImageCount();
    if (imageIndex < 0 || imageIndex >= images)
    {
        LogError(this, FormatTempString("ReadPixels called on undefined image %d (valid values are 0 - %d",
                                        imageIndex, images - 1));
        return;
    }
    const int format = GetTextureFormat();
    const int renderer = device.GetRenderer();
    // Alpha8 is accepted on these three renderer values only; the other formats tested below do
    // not depend on the renderer.
    const bool alpha8 = format == kTexFormatAlpha8 && (renderer == 8 || renderer == 11 || renderer == 16);
    if (format != kTexFormatRGB24 && format != kTexFormatARGB32 && format != kTexFormatARGBFloat &&
        format != kTexFormatRGBAHalf && format != kTexFormatRGBAFloat && !alpha8)
    {
        ErrorStringObject("Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or "
                          "RGBAHalf",
                          this);
        return;
    }
    // Taken after the argument and format checks, so a call they refuse does not make a private
    // copy of the pixels.
    ImageView image;
    if (!GetWriteImageReference(image, imageIndex, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", this);
        return;
    }
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    // Clips the rectangle to the room left in the texture: 64 columns at destX 200 in a 256 wide
    // texture become 56. A rectangle with nothing left ends the call without an error.
    width = std::min(width, m_Width - destX);
    height = std::min(height, m_Height - destY);
    if (width <= 0 || height <= 0)
        return;
    device.ReadbackImage(image, x, y, width, height, destX, destY);
    // Flips only the rectangle just read, leaving the surrounding pixels alone. It must come
    // before the mip rebuild, or the smaller levels would be made from unflipped rows. Flags of
    // 0x101 ask for both steps.
    if (flags & 0xFF)
        image.GetSubImage(destX, destY, width, height).FlipImageY();
    if ((flags & 0x100) && HasMipMap())
        RebuildMipMap();
}

// Encodes level 0 of image 0. Although it only reads, it uses the write reference, so encoding can
// make the shared pixels private first.
bool Texture2D::EncodeTo(dynamic_array<uint8_t>& out, int encoding, int quality)
{
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        ErrorStringObject("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float "
                          "formats",
                          this);
        return false;
    }
    ImageView image;
    if (!GetWriteImageReference(image, 0, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", this);
        return false;
    }
    // Any encoding other than 0 gives JPG. Quality applies to JPG alone and is clamped, so 150 is
    // used as 100 and -5 as 0.
    const bool encoded =
        encoding == 0 ? EncodeImageToPNG(image, out) : EncodeImageToJPG(image, out, std::clamp(quality, 0, 100));
    if (!encoded)
        LogError(this, FormatTempString("Failed to encode to %s", encoding == 0 ? "PNG" : "JPG"));
    return encoded;
}
