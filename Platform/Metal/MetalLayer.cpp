/*
 * Runs Metal's object model on the CPU: textures are byte arrays, and encoders log their calls by
 * selector name. A render pass applies its load actions when its encoder is made and its store
 * actions at EndEncoding; blits and one known copy shader write their pixels as they are encoded,
 * and other draws are only logged. Commit therefore has no pixel work left: it reports presented
 * drawables to their layer and runs the completed handlers, on a helper thread if the device asks
 * for one. The layer hands out drawables from a ring, judging by reference counts which are free.
 * The process-wide bundles and device live from InstallSystemMetal to UninstallSystemMetal.
 */
#include "Platform/Metal/MetalLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace mtl
{
namespace
{
// Gives each type a plain function with one common signature, so that the class table can hold
// them side by side. The caller owns the new object.
template <typename T>
Object* Make()
{
    return new T();
}

// Each bundle copies this table, so removing a class from one bundle leaves the table whole for
// the next bundle made.
const Class kClasses[] = {
    {"MTLDepthStencilDescriptor", &Make<DepthStencilDescriptor>},
    {"MTLStencilDescriptor", &Make<StencilDescriptor>},
    {"MTLRenderPipelineDescriptor", &Make<RenderPipelineDescriptor>},
    {"MTLRenderPipelineColorAttachmentDescriptor", &Make<RenderPipelineColorAttachmentDescriptor>},
    {"MTLRenderPassDescriptor", &Make<RenderPassDescriptor>},
    {"MTLRenderPassAttachmentDescriptor", &Make<RenderPassAttachmentDescriptor>},
    {"MTLRenderPassColorAttachmentDescriptor", &Make<RenderPassColorAttachmentDescriptor>},
    {"MTLRenderPassDepthAttachmentDescriptor", &Make<RenderPassDepthAttachmentDescriptor>},
    {"MTLRenderPassStencilAttachmentDescriptor", &Make<RenderPassStencilAttachmentDescriptor>},
    {"MTLSamplerDescriptor", &Make<SamplerDescriptor>},
    {"MTLVertexDescriptor", &Make<VertexDescriptor>},
    {"MTLVertexAttributeDescriptor", &Make<VertexAttributeDescriptor>},
    {"MTLVertexBufferLayoutDescriptor", &Make<VertexBufferLayoutDescriptor>},
    {"MTLTextureDescriptor", &Make<TextureDescriptor>},
};

// Widens a 16-bit float: 1 sign bit, 5 exponent bits with bias 15, 10 mantissa bits. For 0x3C00
// the exponent is 15 and the mantissa 0, so the value is 1024 * 2^(15 - 25) = 1. Exponent 0 means
// zero or a subnormal, without the implicit 0x400 bit; exponent 31 means infinity or NaN.
float HalfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h >> 15) << 31;
    const int exp = (h >> 10) & 0x1F;
    const uint32_t mant = h & 0x3FF;
    float v;
    if (exp == 0)
        v = std::ldexp(float(mant), -24);
    else if (exp == 31)
        v = mant ? NAN : INFINITY;
    else
        v = std::ldexp(float(mant | 0x400), exp - 25);
    return sign ? -v : v;
}

// Narrows to a 16-bit float, rounding to the nearest value with ties away from zero. The sign bit
// is taken from the raw bits, so -0 keeps its sign, and the rest works on the magnitude alone.
uint16_t FloatToHalf(float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint16_t sign = uint16_t((x >> 16) & 0x8000);
    const float a = std::fabs(f);
    // NaN must be caught first: it fails both comparisons below and would reach the rounding,
    // which has no meaningful result for it.
    if (std::isnan(f))
        return uint16_t(sign | 0x7E00);
    // 65504 is the largest finite half, and 65520 lies midway between it and 65536, so from here
    // on the value rounds to infinity.
    if (a >= 65520.0f)
        return uint16_t(sign | 0x7C00);
    // Below 2^-14 the result is subnormal and counts steps of 2^-24. If it rounds up to 1024, the
    // bits are 0x400, which is exactly the smallest normal half, so no carry needs handling.
    if (a < std::ldexp(1.0f, -14))
        return uint16_t(sign | uint16_t(std::lround(a * std::ldexp(1.0f, 24))));
    int e;
    const float m = std::frexp(a, &e); // a = m * 2^e, m in [0.5, 1)
    // Maps m from [0.5, 1) to the 10 bits after the implicit 1. For f = 1, frexp gives m = 0.5 and
    // e = 1, so mant is 0, exp is 15 and the result is 0x3C00.
    uint32_t mant = uint32_t(std::lround((m * 2.0f - 1.0f) * 1024.0f));
    int exp = e - 1 + 15;
    // Rounding can fill the mantissa: 1.9999 gives 1023.9, hence 1024, which does not fit in 10
    // bits. It becomes mantissa 0 with the next exponent, which is 2.0.
    if (mant == 1024)
    {
        mant = 0;
        ++exp;
    }
    return uint16_t(sign | (exp << 10) | mant);
}

