// The Metal device's textures: the ID table and its records, uploads with CPU conversion and
// software decompression, binding with cached samplers, and render-surface textures.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

namespace
{
/// What the table holds for an ID: the texture and the sampling its binds use.
struct TextureRecordMetal
{
    mtl::Ref<mtl::Texture> texture;
    // Starts as point filtering with repeat and holds that until SetTextureParams changes it.
    SamplerKeyMetal sampler;
};

// Surface flag that selects the sRGB table when a colour surface is created.
constexpr uint32_t kSurfaceSRGB = 0x04;

/// Records in blocks of 4,096 bytes, so creating and deleting textures costs no general
/// allocation. A free record's first byte links to the next free one; blocks are freed only
/// at shut-down.
class TextureRecordPoolMetal
{
public:
    // Free links are single bytes, so slots run from 0 to 254 and 255 is left to mean the end of
    // the list. The records take 255 * 16 = 4080 bytes, which leaves 16 for the block's own
    // fields.
    static constexpr int kRecordsPerBlock = 255;

    ~TextureRecordPoolMetal()
    {
        while (m_First)
        {
            Block* next = m_First->next;
            ORVEX_FREE(kMemGfxDevice, m_First);
            m_First = next;
        }
    }

    // Tries the block that served the last request, then the first block with room, and adds a new
    // block only when all are full.
    TextureRecordMetal* Allocate()
    {
        Block* b = m_ForAllocation && m_ForAllocation->freeCount ? m_ForAllocation : nullptr;
        for (Block* scan = m_First; !b && scan; scan = scan->next)
            if (scan->freeCount)
                b = scan;
        if (!b)
            b = NewBlock();
        m_ForAllocation = b;
        uint8_t* slot = b->records[b->firstFree];
        // The link has to be read before the record is constructed over it. In a fresh block slot
        // 0 holds 1, so the first allocation leaves `firstFree` at 1 and `freeCount` at 254.
        b->firstFree = slot[0];
        --b->freeCount;
        return new (slot) TextureRecordMetal();
    }

    // Finds the owning block by address, trying the block of the previous free first. A pointer
    // that lies in no block is ignored.
    void Free(TextureRecordMetal* record)
    {
        auto* slot = reinterpret_cast<uint8_t*>(record);
        Block* b = Owns(m_ForFreeing, slot) ? m_ForFreeing : nullptr;
        for (Block* scan = m_First; !b && scan; scan = scan->next)
            if (Owns(scan, slot))
                b = scan;
        if (!b)
            return;
        m_ForFreeing = b;
        // The destructor must run before the link is written, since the link overwrites the first
        // byte of the record and with it part of the texture reference.
        record->~TextureRecordMetal();
        slot[0] = b->firstFree;
        // A slot 48 bytes into the block has index 48 / 16 = 3. It becomes the head of the list,
        // so the slot freed last is the next one this block hands out.
        b->firstFree = uint8_t(size_t(slot - Base(b)) / kRecordSize);
        ++b->freeCount;
    }

    size_t BlockCount() const
    {
        size_t n = 0;
        for (const Block* b = m_First; b; b = b->next)
            ++n;
        return n;
    }

private:
    // Room for the texture reference and the four-byte sampler key; the assertion below stops the
    // build if the record outgrows its slot.
    static constexpr size_t kRecordSize = 16;
    static_assert(sizeof(TextureRecordMetal) <= kRecordSize && alignof(TextureRecordMetal) <= 16);
    struct Block
    {
        alignas(16) uint8_t records[kRecordsPerBlock][kRecordSize];
        Block* next;
        uint8_t firstFree;
        uint8_t freeCount;
    };
    static_assert(sizeof(Block) <= 4096);

    static const uint8_t* Base(const Block* b) { return reinterpret_cast<const uint8_t*>(&b->records); }
    // Accepts a null block, so an unset hint can be tested directly. The range covers the records
    // only, not the fields behind them.
    static bool Owns(const Block* b, const uint8_t* slot)
    {
        return b && slot >= Base(b) && slot < Base(b) + sizeof(b->records);
    }

