/*
 * Moves pixels out of the bound render target in four ways: a multisample resolve, a depth copy, a
 * copy into a texture and a read into a CPU image. CopyToTexture and Readback first ask
 * ResolveForRead for a single-sample copy, read from that or from the source itself, and then hand
 * the copy to EndResolve. The framebuffer cache supplies the bound surfaces and the framebuffer of
 * each destination, so these methods work on whatever setup is current. Both methods also read
 * from the framebuffer bound for drawing, which they first bind for reading.
 */
#include "Runtime/GfxDevice/opengles/ResolveGLES.h"

#include <memory>
#include <vector>

#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/PackRowsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Graphics/Image/BlitImage.h"

namespace
{
constexpr uint32_t kFormatRGBA8 = 3;

// Temporary resolve targets take IDs below zero, which the engine never hands out, and below
// the texture map's two bucket markers (-1 and -2).
TextureID NewTemporaryTextureID()
{
    // The decrement comes before use, so the first ID handed out is already one below the marker.
    static int32_t s_Next = TextureIDMap::kDeletedKey;
    return TextureID(--s_Next);
}

bool MultisampledRenderToTexture(const ApiLayerGLES&)
{
    // With automatic resolve NeedsResolve answers false and Resolve returns at once.
    return GetGraphicsCaps().hasMultiSampleAutoResolve;
}

bool HasMultisampledRenderbuffers(const ApiLayerGLES&)
{
    return GetGraphicsCaps().hasMultiSampleRenderTextures;
}

// Finds which colour attachment of the setup holds the source, so that Resolve reads the right one
// with several render targets. Empty slots are skipped but still counted: a source in slot 2
// behind an empty slot 1 gives 2. Without a match the answer is 0.
int FirstColorIndex(const FramebufferSetupGLES& setup, const GLESRenderSurface* source)
{
    for (uint32_t i = 0; i < setup.colorCount && i < 8; ++i)
    {
        const GLESRenderSurface* c = setup.color[i];
        if (!c)
            continue;
        // Surfaces are matched by their GL storage rather than by pointer, so a second record of
        // the same renderbuffer or texture is found too.
        if (source->renderbuffer != 0 ? c->renderbuffer == source->renderbuffer : c->textureID == source->textureID)
            return int(i);
    }
    return 0;
}
} // namespace

// Decides whether the source has to pass through a single-sample copy before it is read.
// ResolveForRead and CopyToTexture both ask here, so they agree on the answer.
bool SurfaceOpsGLES::NeedsResolve(const GLESRenderSurface* source, const GLESRenderSurface* other) const
{
    if (!source || !HasMultisampledRenderbuffers(m_Api) || MultisampledRenderToTexture(m_Api))
        return false;
    const EnumTablesGLES& tables = m_Api.GetEnumTables();
    if (other && GetGraphicsCaps().gles.hasFramebufferBlit)
    {
        // Float and non-float formats on the two sides force a copy even for a single-sample
        // source. Format indices outside the table skip this test instead of reading past its end.
        const uint32_t a = SurfaceFormatGLES(m_Api, *source), b = SurfaceFormatGLES(m_Api, *other);
        if (a < kGLFormatCountGLES && b < kGLFormatCountGLES &&
            tables.formats[a].IsFloatingPoint() != tables.formats[b].IsFloatingPoint())
            return true;
    }
    // The sample count in a back buffer's record is not consulted. GL_SAMPLES describes the
    // framebuffer bound for drawing, so the answer is about the back buffer only while that one is
    // bound.
    if (source->backBuffer)
        return m_Api.GetInteger(GL_SAMPLES) > 0;
    return source->samples > 1;
}