// The sRGB transfer curve: a straight line near black and a power curve above it. Input is clamped
// to 0..1 first. 0.5 becomes about 0.7354, which Unorm8 stores as 188.
double LinearToSRGB(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// Clamping comes before the scaling, so values outside 0..1 saturate at 0 or 255 instead of
// wrapping in the cast.
uint8_t Unorm8(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

/// The bytes of one pixel of `format` holding the colour; false for a format it does not know.
bool EncodeColor(PixelFormat format, const ClearColor& c, uint8_t* out)
{
    // Channels sit in red, green, blue, alpha order, so the one- and two-channel formats below
    // take the first n of them. The caller's buffer must hold a whole pixel, up to 16 bytes.
    const double rgba[4] = {c.red, c.green, c.blue, c.alpha};
    switch (format)
    {
    case PixelFormatA8Unorm: out[0] = Unorm8(c.alpha); return true;
    case PixelFormatR8Unorm: out[0] = Unorm8(c.red); return true;
    case PixelFormatRG8Unorm: out[0] = Unorm8(c.red); out[1] = Unorm8(c.green); return true;
    case PixelFormatRGBA8Unorm:
    case PixelFormatBGRA8Unorm:
    case PixelFormatRGBA8Unorm_sRGB:
    case PixelFormatBGRA8Unorm_sRGB:
    {
        const bool srgb = format == PixelFormatRGBA8Unorm_sRGB || format == PixelFormatBGRA8Unorm_sRGB;
        const bool bgra = format == PixelFormatBGRA8Unorm || format == PixelFormatBGRA8Unorm_sRGB;
        uint8_t px[4];
        for (int i = 0; i < 3; ++i)
            px[i] = Unorm8(srgb ? LinearToSRGB(rgba[i]) : rgba[i]);
        // Alpha is stored linearly even in the sRGB formats; only the three colour channels go
        // through the curve.
        px[3] = Unorm8(c.alpha);
        if (bgra)
            std::swap(px[0], px[2]);
        std::memcpy(out, px, 4);
        return true;
    }
    case PixelFormatR16Float:
    case PixelFormatRG16Float:
    case PixelFormatRGBA16Float:
    {
        // Float formats take the colour without clamping, so a clear value such as 2.0 survives
        // here though a unorm format would store it as 1.
        const int n = format == PixelFormatR16Float ? 1 : format == PixelFormatRG16Float ? 2 : 4;
        for (int i = 0; i < n; ++i)
        {
            const uint16_t h = FloatToHalf(float(rgba[i]));
            std::memcpy(out + 2 * i, &h, 2);
        }
        return true;
    }
    case PixelFormatR32Float:
    case PixelFormatRG32Float:
    case PixelFormatRGBA32Float:
    {
        const int n = format == PixelFormatR32Float ? 1 : format == PixelFormatRG32Float ? 2 : 4;
        for (int i = 0; i < n; ++i)
        {
            const float f = float(rgba[i]);
            std::memcpy(out + 4 * i, &f, 4);
        }
        return true;
    }
    default: return false;
    }
}

// Repeats one pixel over a whole level, all planes of a 3D level included. Image() returns null
// for a format of zero bytes per pixel, so the loop cannot be reached with a step of 0.
void FillImage(Texture& texture, uint32_t slice, uint32_t level, uint32_t sample, const uint8_t* pixel, uint32_t bpp)
{
    uint8_t* image = texture.Image(slice, level, sample);
    if (!image)
        return;
    const size_t size = texture.ImageSize(level);
    for (size_t i = 0; i + bpp <= size; i += bpp)
        std::memcpy(image + i, pixel, bpp);
}

// Overwrites contents that a pass leaves undefined, so that code relying on them reads kPoisonByte
// instead of plausible old pixels.
void PoisonImage(Texture& texture, uint32_t slice, uint32_t level, uint32_t sample)
{
    if (uint8_t* image = texture.Image(slice, level, sample))
        std::memset(image, kPoisonByte, texture.ImageSize(level));
}

/// The slice of an attachment's image: a cube's face, else 0 (3D planes are all touched).
uint32_t AttachmentSlice(const Texture& t, uint32_t slice) { return t.GetTextureType() == TextureTypeCube ? slice : 0; }

// Applies the load action to each sample of the attached level. Clear fills and DontCare poisons;
// any other action keeps the pixels, and so does a clear when clearPixel is null because the
// colour could not be encoded. clearPixel must hold at least one pixel of the texture's format.
void LoadAttachment(const RenderPassAttachmentDescriptor& a, const uint8_t* clearPixel)
{
    Texture* t = static_cast<Texture*>(a.texture);
    if (!t || a.level >= t->MipmapLevelCount())
        return;
    const uint32_t slice = AttachmentSlice(*t, a.slice);
    for (uint32_t s = 0; s < t->SampleCount(); ++s)
    {
        if (a.loadAction == LoadActionClear && clearPixel)
            FillImage(*t, slice, a.level, s, clearPixel, BytesPerPixel(t->GetPixelFormat()));
        else if (a.loadAction == LoadActionDontCare)
            PoisonImage(*t, slice, a.level, s);
    }
}

// Applies the store action when the pass ends. Actions other than a resolve or DontCare need no
// work, since drawing has already written into the texture itself.
void StoreAttachment(const RenderPassAttachmentDescriptor& a)
{
    Texture* t = static_cast<Texture*>(a.texture);
    if (!t || a.level >= t->MipmapLevelCount())
        return;
    const uint32_t slice = AttachmentSlice(*t, a.slice);
    // The resolve copies sample 0 rather than averaging, and it writes level 0 of the resolve
    // texture. Without a resolve texture of equal format and size nothing is copied.
    if (a.storeAction == StoreActionMultisampleResolve)
    {
        Texture* r = static_cast<Texture*>(a.resolveTexture);
        if (r && r->GetPixelFormat() == t->GetPixelFormat() && r->Width() == t->Width() &&
            r->Height() == t->Height() && r->Image(0, 0))
            std::memcpy(r->Image(AttachmentSlice(*r, a.slice), 0), t->Image(slice, a.level, 0),
                        std::min(r->ImageSize(0), t->ImageSize(a.level)));
        // A resolve does not keep the multisampled contents, so they are poisoned whether or not
        // the copy took place. This must follow the copy, which reads them.
        for (uint32_t s = 0; s < t->SampleCount(); ++s)
            PoisonImage(*t, slice, a.level, s);
    }
    else if (a.storeAction == StoreActionDontCare)
    {
        for (uint32_t s = 0; s < t->SampleCount(); ++s)
            PoisonImage(*t, slice, a.level, s);
    }
}

/// Function names a source defines: "vertex|fragment|kernel <type> <name>(".
std::vector<std::string> FindFunctions(const std::string& source)
{
    // Names are gathered one qualifier at a time: all vertex functions, then fragment, then
    // kernel, each group in source order.
    std::vector<std::string> names;
    static const char* kQualifiers[] = {"vertex", "fragment", "kernel"};
    for (const char* q : kQualifiers)
    {
        const size_t qlen = std::strlen(q);
        for (size_t at = source.find(q); at != std::string::npos; at = source.find(q, at + qlen))
        {
            // A qualifier that ends a longer identifier, such as my_vertex, does not count.
            if (at > 0 && (std::isalnum(uint8_t(source[at - 1])) || source[at - 1] == '_'))
                continue;
            // Without a parenthesis after this point no later match can have one either, so the
            // search for this qualifier ends.
            size_t paren = source.find('(', at);
            if (paren == std::string::npos)
                break;
            // Walks back from the parenthesis, first over spaces and then over the identifier. In
            // "fragment float4 shade (" this leaves begin and end around "shade". In "vertex foo("
            // begin is 7, which is not above 0 + 6 + 1, so a name without a type is not taken.
            size_t end = paren;
            while (end > at && std::isspace(uint8_t(source[end - 1])))
                --end;
            size_t begin = end;
            while (begin > at && (std::isalnum(uint8_t(source[begin - 1])) || source[begin - 1] == '_'))
                --begin;
            // Qualifier, a type, then the name: at least one word between them.
            if (begin < end && begin > at + qlen + 1)
                names.emplace_back(source.substr(begin, end - begin));
        }
    }
    return names;
}

// The caller owns the error returned.
Error* MakeError(int64_t code, const char* description, std::string reason)
{
    Error* e = new Error();
    e->code = code;
    e->localizedDescription = description;
    e->localizedFailureReason = std::move(reason);
    return e;
}

// The lock guards the three pointers, not the objects they point to.
struct SystemMetal
{
    std::mutex lock;
    Bundle* bundle = nullptr;
    Bundle* quartzCore = nullptr;
    Device* device = nullptr;
};
// A local static is built on first use, so it is ready even when called while other globals are
// being initialised.
SystemMetal& System()
{
    static SystemMetal s;
    return s;
}
} // namespace

// 0 means a format without pixel storage here. Texture::Image turns that into a null pointer,
// which is how the pixel code skips such textures.
uint32_t BytesPerPixel(PixelFormat format)
{
    switch (format)
    {
    case PixelFormatA8Unorm:
    case PixelFormatR8Unorm:
    case PixelFormatStencil8: return 1;
    case PixelFormatR16Unorm:
    case PixelFormatR16Float:
    case PixelFormatRG8Unorm:
    case PixelFormatB5G6R5Unorm:
    case PixelFormatABGR4Unorm: return 2;
    case PixelFormatR32Float:
    case PixelFormatRG16Float:
    case PixelFormatRGBA8Unorm:
    case PixelFormatRGBA8Unorm_sRGB:
    case PixelFormatBGRA8Unorm:
    case PixelFormatBGRA8Unorm_sRGB:
    case PixelFormatDepth32Float: return 4;
    case PixelFormatRG32Float:
    case PixelFormatRGBA16Float: return 8;
    case PixelFormatRGBA32Float: return 16;
    default: return 0;
    }
}

// ---- Bundle ------------------------------------------------------------------------------

Bundle::Bundle() : m_Classes(std::begin(kClasses), std::end(kClasses)) {}

// Returns null for a null or unknown name. The pointer leads into the bundle's own list, so
// RemoveClass can invalidate it.
const Class* Bundle::ClassNamed(const char* name) const
{
    for (const Class& c : m_Classes)
        if (name && std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

// From here on ClassNamed finds nothing under this name. The name must not be null, as it goes
// straight to strcmp.
void Bundle::RemoveClass(const char* name)
{
    m_Classes.erase(std::remove_if(m_Classes.begin(), m_Classes.end(),
                                   [&](const Class& c) { return std::strcmp(c.name, name) == 0; }),
                    m_Classes.end());
}

// ---- Texture -----------------------------------------------------------------------------

Texture::Texture(const TextureDescriptor& desc, Buffer* storage) : m_Desc(desc), m_Storage(storage)
{
    // A texture over a buffer is always a single image, whatever the descriptor says: 2D, one
    // level, one sample. m_Images stays empty, and Image() returns the buffer's contents instead.
    m_Desc.textureType = TextureType2D;
    m_Desc.width = std::max(1u, m_Desc.width);
    m_Desc.height = std::max(1u, m_Desc.height);
    m_Desc.depth = 1;
    m_Desc.sampleCount = 1;
    m_Desc.mipmapLevelCount = 1;
}

Texture::Texture(const TextureDescriptor& desc) : m_Desc(desc)
{
    // The descriptor is brought into range before anything is allocated, because the image sizes
    // and indices below are computed from it. Depth counts only for 3D textures and the sample
    // count only for multisample ones; otherwise both become 1.
    m_Desc.width = std::max(1u, m_Desc.width);
    m_Desc.height = std::max(1u, m_Desc.height);
    m_Desc.depth = m_Desc.textureType == TextureType3D ? std::max(1u, m_Desc.depth) : 1u;
    m_Desc.sampleCount = m_Desc.textureType == TextureType2DMultisample ? std::max(1u, m_Desc.sampleCount) : 1u;
    // Counts the halvings of the longest side down to 1. An 8 by 2 texture passes 8, 4 and 2, so
    // it can have 4 levels: 8, 4, 2 and 1.
    uint32_t maxLevels = 1;
    for (uint32_t s = std::max({m_Desc.width, m_Desc.height, m_Desc.depth}); s > 1; s >>= 1)
        ++maxLevels;
    m_Desc.mipmapLevelCount = std::clamp(m_Desc.mipmapLevelCount, 1u, maxLevels);
    if (m_Desc.textureType == TextureType2DMultisample)
        m_Desc.mipmapLevelCount = 1;
    // One zero-filled array for each slice, level and sample.
    m_Images.resize(size_t(SliceCount()) * m_Desc.mipmapLevelCount * m_Desc.sampleCount);
    for (uint32_t slice = 0; slice < SliceCount(); ++slice)
        for (uint32_t level = 0; level < m_Desc.mipmapLevelCount; ++level)
            for (uint32_t s = 0; s < m_Desc.sampleCount; ++s)
                m_Images[ImageIndex(slice, level, s)].assign(ImageSize(level), 0);
}

// Sizes halve per level, rounding down but never below 1: width 5 gives 5, 2, 1, 1. The level must
// be below 32 for the shift to be defined, so callers let Image() reject bad levels first.
uint32_t Texture::LevelWidth(uint32_t level) const { return std::max(1u, m_Desc.width >> level); }
uint32_t Texture::LevelHeight(uint32_t level) const { return std::max(1u, m_Desc.height >> level); }
uint32_t Texture::LevelDepth(uint32_t level) const { return std::max(1u, m_Desc.depth >> level); }

size_t Texture::ImageSize(uint32_t level) const
{
    return size_t(BytesPerPixel(m_Desc.pixelFormat)) * LevelWidth(level) * LevelHeight(level) * LevelDepth(level);
}

// Samples lie next to each other, then levels, then slices. With 3 levels and 1 sample, slice 2 at
// level 1 is image (2 * 3 + 1) * 1 + 0 = 7.
size_t Texture::ImageIndex(uint32_t slice, uint32_t level, uint32_t sample) const
{
    return (size_t(slice) * m_Desc.mipmapLevelCount + level) * m_Desc.sampleCount + sample;
}

// The common gate to the pixels: null for a slice, level or sample out of range and for a format
// without storage. Callers test the result instead of repeating these checks.
uint8_t* Texture::Image(uint32_t slice, uint32_t level, uint32_t sample)
{
    if (slice >= SliceCount() || level >= m_Desc.mipmapLevelCount || sample >= m_Desc.sampleCount ||
        BytesPerPixel(m_Desc.pixelFormat) == 0)
        return nullptr;
    if (m_Storage)
        return static_cast<uint8_t*>(m_Storage->Contents());
    return m_Images[ImageIndex(slice, level, sample)].data();
}

// Reuses the checks of the other overload; the cast is harmless as the result is const again and
// nothing is written.
const uint8_t* Texture::Image(uint32_t slice, uint32_t level, uint32_t sample) const
{
    return const_cast<Texture*>(this)->Image(slice, level, sample);
}

void Texture::ReplaceRegion(const Region& region, uint32_t level, const void* bytes, size_t bytesPerRow)
{
    // The short form writes slice 0 and takes the source planes as following each other without a
    // gap.
    ReplaceRegion(region, level, 0, bytes, bytesPerRow, bytesPerRow * region.height);
}

void Texture::ReplaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes,
                            size_t bytesPerRow, size_t bytesPerImage)
{
    // A long run replaces without end: only the latest calls are kept.
    if (m_Replacements.size() >= 256)
        m_Replacements.clear();
    // Logged before the checks below, so a call that writes nothing still appears in the list.
    m_Replacements.push_back({region, level, slice, bytesPerRow, bytesPerImage});
    uint8_t* image = Image(slice, level);
    const uint32_t bpp = BytesPerPixel(m_Desc.pixelFormat);
    // A region outside the level is the caller's fault; it writes nothing rather than past the image.
    if (!image || !bytes || region.x + region.width > LevelWidth(level) ||
        region.y + region.height > LevelHeight(level) || region.z + region.depth > LevelDepth(level))
        return;
    // The source may pad its rows, while the image is tightly packed, so each row is copied by
    // itself. In a level 4 pixels wide at 4 bytes each, a region at x 1, y 2 and 2 pixels wide
    // starts at 2 * 16 + 4 = 36 and copies 8 bytes per row.
    const size_t rowBytes = size_t(region.width) * bpp;
    const size_t pitch = size_t(LevelWidth(level)) * bpp;
    const size_t plane = pitch * LevelHeight(level);
    for (uint32_t z = 0; z < region.depth; ++z)
        for (uint32_t y = 0; y < region.height; ++y)
            std::memcpy(image + (region.z + z) * plane + (region.y + y) * pitch + size_t(region.x) * bpp,
                        static_cast<const uint8_t*>(bytes) + z * bytesPerImage + y * bytesPerRow, rowBytes);
}

// The reverse of ReplaceRegion, but for slice 0 only. Output planes lie region.height rows apart,
// and when the region does not fit the level, bytes is left untouched.
void Texture::GetBytes(void* bytes, size_t bytesPerRow, const Region& region, uint32_t level) const
{
    const uint8_t* image = Image(0, level);
    const uint32_t bpp = BytesPerPixel(m_Desc.pixelFormat);
    if (!image || !bytes || region.x + region.width > LevelWidth(level) ||
        region.y + region.height > LevelHeight(level) || region.z + region.depth > LevelDepth(level))
        return;
    const size_t pitch = size_t(LevelWidth(level)) * bpp;
    const size_t plane = pitch * LevelHeight(level);
    for (uint32_t z = 0; z < region.depth; ++z)
        for (uint32_t y = 0; y < region.height; ++y)
            std::memcpy(static_cast<uint8_t*>(bytes) + (size_t(z) * region.height + y) * bytesPerRow,
                        image + (region.z + z) * plane + (region.y + y) * pitch + size_t(region.x) * bpp,
                        size_t(region.width) * bpp);
}

// Makes a new Function on each call, which the caller owns. A null name or one the source did not
// define gives null.
Function* Library::NewFunctionWithName(const char* name) const
{
    for (const std::string& n : m_Names)
        if (name && n == name)
            return new Function(n);
    return nullptr;
}

// ---- Encoders ----------------------------------------------------------------------------

void CommandEncoder::Record(const char* selector, const Object* object, double a, double b, double c, double d,
                            double e, double f)
{
    // RunCopyShader searches this list later, so the order of the calls and the exact selector
    // text both matter. Selectors are passed as string literals, which stay valid for as long as
    // the log.
    m_Calls.push_back(Call{selector, {a, b, c, d, e, f}, object});
}

void CommandEncoder::EndEncoding()
{
    // Ending twice must not store twice: a second resolve would copy the samples poisoned by the
    // first one over the resolved image.
    if (m_Ended)
        return;
    Record("endEncoding");
    OnEnd();
    m_Ended = true;
}

RenderCommandEncoder::RenderCommandEncoder(CommandBuffer* owner, const RenderPassDescriptor& pass)
    : CommandEncoder(owner), m_Pass(pass)
{
    // The encoder holds references because OnEnd touches these textures again, by which time the
    // caller may have let go of them.
    auto hold = [&](Object* o) {
        if (o)
            m_Held.emplace_back(o);
    };
    for (const RenderPassColorAttachmentDescriptor& a : m_Pass.colorAttachments)
    {
        hold(a.texture);
        hold(a.resolveTexture);
        // 16 bytes fit the widest format, RGBA32Float. The array is passed on only when
        // EncodeColor has filled it; otherwise null goes in and a clear leaves the texture as it
        // was.
        uint8_t pixel[16];
        const Texture* t = static_cast<const Texture*>(a.texture);
        LoadAttachment(a, t && EncodeColor(t->GetPixelFormat(), a.clearColor, pixel) ? pixel : nullptr);
    }
    hold(m_Pass.depthAttachment.texture);
    hold(m_Pass.stencilAttachment.texture);
    // The clear depth is narrowed to a float because PixelFormatDepth32Float keeps its raw four
    // bytes.
    const float depth = float(m_Pass.depthAttachment.clearDepth);
    uint8_t depthPixel[4];
    std::memcpy(depthPixel, &depth, 4);
    LoadAttachment(m_Pass.depthAttachment, depthPixel);
    // Only the low 8 bits of the stencil value are kept, so 256 clears to 0.
    const uint8_t stencil = uint8_t(m_Pass.stencilAttachment.clearStencil);
    LoadAttachment(m_Pass.stencilAttachment, &stencil);
}

void RenderCommandEncoder::OnEnd()
{
    for (const RenderPassColorAttachmentDescriptor& a : m_Pass.colorAttachments)
        StoreAttachment(a);
    StoreAttachment(m_Pass.depthAttachment);
    StoreAttachment(m_Pass.stencilAttachment);
}

// The state setters from here on only log. Numbers go into the arguments in parameter order, and
// an object such as a buffer or texture goes into the object field, not among the arguments.
void RenderCommandEncoder::SetViewport(double x, double y, double w, double h, double znear, double zfar)
{
    Record("setViewport:", nullptr, x, y, w, h, znear, zfar);
}
void RenderCommandEncoder::SetScissorRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    Record("setScissorRect:", nullptr, x, y, w, h);
}
void RenderCommandEncoder::SetRenderPipelineState(RenderPipelineState* s) { Record("setRenderPipelineState:", s); }
void RenderCommandEncoder::SetDepthStencilState(DepthStencilState* s) { Record("setDepthStencilState:", s); }
void RenderCommandEncoder::SetStencilReferenceValue(uint32_t v) { Record("setStencilReferenceValue:", nullptr, v); }
void RenderCommandEncoder::SetCullMode(CullMode m) { Record("setCullMode:", nullptr, m); }
void RenderCommandEncoder::SetFrontFacingWinding(Winding w) { Record("setFrontFacingWinding:", nullptr, w); }
void RenderCommandEncoder::SetDepthBias(float bias, float slope, float clamp)
{
    Record("setDepthBias:slopeScale:clamp:", nullptr, bias, slope, clamp);
}
void RenderCommandEncoder::SetTriangleFillMode(TriangleFillMode m) { Record("setTriangleFillMode:", nullptr, m); }
void RenderCommandEncoder::SetVertexBuffer(Buffer* b, size_t offset, uint32_t index)
{
    Record("setVertexBuffer:offset:atIndex:", b, double(offset), index);
}
void RenderCommandEncoder::SetFragmentBuffer(Buffer* b, size_t offset, uint32_t index)
{
    Record("setFragmentBuffer:offset:atIndex:", b, double(offset), index);
}
void RenderCommandEncoder::SetVertexTexture(Texture* t, uint32_t index) { Record("setVertexTexture:atIndex:", t, index); }
void RenderCommandEncoder::SetFragmentTexture(Texture* t, uint32_t index)
{
    // The texture travels as the object, so the index is args[0]; RunCopyShader relies on that to
    // find slot 0.
    Record("setFragmentTexture:atIndex:", t, index);
}
void RenderCommandEncoder::SetFragmentSamplerState(SamplerState* s, uint32_t index)
{
    Record("setFragmentSamplerState:atIndex:", s, index);
}
// Only logged: a draw without indices changes no pixels.
void RenderCommandEncoder::DrawPrimitives(PrimitiveType type, uint32_t start, uint32_t count)
{
    Record("drawPrimitives:vertexStart:vertexCount:", nullptr, type, start, count);
}
void RenderCommandEncoder::DrawIndexedPrimitives(PrimitiveType type, uint32_t indexCount, IndexType indexType,
                                                 Buffer* indexBuffer, size_t offset)
{
    Record("drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:", indexBuffer, type,
           indexCount, indexType, double(offset));
    // The copy happens during the draw call, so the pipeline and texture must be set before it, as
    // with a real draw.
    RunCopyShader();
}

// Carries out the one shader known here, the fragment function named kCopyFragmentFunction, by
// scaling fragment texture 0 over the whole of colour attachment 0. Vertices, viewport and scissor
// do not enter into it. With any other pipeline, or with formats it cannot copy, the target stays
// unchanged.
void RenderCommandEncoder::RunCopyShader()
{
    const RenderPipelineState* pipeline = nullptr;
    const Texture* source = nullptr;
    // Separate flags are needed because the latest call may have set null. Testing the pointers
    // instead would walk on and pick up an older binding that is no longer in force.
    bool sawPipeline = false, sawTexture = false;
    // Goes backwards, since the last call before the draw is the one in force.
    for (auto c = m_Calls.rbegin(); c != m_Calls.rend() && !(sawPipeline && sawTexture); ++c)
    {
        if (!sawPipeline && std::strcmp(c->selector, "setRenderPipelineState:") == 0)
        {
            pipeline = static_cast<const RenderPipelineState*>(c->object);
            sawPipeline = true;
        }
        else if (!sawTexture && std::strcmp(c->selector, "setFragmentTexture:atIndex:") == 0 && c->args[0] == 0)
        {
            source = static_cast<const Texture*>(c->object);
            sawTexture = true;
        }
    }
    Texture* target = static_cast<Texture*>(m_Pass.colorAttachments[0].texture);
    if (!pipeline || !source || !target || !pipeline->descriptor.fragmentFunction ||
        pipeline->descriptor.fragmentFunction->Name() != kCopyFragmentFunction)
        return;
    const PixelFormat from = source->GetPixelFormat(), to = target->GetPixelFormat();
    const uint32_t bpp = BytesPerPixel(to);
    auto isRGBA = [](PixelFormat f) { return f == PixelFormatRGBA8Unorm || f == PixelFormatRGBA8Unorm_sRGB; };
    auto isBGRA = [](PixelFormat f) { return f == PixelFormatBGRA8Unorm || f == PixelFormatBGRA8Unorm_sRGB; };
    // RGBA and BGRA differ only in where red and blue sit, so a swap converts between them. Bytes
    // are not converted between linear and sRGB.
    const bool swap = (isRGBA(from) && isBGRA(to)) || (isBGRA(from) && isRGBA(to));
    const uint8_t* src = source->Image(0, 0);
    const uint32_t level = m_Pass.colorAttachments[0].level;
    uint8_t* dst = target->Image(m_Pass.colorAttachments[0].slice, level);
    if (!src || !dst || bpp == 0 || (BytesPerPixel(from) != bpp) || (from != to && !swap))
        return;
    const uint32_t sw = source->Width(), sh = source->Height();
    const uint32_t dw = target->LevelWidth(level), dh = target->LevelHeight(level);
    for (uint32_t y = 0; y < dh; ++y)
        for (uint32_t x = 0; x < dw; ++x)
        {
            // The texel whose centre is nearest the target pixel's centre.
            const uint32_t sx = uint32_t((uint64_t(x) * 2 + 1) * sw / (uint64_t(dw) * 2));
            // Both divisions work on doubled coordinates, so the half-pixel centres stay whole
            // numbers. Shrinking 4 rows to 2 picks rows 1 and 3; stretching 2 to 4 picks 0, 0, 1,
            // 1. The quotient stays below the source size, and 64 bits keep the product from
            // overflowing.
            const uint32_t sy = uint32_t((uint64_t(y) * 2 + 1) * sh / (uint64_t(dh) * 2));
            const uint8_t* in = src + (size_t(sy) * sw + sx) * bpp;
            uint8_t* out = dst + (size_t(y) * dw + x) * bpp;
            std::memcpy(out, in, bpp);
            if (swap)
                std::swap(out[0], out[2]);
        }
}

// Builds each level from the one above it by averaging blocks of up to 2 by 2 by 2 texels, channel
// by channel. The call is logged even for a null texture, and level 0 is only read.
void BlitCommandEncoder::GenerateMipmaps(Texture* t)
{
    Record("generateMipmapsForTexture:", t);
    if (!t)
        return;
    const PixelFormat format = t->GetPixelFormat();
    const uint32_t bpp = BytesPerPixel(format);
    const bool floats = format == PixelFormatR32Float || format == PixelFormatRG32Float ||
                        format == PixelFormatRGBA32Float || format == PixelFormatDepth32Float;
    const bool halves = format == PixelFormatR16Float || format == PixelFormatRG16Float ||
                        format == PixelFormatRGBA16Float;
    // Packed and 16-bit unorm channels do not average byte-wise; those levels stay as they are.
    const bool bytes = !floats && !halves && bpp != 0 && format != PixelFormatB5G6R5Unorm &&
                       format != PixelFormatABGR4Unorm && format != PixelFormatR16Unorm;
    if (!floats && !halves && !bytes)
        return;
    const uint32_t channelSize = floats ? 4 : halves ? 2 : 1;
    // RGBA16Float, for example, has 8 / 2 = 4 channels, and an 8-bit format has one channel per
    // byte.
    const uint32_t channels = bpp / channelSize;
    for (uint32_t slice = 0; slice < t->SliceCount(); ++slice)
        for (uint32_t level = 1; level < t->MipmapLevelCount(); ++level)
        {
            // Levels run upward because this source is the level the previous round has just
            // written.
            const uint8_t* src = t->Image(slice, level - 1);
            uint8_t* dst = t->Image(slice, level);
            const uint32_t sw = t->LevelWidth(level - 1), sh = t->LevelHeight(level - 1), sd = t->LevelDepth(level - 1);
            const uint32_t w = t->LevelWidth(level), h = t->LevelHeight(level), d = t->LevelDepth(level);
            // One channel of a source texel as a number. Bytes keep their 0 to 255 scale, so the
            // average can be stored without scaling.
            auto read = [&](uint32_t x, uint32_t y, uint32_t z, uint32_t c) -> double {
                const uint8_t* p = src + ((size_t(z) * sh + y) * sw + x) * bpp + c * channelSize;
                if (floats)
                {
                    float f;
                    std::memcpy(&f, p, 4);
                    return f;
                }
                if (halves)
                {
                    uint16_t hv;
                    std::memcpy(&hv, p, 2);
                    return HalfToFloat(hv);
                }
                return *p;
            };
            for (uint32_t z = 0; z < d; ++z)
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x)
                        for (uint32_t c = 0; c < channels; ++c)
                        {
                            // A side that is already 1 gives one texel instead of two, so n ends
                            // as 1, 2, 4 or 8. The bytes 10, 20, 30 and 41 sum to 101, average
                            // 25.25 and are stored as 25.
                            double sum = 0;
                            int n = 0;
                            for (uint32_t dz = 0; dz < (sd > 1 ? 2u : 1u); ++dz)
                                for (uint32_t dy = 0; dy < (sh > 1 ? 2u : 1u); ++dy)
                                    for (uint32_t dx = 0; dx < (sw > 1 ? 2u : 1u); ++dx, ++n)
                                        sum += read(std::min(2 * x + dx, sw - 1), std::min(2 * y + dy, sh - 1),
                                                    std::min(2 * z + dz, sd - 1), c);
                            const double avg = sum / n;
                            uint8_t* p = dst + ((size_t(z) * h + y) * w + x) * bpp + c * channelSize;
                            if (floats)
                            {
                                const float f = float(avg);
                                std::memcpy(p, &f, 4);
                            }
                            else if (halves)
                            {
                                const uint16_t hv = FloatToHalf(float(avg));
                                std::memcpy(p, &hv, 2);
                            }
                            else
                                *p = uint8_t(std::lround(avg));
                        }
        }
}

