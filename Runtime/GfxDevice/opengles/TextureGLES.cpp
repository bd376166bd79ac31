/*
 * Creates, fills and configures GL textures, and keeps the records that tie texture IDs to GL
 * names. An upload picks a format GL accepts, reserves storage if the format is immutable, and
 * sends each face and level, decompressing or converting through one temporary buffer where
 * needed. Storage and sub-image calls bind the texture for themselves and put the old binding
 * back, while the level upload, sampling and swizzle calls act on whatever is bound to the active
 * unit. Sparse textures have a separate registry with their tile sizes, which tile uploads depend
 * on.
 */
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

#ifndef GL_TEXTURE_LOD_BIAS
#define GL_TEXTURE_LOD_BIAS 0x8501
#endif

namespace
{
const int kDimension2D = 2;
const int kDimension3D = 3;
const int kDimensionCube = 4;
// Lies outside the sampler kinds 0 to 3, so BindTextureForDeviceGLES binds sampler 0 and the
// texture's own parameters apply.
const int kUploadSamplerKind = 4;

// Binds on the active unit and puts the previous binding back when it goes.
class ScopedTextureBinding
{
public:
    ScopedTextureBinding(ApiLayerGLES& api, GLuint name, int dimension)
        : m_Api(api), m_Unit(api.GetActiveTextureUnit()), m_Previous(api.GetBoundTexture(m_Unit)),
          m_PreviousDimension(api.GetBoundTextureDimension(m_Unit))
    {
        // A unit without a usable recorded dimension is restored at the dimension bound now, so
        // the destructor undoes this binding at the same target.
        if (m_PreviousDimension < kDimension2D || m_PreviousDimension > kDimensionCube)
            m_PreviousDimension = dimension;
        api.BindTexture(name, dimension);
    }
    ~ScopedTextureBinding() { m_Api.BindTexture(m_Previous, m_PreviousDimension); }
    ScopedTextureBinding(const ScopedTextureBinding&) = delete;
    ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

private:
    ApiLayerGLES& m_Api;
    // Declared before the two fields below because their initialisers read it, and members are
    // initialised in declaration order.
    int m_Unit;
    GLuint m_Previous;
    int m_PreviousDimension;
};

// An index outside the table gives record 0 rather than a read past the end.
const GLFormatRecordGLES& Record(ApiLayerGLES& api, GLFormatGLES format)
{
    return api.GetEnumTables().formats[format < GLFormatGLES(kGLFormatCountGLES) ? format : 0];
}

// At ES 2.0 the unsized internal format is the external one.
GLint InternalFormat(const GLFormatRecordGLES& record)
{
    return GetGraphicsCaps().gles.featureLevel == kGfxLevelES2 ? GLint(record.externalFormat)
                                                               : GLint(record.internalFormat);
}

// Counts the levels from the edge down to 1: an edge of 8 gives 8, 4, 2, 1, so 4. An edge of 1
// gives 1.
int LevelCountOfSquare(int edge)
{
    int levels = 1;
    while (edge > 1)
    {
        edge >>= 1;
        ++levels;
    }
    return levels;
}

// Where the format's block edge comes from: the texture format whose GL record it is.
int MinimumBlockEdge(ApiLayerGLES& api, GLFormatGLES format, int dimension)
{
    const EnumTablesGLES& tables = api.GetEnumTables();
    // Linear and sRGB forms have separate GL records, so both are compared.
    for (int tf : {int(kTexFormatPVRTC_RGB2), int(kTexFormatPVRTC_RGBA2)})
        if (format == tables.FormatOf(tf, false) || format == tables.FormatOf(tf, true))
            return 16;
    // These formats have a smaller edge in 2D than in other dimensions, which leaves 2D textures
    // one more level.
    for (int tf : {int(kTexFormatPVRTC_RGB4), int(kTexFormatPVRTC_RGBA4)})
        if (format == tables.FormatOf(tf, false) || format == tables.FormatOf(tf, true))
            return dimension == kDimension2D ? 8 : 16;
    // Anything else is either a 4x4 block format or counts as single pixels, where no level is
    // lost.
    return (Record(api, format).flags & kGLFormatBlock4x4) ? 4 : 1;
}

// Holds an entry for each sparse texture created successfully; lookups by any other ID find
// nothing.
struct SparseRegistry
{
    std::map<int32_t, SparseTextureInfoGLES> entries;
};
SparseRegistry* g_Sparse = nullptr;
// May run more than once: startup calls it, and so does every use through Sparse(), whichever
// comes first.
void InitSparseRegistry(void*)
{
    if (!g_Sparse)
        g_Sparse = new SparseRegistry;
}
void CleanupSparseRegistry(void*)
{
    delete g_Sparse;
    // With the pointer cleared, a use after cleanup makes a new, empty registry instead of
    // touching freed memory.
    g_Sparse = nullptr;
}
static InitCleanupRegistrar s_SparseRegistrar(InitSparseRegistry, CleanupSparseRegistry, 0);
SparseRegistry& Sparse()
{
    InitSparseRegistry(nullptr);
    return *g_Sparse;
}
} // namespace

