#pragma once
// GL texture storage, level-by-level uploads with a format fallback and software
// decompression, sampling state, the device's per-unit texture bindings, and sparse textures.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

/// The GLES value of the texture-ID map.
struct TextureRecordGLES
{
    GLuint name = 0;
    uint64_t writeStamp = 0; ///< compared by the device's memory barriers
    uint32_t dimension = 2;
};

/// Finds or creates the record of the ID in the map (allocated under the GfxDevice label).
TextureRecordGLES* GetOrCreateTextureRecordGLES(TextureID id);
/// The ID's record with a GL name, generated (and the dimension recorded) when it has none.
TextureRecordGLES* EnsureTextureRecordGLES(ApiLayerGLES& api, TextureID id, int dimension);
/// Removes the ID's record and frees it; the GL name is the caller's.
void ForgetTextureRecordGLES(TextureID id);

/// The device's texture bindings per unit and its four sampler objects (kinds 0 to 3).
struct TextureUnitsGLES
{
    struct Unit
    {
        GLuint name = 0;
        int dimension = 2;
        int samplerKind = -1;
    };
    Unit units[kGLESMaxTextureUnits];
    int activeUnit = -1;
    int unitsInUse = 0;
    GLuint samplers[4] = {};
};

/// The device's texture binding: the unit's sampler of the kind (compute-capable contexts) and the texture.
void BindTextureForDeviceGLES(ApiLayerGLES& api, TextureUnitsGLES& units, int unit, GLuint name, int dimension,
                              int samplerKind);

/// Levels whose size would fall below one block of the format are dropped from the request.
int AdjustMipCountGLES(GLFormatGLES format, int dimension, int mipCount);
GLuint CreateTextureGLES(ApiLayerGLES& api, int dimension, GLFormatGLES format, int mipCount, int width, int height,
                         int depth);
/// Immutable where the context allows, never specified twice; returns the level count used.
int TextureStorageGLES(ApiLayerGLES& api, GLuint name, int dimension, GLFormatGLES format, int mipCount, int width,
                       int height, int depth);
/// The format a texture of this format is uploaded in when no decompression is needed.
TextureFormat UploadFormatGLES(TextureFormat format);
/// Uploads a 2D texture or cube map level by level from dataSize bytes (faces faceStride
/// apart). A level whose bytes would run past the data ends the upload; returns the bytes
/// uploaded in the upload format.
int64_t UploadTextureGLES(ApiLayerGLES& api, TextureUnitsGLES& units, GLuint name, int dimension, TextureFormat format,
                          const void* data, size_t dataSize, size_t faceStride, int width, int height, int mipCount,
                          bool sRGB);
void UploadSubImage2DGLES(ApiLayerGLES& api, TextureUnitsGLES& units, GLuint name, TextureFormat format,
                          const void* data, int level, int x, int y, int width, int height, bool sRGB);
/// target is the dimension's target or a cube face.
void UploadLevelGLES(ApiLayerGLES& api, GLenum target, GLFormatGLES format, int level, int width, int height,
                     int depth, int imageSize, const void* data);
void SubImageGLES(ApiLayerGLES& api, GLuint name, int dimension, GLFormatGLES format, int level, int x, int y, int z,
                  int width, int height, int depth, int imageSize, const void* data);
void GenerateMipmapsGLES(ApiLayerGLES& api, GLuint name, int dimension);

/// On the texture bound to the dimension's target. Compare mode 0 compares, 1 does not, other
/// values leave it; sRGB decode 1 skips decoding, 0 decodes, other values leave it.
void SetSamplingStateGLES(ApiLayerGLES& api, int dimension, int filter, int wrap, int anisotropy, bool hasMipMaps,
                          int compareMode, float lodBias, int sRGBDecode);
void SetSwizzleGLES(ApiLayerGLES& api, int dimension, uint32_t swizzle);
GLuint CreateSamplerGLES(ApiLayerGLES& api, int filter, int wrap, int anisotropy);

// ---- sparse textures ----
struct SparseTextureInfoGLES
{
    TextureID id;
    int width, height;
    int tileWidth, tileHeight;
    int sparseLevels;
    GLFormatGLES format;
};
/// Returns the tile size; a size that is not a multiple of it is refused with an error and 1x1.
void CreateSparseTextureGLES(ApiLayerGLES& api, TextureUnitsGLES& units, TextureID id, int width, int height,
                             GLFormatGLES format, int mipCount, int& tileWidth, int& tileHeight);
void RemoveSparseTextureGLES(TextureID id);
/// Null data releases the tile's pages.
void UploadSparseTileGLES(ApiLayerGLES& api, TextureUnitsGLES& units, TextureID id, int tileX, int tileY, int level,
                          const void* data);
const SparseTextureInfoGLES* FindSparseTextureGLES(TextureID id);