// Resolves the source's colour into the destination, reading from the framebuffer currently bound
// for drawing. The source argument only selects the attachment and the path, so it must belong to
// the bound setup.
void SurfaceOpsGLES::Resolve(GLESRenderSurface* destination, GLESRenderSurface* source)
{
    if (!HasMultisampledRenderbuffers(m_Api) || MultisampledRenderToTexture(m_Api))
        return;
    const FramebufferSetupGLES& bound = m_Cache.Setup(kGLESBoundSetup);
    // A depth surface with storeAction 1 is invalidated before the colour resolve, after which its
    // contents are undefined. Setting the action to 0 keeps a second Resolve from invalidating it
    // again.
    if (bound.depth && bound.depth->storeAction == 1)
    {
        const bool none[8] = {};
        m_Cache.InvalidateAttachments(none, true);
        bound.depth->storeAction = 0;
    }
    const int index = FirstColorIndex(bound, source);
    const GLuint current = m_Api.GetBoundFramebuffer(kGLESDrawFramebuffer);
    const GLuint target = m_Cache.FramebufferForSurface(destination);
    // The APPLE call takes no arguments: it resolves whatever is bound for reading into whatever
    // is bound for drawing. Both bindings are therefore set just for it and put back afterwards.
    if (IsGfxLevelES2(GetGraphicsCaps().gles.featureLevel) && source->samples > 1 &&
        m_Api.gl.glResolveMultisampleFramebufferAPPLE)
    {
        const GLuint previousRead = m_Api.GetBoundFramebuffer(kGLESReadFramebuffer);
        m_Api.BindFramebuffer(kGLESReadFramebuffer, current);
        m_Api.BindFramebuffer(kGLESDrawFramebuffer, target);
        m_Api.gl.glResolveMultisampleFramebufferAPPLE();
        m_Api.BindFramebuffer(kGLESReadFramebuffer, previousRead);
        m_Api.BindFramebuffer(kGLESDrawFramebuffer, current);
    }
    else
        m_Cache.BlitWhole(current, GL_COLOR_ATTACHMENT0 + index, target, destination->width, destination->height,
                          GL_COLOR_BUFFER_BIT);
    m_Cache.ApplyStoreActions();
}

// Makes a temporary 2D surface of the source's size and format, resolves into it and leaves it
// bound for reading. The caller owns the result and must pass it to EndResolve; on null it goes on
// reading the source.
GLESRenderSurface* SurfaceOpsGLES::ResolveForRead(GLESRenderSurface* source, const GLESRenderSurface* other)
{
    if (!NeedsResolve(source, other))
        return nullptr;
    GLESRenderSurface* temporary = ORVEX_NEW(GLESRenderSurface, kMemGfxDevice)();
    *temporary = GLESRenderSurface();
    // Each temporary gets an ID of its own, so it cannot be taken for an engine texture or an
    // earlier temporary.
    temporary->textureID = NewTemporaryTextureID();
    temporary->width = source->width;
    temporary->height = source->height;
    temporary->depth = 1;
    temporary->samples = 1;
    temporary->dim = kTexDim2D;
    temporary->colorSurface = 1;
    // Storage has to exist before Resolve asks the cache for a framebuffer around this surface. It
    // takes the source's format, so the resolve itself converts nothing.
    CreateColorSurfaceStorageGLES(m_Api, *temporary, SurfaceFormatGLES(m_Api, *source));
    Resolve(temporary, source);
    m_Api.BindFramebuffer(kGLESReadFramebuffer, m_Cache.FramebufferForSurface(temporary));
    return temporary;
}

// Ends what ResolveForRead began; a null temporary means there is nothing to undo. The read
// binding is not restored here, so callers do that themselves.
void SurfaceOpsGLES::EndResolve(GLuint previousDraw, GLESRenderSurface* temporary)
{
    if (!temporary)
        return;
    // The draw binding moves back first, because GL falls back to framebuffer 0 when a bound
    // framebuffer is deleted.
    m_Api.BindFramebuffer(kGLESDrawFramebuffer, previousDraw);
    m_Cache.DestroySurface(temporary, nullptr);
    ORVEX_DELETE(temporary, kMemGfxDevice);
}