// Copies one plane between images of equal format; the region's z and depth are not used. Unless
// the rectangle fits both levels nothing is copied, though the call is logged all the same.
void BlitCommandEncoder::CopyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel,
                                         Region region, Texture* destination, uint32_t destinationSlice,
                                         uint32_t destinationLevel, uint32_t dx, uint32_t dy)
{
    Record("copyFromTexture:", source, sourceSlice, sourceLevel, destinationSlice, destinationLevel);
    if (!source || !destination || source->GetPixelFormat() != destination->GetPixelFormat())
        return;
    // Both images are tested for null before any level size is asked for, which rules out bad
    // slices and levels first.
    const uint8_t* src = source->Image(sourceSlice, sourceLevel);
    uint8_t* dst = destination->Image(destinationSlice, destinationLevel);
    const uint32_t bpp = BytesPerPixel(source->GetPixelFormat());
    if (!src || !dst || region.x + region.width > source->LevelWidth(sourceLevel) ||
        region.y + region.height > source->LevelHeight(sourceLevel) ||
        dx + region.width > destination->LevelWidth(destinationLevel) ||
        dy + region.height > destination->LevelHeight(destinationLevel))
        return;
    const size_t sp = size_t(source->LevelWidth(sourceLevel)) * bpp;
    const size_t dp = size_t(destination->LevelWidth(destinationLevel)) * bpp;
    for (uint32_t y = 0; y < region.height; ++y)
        std::memcpy(dst + (dy + y) * dp + size_t(dx) * bpp, src + (region.y + y) * sp + size_t(region.x) * bpp,
                    size_t(region.width) * bpp);
}

