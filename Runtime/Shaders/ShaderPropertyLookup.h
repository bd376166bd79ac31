#pragma once
// Values of program parameters and render-state references, looked up by property ID in up
// to two sheets (the material's or renderer's first, the global one second) and, for
// built-in IDs, in the device's built-in values. Each lookup also answers where the value was
// found, so that callers can read it there again without searching.
#include <cstdint>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace Lumeric
{
/// High 32 bits of a location code; the low 32 bits are a value offset or a built-in index.
enum PropertyLocationSource : uint32_t
{
    kLocationFirstSheet = 0,
    kLocationSecondSheet = 1,
    kLocationBuiltin = 2,
    kLocationNoProperty = 3, ///< the ID was -1
    kLocationDefault = 4,    ///< found nowhere; the default was returned
};

typedef uint64_t PropertyLocation;

inline PropertyLocation MakePropertyLocation(uint32_t source, uint32_t offsetOrIndex)
{
    return (uint64_t(source) << 32) | offsetOrIndex;
}
inline uint32_t GetLocationSource(PropertyLocation location) { return uint32_t(location >> 32); }
inline uint32_t GetLocationOffset(PropertyLocation location) { return uint32_t(location); }

struct TextureBinding
{
    int32_t unitIndex;
    int32_t samplerIndex;
    TextureID textureID;
};

// The sheets may be null, and may be the same sheet.
float LookupFloatValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int id,
                       PropertyLocation& outLocation);
const Vector4f& LookupVectorValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int id,
                                  PropertyLocation& outLocation);
const Matrix4x4f& LookupMatrixValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int id,
                                    PropertyLocation& outLocation);
/// A stored 0 counts as absent.
int32_t LookupBufferValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int id,
                          PropertyLocation& outLocation);
/// A bound texture qualifies when its dimension is the requested one or 5 ("any") is asked
/// for; a property that does not qualify may still answer through its built-in default.
ShaderTextureRecord LookupTextureValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int id,
                                       int requestedDimension, PropertyLocation& outLocation);
/// The device's slot of a built-in texture ID when it holds a texture of that dimension.
const BuiltinTextureValue* LookupBuiltinTexture(int builtinId, int requestedDimension);
/// The declared default of a texture property: no texture, the declared dimension required.
ShaderTextureRecord MakeTextureDefaultValue(const char* defaultTextureName, int declaredDimension);
/// An unbound record binds the default texture of its dimension.
TextureBinding ResolveTextureBinding(const ShaderTextureRecord& record, int unitIndex, int samplerIndex);
/// Copies the sheet's vectors and matrices whose IDs are built-in into the built-in values, so
/// that per-object values set through a sheet (SH, lightmap scale-offsets, probe values) become
/// the device's until the next writer.
void WriteBuiltinValuesFromSheet(const ShaderPropertySheet& sheet, BuiltinShaderParamValues& values);
/// The record the lookups fall back to: the default texture of the dimension.
ShaderTextureRecord GetDefaultTextureRecord(int dimension);
} // namespace Lumeric