// Copies the bound framebuffer's whole depth into the destination. Without framebuffer blits it
// does nothing and the destination keeps its contents.
void SurfaceOpsGLES::ResolveDepth(GLESRenderSurface* destination)
{
    if (!GetGraphicsCaps().gles.hasFramebufferBlit)
        return;
    // Load actions run before the blit, so the depth that is copied is the depth they leave
    // behind.
    m_Cache.ApplyLoadActions();
    const GLuint bound = m_Api.GetBoundFramebuffer(kGLESDrawFramebuffer);
    m_Cache.BlitWhole(bound, 0, m_Cache.FramebufferForDepth(destination), destination->width, destination->height,
                      GL_DEPTH_BUFFER_BIT);
    m_Cache.BindSetup(kGLESBoundSetup);
}

// Picks the cheapest route the two formats allow: a resolve straight into the destination, a GL
// copy, a framebuffer blit, a trip through the CPU, or a draw with the blit program. A null
// destination or an empty first colour slot makes the call do nothing.
void SurfaceOpsGLES::CopyToTexture(GLESRenderSurface* destination, int x, int y, int width, int height)
{
    GLESRenderSurface* source = m_Cache.Setup(kGLESBoundSetup).color[0];
    if (!destination || !source)
        return;
    const EnumTablesGLES& tables = m_Api.GetEnumTables();
    const GLuint previousDraw = m_Api.GetBoundFramebuffer(kGLESDrawFramebuffer);
    const GLuint previousRead = m_Api.GetBoundFramebuffer(kGLESReadFramebuffer);
    m_Api.BindFramebuffer(kGLESReadFramebuffer, previousDraw);

    GLESRenderSurface* temporary = nullptr;
    if (NeedsResolve(source, destination))
    {
        // Resolve copies whole surfaces only, so the direct route needs the rectangle to be the
        // full source.
        if (x == 0 && y == 0 && width == source->width && height == source->height)
        {
            const uint32_t s = SurfaceFormatGLES(m_Api, *source), d = SurfaceFormatGLES(m_Api, *destination);
            const ChannelLayoutGLES sl = ChannelLayoutOfGLES(m_Api, s), dl = ChannelLayoutOfGLES(m_Api, d);
            // The source must carry every channel the destination has: RGBA covers RGB, but RGB
            // does not cover RGBA because alpha would be missing. Unknown layouts count as not
            // covering unless the formats are equal.
            if (s == d || (sl.Known() && dl.Known() && sl.Covers(dl)))
            {
                Resolve(destination, source);
                m_Api.BindFramebuffer(kGLESDrawFramebuffer, previousDraw);
                return;
            }
        }
        temporary = ResolveForRead(source, destination);
    }
    // The temporary has the source's size, so x and y mean the same place in either surface.
    GLESRenderSurface* from = temporary ? temporary : source;
    const GLuint destinationTexture = SurfaceTextureNameGLES(*destination);
    // The glCopyTexSubImage2D and CPU upload branches below write to the texture bound here.
    m_Api.BindTextureOnUnit(0, destinationTexture, kTexDim2D);

    const uint32_t s = SurfaceFormatGLES(m_Api, *from), d = SurfaceFormatGLES(m_Api, *destination);
    // An index outside the table falls back to record 0, so the lookups stay inside the array.
    const GLFormatRecordGLES& sr = tables.formats[s < kGLFormatCountGLES ? s : 0];
    const GLFormatRecordGLES& dr = tables.formats[d < kGLFormatCountGLES ? d : 0];
    // The blit program draws from a source texture, so a source that is only a renderbuffer takes
    // the copy calls, and so does an integer format.
    if (!from->textureID.IsValid() || SurfaceTextureNameGLES(*from) == 0 || sr.IsInteger())
    {
        // GL refuses a colour blit between integer and non-integer formats, so a mismatch rules
        // out the blit as well as the direct copy.
        const bool sameKind = sr.IsInteger() == dr.IsInteger();
        const ChannelLayoutGLES sl = ChannelLayoutOfGLES(m_Api, s), dl = ChannelLayoutOfGLES(m_Api, d);
        // glCopyTexSubImage2D needs the destination's channels to be a subset of the source's.
        // Float formats go this way only when both formats are identical.
        const bool direct = s == d || (sameKind && !sr.IsFloatingPoint() && !dr.IsFloatingPoint() && sl.Known() &&
                                       dl.Known() && sl.Covers(dl));
        if (direct)
            m_Api.gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        else if (GetGraphicsCaps().gles.hasFramebufferBlit && sameKind)
            m_Cache.Blit(temporary ? m_Cache.FramebufferForSurface(temporary) : previousDraw, GL_COLOR_ATTACHMENT0,
                         m_Cache.FramebufferForSurface(destination), 0, {x, y, width, height}, {0, 0, width, height},
                         GL_COLOR_BUFFER_BIT);
        else if (d == kFormatRGBA8)
        {
            // Four bytes a pixel without padding: a 64 x 32 rectangle takes 8192 bytes. Rows of
            // RGBA8 are multiples of four, so GL's default pack alignment adds nothing.
            std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
            m_Api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            UploadLevelGLES(m_Api, GL_TEXTURE_2D, d, 0, width, height, 1, int(pixels.size()), pixels.data());
        }
        else
            ErrorString(FormatString("Unsupported render texture format :%d", int(d)).c_str());
    }
    else
    {
        const GLuint target = m_Cache.FramebufferForSurface(destination);
        m_Api.BindFramebuffer(kGLESDrawFramebuffer, target);
        m_Api.BindFramebuffer(kGLESReadFramebuffer, target);
        m_Blit.Create(m_Api, 1);
        m_Blit.DrawRegion(m_Api, from->width, from->height, SurfaceTextureNameGLES(*from), x, y, width, height,
                          {0, 0, width, height});
        // Only the draw binding is put back here; the read binding, also moved to the target, is
        // restored below for every branch.
        m_Api.BindFramebuffer(kGLESDrawFramebuffer, previousDraw);
    }
    m_Api.BindFramebuffer(kGLESReadFramebuffer, previousRead);
    EndResolve(previousDraw, temporary);
}