    Block* NewBlock()
    {
        auto* b = static_cast<Block*>(ORVEX_MALLOC_ALIGNED(kMemGfxDevice, 4096, 16));
        // Chains each slot to the next. The last one gets 255, the end mark, which is not followed
        // because `freeCount` is 0 by then.
        for (int i = 0; i < kRecordsPerBlock; ++i)
            b->records[i][0] = uint8_t(i + 1);
        b->next = nullptr;
        b->firstFree = 0;
        b->freeCount = kRecordsPerBlock;
        // Walking the address of each link lets an empty list and a long one be appended to in the
        // same way.
        Block** tail = &m_First;
        while (*tail)
            tail = &(*tail)->next;
        *tail = b;
        return b;
    }

    Block* m_First = nullptr;
    // Both hints only shorten the search. They cannot go stale, because blocks stay put for the
    // life of the pool.
    Block* m_ForAllocation = nullptr;
    Block* m_ForFreeing = nullptr;
};

TextureRecordPoolMetal* g_RecordPool = nullptr;
void InitTextureRecordPool(void*)
{
    // May run from the start-up registry or from the first use of the pool, whichever comes first;
    // the check makes the second call harmless.
    if (!g_RecordPool)
        g_RecordPool = new TextureRecordPoolMetal;
}
void CleanupTextureRecordPool(void*)
{
    delete g_RecordPool;
    g_RecordPool = nullptr;
}
static InitCleanupRegistrar s_RecordPoolRegistrar(InitTextureRecordPool, CleanupTextureRecordPool, 0);
TextureRecordPoolMetal& RecordPool()
{
    InitTextureRecordPool(nullptr);
    return *g_RecordPool;
}

// The ID map stores untyped pointers, so this cast holds only while nothing but records from this
// pool is inserted for texture IDs.
TextureRecordMetal* FindRecord(TextureID id) { return static_cast<TextureRecordMetal*>(GetTextureIDMap().Find(id)); }

// A newly made record has no texture yet; the caller is expected to set one.
TextureRecordMetal* FindOrCreateRecord(TextureID id)
{
    if (TextureRecordMetal* r = FindRecord(id))
        return r;
    TextureRecordMetal* r = RecordPool().Allocate();
    GetTextureIDMap().Insert(id, r);
    return r;
}

// Counts levels down to 1 by halving the largest side: 256 by 64 gives 9. Sizes of 1 or less give
// 1.
int MipChainLength(int width, int height, int depth)
{
    int levels = 1;
    for (int s = std::max({width, height, depth}); s > 1; s >>= 1)
        ++levels;
    return levels;
}

/// The format the bytes go up in when the device samples the source format itself.
TextureFormat UploadFormatOf(int format)
{
    // The formats listed need their bytes rearranged on the CPU. For all others the result equals
    // the input, and callers compare the two to decide whether to convert.
    switch (format)
    {
    case kTexFormatRGB24:
    case kTexFormatARGB32:
    case kTexFormatBGR24: return kTexFormatRGBA32;
    case kTexFormatARGB4444: return kTexFormatRGBA4444;
    default: return TextureFormat(format);
    }
}

// Relies on the PVRTC formats being consecutive in the enumeration.
bool IsPVRTC(int format) { return format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4; }

mtl::PixelFormat RenderTexturePixelFormat(int format, bool sRGB)
{
    // Both tables share one index, the engine's render-texture format, and must keep the length
    // that the range check uses.
    static const uint16_t kLinear[22] = {80, 0, 115, 0, 40, 42, 41, 70, 90, 92, 0, 125, 105, 65, 55, 25, 10, 123, 103, 53, 80, 0};
    static const uint16_t kSRGB[22] = {81, 0, 115, 0, 40, 42, 41, 71, 90, 92, 0, 125, 105, 65, 55, 25, 11, 123, 103, 53, 81, 0};
    if (format < 0 || format >= 22)
        return mtl::PixelFormatInvalid;
    return mtl::PixelFormat(sRGB ? kSRGB[format] : kLinear[format]);
}
} // namespace

size_t MetalTextureRecordBlockCount() { return RecordPool().BlockCount(); }

// ---- The table -------------------------------------------------------------------------------