// ---- records ----

TextureRecordGLES* GetOrCreateTextureRecordGLES(TextureID id)
{
    // The map holds the only link to the record, which lives until ForgetTextureRecordGLES frees
    // it.
    TextureIDMap& map = GetTextureIDMap();
    if (void* found = map.Find(id))
        return static_cast<TextureRecordGLES*>(found);
    TextureRecordGLES* record = ORVEX_NEW(TextureRecordGLES, kMemGfxDevice)();
    map.Insert(id, record);
    return record;
}

// Makes the GL name on first use. The dimension is recorded only at that moment, so a later call
// with another dimension returns the record unchanged.
TextureRecordGLES* EnsureTextureRecordGLES(ApiLayerGLES& api, TextureID id, int dimension)
{
    TextureRecordGLES* record = GetOrCreateTextureRecordGLES(id);
    if (record->name == 0)
    {
        api.gl.glGenTextures(1, &record->name);
        record->dimension = uint32_t(dimension);
    }
    return record;
}

// Frees the record but not the GL texture, so a caller that still needs the name for deletion must
// take it first.
void ForgetTextureRecordGLES(TextureID id)
{
    TextureIDMap& map = GetTextureIDMap();
    // The lookup has to come before the erase, which drops the map's pointer to the record.
    TextureRecordGLES* record = static_cast<TextureRecordGLES*>(map.Find(id));
    map.Erase(id);
    ORVEX_DELETE(record, kMemGfxDevice);
}

// ---- binding ----

void BindTextureForDeviceGLES(ApiLayerGLES& api, TextureUnitsGLES& units, int unit, GLuint name, int dimension,
                              int samplerKind)
{
    // A unit out of range is ignored, which also keeps the array access below in bounds.
    if (unit < 0 || unit >= kGLESMaxTextureUnits)
        return;
    // Render surfaces, blits and skinning bind through the API layer without this record, so
    // the layer's own cache of the active unit and names decides what reaches GL.
    api.SetActiveTextureUnit(unit);
    units.activeUnit = unit;
    TextureUnitsGLES::Unit& record = units.units[unit];
    // Sampler objects are touched only when the kind changes, and only on devices with compute
    // shaders. A kind outside 0 to 3 unbinds the sampler, since a bound one overrides the
    // texture's own parameters.
    if (record.samplerKind != samplerKind && GetGraphicsCaps().hasComputeShaders)
    {
        GLuint sampler = 0;
        if (samplerKind >= 0 && samplerKind < 4)
        {
            GLuint& made = units.samplers[samplerKind];
            // The four samplers are made on first use and then shared by all units. Kinds 0 and 1
            // use wrap 1, kinds 2 and 3 use wrap 0; the odd kinds use filter 1 and the even ones
            // filter 0.
            if (made == 0)
                made = CreateSamplerGLES(api, samplerKind == 1 || samplerKind == 3 ? 1 : 0, samplerKind <= 1 ? 1 : 0, 0);
            sampler = made;
        }
        api.BindSampler(unit, sampler);
        record.samplerKind = samplerKind;
    }
    // One past the highest unit used so far: binding unit 5 makes it 6, and binding unit 2
    // afterwards leaves it there.
    if (unit >= units.unitsInUse)
        units.unitsInUse = unit + 1;
    api.BindTexture(name, dimension);
    record.name = name;
    record.dimension = dimension;
}