namespace
{
/// Where RGB24 read-backs read their RGBA pixels: kept between reads and never cleared.
uint8_t* ReadBuffer(size_t bytes)
{
    // The buffer only grows: a request for more bytes replaces it and drops the old contents, a
    // smaller one reuses it. The pointer is good until a larger request on the same thread.
    thread_local std::unique_ptr<uint8_t[]> s_Buffer;
    thread_local size_t s_Size = 0;
    if (bytes > s_Size)
    {
        s_Buffer.reset(new uint8_t[bytes]);
        s_Size = bytes;
    }
    return s_Buffer.get();
}
} // namespace

void SurfaceOpsGLES::ReadRGBAIntoRGB(int x, int y, int width, int height, uint8_t* rgb, int rowBytes)
{
    // One pass after the read, where the general conversion clears a temporary image, reads
    // into it and converts it pixel by pixel. (Reading in cache-sized bands measured slower:
    // each read has a cost of its own in the driver.)
    const size_t readRowBytes = size_t(width) * 4;
    // Leftover bytes from an earlier read are harmless, since the read fills exactly this size.
    uint8_t* rgba = ReadBuffer(readRowBytes * size_t(height));
    m_Api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Tight rows convert as one run of pixels. Otherwise each row starts at its own stride: a
    // width of 5 reads 20 bytes a row and writes 15, and with a stride of 16 the next row begins
    // one byte further on.
    if (rowBytes == width * 3)
        PackRGBAToRGB(rgba, rgb, width * height);
    else
        for (int row = 0; row < height; ++row)
            PackRGBAToRGB(rgba + readRowBytes * size_t(row), rgb + int64_t(row) * rowBytes, width);
}