void GfxDeviceMetal::RegisterNativeTexture(TextureID id, void* nativeTexture)
{
    // An ID that already has a record keeps its sampler settings; only the texture is replaced.
    FindOrCreateRecord(id)->texture = mtl::Ref<mtl::Texture>(static_cast<mtl::Texture*>(nativeTexture));
}

// Removes the whole record, so the ID's sampler settings go with it.
void GfxDeviceMetal::UnregisterNativeTexture(TextureID id) { DeleteTexture(id); }

void GfxDeviceMetal::DeleteTexture(TextureID id)
{
    TextureRecordMetal* record = FindRecord(id);
    if (!record)
        return;
    // The ID leaves the map before its record is freed, so no lookup can reach a slot the pool may
    // reuse.
    GetTextureIDMap().Erase(id);
    RecordPool().Free(record);
    // A new texture may take the ID: its next bind must reach the encoder.
    for (auto& stage : m_BoundTextures)
        for (int32_t& bound : stage)
            if (bound == id.m_ID)
                bound = 0;
}

void GfxDeviceMetal::DeleteAllTextures()
{
    // IDs are gathered first because DeleteTexture erases from the map, which must not happen
    // while it is being walked.
    std::vector<TextureID> ids;
    GetTextureIDMap().ForEach([&](TextureID id, void*) { ids.push_back(id); });
    for (TextureID id : ids)
        DeleteTexture(id);
}

void GfxDeviceMetal::SetTextureName(TextureID id, const char* name)
{
    if (TextureRecordMetal* r = FindRecord(id); r && r->texture && name)
        r->texture->label = name;
}

void* GfxDeviceMetal::GetNativeTexturePointer(TextureID id)
{
    TextureRecordMetal* r = FindRecord(id);
    return r ? r->texture.Get() : nullptr;
}

void GfxDeviceMetal::SetTextureParams(TextureID id, TextureDimension, const GfxTextureSamplingParams& params)
{
    // The ID must have been uploaded or registered already; settings for an unknown ID are
    // dropped.
    TextureRecordMetal* r = FindRecord(id);
    if (!r)
        return;
    // Clamping keeps each value within the key's byte and in the range the sampler cache tells
    // apart. A filter mode of 5 becomes 2, trilinear.
    r->sampler.filter = uint8_t(std::clamp(params.filterMode, 0, 2));
    r->sampler.wrap = uint8_t(std::clamp(params.wrapMode, 0, 1));
    r->sampler.anisotropy = uint8_t(std::clamp(params.anisoLevel, 0, 255));
    r->sampler.flags = params.hasMipMap ? kSamplerFlagHasMips : 0;
}

// ---- Binding ---------------------------------------------------------------------------------

bool GfxDeviceMetal::BindTextureMetal(int stage, int unit, int samplerUnit, TextureID id)
{
    // Answers false for an unknown ID or a missing encoder, and SetTextures then leaves the unit
    // unrecorded so a later call tries again.
    TextureRecordMetal* r = FindRecord(id);
    if (!r)
        return false;
    mtl::SamplerState* sampler = m_Caches.GetSamplerState(m_Device.Get(), r->sampler);
    mtl::RenderCommandEncoder* e = MetalCurrentRenderEncoder();
    if (!e)
        return false;
    // A negative sampler unit means the sampler shares the texture's index.
    const uint32_t samplerIndex = uint32_t(samplerUnit >= 0 ? samplerUnit : unit);
    if (stage == kShaderFragment)
    {
        e->SetFragmentTexture(r->texture.Get(), uint32_t(unit));
        e->SetFragmentSamplerState(sampler, samplerIndex);
    }
    else if (stage == kShaderVertex)
    {
        e->SetVertexTexture(r->texture.Get(), uint32_t(unit));
    }
    return true;
}