void BlitCommandEncoder::CopyFromBuffer(Buffer* source, size_t sourceOffset, Buffer* destination,
                                        size_t destinationOffset, size_t size)
{
    Record("copyFromBuffer:sourceOffset:toBuffer:destinationOffset:size:", source, double(sourceOffset),
           double(destinationOffset), double(size));
    // The offset is checked first, so the subtraction cannot wrap. With length 64 and offset 60
    // there are 4 bytes left, and a size of 5 is refused. Adding offset and size instead could
    // overflow and pass.
    if (!source || !destination || sourceOffset > source->Length() || size > source->Length() - sourceOffset ||
        destinationOffset > destination->Length() || size > destination->Length() - destinationOffset)
        return;
    // memmove, because source and destination may be overlapping ranges of the same buffer.
    std::memmove(static_cast<uint8_t*>(destination->Contents()) + destinationOffset,
                 static_cast<uint8_t*>(source->Contents()) + sourceOffset, size);
}

// ---- Command buffers ---------------------------------------------------------------------

CommandBuffer::~CommandBuffer()
{
    // Destroying a std::thread that is still joinable ends the program, and the helper thread also
    // uses this object, so it must finish first.
    if (m_Completion.joinable())
        m_Completion.join();
}

// The command buffer owns the encoder and the caller only borrows it. The pointer must not be
// released, and it lasts as long as the buffer does.
RenderCommandEncoder* CommandBuffer::RenderCommandEncoderWithDescriptor(const RenderPassDescriptor& pass)
{
    RenderCommandEncoder* e = new RenderCommandEncoder(this, pass);
    m_Encoders.push_back(Ref<CommandEncoder>::Adopt(e));
    return e;
}