// ---- storage ----

int AdjustMipCountGLES(GLFormatGLES format, int dimension, int mipCount)
{
    // A count below 2 needs no adjustment, and zero or a negative count becomes 1.
    if (mipCount < 2)
        return std::max(mipCount, 1);
    // Drops the levels smaller than a block. A 512 x 512 texture has 10 levels; with an edge of 8
    // (4 levels) that leaves 10 - 4 + 1 = 7, ending at 8 x 8. An edge of 1 keeps all 10.
    const int edge = MinimumBlockEdge(*GetApiLayerGLES(), format, dimension);
    return std::max(mipCount - LevelCountOfSquare(edge) + 1, 1);
}

// The caller owns the returned name, and no record is made for it. The level count that the
// storage step settles on is not passed back.
GLuint CreateTextureGLES(ApiLayerGLES& api, int dimension, GLFormatGLES format, int mipCount, int width, int height,
                         int depth)
{
    GLuint name = 0;
    api.gl.glGenTextures(1, &name);
    TextureStorageGLES(api, name, dimension, format, mipCount, width, height, depth);
    return name;
}

// Reserves storage and returns the number of levels it really has, which can be lower than asked.
// Uploads must keep to that number.
int TextureStorageGLES(ApiLayerGLES& api, GLuint name, int dimension, GLFormatGLES format, int mipCount, int width,
                       int height, int depth)
{
    const int levels = AdjustMipCountGLES(format, dimension, mipCount);
    const GLenum target = api.GetEnumTables().TextureTarget(dimension);
    const GraphicsCaps& caps = GetGraphicsCaps();
    ScopedTextureBinding bound(api, name, dimension);
    if (caps.gles.hasTextureStorage)
    {
        // Immutable storage can be specified only once and a second attempt is a GL error, so a
        // texture that has it is left alone. Its filters and level range also stay as they were.
        GLint immutable = 0;
        api.gl.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        if (immutable == 1)
            return levels;
    }
    // A minification filter that uses mip maps makes a one-level texture incomplete in GL, so the
    // filter follows the level count.
    api.gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    api.gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (caps.gles.hasTextureBaseLevel)
        api.gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // The chain may stop before 1 x 1. Without this limit GL would expect the missing levels and
    // treat the texture as incomplete.
    if (caps.hasMipMaxLevel)
        api.gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);

    const GLFormatRecordGLES& record = Record(api, format);
    const int faces = dimension == kDimensionCube ? 6 : 1;
    // One glTexStorage2D call on the cube target covers all six faces, so this path needs no loop.
    if (record.flags & kGLFormatImmutable)
    {
        if (dimension == kDimension3D)
            api.gl.glTexStorage3D(target, levels, record.internalFormat, width, height, depth);
        else
            api.gl.glTexStorage2D(target, levels, record.internalFormat, width, height);
        return levels;
    }
    // Mutable storage defines level 0 alone, face by face.
    for (int face = 0; face < faces; ++face)
    {
        const GLenum faceTarget = dimension == kDimensionCube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
        if (record.flags & kGLFormatCompressed)
            api.gl.glCompressedTexImage2D(faceTarget, 0, record.internalFormat, width, height, 0, 0, nullptr);
        else if (dimension == kDimension3D)
            api.gl.glTexImage3D(target, 0, InternalFormat(record), width, height, depth, 0, record.externalFormat,
                                record.type, nullptr);
        else
            api.gl.glTexImage2D(faceTarget, 0, InternalFormat(record), width, height, 0, record.externalFormat,
                                record.type, nullptr);
    }
    // Mip generation gives the remaining levels their storage; their contents count for nothing
    // until real data arrives.
    if (levels > 1)
        api.gl.glGenerateMipmap(target);
    return levels;
}