void GfxDeviceMetal::SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings)
{
    // The stage indexes the table of bound textures, so it is checked before anything else
    // happens.
    if (stage <= kShaderNone || stage >= kShaderTypeCount || !bindings)
        return;
    // Binding needs an open encoder, so the pass is ensured before the bound-texture table is
    // consulted.
    EnsureRenderPass();
    if (m_RebindTextures)
    {
        // Metal encoders start without bindings. Clearing the table makes it forget textures that
        // a previous encoder had, which would otherwise be skipped as already bound.
        std::memset(m_BoundTextures, 0, sizeof(m_BoundTextures));
        m_RebindTextures = false;
    }
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureBinding& b = bindings[i];
        if (b.textureUnit < 0 || b.textureUnit >= kBoundTextureUnits)
            continue;
        int32_t& bound = m_BoundTextures[stage][b.textureUnit];
        // The ID is recorded only after a successful bind. Since 0 stands for nothing bound, a
        // binding with ID 0 on a cleared unit makes no encoder call.
        if (bound != b.texID.m_ID && BindTextureMetal(stage, b.textureUnit, b.samplerUnit, b.texID))
            bound = b.texID.m_ID;
    }
}

// ---- Uploads ---------------------------------------------------------------------------------

void GfxDeviceMetal::UploadTexture2D(TextureID id, TextureDimension, const uint8_t* data, uint32_t dataSize,
                                     int width, int height, int format, int mipCount, uint32_t, int, int colorSpace)
{
    if (width != 0 && height != 0)
        UploadTextureMetal(id, mtl::TextureType2D, format, data, dataSize, 0, width, height, 1, mipCount,
                           colorSpace == 1);
}

// `faceDataSize` is the distance in bytes from the start of one face's mip chain to the next.
void GfxDeviceMetal::UploadTextureCube(TextureID id, const uint8_t* data, uint32_t dataSize, uint32_t faceDataSize,
                                       int size, int format, int mipCount, uint32_t, int colorSpace)
{
    UploadTextureMetal(id, mtl::TextureTypeCube, format, data, dataSize, faceDataSize, size, size, 1, mipCount,
                       colorSpace == 1);
}

void GfxDeviceMetal::UploadTexture3D(TextureID id, const uint8_t* data, uint32_t dataSize, int width, int height,
                                     int depth, int format, int mipCount, uint32_t)
{
    // Volume textures have no colour-space argument and go up as linear.
    UploadTextureMetal(id, mtl::TextureType3D, format, data, dataSize, 0, width, height, depth, mipCount, false);
}