// Borrowed in the same way, in spite of the New in its name.
BlitCommandEncoder* CommandBuffer::NewBlitCommandEncoder()
{
    BlitCommandEncoder* e = new BlitCommandEncoder(this);
    m_Encoders.push_back(Ref<CommandEncoder>::Adopt(e));
    return e;
}

// Add handlers before Commit. Complete walks this list, perhaps on another thread, and a handler
// added after that walk would not run.
void CommandBuffer::AddCompletedHandler(std::function<void(CommandBuffer*)> handler)
{
    m_Handlers.push_back(std::move(handler));
}

// Ignored for null and once the buffer is committed. The reference taken here also keeps the
// drawable's ring slot busy, and Commit leaves the list as it is.
void CommandBuffer::PresentDrawable(Drawable* drawable)
{
    if (drawable && Status() == CommandBufferStatusNotEnqueued)
        m_Presented.push_back(Ref<Drawable>(drawable));
}

// The status changes only after the last handler has returned, so a handler still sees Committed.
// The release order lets a thread that reads Completed with acquire order also see what the
// handlers wrote.
void CommandBuffer::Complete()
{
    for (auto& h : m_Handlers)
        h(this);
    m_Status.store(CommandBufferStatusCompleted, std::memory_order_release);
}

// Moves the buffer on from NotEnqueued once; later calls do nothing, so handlers and presents are
// not repeated.
void CommandBuffer::Commit()
{
    if (Status() != CommandBufferStatusNotEnqueued)
        return;
    m_Status.store(CommandBufferStatusCommitted, std::memory_order_release);
    // Presents are reported on the committing thread and before any handler runs, so a handler can
    // already find them in the layer.
    for (const Ref<Drawable>& d : m_Presented)
        d->Presented(this);
    if (m_HelperThread)
        m_Completion = std::thread([this] { Complete(); });
    else
        Complete();
}

