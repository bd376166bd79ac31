#pragma once
// A compact set of named shader values (floats, vectors, matrices, texture bindings,
// buffers) that render states and program parameters read. Properties are grouped by kind
// in parallel index arrays; their values are appended to one byte buffer and never move, so
// offsets handed out stay valid while properties are added. The flat stream form carries a
// sheet through the render-thread command stream and is read back as views without copying.
//
// Sections: kinds and records; the sheet (construction, finds, values, textures, hash and
// stream).
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class Texture;

enum ShaderPropertyKind
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
    kShaderPropKindCount = 5,
};

enum ShaderPropertyFlags : uint8_t
{
    kShaderPropFlagGamma = 1 << 0,     ///< a colour authored in gamma space
    kShaderPropFlagAuxiliary = 1 << 1, ///< a vector derived from a texture property
};

/// Texture dimension codes of property records; 5 means "any".
enum ShaderTextureDimension : int32_t
{
    kShaderTexDimNone = 0,
    kShaderTexDim1D = 1,
    kShaderTexDim2D = 2,
    kShaderTexDim3D = 3,
    kShaderTexDimCube = 4,
    kShaderTexDimAny = 5,
};

/// "NONE", "1D", "2D", "3D", "cubemap", "any".
const char* GetShaderTextureDimensionName(int dimension);

/// The 28-byte value of a texture property.
struct ShaderTextureRecord
{
    int32_t textureID = 0;
    int32_t dimension = kShaderTexDimNone;
    int32_t requiredDimension = kShaderTexDimAny;
    int32_t defaultNameID = -1;     ///< FastPropertyName of the declared default texture
    int32_t scaleOffsetOffset = -1; ///< value offset of "<name>_ST"
    int32_t texelSizeOffset = -1;   ///< value offset of "<name>_TexelSize"
    int32_t decodeOffset = -1;      ///< value offset of "<name>_HDR"
};
static_assert(sizeof(ShaderTextureRecord) == 28);

class ShaderPropertySheet : public ThreadSharedObject
{
public:
    static constexpr uint32_t kHashSeed = 0x9747B28C;