// Shared by the 2D, cube and volume uploads. It settles the format and level count, reuses or
// replaces the texture, then writes every face, level and depth slice, converting on the CPU where
// the format needs it.
void GfxDeviceMetal::UploadTextureMetal(TextureID id, mtl::TextureType type, int format, const uint8_t* data,
                                        uint64_t dataSize, uint64_t faceBytes, int width, int height, int depth,
                                        int mipCount, bool sRGB)
{
    if (width <= 0 || height <= 0 || depth <= 0)
        return;
    const bool decompress = TextureFormatNeedsDecompression(TextureFormat(format));
    if (decompress)
        ReportTextureDecompression(TextureFormat(format));
    // Anything the CPU decodes goes up as RGBA32; the rest uses the mapping of UploadFormatOf.
    const TextureFormat upload = decompress ? kTexFormatRGBA32 : UploadFormatOf(format);
    // Decoded texels are stored as they come out of the decoder: linear.
    const mtl::PixelFormat pixelFormat =
        decompress ? mtl::PixelFormatRGBA8Unorm : MetalUploadPixelFormat(upload, sRGB);
    int minimum = std::max(1, GetTextureFormatMinDimension(upload));
    // Cube maps in four-bit PVRTC stop at a larger smallest level than the format's usual minimum.
    if (type == mtl::TextureTypeCube && (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4))
        minimum = 16;
    // Depth counts toward the chain only for volume textures.
    const int chain = MipChainLength(width, height, type == mtl::TextureType3D ? depth : 1);
    // Levels whose larger side would fall below the minimum are left off. A full 256 by 256 chain
    // has 9 levels; with a minimum of 8, MipChainLength(8, 8, 1) - 1 = 3 are dropped and the 6
    // from 256 to 8 remain. At least one level is always kept.
    const int levels = std::max(1, std::min(std::max(mipCount, 1), chain) - (MipChainLength(minimum, minimum, 1) - 1));

    // A texture that matches in type, format, size and level count is written in place, so its
    // native pointer stays the same across uploads.
    TextureRecordMetal* record = FindRecord(id);
    mtl::Texture* existing = record ? record->texture.Get() : nullptr;
    // A texture of another shape is made anew rather than written past.
    if (!existing || existing->GetTextureType() != type || existing->GetPixelFormat() != pixelFormat ||
        existing->Width() != uint32_t(width) || existing->Height() != uint32_t(height) ||
        (type == mtl::TextureType3D && existing->Depth() != uint32_t(depth)) ||
        existing->MipmapLevelCount() != uint32_t(levels))
    {
        mtl::TextureDescriptor desc;
        desc.textureType = type;
        desc.pixelFormat = pixelFormat;
        desc.width = uint32_t(width);
        desc.height = uint32_t(height);
        desc.depth = type == mtl::TextureType3D ? uint32_t(depth) : 1u;
        desc.mipmapLevelCount = uint32_t(levels);
        mtl::Ref<mtl::Texture> texture = mtl::Ref<mtl::Texture>::Adopt(
            pixelFormat != mtl::PixelFormatInvalid ? m_Device->NewTextureWithDescriptor(desc) : nullptr);
        if (!texture)
        {
            // Removing the record keeps later binds from using a texture of the old shape; they
            // find no record and answer false.
            DeleteTexture(id);
            return;
        }
        // An existing record is reused here, so sampler settings made earlier survive the new
        // texture.
        record = FindOrCreateRecord(id);
        record->texture = texture;
    }
    mtl::Texture* texture = record->texture.Get();
    // Null data only allocates the texture and leaves its contents unset.
    if (!data)
        return;

    // True for decoding as well as for reordering bytes; when false, the source goes to Metal
    // without a copy.
    const bool convert = decompress || upload != format;
    uint8_t* temp = nullptr;
    size_t tempSize = 0;
    if (convert)
    {
        // Sized for one slice of the top level, the largest, and reused for every smaller image.
        // The minimum matters for textures smaller than the format's smallest image.
        tempSize = size_t(CalculateImageSize(std::max(width, minimum), std::max(height, minimum), upload));
        if (tempSize == 0)
            return;
        temp = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, tempSize, 16));
    }
    const int slices = type == mtl::TextureTypeCube ? 6 : 1;
    for (int s = 0; s < slices; ++s)
    {
        // Each face starts from its own offset, so a face that ends early does not shift the ones
        // after it.
        uint64_t consumed = uint64_t(s) * faceBytes;
        for (int l = 0; l < levels; ++l)
        {
            // Sides halve per level but stop at 1, so level 3 of a 16 by 4 texture is 2 by 1.
            const int w = std::max(1, width >> l), h = std::max(1, height >> l);
            const int d = type == mtl::TextureType3D ? std::max(1, depth >> l) : 1;
            // Size of one depth slice in the source format. The check below multiplies it by the
            // slice count, so a level is written whole or not at all.
            const uint64_t imageBytes = uint64_t(std::max(0, CalculateImageSize(w, h, format)));
            // An asset that claims more than it carries ends the upload rather than the read.
            if (imageBytes == 0 || consumed + imageBytes * uint64_t(d) > dataSize)
                break;
            // Metal expects zero for both the row and the image size with PVRTC data, which is not
            // laid out in rows.
            const size_t rowBytes = IsPVRTC(upload) ? 0 : size_t(GetRowBytesFromWidthAndFormat(w, upload));
            const size_t uploadImageBytes = IsPVRTC(upload) ? 0 : size_t(CalculateImageSize(w, h, upload));
            // `consumed` moves by source bytes, not by converted bytes, because it indexes the
            // asset's own data.
            for (int z = 0; z < d; ++z, consumed += imageBytes)
            {
                const uint8_t* source = data + consumed;
                const void* pixels = source;
                if (decompress)
                {
                    // Formats without a decoder leave the block as it is: black, not stale heap.
                    std::memset(temp, 0, tempSize);
                    DecompressTextureImage(TextureFormat(format), w, h, source, size_t(imageBytes), w, h,
                                           reinterpret_cast<uint32_t*>(temp));
                    pixels = temp;
                }
                else if (convert)
                {
                    // Each view's row stride is the size of an image one row high, taken in that
                    // view's own format.
                    const ImageView to(w, h, CalculateImageSize(w, 1, upload), upload, temp);
                    // ImageView takes a mutable pointer, hence the cast; this view is only the
                    // source of the blit.
                    const ImageView from(w, h, CalculateImageSize(w, 1, format), TextureFormat(format),
                                         const_cast<uint8_t*>(source));
                    BlitImage(to, from, kBlitCopy);
                    pixels = temp;
                }
                // The slice argument picks the cube face, while the region's z origin picks the
                // depth slice. Each call writes one slice with a depth of 1.
                texture->ReplaceRegion({0, 0, uint32_t(z), uint32_t(w), uint32_t(h), 1}, uint32_t(l), uint32_t(s),
                                       pixels, rowBytes, uploadImageBytes);
            }
        }
    }
    ORVEX_FREE(kMemTempAlloc, temp);
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID id, const uint8_t* data, uint32_t dataSize, int mipLevel,
                                            int x, int y, int width, int height, int format, int)
{
    TextureRecordMetal* r = FindRecord(id);
    mtl::Texture* texture = r ? r->texture.Get() : nullptr;
    // Nothing is written when the ID is unknown, the rectangle is empty or has a negative origin,
    // or the data is shorter than the rectangle needs in its source format.
    if (!texture || !data || width <= 0 || height <= 0 || x < 0 || y < 0 || mipLevel < 0 ||
        uint64_t(std::max(0, CalculateImageSize(width, height, format))) > dataSize)
        return;
    const TextureFormat upload = UploadFormatOf(format);
    if (upload == format)
    {
        // No conversion is needed, so the caller's bytes go straight to Metal.
        texture->ReplaceRegion(mtl::Region::Make2D(uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height)),
                               uint32_t(mipLevel), data, size_t(GetRowBytesFromWidthAndFormat(width, format)));
        return;
    }
    // The texture holds the upload format: the bytes are converted as a whole upload's are.
    const size_t size = size_t(std::max(0, CalculateImageSize(width, height, upload)));
    if (size == 0)
        return;
    uint8_t* temp = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, size, 16));
    BlitImage(ImageView(width, height, CalculateImageSize(width, 1, upload), upload, temp),
              ImageView(width, height, CalculateImageSize(width, 1, format), TextureFormat(format),
                        const_cast<uint8_t*>(data)),
              kBlitCopy);
    // The row size follows the converted data: 10 pixels of RGB24 become 40 bytes per row in
    // RGBA32.
    texture->ReplaceRegion(mtl::Region::Make2D(uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height)),
                           uint32_t(mipLevel), temp, size_t(GetRowBytesFromWidthAndFormat(width, upload)));
    ORVEX_FREE(kMemTempAlloc, temp);
}