// Without a helper thread there is nothing to wait for, since Commit has already run Complete.
// Called before Commit, it returns at once.
void CommandBuffer::WaitUntilCompleted()
{
    if (m_Completion.joinable())
        m_Completion.join();
}

// The choice of thread is fixed when the buffer is made; changing the device's setting later
// affects new buffers only. Without a device, completion runs inside Commit.
CommandBuffer* CommandQueue::NewCommandBuffer()
{
    return new CommandBuffer(m_Device && m_Device->CompletionOnHelperThread());
}

// ---- Device ------------------------------------------------------------------------------

Buffer* Device::NewBufferWithLength(size_t length, uint32_t)
{
    // A countdown of forced failures: while it is above 0, each request uses one up and gets null.
    // Failed requests are not counted as allocated.
    if (m_FailBuffers > 0)
    {
        --m_FailBuffers;
        return nullptr;
    }
    ++m_BuffersAllocated;
    return new Buffer(length);
}

// Goes through NewBufferWithLength, so forced failures and the allocation count cover it too. Null
// bytes leave the new buffer without a copy.
Buffer* Device::NewBufferWithBytes(const void* bytes, size_t length, uint32_t options)
{
    Buffer* b = NewBufferWithLength(length, options);
    if (b && bytes && length)
        std::memcpy(b->Contents(), bytes, length);
    return b;
}