// Tries the routes from cheap to costly: ARGB32 in place, a direct read when the driver's
// preferred format fits the image, RGB24 through a reused buffer, and last a temporary image with
// BlitImage. Each way out releases the temporary surface and restores the read binding.
bool SurfaceOpsGLES::Readback(const ImageView& image, int x, int y, int width, int height, int destinationX,
                              int destinationY)
{
    const GLuint previousDraw = m_Api.GetBoundFramebuffer(kGLESDrawFramebuffer);
    const GLuint previousRead = m_Api.GetBoundFramebuffer(kGLESReadFramebuffer);
    m_Api.BindFramebuffer(kGLESReadFramebuffer, previousDraw);
    GLESRenderSurface* source = m_Cache.Setup(kGLESActiveSetup).color[0];
    // Format 0 is taken as RGBA8, and the choice is stored in the surface, so later calls see it
    // as well.
    if (source && source->format == 0)
        source->format = kFormatRGBA8;
    GLESRenderSurface* temporary = ResolveForRead(source, m_Cache.Setup(kGLESBoundSetup).color[0]);

    const TextureFormat format = image.GetFormat();
    // ARGB32 is RGBA32 with each pixel's bytes rotated by one: reading RGBA straight into the
    // image and rotating in place spares a temporary image and the general converter. Level
    // 1 cannot pack into wider rows.
    const int rowBytes = image.GetRowBytes();
    // For a width of 100, a stride of 400 works at every level, and 512 works above level ES2 with
    // a pack row length of 128 pixels. A stride of 402 is no whole number of pixels and goes to
    // the general path.
    const bool packsRows = rowBytes == width * 4 || (!IsGfxLevelES2(GetGraphicsCaps().gles.featureLevel) && rowBytes % 4 == 0);
    if (format == kTexFormatARGB32 && packsRows)
    {
        uint8_t* address = image.GetImageData() + int64_t(rowBytes) * destinationY + int64_t(destinationX) * 4;
        const int rowPixels = rowBytes / 4;
        if (rowPixels != width)
            m_Api.gl.glPixelStorei(GL_PACK_ROW_LENGTH, rowPixels);
        m_Api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, address);
        // The row length is context state; left set, it would spread the rows of every later read.
        if (rowPixels != width)
            m_Api.gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        // With wider rows only the pixels just read may be rotated. The rest of each row already
        // holds ARGB and would be scrambled.
        if (rowPixels == width)
            RotateRGBAToARGB(address, width * height);
        else
            for (int row = 0; row < height; ++row)
                RotateRGBAToARGB(address + int64_t(row) * rowBytes, width);
        EndResolve(previousDraw, temporary);
        m_Api.BindFramebuffer(kGLESReadFramebuffer, previousRead);
        return true;
    }
    const EnumTablesGLES& tables = m_Api.GetEnumTables();
    GLenum external = 0, type = 0;
    // For ARGB32 both values stay 0, which matches no GL format or type and so forces the
    // conversion below.
    if (format != kTexFormatARGB32)
    {
        const GLFormatRecordGLES& record = tables.RecordOf(format, false);
        external = record.externalFormat;
        type = record.type;
    }
    const bool floatImage =
        format == kTexFormatARGBFloat || format == kTexFormatRGBAHalf || format == kTexFormatRGBAFloat;
    // The ES 2.0 extension and core GL give the half-float type different enum values.
    const GLenum halfType = IsGfxLevelES2(GetGraphicsCaps().gles.featureLevel) ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    GLenum preferred = floatImage ? halfType : GLenum(GL_UNSIGNED_BYTE);
    GLenum readFormat = GL_RGBA;
    if (GetGraphicsCaps().gles.hasReadFormatQuery || IsGfxLevelES(GetGraphicsCaps().gles.featureLevel))
    {
        // The driver answers for the framebuffer bound for reading, so this must come after
        // ResolveForRead has bound its copy.
        readFormat = GLenum(m_Api.GetInteger(GL_IMPLEMENTATION_COLOR_READ_FORMAT));
        preferred = GLenum(m_Api.GetInteger(GL_IMPLEMENTATION_COLOR_READ_TYPE));
    }

    // A wanted value of 0 marks formats that are never read directly, such as RGB565.
    GLenum wanted = 0;
    int pixelSize = 0;
    switch (format)
    {
    case kTexFormatAlpha8: wanted = GL_ALPHA, pixelSize = 1; break;
    case kTexFormatRGB24: wanted = GL_RGB, pixelSize = 3; break;
    case kTexFormatRGBA32: wanted = GL_RGBA, pixelSize = 4; break;
    case kTexFormatRGB565: pixelSize = 2; break;
    case kTexFormatRGBAHalf: wanted = GL_RGBA, pixelSize = 8; break;
    case kTexFormatRGBAFloat: wanted = GL_RGBA, pixelSize = 16; break;
    case kTexFormatARGB32: pixelSize = 4; break;
    case kTexFormatARGBFloat: pixelSize = 16; break;
    default:
        EndResolve(previousDraw, temporary);
        m_Api.BindFramebuffer(kGLESReadFramebuffer, previousRead);
        return false;
    }
    // The first byte of the rectangle inside the image: for RGB24, a destinationX of 10 is 30
    // bytes into the row.
    uint8_t* address = image.GetImageData() + int64_t(image.GetRowBytes()) * destinationY +
                       int64_t(destinationX) * pixelSize;
    const bool halfIntoFloat = preferred == halfType && format == kTexFormatRGBAFloat;
    // A direct read needs the driver's format and type to equal the image's, and the rectangle to
    // be as wide as the image, because the read packs its rows one after another. A 64-wide
    // rectangle in a 256-wide image is therefore converted.
    const bool convert = !halfIntoFloat && (type != preferred || readFormat != external ||
                                            image.GetWidth() != width || readFormat != wanted || wanted == 0);
    if (convert)
    {
        const bool floatRead = preferred == GL_FLOAT || preferred == halfType;
        // Float precision is kept only when both the driver's type and the image are float; every
        // other pair goes through RGBA8.
        const TextureFormat temporaryFormat = floatRead && floatImage ? kTexFormatRGBAFloat : kTexFormatRGBA32;
        if (format == kTexFormatRGB24 && temporaryFormat == kTexFormatRGBA32)
        {
            ReadRGBAIntoRGB(x, y, width, height, address, image.GetRowBytes());
            EndResolve(previousDraw, temporary);
            m_Api.BindFramebuffer(kGLESReadFramebuffer, previousRead);
            return true;
        }
        const GLFormatRecordGLES& read = tables.RecordOf(temporaryFormat, false);
        std::vector<uint8_t> pixels(size_t(CalculateImageSize(width, height, temporaryFormat)));
        m_Api.gl.glReadPixels(x, y, width, height, read.externalFormat, read.type, pixels.data());
        const int temporaryRowBytes = CalculateImageSize(width, 1, temporaryFormat);
        const ImageView from(width, height, temporaryRowBytes, temporaryFormat, pixels.data());
        // The view starts at the rectangle's corner but steps by the image's own stride, so the
        // conversion writes inside the rectangle only.
        const ImageView to(width, height, image.GetRowBytes(), format, address);
        BlitImage(to, from, kBlitCopy);
    }
    else
        m_Api.gl.glReadPixels(x, y, width, height, external, type, address);
    EndResolve(previousDraw, temporary);
    m_Api.BindFramebuffer(kGLESReadFramebuffer, previousRead);
    return true;
}