// ---- Render surfaces -------------------------------------------------------------------------

void GfxDeviceMetal::CreateSurfaceTextureMetal(RenderSurfaceMetal& surface, mtl::PixelFormat format)
{
    m_PipelineDirty = true; // a bound surface's format is part of the pipeline key
    mtl::TextureDescriptor desc;
    // A cube surface stays an ordinary cube whatever its sample count; otherwise two or more
    // samples select the multisampled type.
    desc.textureType = surface.dim == kTexDimCUBE ? mtl::TextureTypeCube
                       : surface.samples < 2      ? mtl::TextureType2D
                                                  : mtl::TextureType2DMultisample;
    desc.pixelFormat = format;
    desc.width = uint32_t(std::max(1, surface.width));
    desc.height = uint32_t(std::max(1, surface.height));
    desc.mipmapLevelCount =
        (surface.flags & kSurfaceHasMips) ? uint32_t(MipChainLength(surface.width, surface.height, 1)) : 1u;
    // A count of 0 becomes 1, which agrees with the type chosen above, and anything over 4 is cut
    // to 4.
    desc.sampleCount = uint32_t(std::clamp(surface.samples, 1, 4));
    // An invalid format skips creation. The null is still assigned below, so the surface does not
    // keep a texture from an earlier setup.
    mtl::Texture* texture = format != mtl::PixelFormatInvalid ? m_Device->NewTextureWithDescriptor(desc) : nullptr;
    AssignTexture(surface.texture, texture);
    if (texture)
    {
        texture->Release(); // the surface holds the one reference
        // A surface with an ID is also entered in the texture table, so shaders can sample it like
        // any other texture. An ID of 0 means it has none.
        if (surface.textureID.m_ID != 0)
            RegisterNativeTexture(surface.textureID, texture);
    }
}