Texture* Device::NewTextureWithDescriptor(const TextureDescriptor& desc) { return new Texture(desc); }

// Does not compile: it fails on an empty or null source and on text holding kCompileFailureMarker,
// and otherwise makes a library of the names FindFunctions sees. The error is set to null first,
// so a caller never reads a stale one after success.
Library* Device::NewLibraryWithSource(const char* source, const Object*, Error** error)
{
    if (error)
        *error = nullptr;
    const std::string text = source ? source : "";
    const size_t marker = text.find(kCompileFailureMarker);
    if (marker != std::string::npos || text.empty())
    {
        if (error)
        {
            const size_t line = std::count(text.begin(), text.begin() + std::min(marker, text.size()), '\n') + 1;
            *error = MakeError(3, "Compilation failed",
                               text.empty() ? std::string("program source is empty")
                               : text.find(kCompileFailureWithoutReasonMarker) != std::string::npos
                                   ? std::string()
                                   : "program_source:" + std::to_string(line) + ": error: compile failure");
        }
        return nullptr;
    }
    return new Library(FindFunctions(text));
}

RenderPipelineState* Device::NewRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& desc,
                                                                  Error** error)
{
    if (error)
        *error = nullptr;
    // Only the vertex function is required; a pipeline without a fragment function is accepted,
    // and RunCopyShader allows for that.
    if (!desc.vertexFunction)
    {
        if (error)
            *error = MakeError(1, "Render pipeline state creation failed", "vertex function is nil");
        return nullptr;
    }
    return new RenderPipelineState(desc);
}

