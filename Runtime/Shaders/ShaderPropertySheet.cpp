/*
 * Stores shader properties in parallel arrays of name IDs, value offsets and flags, grouped by
 * kind between the limits in m_Bounds. The offsets lead into one byte array of values, where a
 * texture's record in turn names helper vectors by offset. Setters find or add an entry and write
 * through its offset; adding can reallocate the arrays, so offsets are kept across an addition,
 * not pointers. Gamma-flagged values are converted on storing in a linear project and converted
 * back by GetFloat and GetVector. The stream form holds the same arrays, and a sheet read from it
 * views the caller's block without copying.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Hash/MurmurHash2.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Shaders/FastPropertyName.h"

static_assert(alignof(Matrix4x4f) <= 4 && alignof(Vector4f) <= 4, "values are read in place at 4-byte offsets");

namespace
{
// Indexed by kind; ReadFromStream bounds each value with it, so the entries must agree with the
// sizes passed to AddNewProperty.
const int kKindValueSize[kShaderPropKindCount] = {4, 16, 64, int(sizeof(ShaderTextureRecord)), 4};
// Five kinds need six bounds, 24 bytes; the 28 in GetStreamSize is this plus the 4-byte hash.
const uint32_t kStreamHeaderSize = (kShaderPropKindCount + 1) * 4;

// 1e-6 (0x358637BD): closer than this counts as the identity scale and a zero offset.
const float kScaleOffsetSnap = 1e-6f;

bool IsLinear()
{
    return GetProjectColorSpace() == kLinearColorSpace;
}

// The sRGB curve up to 1 and a plain 2.2 power above it: 0.5 gives about 0.214 and 2.0 about 4.59.
// Negative input takes the straight segment and keeps its sign.
float GammaToLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 2.2f);
}

// Undoes GammaToLinear for values from 0 up; a negative one becomes 0, so it does not survive a
// store and a read in a linear project.
float LinearToGamma(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v < 1.0f)
        return 1.055f * std::pow(v, 0.41666669f) - 0.055f;
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 0.45454547f);
}

uint32_t RoundUp4(uint32_t n)
{
    return (n + 3u) & ~3u;
}

// Inserts value at index, doubling the capacity when the array is full.
template <typename T, size_t Align>
void InsertAt(dynamic_array<T, Align>& array, size_t index, T value)
{
    const size_t size = array.size();
    array.resize_initialized(size + 1, T(), true);
    // The pointer is taken after the resize, which may move the array. With index equal to the old
    // size the move covers no bytes.
    T* data = array.data();
    std::memmove(data + index + 1, data + index, (size - index) * sizeof(T));
    data[index] = value;
}
} // namespace

const char* GetShaderTextureDimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension <= kShaderTexDimAny ? kNames[dimension] : "unknown";
}

// ---------------------------------------------------------------------------------------
// Construction and bulk operations

ShaderPropertySheet::ShaderPropertySheet(MemLabelIdentifier label)
    : m_Names(label), m_Offsets(label), m_Flags(label), m_Values(label)
{
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& source)
    : ShaderPropertySheet(label)
{
    CopyFrom(source);
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& source)
{
    if (&source == this)
        return;
    std::memcpy(m_Bounds, source.m_Bounds, sizeof(m_Bounds));
    m_Names.assign(source.m_Names.begin(), source.m_Names.end());
    m_Offsets.assign(source.m_Offsets.begin(), source.m_Offsets.end());
    m_Flags.assign(source.m_Flags.begin(), source.m_Flags.end());
    m_Values.assign(source.m_Values.begin(), source.m_Values.end());
    // The hash is taken over as it stands, whether or not the source has recomputed it since its
    // last change.
    m_Hash = source.m_Hash;
}

void ShaderPropertySheet::Clear(bool keepMemory)
{
    std::memset(m_Bounds, 0, sizeof(m_Bounds));
    m_Hash = 0;
    // m_Names speaks for all four arrays, since ReadFromStream turns them into views together.
    if (keepMemory && m_Names.owns_data())
    {
        m_Names.clear();
        m_Offsets.clear();
        m_Flags.clear();
        m_Values.clear();
        return;
    }
    // Stream views are dropped either way; the sheet must not write into the block.
    m_Names = dynamic_array<int32_t>(m_Names.get_memory_label());
    m_Offsets = dynamic_array<int32_t>(m_Offsets.get_memory_label());
    m_Flags = dynamic_array<uint8_t>(m_Flags.get_memory_label());
    m_Values = dynamic_array<uint8_t, 16>(m_Values.get_memory_label());
}

void ShaderPropertySheet::ReserveProperties(int count)
{
    m_Names.reserve(size_t(count));
    m_Offsets.reserve(size_t(count));
    m_Flags.reserve(size_t(count));
}

// Puts the entry at the end of its kind's group and its zeroed value at the end of the value
// array, and returns the value's offset, not the index. There is no check for an existing entry,
// so callers search first. With bounds {0,2,3,3,3,3}, a new entry of kind 1 goes to index 3 and
// the bounds become {0,2,4,4,4,4}.
int32_t ShaderPropertySheet::AddNewProperty(int id, ShaderPropertyKind kind, int valueSize, uint8_t flags)
{
    const int index = m_Bounds[kind + 1];
    for (int k = kind + 1; k <= kShaderPropKindCount; ++k)
        ++m_Bounds[k];

    // Values lie in order of creation, not of kind, so existing offsets stay valid when entries
    // shift to a higher index.
    const int32_t offset = int32_t(m_Values.size());
    InsertAt(m_Names, size_t(index), int32_t(id));
    InsertAt(m_Offsets, size_t(index), offset);
    InsertAt(m_Flags, size_t(index), flags);
    // Exact growth: values are never moved by later properties' offsets, only reallocated.
    m_Values.resize_initialized(size_t(offset) + size_t(valueSize), 0);
    return offset;
}

bool ShaderPropertySheet::HasProperty(int id) const
{
    for (int i = 0, n = GetPropertyCount(); i < n; ++i)
    {
        if (m_Names[i] == id)
            return true;
    }
    return false;
}

int ShaderPropertySheet::FindIndexInGroup(int id, ShaderPropertyKind kind) const
{
    for (int i = m_Bounds[kind], end = m_Bounds[kind + 1]; i < end; ++i)
    {
        if (m_Names[i] == id)
            return i;
    }
    return -1;
}

int ShaderPropertySheet::FindOrAddIndex(int id, ShaderPropertyKind kind, int valueSize, uint8_t flags, bool& added)
{
    int index = FindIndexInGroup(id, kind);
    added = index < 0;
    if (added)
    {
        AddNewProperty(id, kind, valueSize, flags);
        // AddNewProperty has raised the bound by then, so the new entry is the last of its group.
        index = m_Bounds[kind + 1] - 1;
    }
    return index;
}

// ---------------------------------------------------------------------------------------
// Values

void ShaderPropertySheet::SetFloat(int id, int gammaFlag, float value)
{
    const uint8_t gamma = gammaFlag ? kShaderPropFlagGamma : 0;
    bool added;
    const int index = FindOrAddIndex(id, kShaderPropFloat, 4, gamma, added);
    m_Flags[index] |= gamma;
    // The test uses the stored flag, not the argument: once an entry is marked gamma, a later call
    // with gammaFlag 0 is converted as well.
    if ((m_Flags[index] & kShaderPropFlagGamma) && IsLinear())
        value = GammaToLinear(value);
    *FloatsAt(m_Offsets[index]) = value;
}

void ShaderPropertySheet::StoreVector(int index, const Vector4f& value)
{
    float* dst = FloatsAt(m_Offsets[index]);
    if ((m_Flags[index] & kShaderPropFlagGamma) && IsLinear())
    {
        dst[0] = GammaToLinear(value.x);
        dst[1] = GammaToLinear(value.y);
        dst[2] = GammaToLinear(value.z);
        dst[3] = value.w;
        return;
    }
    std::memcpy(dst, &value, sizeof(value));
}

void ShaderPropertySheet::SetVector(int id, const Vector4f& value, int gammaFlag)
{
    const uint8_t gamma = gammaFlag ? kShaderPropFlagGamma : 0;
    bool added;
    const int index = FindOrAddIndex(id, kShaderPropVector, 16, gamma, added);
    m_Flags[index] |= gamma;
    StoreVector(index, value);
}

void ShaderPropertySheet::SetVectorComponent(int id, int component, const Vector4f& initial, int gammaFlag,
                                             float value)
{
    const uint8_t gamma = gammaFlag ? kShaderPropFlagGamma : 0;
    bool added;
    const int index = FindOrAddIndex(id, kShaderPropVector, 16, gamma, added);
    m_Flags[index] |= gamma;
    // A new vector first gets the initial value, converted like a full store, so that the three
    // components not being set have a defined content.
    if (added)
        StoreVector(index, initial);
    if (component < 3 && (m_Flags[index] & kShaderPropFlagGamma) && IsLinear())
        value = GammaToLinear(value);
    FloatsAt(m_Offsets[index])[component & 3] = value;
}

void ShaderPropertySheet::SetMatrix(int id, const Matrix4x4f& value)
{
    bool added;
    const int index = FindOrAddIndex(id, kShaderPropMatrix, 64, 0, added);
    std::memcpy(FloatsAt(m_Offsets[index]), value.m_Data, sizeof(value.m_Data));
}

float ShaderPropertySheet::GetFloat(int index) const
{
    const float v = GetFloatAt(m_Offsets[index]);
    return (m_Flags[index] & kShaderPropFlagGamma) && IsLinear() ? LinearToGamma(v) : v;
}

Vector4f ShaderPropertySheet::GetVector(int index) const
{
    Vector4f v = GetVectorAt(m_Offsets[index]);
    if ((m_Flags[index] & kShaderPropFlagGamma) && IsLinear())
    {
        v.x = LinearToGamma(v.x);
        v.y = LinearToGamma(v.y);
        v.z = LinearToGamma(v.z);
    }
    return v;
}

// ---------------------------------------------------------------------------------------
// Textures

int32_t ShaderPropertySheet::GetOrAddAuxiliaryVector(int id, const char* suffix)
{
    // The struct serves to turn the ID back into its text, so _MainTex with the suffix _ST yields
    // the ID of _MainTex_ST.
    FastPropertyName property;
    property.index = id;
    EngineString name(property.GetName());
    name += suffix;
    const int auxID = GetPropertyIdByName(name.c_str());
    const int index = FindIndexInGroup(auxID, kShaderPropVector);
    // A vector already set under that name is adopted and flagged with its value left in place; a
    // caller that needs a certain content writes it.
    if (index >= 0)
    {
        m_Flags[index] |= kShaderPropFlagAuxiliary;
        return m_Offsets[index];
    }
    return AddNewProperty(auxID, kShaderPropVector, 16, kShaderPropFlagAuxiliary);
}

bool ShaderPropertySheet::IsVectorOffset(int32_t offset) const
{
    for (int i = m_Bounds[kShaderPropVector], end = m_Bounds[kShaderPropVector + 1]; i < end; ++i)
    {
        if (m_Offsets[i] == offset)
            return true;
    }
    return false;
}

// Creates the three helper vectors before the record, so the record can be filled in a local while
// the values may still move. On an empty sheet the vectors land at offsets 0, 16 and 32 and the
// record at 48. Each vector is overwritten with its starting value, even one that was there
// before.
int32_t ShaderPropertySheet::AddTextureProperty(int id, const ShaderTextureRecord* declaration)
{
    ShaderTextureRecord record;
    if (declaration)
    {
        record.requiredDimension = declaration->requiredDimension;
        record.defaultNameID = declaration->defaultNameID;
    }
    record.scaleOffsetOffset = GetOrAddAuxiliaryVector(id, "_ST");
    *reinterpret_cast<Vector4f*>(FloatsAt(record.scaleOffsetOffset)) = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    record.texelSizeOffset = GetOrAddAuxiliaryVector(id, "_TexelSize");
    *reinterpret_cast<Vector4f*>(FloatsAt(record.texelSizeOffset)) = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    record.decodeOffset = GetOrAddAuxiliaryVector(id, "_HDR");
    *reinterpret_cast<Vector4f*>(FloatsAt(record.decodeOffset)) = GetTextureDecodeVector(0, false);

    const int32_t offset = AddNewProperty(id, kShaderPropTexture, int(sizeof(record)), 0);
    TextureAt(offset) = record;
    return offset;
}

int32_t ShaderPropertySheet::FindOrAddTexture(int id)
{
    const int32_t offset = FindTextureProperty(id);
    return offset >= 0 ? offset : AddTextureProperty(id, nullptr);
}

// The slot is written before the check, so a mismatch is logged but the texture stays assigned;
// the texture lookup compares dimensions again. Clearing with 0 and 0 logs nothing. The id serves
// the message alone.
void ShaderPropertySheet::SetTextureSlot(ShaderTextureRecord& record, int textureID, int dimension, int id)
{
    record.textureID = textureID;
    record.dimension = dimension;
    if ((textureID != 0 || dimension != 0) && record.requiredDimension != kShaderTexDimAny &&
        record.requiredDimension != dimension)
    {
        FastPropertyName property;
        property.index = id;
        LogMessage(FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                                GetShaderTextureDimensionName(dimension),
                                GetShaderTextureDimensionName(record.requiredDimension), property.GetName())
                       .c_str(),
                   0, "", 0, kError, 0);
    }
}

// The record is addressed by offset: creating an auxiliary vector reallocates the values.
void ShaderPropertySheet::WriteTextureAuxiliaries(int32_t recordOffset, int id, const Vector4f& texelSize,
                                                  const Vector4f& decode)
{
    // A negative offset means the record has no such vector yet, as after SetTextureRecord dropped
    // one that names no vector here.
    if (TextureAt(recordOffset).texelSizeOffset < 0)
    {
        // The call finishes before the record is addressed again, since it may reallocate the
        // values under a reference taken earlier.
        const int32_t aux = GetOrAddAuxiliaryVector(id, "_TexelSize");
        TextureAt(recordOffset).texelSizeOffset = aux;
    }
    *reinterpret_cast<Vector4f*>(FloatsAt(TextureAt(recordOffset).texelSizeOffset)) = texelSize;
    if (TextureAt(recordOffset).decodeOffset < 0)
    {
        const int32_t aux = GetOrAddAuxiliaryVector(id, "_HDR");
        TextureAt(recordOffset).decodeOffset = aux;
    }
    *reinterpret_cast<Vector4f*>(FloatsAt(TextureAt(recordOffset).decodeOffset)) = decode;
}

// The scaled flag chooses both the texture ID and the size that z and w of the texel vector
// report; x and y come from the texture either way. A null texture clears the slot and resets both
// vectors.
void ShaderPropertySheet::SetTextureInternal(int32_t recordOffset, int id, const Texture* texture, bool scaled)
{
    if (!texture)
    {
        SetTextureSlot(TextureAt(recordOffset), 0, 0, id);
        WriteTextureAuxiliaries(recordOffset, id, Vector4f(1.0f, 1.0f, 1.0f, 1.0f), GetTextureDecodeVector(0, false));
        return;
    }
    const TextureID textureID = scaled ? texture->GetTextureID() : texture->GetUnscaledTextureID();
    SetTextureSlot(TextureAt(recordOffset), textureID.m_ID, texture->GetDimension(), id);
    const int width = scaled ? texture->GetGLWidth() : texture->GetDataWidth();
    const int height = scaled ? texture->GetGLHeight() : texture->GetDataHeight();
    const Vector4f texelSize(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(width), float(height));
    const bool linear = IsLinear();
    const Vector4f decode =
        GetTextureDecodeVector(texture->GetUsageMode(), linear && texture->GetStoredColorSpace() != 0);
    WriteTextureAuxiliaries(recordOffset, id, texelSize, decode);
}

void ShaderPropertySheet::SetTexture(int id, const Texture* texture)
{
    SetTextureInternal(FindOrAddTexture(id), id, texture, true);
}

void ShaderPropertySheet::SetTextureWithScaleOffset(int id, const Texture* texture, const Vector2f& scale,
                                                    const Vector2f& offset)
{
    // The offset stays good through both calls, since new values are appended behind it.
    const int32_t recordOffset = FindOrAddTexture(id);
    SetTextureInternal(recordOffset, id, texture, true);
    SetScaleOffset(recordOffset, id, scale, offset);
}

void ShaderPropertySheet::SetTextureUnscaledWithScaleOffset(int id, const Texture* texture, const Vector2f& scale,
                                                            const Vector2f& offset)
{
    const int32_t recordOffset = FindOrAddTexture(id);
    SetTextureInternal(recordOffset, id, texture, false);
    SetScaleOffset(recordOffset, id, scale, offset);
}

void ShaderPropertySheet::SetTextureByID(int id, int textureID, int width, int height, float texelWidth,
                                         float texelHeight)
{
    const int32_t recordOffset = FindOrAddTexture(id);
    Vector4f texelSize(1.0f, 1.0f, 1.0f, 1.0f);
    if (textureID != 0)
    {
        // A bare ID carries no dimension, so it is taken as 2D.
        SetTextureSlot(TextureAt(recordOffset), textureID, kShaderTexDim2D, id);
        texelSize = Vector4f(texelWidth, texelHeight, float(width), float(height));
    }
    else
        SetTextureSlot(TextureAt(recordOffset), 0, 0, id);
    WriteTextureAuxiliaries(recordOffset, id, texelSize, GetTextureDecodeVector(0, false));
}

// Binds without touching the helper vectors: none are created for a new record, and those of an
// existing record keep their content.
void ShaderPropertySheet::SetTextureEnv(int id, int textureID, int dimension)
{
    int32_t recordOffset = FindTextureProperty(id);
    if (recordOffset < 0)
    {
        recordOffset = AddNewProperty(id, kShaderPropTexture, int(sizeof(ShaderTextureRecord)), 0);
        // The new bytes are zero, and an auxiliary offset of 0 would name a real place in the
        // values, so a default record is written over them.
        TextureAt(recordOffset) = ShaderTextureRecord();
    }
    SetTextureSlot(TextureAt(recordOffset), textureID, dimension, id);
}

void ShaderPropertySheet::SetTextureRecord(int id, const ShaderTextureRecord& record)
{
    ShaderTextureRecord copy = record; // record may live in this sheet's values
    int32_t recordOffset = FindTextureProperty(id);
    if (recordOffset < 0)
        recordOffset = AddNewProperty(id, kShaderPropTexture, int(sizeof(ShaderTextureRecord)), 0);
    // Auxiliary offsets are written through later; keep only those that name a vector here.
    int32_t* aux[] = {&copy.scaleOffsetOffset, &copy.texelSizeOffset, &copy.decodeOffset};
    for (int32_t* offset : aux)
    {
        // For example, an offset of 16 survives if some vector of this sheet is stored at 16;
        // otherwise it becomes -1 and the vector is made when a setter next needs it.
        if (!IsVectorOffset(*offset))
            *offset = -1;
    }
    TextureAt(recordOffset) = copy;
}

void ShaderPropertySheet::SetScaleOffset(int32_t recordOffset, int id, const Vector2f& scale, const Vector2f& offset)
{
    Vector4f value(scale.x, scale.y, offset.x, offset.y);
    // Each pair snaps together: scale (1.0000005, 1) becomes (1, 1), while (1.0000005, 2) is kept
    // as given.
    if (std::fabs(value.z) <= kScaleOffsetSnap && std::fabs(value.w) <= kScaleOffsetSnap)
        value.z = value.w = 0.0f;
    if (std::fabs(value.x - 1.0f) <= kScaleOffsetSnap && std::fabs(value.y - 1.0f) <= kScaleOffsetSnap)
        value.x = value.y = 1.0f;
    if (TextureAt(recordOffset).scaleOffsetOffset < 0)
    {
        const int32_t aux = GetOrAddAuxiliaryVector(id, "_ST");
        TextureAt(recordOffset).scaleOffsetOffset = aux;
    }
    *reinterpret_cast<Vector4f*>(FloatsAt(TextureAt(recordOffset).scaleOffsetOffset)) = value;
}

void ShaderPropertySheet::SetTextureScaleOffset(int id, const Vector2f& scale, const Vector2f& offset)
{
    SetScaleOffset(FindOrAddTexture(id), id, scale, offset);
}

void ShaderPropertySheet::SetTextureScaleOffsetComponent(int id, int component, float value)
{
    const int32_t recordOffset = FindOrAddTexture(id);
    // Without a scale-offset vector the other three components start from scale 1 and offset 0;
    // setting component 2 to 0.5 then stores (1, 1, 0.5, 0).
    Vector4f v = GetScaleOffset(TextureAt(recordOffset).scaleOffsetOffset);
    v[component & 3] = value;
    SetScaleOffset(recordOffset, id, Vector2f(v.x, v.y), Vector2f(v.z, v.w));
}

Vector4f ShaderPropertySheet::GetScaleOffset(int32_t scaleOffsetOffset) const
{
    if (scaleOffsetOffset < 0)
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    return GetVectorAt(scaleOffsetOffset);
}

// ---------------------------------------------------------------------------------------
// Hash and stream form

int32_t ShaderPropertySheet::ComputeHash()
{
    // The result goes into m_Hash, which the setters above leave alone, so this must run after
    // changes and before the hash is used. Each array's hash seeds the next. Offsets and order
    // count too: the same properties added in another order can hash differently.
    const size_t count = size_t(GetPropertyCount());
    if (count == 0)
    {
        m_Hash = 0;
        return 0;
    }
    uint32_t h = MurmurHash2(m_Names.data(), 4 * count, kHashSeed);
    h = MurmurHash2(m_Offsets.data(), 4 * count, h);
    h = MurmurHash2(m_Flags.data(), count, h);
    h = MurmurHash2(m_Values.data(), m_Values.size(), h);
    m_Hash = int32_t(h);
    return m_Hash;
}

uint32_t ShaderPropertySheet::GetStreamSize() const
{
    // One float property takes 28 + 8 + 4 + 4 = 44 bytes, its single flag byte being padded to 4.
    return 28 + 4 * uint32_t(m_Names.size() + m_Offsets.size()) + RoundUp4(uint32_t(m_Flags.size())) +
           uint32_t(m_Values.size());
}

// The layout is bounds, names, offsets, flags padded to 4, values, hash. The destination must hold
// GetStreamSize() bytes, and the hash written is the one last stored in m_Hash.
void ShaderPropertySheet::WriteToStream(void* destination) const
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint32_t count = uint32_t(GetPropertyCount());
    std::memcpy(out, m_Bounds, kStreamHeaderSize);
    out += kStreamHeaderSize;
    if (count)
    {
        std::memcpy(out, m_Names.data(), 4 * count);
        std::memcpy(out + 4 * count, m_Offsets.data(), 4 * count);
        std::memcpy(out + 8 * count, m_Flags.data(), count);
    }
    out += 8 * count + RoundUp4(count);
    if (!m_Values.empty())
        std::memcpy(out, m_Values.data(), m_Values.size());
    out += m_Values.size();
    std::memcpy(out, &m_Hash, 4);
}

// Checks the bounds and offsets before taking the block over, then points the arrays into it
// without copying, so the block must outlive the sheet's use of it. On failure the sheet is left
// empty, because it is cleared first.
bool ShaderPropertySheet::ReadFromStream(const void* source, uint32_t byteCount)
{
    Clear(false);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    // Values are read in place as floats and records.
    if (!in || byteCount < kStreamHeaderSize + 4 || (reinterpret_cast<uintptr_t>(in) & 3) != 0)
        return false;

    int32_t bounds[kShaderPropKindCount + 1];
    std::memcpy(bounds, in, sizeof(bounds));
    if (bounds[0] != 0)
        return false;
    // Starting at 0 and not falling, the bounds cannot be negative, so the count below is valid as
    // unsigned.
    for (int k = 0; k < kShaderPropKindCount; ++k)
    {
        if (bounds[k + 1] < bounds[k])
            return false;
    }
    const uint64_t count = uint64_t(bounds[kShaderPropKindCount]);
    // Computed in 64 bits so that a huge count cannot wrap past the size check. A count of 5 gives
    // 24 + 40 + 8 = 72.
    const uint64_t valuesBegin = kStreamHeaderSize + 8 * count + ((count + 3) & ~uint64_t(3));
    if (valuesBegin + 4 > byteCount)
        return false;
    const uint32_t valueSize = uint32_t(byteCount - valuesBegin - 4);

    const int32_t* names = reinterpret_cast<const int32_t*>(in + kStreamHeaderSize);
    const int32_t* offsets = names + count;
    const uint8_t* flags = reinterpret_cast<const uint8_t*>(offsets + count);
    const uint8_t* values = in + valuesBegin;
    for (int k = 0; k < kShaderPropKindCount; ++k)
    {
        for (int i = bounds[k]; i < bounds[k + 1]; ++i)
        {
            const int32_t offset = offsets[i];
            // The offset must be a multiple of 4 and the value must end within the values; the sum
            // is made in 64 bits so it cannot wrap.
            if (offset < 0 || (offset & 3) != 0 || uint64_t(offset) + uint64_t(kKindValueSize[k]) > valueSize)
                return false;
            if (k != kShaderPropTexture)
                continue;
            // Auxiliary offsets are followed by readers of the sheet too.
            ShaderTextureRecord record;
            std::memcpy(&record, values + offset, sizeof(record));
            for (int32_t aux : {record.scaleOffsetOffset, record.texelSizeOffset, record.decodeOffset})
            {
                // -1 stands for no vector; other offsets must leave room for a vector's 16 bytes.
                if (aux != -1 && (aux < 0 || (aux & 3) != 0 || uint64_t(aux) + 16 > valueSize))
                    return false;
            }
        }
    }

    std::memcpy(m_Bounds, bounds, sizeof(bounds));
    // The views never write: a sheet read from a stream is not changed.
    m_Names.assign_external(const_cast<int32_t*>(names), const_cast<int32_t*>(names) + count);
    m_Offsets.assign_external(const_cast<int32_t*>(offsets), const_cast<int32_t*>(offsets) + count);
    m_Flags.assign_external(const_cast<uint8_t*>(flags), const_cast<uint8_t*>(flags) + count);
    m_Values.assign_external(const_cast<uint8_t*>(values), const_cast<uint8_t*>(values) + valueSize);
    // Taken from the block, not recomputed.
    std::memcpy(&m_Hash, in + byteCount - 4, 4);
    return true;
}