bool GfxDeviceMetal::CreateColorRenderSurfacePlatform(RenderSurfaceBase* base, int format)
{
    // A dummy surface has no texture to create, which counts as success.
    if (!base || (base->flags & kSurfaceDummy))
        return true;
    RenderSurfaceMetal& surface = *static_cast<RenderSurfaceMetal*>(base);
    CreateSurfaceTextureMetal(surface, RenderTexturePixelFormat(format, (surface.flags & kSurfaceSRGB) != 0));
    // The old resolve texture goes even when no new one follows. ResolveColorSurface takes its
    // presence as the sign that there is something to hand over.
    AssignTexture(surface.secondTexture, nullptr);
    // A multisampled surface needs a single-sampled partner to resolve into. Its size and format
    // are read back from the created texture, since Metal requires the two formats to match.
    if (surface.texture && surface.samples >= 2)
    {
        mtl::TextureDescriptor desc;
        desc.textureType = mtl::TextureType2D;
        desc.pixelFormat = surface.texture->GetPixelFormat();
        desc.width = surface.texture->Width();
        desc.height = surface.texture->Height();
        desc.mipmapLevelCount = 1;
        desc.sampleCount = 1;
        // The pointer was cleared above, so plain assignment loses nothing, and the surface takes
        // over the reference that creation returned.
        surface.secondTexture = m_Device->NewTextureWithDescriptor(desc);
    }
    return true;
}

bool GfxDeviceMetal::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* base, int depthFormat)
{
    if (!base || (base->flags & kSurfaceDummy))
        return true;
    RenderSurfaceMetal& surface = *static_cast<RenderSurfaceMetal*>(base);
    // Any non-zero depth format gives 32-bit float depth; 0 gives no texture at all.
    CreateSurfaceTextureMetal(surface, depthFormat != 0 ? mtl::PixelFormatDepth32Float : mtl::PixelFormatInvalid);
    AssignTexture(surface.secondTexture, nullptr);
    // Format 2 adds a stencil, kept in a texture of its own beside the depth. It copies the depth
    // texture's type, size, levels and sample count so that both can be attached to one pass.
    if (surface.texture && depthFormat == 2)
    {
        mtl::TextureDescriptor desc;
        desc.textureType = surface.texture->GetTextureType();
        desc.pixelFormat = mtl::PixelFormatStencil8;
        desc.width = surface.texture->Width();
        desc.height = surface.texture->Height();
        desc.mipmapLevelCount = surface.texture->MipmapLevelCount();
        desc.sampleCount = surface.texture->SampleCount();
        surface.secondTexture = m_Device->NewTextureWithDescriptor(desc);
    }
    return true;
}

void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (!source || !destination)
        return;
    auto* s = static_cast<RenderSurfaceMetal*>(source);
    auto* d = static_cast<RenderSurfaceMetal*>(destination);
    // The pass already resolved when it stored: the destination takes the resolve texture.
    if (!s->secondTexture)
        return;
    // No pixels are copied: both surfaces now refer to the same texture, so rendering that
    // resolves into the source again also changes what the destination shows.
    AssignTexture(d->texture, s->secondTexture);
    // The table still maps the destination's ID to its former texture, so it is registered again
    // with the new one.
    if (d->textureID.m_ID != 0 && d->texture)
        RegisterNativeTexture(d->textureID, d->texture);
}

void GfxDeviceMetal::DiscardContents(RenderSurfaceBase* surface)
{
    // Only the surface's load action changes; its texture and contents are not touched here.
    if (surface)
        surface->loadAction = 2;
}

void GfxDeviceMetal::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (!surface || !name || (surface->flags & kSurfaceDummy))
        return;
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    // The main texture and its resolve or stencil partner get the same label, and whichever is
    // absent is skipped.
    for (mtl::Texture* t : {s->texture, s->secondTexture})
        if (t)
            t->label = name;
}