// ---- uploads ----

TextureFormat UploadFormatGLES(TextureFormat format)
{
    // Chooses the format whose bytes are sent to GL. When the answer differs from the input, the
    // caller must convert the pixels before uploading them.
    const GraphicsCaps& caps = GetGraphicsCaps();
    switch (format)
    {
    case kTexFormatARGB4444: return kTexFormatRGBA4444;
    case kTexFormatARGB32: return kTexFormatRGBA32;
    case kTexFormatARGBFloat:
    case kTexFormatBGRA32: return caps.supportsTextureFormat[format] ? format : kTexFormatRGBA32;
    case kTexFormatBGR24: return kTexFormatRGB24;
    case kTexFormatAlpha8:
        // Outside ES contexts, Alpha8 is widened to RGBA32 unless the swizzle class is 2, where
        // UploadTextureGLES sets a swizzle for it instead.
        return !caps.gles.isESContext && caps.gles.swizzleClass != 2 ? kTexFormatRGBA32 : format;
    default: return format;
    }
}

// Fills a whole level of the texture bound on the active unit. The size in bytes matters for
// compressed formats only; GL works out the others from dimensions, format and type.
void UploadLevelGLES(ApiLayerGLES& api, GLenum target, GLFormatGLES format, int level, int width, int height,
                     int depth, int imageSize, const void* data)
{
    const GLFormatRecordGLES& record = Record(api, format);
    const bool compressed = (record.flags & kGLFormatCompressed) != 0;
    const bool is3D = target == GL_TEXTURE_3D;
    // Immutable storage cannot be redefined, so its levels are filled in place and must already
    // exist at this size. The mutable path below defines the level anew with each call.
    if (record.flags & kGLFormatImmutable)
    {
        if (compressed)
            api.gl.glCompressedTexSubImage2D(target, level, 0, 0, width, height, record.internalFormat, imageSize, data);
        else if (is3D)
            api.gl.glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, record.externalFormat, record.type,
                                   data);
        else
            api.gl.glTexSubImage2D(target, level, 0, 0, width, height, record.externalFormat, record.type, data);
        return;
    }
    if (compressed)
        api.gl.glCompressedTexImage2D(target, level, record.internalFormat, width, height, 0, imageSize, data);
    else if (is3D)
        api.gl.glTexImage3D(target, level, InternalFormat(record), width, height, depth, 0, record.externalFormat,
                            record.type, data);
    else
        api.gl.glTexImage2D(target, level, InternalFormat(record), width, height, 0, record.externalFormat,
                            record.type, data);
}

// Replaces part of an existing level and, unlike UploadLevelGLES, binds the texture for itself and
// restores the old binding. The z offset and depth count for 3D textures only.
void SubImageGLES(ApiLayerGLES& api, GLuint name, int dimension, GLFormatGLES format, int level, int x, int y, int z,
                  int width, int height, int depth, int imageSize, const void* data)
{
    const GLFormatRecordGLES& record = Record(api, format);
    const GLenum target = api.GetEnumTables().TextureTarget(dimension);
    ScopedTextureBinding bound(api, name, dimension);
    if (record.flags & kGLFormatCompressed)
        api.gl.glCompressedTexSubImage2D(target, level, x, y, width, height, record.internalFormat, imageSize, data);
    else if (dimension == kDimension3D)
        api.gl.glTexSubImage3D(target, level, x, y, z, width, height, depth, record.externalFormat, record.type, data);
    else
        api.gl.glTexSubImage2D(target, level, x, y, width, height, record.externalFormat, record.type, data);
}