    ShaderPropertySheet() : ShaderPropertySheet(kMemTempAlloc) {}
    explicit ShaderPropertySheet(MemLabelIdentifier label);
    /// A deep copy of source under label.
    ShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& source);
    ~ShaderPropertySheet() override = default;

    /// Replaces the contents by copies of source's; reference count and labels stay.
    void CopyFrom(const ShaderPropertySheet& source);
    /// Bounds and hash become 0; without keepMemory the arrays are freed.
    void Clear(bool keepMemory);
    /// Room in the index arrays (not the values) for count properties.
    void ReserveProperties(int count);

    /// Inserts the property at the end of its kind's group; the value is appended, zero
    /// filled. Returns the value offset.
    int32_t AddNewProperty(int id, ShaderPropertyKind kind, int valueSize, uint8_t flags);

    bool HasProperty(int id) const;
    int32_t FindFloatProperty(int id) const { return FindInGroup(id, kShaderPropFloat); }
    int32_t FindVectorProperty(int id) const { return FindInGroup(id, kShaderPropVector); }
    int32_t FindMatrixProperty(int id) const { return FindInGroup(id, kShaderPropMatrix); }
    int32_t FindTextureProperty(int id) const { return FindInGroup(id, kShaderPropTexture); }
    int32_t FindBufferProperty(int id) const { return FindInGroup(id, kShaderPropBuffer); }

    // Values. Gamma-flagged values are stored linear while the project renders linear.
    void SetFloat(int id, int gammaFlag, float value);
    void SetVector(int id, const Vector4f& value, int gammaFlag);
    void SetVectorComponent(int id, int component, const Vector4f& initial, int gammaFlag, float value);
    void SetMatrix(int id, const Matrix4x4f& value);
    /// The value of the property at index of the arrays, back in gamma space when flagged.
    float GetFloat(int index) const;
    Vector4f GetVector(int index) const;

    // Textures.
    /// The record's value offset; adds the property (with its auxiliary vectors) when missing.
    int32_t FindOrAddTexture(int id);
    /// "_ST", "_TexelSize" and "_HDR", then the texture property. A declaration (a record from
    /// MakeTextureDefaultValue) gives the required dimension and default name.
    int32_t AddTextureProperty(int id, const ShaderTextureRecord* declaration);
    void SetTexture(int id, const Texture* texture);
    void SetTextureWithScaleOffset(int id, const Texture* texture, const Vector2f& scale, const Vector2f& offset);
    void SetTextureUnscaledWithScaleOffset(int id, const Texture* texture, const Vector2f& scale,
                                           const Vector2f& offset);
    void SetTextureByID(int id, int textureID, int width, int height, float texelWidth, float texelHeight);
    /// Binds without creating auxiliary vectors.
    void SetTextureEnv(int id, int textureID, int dimension);
    /// Copies a record from a sheet with the same value layout; an auxiliary offset that does
    /// not address a vector of this sheet becomes -1.
    void SetTextureRecord(int id, const ShaderTextureRecord& record);
    void SetTextureScaleOffset(int id, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleOffsetComponent(int id, int component, float value);
    /// The vector at offset; (1, 1, 0, 0) for a negative offset.
    Vector4f GetScaleOffset(int32_t scaleOffsetOffset) const;
    /// Stores the ID and dimension; a dimension the record does not accept is logged and
    /// stored anyway.
    void SetTextureSlot(ShaderTextureRecord& record, int textureID, int dimension, int id);

    // Hash and stream form.
    int32_t ComputeHash();
    int32_t GetHash() const { return m_Hash; }
    uint32_t GetStreamSize() const;
    void WriteToStream(void* destination) const;
    /// Points the arrays into the block (which must outlive the sheet's use). A damaged block
    /// is refused: false and an empty sheet.
    bool ReadFromStream(const void* source, uint32_t byteCount);

    // Raw access for lookups and tests.
    int GetPropertyCount() const { return m_Bounds[kShaderPropKindCount]; }
    int GetGroupBegin(ShaderPropertyKind kind) const { return m_Bounds[kind]; }
    int GetGroupEnd(ShaderPropertyKind kind) const { return m_Bounds[kind + 1]; }
    int GetNameID(int index) const { return m_Names[index]; }
    int32_t GetValueOffset(int index) const { return m_Offsets[index]; }
    uint8_t GetFlags(int index) const { return m_Flags[index]; }
    uint32_t GetValueSize() const { return uint32_t(m_Values.size()); }
    const uint8_t* GetValueData() const { return m_Values.data(); }

    float GetFloatAt(int32_t offset) const { return *reinterpret_cast<const float*>(m_Values.data() + offset); }
    const Vector4f& GetVectorAt(int32_t offset) const
    {
        return *reinterpret_cast<const Vector4f*>(m_Values.data() + offset);
    }
    const Matrix4x4f& GetMatrixAt(int32_t offset) const
    {
        return *reinterpret_cast<const Matrix4x4f*>(m_Values.data() + offset);
    }
    const ShaderTextureRecord& GetTextureAt(int32_t offset) const
    {
        return *reinterpret_cast<const ShaderTextureRecord*>(m_Values.data() + offset);
    }
    int32_t GetBufferAt(int32_t offset) const { return *reinterpret_cast<const int32_t*>(m_Values.data() + offset); }

private:
    int32_t FindInGroup(int id, ShaderPropertyKind kind) const
    {
        const int32_t* names = m_Names.data();
        for (int i = m_Bounds[kind], end = m_Bounds[kind + 1]; i < end; ++i)
        {
            if (names[i] == id)
                return m_Offsets[i];
        }
        return -1;
    }
    int FindIndexInGroup(int id, ShaderPropertyKind kind) const;
    /// The index of the property in its group, adding it with the flags when missing.
    int FindOrAddIndex(int id, ShaderPropertyKind kind, int valueSize, uint8_t flags, bool& added);
    float* FloatsAt(int32_t offset) { return reinterpret_cast<float*>(m_Values.data() + offset); }
    ShaderTextureRecord& TextureAt(int32_t offset)
    {
        return *reinterpret_cast<ShaderTextureRecord*>(m_Values.data() + offset);
    }
    void StoreVector(int index, const Vector4f& value);
    int32_t GetOrAddAuxiliaryVector(int id, const char* suffix);
    bool IsVectorOffset(int32_t offset) const;
    void SetTextureInternal(int32_t recordOffset, int id, const Texture* texture, bool scaled);
    void WriteTextureAuxiliaries(int32_t recordOffset, int id, const Vector4f& texelSize, const Vector4f& decode);
    void SetScaleOffset(int32_t recordOffset, int id, const Vector2f& scale, const Vector2f& offset);

    int32_t m_Bounds[kShaderPropKindCount + 1] = {};
    dynamic_array<int32_t> m_Names;
    dynamic_array<int32_t> m_Offsets;
    dynamic_array<uint8_t> m_Flags;
    dynamic_array<uint8_t, 16> m_Values;
    int32_t m_Hash = 0;
};