DepthStencilState* Device::NewDepthStencilStateWithDescriptor(const DepthStencilDescriptor& desc)
{
    return new DepthStencilState(desc);
}

SamplerState* Device::NewSamplerStateWithDescriptor(const SamplerDescriptor& desc) { return new SamplerState(desc); }

CommandQueue* Device::NewCommandQueue() { return new CommandQueue(this); }

// ---- Layer and drawables -----------------------------------------------------------------

void Drawable::Presented(const CommandBuffer* buffer)
{
    // A drawable without a layer, either made outside the ring or left over from a destroyed
    // layer, is presented without a record.
    if (m_Layer)
        m_Layer->Record({buffer, m_Texture.Get()});
}

MetalLayer::~MetalLayer()
{
    // Command buffers or callers may still hold these drawables. Clearing the back pointer keeps a
    // later present from reaching the destroyed layer.
    for (Ref<Drawable>& d : m_Ring)
        if (d)
            d->m_Layer = nullptr;
}

// Returns a drawable with a reference for the caller, who must release it to free its slot. If all
// slots are held it returns null at once instead of waiting.
Drawable* MetalLayer::NextDrawable()
{
    // A forced failure works once: reading it also resets it, even if this call returns null for
    // another reason.
    const DrawableFailure failure = std::exchange(m_Failure, kDrawableAvailable);
    if (failure == kNoDrawable || !m_Device || m_Width == 0 || m_Height == 0)
        return nullptr;
    // Starts at the slot after the last one handed out and tries each slot once, so textures take
    // turns when several are free.
    for (int i = 0; i < kRingSize; ++i)
    {
        Ref<Drawable>& slot = m_Ring[(m_Next + i) % kRingSize];
        // Held elsewhere (the surface, a command buffer not yet committed): not free.
        if (slot && slot->RetainCount() > 1)
            continue;
        if (!slot)
        {
            slot = Ref<Drawable>::Adopt(new Drawable());
            slot->m_Layer = this;
        }
        Texture* t = slot->m_Texture.Get();
        // A change of size or format takes effect slot by slot, when each is next handed out.
        // Drawables still in use keep their old texture.
        if (!t || t->Width() != m_Width || t->Height() != m_Height || t->GetPixelFormat() != m_PixelFormat)
        {
            TextureDescriptor desc;
            desc.pixelFormat = m_PixelFormat;
            desc.width = m_Width;
            desc.height = m_Height;
            slot->m_Texture = Ref<Texture>::Adopt(m_Device->NewTextureWithDescriptor(desc));
            slot->m_Texture->label = "drawable";
        }
        m_Next = (m_Next + i + 1) % kRingSize;
        if (failure == kDrawableNoTexture)
        {
            // A drawable of its own, outside the ring, so that the ring's keep their textures.
            Drawable* bare = new Drawable();
            bare->m_Layer = nullptr;
            return bare;
        }
        // This second reference marks the slot as taken: the ring's own counts as 1, and the check
        // above skips anything higher.
        slot->Retain();
        return slot.Get();
    }
    return nullptr;
}

// Commit calls this on whatever thread commits, so the list is locked.
void MetalLayer::Record(const Present& present)
{
    std::lock_guard<std::mutex> guard(m_PresentLock);
    m_Presents.push_back(present);
}

// Returns a copy, so the caller can walk it while other threads go on presenting.
std::vector<MetalLayer::Present> MetalLayer::Presents() const
{
    std::lock_guard<std::mutex> guard(m_PresentLock);
    return m_Presents;
}

size_t MetalLayer::PresentCount() const
{
    std::lock_guard<std::mutex> guard(m_PresentLock);
    return m_Presents.size();
}

// ---- The system's Metal ------------------------------------------------------------------

void InstallSystemMetal(const char* deviceName)
{
    // Must come before the lock is taken: it locks the same mutex, which is not recursive, and
    // would otherwise deadlock.
    UninstallSystemMetal();
    SystemMetal& s = System();
    std::lock_guard<std::mutex> guard(s.lock);
    s.bundle = new Bundle();
    // The layer class sits in a bundle of its own and is not found through the Metal one.
    s.quartzCore = new Bundle({{"CAMetalLayer", &Make<MetalLayer>}});
    s.device = new Device(deviceName ? deviceName : "");
}

// Pointers got from the getters below may dangle after this. The bundles are deleted outright,
// while the device is only released and lives on if someone else holds it. Clearing the pointers
// makes a second call harmless.
void UninstallSystemMetal()
{
    SystemMetal& s = System();
    std::lock_guard<std::mutex> guard(s.lock);
    delete s.bundle;
    s.bundle = nullptr;
    delete s.quartzCore;
    s.quartzCore = nullptr;
    if (s.device)
        s.device->Release();
    s.device = nullptr;
}

// Null when nothing is installed. The lock covers only the reading of the pointer; the bundle is
// borrowed and must not be used after UninstallSystemMetal.
Bundle* GetSystemMetalBundle()
{
    SystemMetal& s = System();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.bundle;
}

Bundle* GetSystemQuartzCoreBundle()
{
    SystemMetal& s = System();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.quartzCore;
}

// Adds no reference; a caller that needs the device beyond UninstallSystemMetal must retain it
// beforehand.
Device* GetSystemMetalDevice()
{
    SystemMetal& s = System();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.device;
}

} // namespace mtl