// Uploads all faces and levels that the data really holds. Returns the bytes sent, counted in the
// uploaded format, or 0 when there is nothing to send or no buffer for converting.
int64_t UploadTextureGLES(ApiLayerGLES& api, TextureUnitsGLES& units, GLuint name, int dimension, TextureFormat format,
                          const void* data, size_t dataSize, size_t faceStride, int width, int height, int mipCount,
                          bool sRGB)
{
    const EnumTablesGLES& tables = api.GetEnumTables();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLFormatGLES sourceFormat = tables.FormatOf(format, sRGB);
    // The swizzle and level uploads below act on the bound texture, so it stays bound to unit 0
    // from here on.
    BindTextureForDeviceGLES(api, units, 0, name, dimension, kUploadSamplerKind);
    const bool decompress = TextureFormatNeedsDecompression(format);
    const TextureFormat upload = decompress ? kTexFormatRGBA32 : UploadFormatGLES(format);
    const GLFormatGLES uploadFormat = tables.FormatOf(upload, sRGB);
    // The swizzle is the one of the bytes that go up: a BGR24 source converted to RGB24 must
    // not be swapped back by the BGR24 record's swizzle.
    if (caps.gles.swizzleClass == 2 && (format == kTexFormatAlpha8 || format == kTexFormatBGR24 ||
                                        format == kTexFormatR16 || format == kTexFormatBGRA32))
        SetSwizzleGLES(api, dimension, Record(api, upload == format ? sourceFormat : uploadFormat).swizzle);
    if (decompress)
        ReportTextureDecompression(format);
    // Storage is reserved even when there is no data. The count it returns replaces the requested
    // one, so the loop never addresses a level the storage lacks.
    if (Record(api, uploadFormat).flags & kGLFormatImmutable)
        mipCount = TextureStorageGLES(api, name, dimension, uploadFormat, mipCount, width, height, 1);
    if (width <= 0 || height <= 0 || !data)
        return 0;

    uint8_t* temp = nullptr;
    int tempSize = 0;
    if (decompress || upload != format)
    {
        // Sized for level 0, the largest, and reused for every smaller level and every face: 256 x
        // 256 going up as RGBA32 takes 262,144 bytes.
        const int minimum = GetTextureFormatMinDimension(upload);
        tempSize = CalculateImageSize(std::max(width, minimum), std::max(height, minimum), upload);
        if (tempSize > 0)
            temp = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, size_t(tempSize), 16));
        if (!temp)
            return 0;
    }

    const uint8_t* source = static_cast<const uint8_t*>(data);
    const int faces = dimension == kDimensionCube ? 6 : 1;
    int64_t uploaded = 0;
    for (int face = 0; face < faces; ++face)
    {
        // Data that ends before this face begins ends the upload; the faces already sent remain.
        if (uint64_t(face) * faceStride >= dataSize)
            break;
        // Every face starts at its own stride, so a short level chain in one face does not shift
        // the next.
        size_t consumed = size_t(face) * faceStride;
        const GLenum target =
            dimension == kDimensionCube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : tables.TextureTarget(dimension);
        for (int level = 0; level < mipCount; ++level)
        {
            // Each side halves by itself and stops at 1: level 7 of a 256 x 64 texture is 2 x 1.
            const int w = std::max(width >> level, 1);
            const int h = std::max(height >> level, 1);
            const int levelSize = CalculateImageSize(w, h, format);
            // An asset that claims more than it carries ends the upload rather than the read.
            if (levelSize <= 0 || uint64_t(consumed) + uint64_t(levelSize) > dataSize)
                break;
            const uint8_t* levelData = source + consumed;
            const void* pixels = levelData;
            if (decompress)
            {
                const size_t bytes = size_t(CalculateImageSize(w, h, kTexFormatRGBA32));
                // A level that would not fit the temporary buffer ends this face before anything
                // is written past its end.
                if (bytes > size_t(tempSize))
                    break;
                // Formats without a decoder leave the buffer as it is: black, not stale heap.
                std::memset(temp, 0, bytes);
                DecompressTextureImage(format, w, h, levelData, size_t(levelSize), w, h,
                                       reinterpret_cast<uint32_t*>(temp));
                // For these two formats the decoded bytes of each pixel are in reverse order: A,
                // B, G, R becomes R, G, B, A by swapping the outer and the inner pair.
                if (format == kTexFormatDXT3 || format == kTexFormatDXT5)
                    for (size_t i = 0; i < bytes; i += 4)
                    {
                        std::swap(temp[i], temp[i + 3]);
                        std::swap(temp[i + 1], temp[i + 2]);
                    }
                pixels = temp;
            }
            else if (upload != format)
            {
                // Both views use tight rows of their own format, as the source levels lie packed
                // one after another.
                const ImageView to(w, h, CalculateImageSize(w, 1, upload), upload, temp);
                const ImageView from(w, h, CalculateImageSize(w, 1, format), format, const_cast<uint8_t*>(levelData));
                BlitImage(to, from, kBlitCopy);
                pixels = temp;
            }
            // levelSize counts source bytes. That fits because only compressed uploads use the
            // size, and those are sent unconverted.
            UploadLevelGLES(api, target, uploadFormat, level, w, h, 1, levelSize, pixels);
            // The total counts uploaded bytes while the offset moves by source bytes: a 4 x 4
            // Alpha8 level sent as RGBA32 adds 64 to one and 16 to the other.
            uploaded += CalculateImageSize(w, h, upload);
            consumed += size_t(levelSize);
        }
    }
    ORVEX_FREE(kMemTempAlloc, temp);
    return uploaded;
}

// Replaces a rectangle of one level, converting first when GL cannot take the format as it is.
// Compressed data is passed on as blocks and not decompressed here, so the format must be one the
// texture was stored in.
void UploadSubImage2DGLES(ApiLayerGLES& api, TextureUnitsGLES& units, GLuint name, TextureFormat format,
                          const void* data, int level, int x, int y, int width, int height, bool sRGB)
{
    const EnumTablesGLES& tables = api.GetEnumTables();
    const TextureFormat upload = UploadFormatGLES(format);
    BindTextureForDeviceGLES(api, units, 0, name, kDimension2D, kUploadSamplerKind);
    if (upload == format)
    {
        SubImageGLES(api, name, kDimension2D, tables.FormatOf(format, sRGB), level, x, y, 0, width, height, 1,
                     CalculateImageSize(width, height, format), data);
        return;
    }
    // The size is rounded up to the upload format's smallest dimension, so a tiny rectangle still
    // gets a full-sized buffer.
    const int minimum = GetTextureFormatMinDimension(upload);
    const int size = CalculateImageSize(std::max(width, minimum), std::max(height, minimum), upload);
    if (size <= 0)
        return;
    uint8_t* temp = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, size_t(size), 16));
    const ImageView to(width, height, CalculateImageSize(width, 1, upload), upload, temp);
    const ImageView from(width, height, CalculateImageSize(width, 1, format), format, const_cast<void*>(data));
    BlitImage(to, from, kBlitCopy);
    SubImageGLES(api, name, kDimension2D, tables.FormatOf(upload, sRGB), level, x, y, 0, width, height, 1,
                 CalculateImageSize(width, height, upload), temp);
    ORVEX_FREE(kMemTempAlloc, temp);
}

// Rebuilds the smaller levels from the base level, so level 0 has to be uploaded first.
void GenerateMipmapsGLES(ApiLayerGLES& api, GLuint name, int dimension)
{
    ScopedTextureBinding bound(api, name, dimension);
    api.gl.glGenerateMipmap(api.GetEnumTables().TextureTarget(dimension));
}

// ---- sampling ----

void SetSamplingStateGLES(ApiLayerGLES& api, int dimension, int filter, int wrap, int anisotropy, bool hasMipMaps,
                          int compareMode, float lodBias, int sRGBDecode)
{
    // Sets the parameters of the texture bound on the active unit, so the caller must bind it
    // there with the same dimension first.
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLenum target = api.GetEnumTables().TextureTarget(dimension);
    // The values index small tables, three filters and two wrap modes, so anything outside is
    // pulled to the nearest entry.
    filter = std::clamp(filter, 0, 2);
    wrap = std::clamp(wrap, 0, 1);
    api.gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(kGLESWrapMode[wrap]));
    api.gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(kGLESWrapMode[wrap]));
    if (caps.has3DTextures)
        api.gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(kGLESWrapMode[wrap]));
    api.gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(kGLESMagFilter[filter]));
    const uint32_t minFilter = hasMipMaps ? kGLESMinFilterMips[filter] : kGLESMinFilterNoMips[filter];
    // Trilinear without mip maps has no GL form: bilinear is the nearest.
    api.gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(minFilter == kGLESInvalidEnum ? GL_LINEAR : minFilter));
    // An anisotropy of 0 or less changes nothing, so a value set earlier remains in force.
    if (anisotropy > 0 && caps.hasAnisoFilter)
        api.gl.glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, caps.maxAnisoLevel));
    if (caps.hasMipLevelBias)
        api.gl.glTexParameterf(target, GL_TEXTURE_LOD_BIAS, lodBias);
    if (caps.hasNativeShadowMap)
    {
        // 0 turns depth comparison on and 1 turns it off; any other value leaves the texture as it
        // was.
        if (compareMode == 0)
        {
            api.gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            api.gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        else if (compareMode == 1)
            api.gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    }
    // 1 makes sampling return the stored sRGB values, 0 converts them to linear, and other values
    // leave the setting alone.
    if (caps.gles.hasTextureSRGBDecode && (sRGBDecode == 0 || sRGBDecode == 1))
        api.gl.glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, sRGBDecode == 1 ? GL_SKIP_DECODE_EXT : GL_DECODE_EXT);
}

// Sets which source channel feeds each of red, green, blue and alpha for the texture bound on the
// active unit.
void SetSwizzleGLES(ApiLayerGLES& api, int dimension, uint32_t swizzle)
{
    const GLenum target = api.GetEnumTables().TextureTarget(dimension);
    // The table has nine rows; an index beyond them uses row 4.
    const uint32_t* sources = kGLESSwizzles[swizzle < 9 ? swizzle : 4];
    const GLenum names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (int i = 0; i < 4; ++i)
        api.gl.glTexParameteri(target, names[i], GLint(sources[i]));
}

// Makes a sampler object that the caller owns. It uses the filters without mip maps, so textures
// sampled through it show their base level only.
GLuint CreateSamplerGLES(ApiLayerGLES& api, int filter, int wrap, int anisotropy)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    filter = std::clamp(filter, 0, 2);
    wrap = std::clamp(wrap, 0, 1);
    GLuint sampler = 0;
    api.gl.glGenSamplers(1, &sampler);
    api.gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(kGLESWrapMode[wrap]));
    api.gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(kGLESWrapMode[wrap]));
    if (caps.has3DTextures)
        api.gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(kGLESWrapMode[wrap]));
    api.gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(kGLESMagFilter[filter]));
    const uint32_t minFilter = kGLESMinFilterNoMips[filter];
    api.gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minFilter == kGLESInvalidEnum ? GL_LINEAR : minFilter));
    if (anisotropy > 0 && caps.hasAnisoFilter)
        api.gl.glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, caps.maxAnisoLevel));
    return sampler;
}

// ---- sparse textures ----

void CreateSparseTextureGLES(ApiLayerGLES& api, TextureUnitsGLES& units, TextureID id, int width, int height,
                             GLFormatGLES format, int mipCount, int& tileWidth, int& tileHeight)
{
    // The old entry goes first: if creation fails below, the ID has no entry and tile uploads for
    // it do nothing.
    RemoveSparseTextureGLES(id);
    TextureRecordGLES* record = EnsureTextureRecordGLES(api, id, kDimension2D);
    BindTextureForDeviceGLES(api, units, 0, record->name, kDimension2D, kUploadSamplerKind);
    const GLFormatRecordGLES& formatRecord = Record(api, format);
    GLint tileX = 1, tileY = 1;
    api.gl.glGetInternalformativ(GL_TEXTURE_2D, formatRecord.internalFormat, GL_VIRTUAL_PAGE_SIZE_X_EXT, 1, &tileX);
    api.gl.glGetInternalformativ(GL_TEXTURE_2D, formatRecord.internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_EXT, 1, &tileY);
    // A tile size of 1 x 1 is what the caller gets on failure; the real size is written only at
    // the end.
    tileWidth = tileHeight = 1;
    // Both sides must be whole tiles: with 128 x 128 tiles a width of 1000 leaves a remainder of
    // 104 and is refused.
    if (tileX <= 0 || tileY <= 0 || width % tileX != 0 || height % tileY != 0)
    {
        char message[256];
        std::snprintf(message, sizeof(message),
                      "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; "
                      "trying to create texture of size %ix%i",
                      int(tileX), int(tileY), width, height);
        ErrorString(message);
        return;
    }
    // The sparse flag has to be set before the storage call, because GL fixes it once the storage
    // is immutable.
    api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SPARSE_EXT, GL_TRUE);
    api.gl.glTexStorage2D(GL_TEXTURE_2D, mipCount, formatRecord.internalFormat, width, height);
    GLint sparseLevels = 0;
    api.gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_NUM_SPARSE_LEVELS_EXT, &sparseLevels);
    // Levels from sparseLevels on cannot be committed tile by tile, so this one call commits them
    // together. If the driver reports 4 for a 1024 x 1024 texture, the region is 64 x 64 at level
    // 4.
    if (sparseLevels < mipCount && api.gl.glTexPageCommitment)
        api.gl.glTexPageCommitment(GL_TEXTURE_2D, sparseLevels, 0, 0, 0, std::max(width >> sparseLevels, 1),
                                   std::max(height >> sparseLevels, 1), 1, GL_TRUE);
    Sparse().entries[id.m_ID] = {id, width, height, int(tileX), int(tileY), int(sparseLevels), format};
    tileWidth = tileX;
    tileHeight = tileY;
}

// Removes the registry entry only; the GL texture and its record remain. An unknown ID is
// harmless.
void RemoveSparseTextureGLES(TextureID id)
{
    Sparse().entries.erase(id.m_ID);
}

// The pointer leads into the map and stays valid until this entry is removed; adding other
// textures does not move it.
const SparseTextureInfoGLES* FindSparseTextureGLES(TextureID id)
{
    const auto it = Sparse().entries.find(id.m_ID);
    return it == Sparse().entries.end() ? nullptr : &it->second;
}

// Places one tile, counted in tiles rather than pixels: tile 2 with a width of 128 starts at x =
// 256. Null data gives the tile's memory back instead.
void UploadSparseTileGLES(ApiLayerGLES& api, TextureUnitsGLES& units, TextureID id, int tileX, int tileY, int level,
                          const void* data)
{
    const SparseTextureInfoGLES* info = FindSparseTextureGLES(id);
    if (!info)
        return;
    TextureRecordGLES* record = EnsureTextureRecordGLES(api, id, kDimension2D);
    BindTextureForDeviceGLES(api, units, 0, record->name, kDimension2D, kUploadSamplerKind);
    const int x = tileX * info->tileWidth;
    const int y = tileY * info->tileHeight;
    // Memory must be committed before the upload, as writes to uncommitted pages are lost. Levels
    // from sparseLevels on were committed at creation and are skipped.
    if (level < info->sparseLevels && api.gl.glTexPageCommitment)
        api.gl.glTexPageCommitment(GL_TEXTURE_2D, level, x, y, 0, info->tileWidth, info->tileHeight, 1,
                                   data ? GL_TRUE : GL_FALSE);
    if (!data)
        return;
    // Small levels are narrower than a tile: level 5 of a 1024-wide texture is 32 wide, so a
    // 128-wide tile uploads 32 columns.
    const int width = std::min(info->tileWidth, std::max(info->width >> level, 1));
    const int height = std::min(info->tileHeight, std::max(info->height >> level, 1));
    SubImageGLES(api, record->name, kDimension2D, info->format, level, x, y, 0, width, height, 1, 0, data);
}
