/*
 * Collects the values, textures and buffers a GPU program reads, then serialises their current
 * contents from property sheets into one byte stream. The add methods resolve names and mark the
 * layout changed; a constant buffer must be added before the records that carry its index. Before
 * values are written, each value list is sorted by name ID, and a record's place in its sorted
 * list becomes the position stored in the stream, so a stream matches only the layout that
 * produced it. PrepareValues writes a full stream, ApplyValues a partial one, and BindTextures
 * consumes the texture part.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

using namespace Lumeric;

// The binary search needs `values` to be sorted already; an unsorted list would get misplaced or
// duplicate entries.
void InsertSortedUniqueInt(dynamic_array<int32_t>& values, int32_t value)
{
    int32_t* position = std::lower_bound(values.begin(), values.end(), value);
    if (position != values.end() && *position == value)
        return;
    // The index is taken before push_back, which may move the storage and invalidate `position`.
    // Inserting 7 into {2, 5, 9} gives index 2: the list grows to {2, 5, 9, 7}, shifts to {2, 5,
    // 9, 9}, and slot 2 then becomes 7.
    const size_t index = size_t(position - values.begin());
    values.push_back(value);
    for (size_t i = values.size() - 1; i > index; --i)
        values[i] = values[i - 1];
    values[index] = value;
}

GpuProgramParameters::GpuProgramParameters()
    : m_ValueParams(kMemGfxDevice), m_NameKeys(kMemGfxDevice), m_BufferParams(kMemGfxDevice),
      m_ConstantBuffers(kMemGfxDevice), m_TextureParams(kMemGfxDevice), m_ImageParams(kMemGfxDevice)
{
}

// ---------------------------------------------------------------------------------------
// Building the layout

int GpuProgramParameters::ResolveName(const char* name, NameList* names)
{
    // The add operations all pass through here, so a layout that was ready is sorted again before
    // its next use.
    m_State = kStateChanged;
    const int id = FastPropertyName(name).index;
    // Built-in names carry kind bits in their ID and stay out of the caller's list, as does the
    // unresolved ID -1.
    if (names && id != -1 && (uint32_t(id) & kBuiltinKindMask) == 0)
        InsertSortedUniqueInt(*names, id);
    return id;
}

GpuProgramParameters::ValueParams* GpuProgramParameters::GetList(int cbIndex)
{
    // A negative index means the global list; one past the end gives null and the caller drops its
    // record, though its name has been resolved by then. The pointer leads into m_ConstantBuffers,
    // so adding a constant buffer can invalidate it.
    if (cbIndex < 0)
        return &m_ValueParams;
    if (size_t(cbIndex) >= m_ConstantBuffers.size())
        return nullptr;
    return &m_ConstantBuffers[cbIndex].valueParams;
}

int GpuProgramParameters::AddConstantBuffer(const char* name, int bindIndex, int size)
{
    GpuProgramConstantBuffer& cb = m_ConstantBuffers.push_back();
    cb.nameID = ResolveName(name, nullptr);
    cb.bindIndex = bindIndex;
    cb.size = size;
    return int(m_ConstantBuffers.size() - 1);
}

void GpuProgramParameters::AddVectorParam(int location, int dataType, int columns, const char* name, int cbIndex,
                                          NameList* names)
{
    const int id = ResolveName(name, names);
    ValueParams* list = GetList(cbIndex);
    if (!list)
        return;
    list->push_back(GpuProgramValueParam{id, location, 1, dataType, 1, uint8_t(columns), 0, 0});
}

void GpuProgramParameters::AddMatrixParam(int location, int dataType, const char* name, int rows, int columns,
                                          int cbIndex, NameList* names)
{
    const int id = ResolveName(name, names);
    ValueParams* list = GetList(cbIndex);
    if (!list)
        return;
    // Packs the constant buffer for the per-draw slot: name ID in the low 16 bits, bind index
    // above. Name ID 5 at bind index 2 gives 0x00020005; a global matrix passes 0.
    uint32_t cbInfo = 0;
    if (cbIndex >= 0)
    {
        const GpuProgramConstantBuffer& cb = m_ConstantBuffers[cbIndex];
        cbInfo = (uint32_t(cb.nameID) & 0xFFFF) | (uint32_t(cb.bindIndex) << 16);
    }
    // A matrix taken by a per-draw slot gets no record, so the value buffers built below leave it
    // out.
    if (SetBuiltinPerDrawMatrixSlot(m_PerDrawSlots, name, location, rows, columns, cbInfo))
        return;
    list->push_back(GpuProgramValueParam{id, location, 1, dataType, uint8_t(rows), uint8_t(columns), 1, 0});
}

void GpuProgramParameters::AddTextureParam(const char* name, int textureIndex, int samplerIndex, int dimension,
                                           NameList* names)
{
    const int id = ResolveName(name, names);
    m_TextureParams.push_back(GpuProgramTextureParam{id, textureIndex, samplerIndex, dimension});
}

void GpuProgramParameters::AddImageParam(const char* name, int unit, NameList* names)
{
    m_ImageParams.push_back(GpuProgramImageParam{ResolveName(name, names), unit});
}

void GpuProgramParameters::AddBufferParam(int bindIndex, const char* name, NameList* names, int word0, int word1)
{
    const int id = ResolveName(name, names);
    const GpuProgramBufferParam record = {id, bindIndex, {word0, word1}};
    const GfxDevice* real = GetRealGfxDeviceUnchecked();
    const GfxDeviceRenderer renderer = real ? real->GetRenderer() : kGfxRendererNull;
    const bool gles = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
                      renderer == kGfxRendererOpenGLCore;
    // Without a real device the renderer counts as null, so records append in call order; a
    // negative binding appends too, as it cannot serve as an index.
    if (!gles || bindIndex < 0)
    {
        m_BufferParams.push_back(record);
        return;
    }
    // Fills the gap up to the binding with placeholders whose name ID of -1 makes PrepareValues
    // skip them. Binding 3 on an empty list creates four entries, the first three of them
    // placeholders; a second record for the same binding replaces the first.
    while (m_BufferParams.size() <= size_t(bindIndex))
        m_BufferParams.push_back(GpuProgramBufferParam{-1, -1, {-1, -1}});
    m_BufferParams[bindIndex] = record;
}

void GpuProgramParameters::MakeReady()
{
    // A layout to which nothing was added stays in kStateEmpty and has no keys to build.
    if (m_State != kStateChanged)
        return;
    m_NameKeys.clear();
    auto byName = [](const GpuProgramValueParam& a, const GpuProgramValueParam& b) { return a.nameID < b.nameID; };
    // A key packs name ID (bits 0 to 31), list index (32 to 47) and position in the sorted list
    // (48 to 63). Name 7 at position 2 of constant buffer 1 gives 0x0002000100000007. Keys must be
    // made after their list is sorted, or the positions would be stale.
    auto addKeys = [this](const ValueParams& list, uint32_t bufferIndex) {
        for (size_t i = 0; i < list.size(); ++i)
            m_NameKeys.push_back(uint64_t(uint32_t(list[i].nameID)) | (uint64_t(bufferIndex & 0xFFFF) << 32) |
                                 (uint64_t(i & 0xFFFF) << 48));
    };
    std::stable_sort(m_ValueParams.begin(), m_ValueParams.end(), byName);
    addKeys(m_ValueParams, kGlobalListIndex);
    for (size_t c = 0; c < m_ConstantBuffers.size(); ++c)
    {
        ValueParams& list = m_ConstantBuffers[c].valueParams;
        std::stable_sort(list.begin(), list.end(), byName);
        addKeys(list, uint32_t(c));
    }
    // Compares names alone; the stable sort keeps equal names in the order added, the global list
    // first and then the constant buffers by index.
    std::stable_sort(m_NameKeys.begin(), m_NameKeys.end(),
                     [](uint64_t a, uint64_t b) { return KeyNameID(a) < KeyNameID(b); });
    m_State = kStateReady;
}

// ---------------------------------------------------------------------------------------
// Value buffers

namespace
{
void AppendBytes(dynamic_array<uint8_t>& buffer, const void* data, size_t size)
{
    // Growing may move the storage, so the write address is formed from an offset after the
    // resize. Callers likewise remember offsets, not pointers.
    const size_t at = buffer.size();
    buffer.resize_uninitialized(at + size);
    std::memcpy(buffer.data() + at, data, size);
}

void AppendInt(dynamic_array<uint8_t>& buffer, int32_t value) { AppendBytes(buffer, &value, 4); }

bool FromSheet(PropertyLocation location)
{
    const uint32_t source = GetLocationSource(location);
    return source == kLocationFirstSheet || source == kLocationSecondSheet;
}

// A built-in value counts as found although it comes from neither sheet; a fallback default does
// not.
bool Found(PropertyLocation location)
{
    const uint32_t source = GetLocationSource(location);
    return source != kLocationNoProperty && source != kLocationDefault;
}

enum ValueShape
{
    kShapeScalar,
    kShapeVector,
    kShapeMatrix,
};

ValueShape GetShape(const GpuProgramValueParam& p)
{
    // Arrays share the matrix path: they are looked up as matrix properties and take 64 bytes.
    if (p.isMatrix || p.arraySize > 1)
        return kShapeMatrix;
    return p.cols == 1 ? kShapeScalar : kShapeVector;
}

int ShapeKind(ValueShape shape)
{
    return shape == kShapeMatrix ? kShaderPropMatrix : shape == kShapeScalar ? kShaderPropFloat : kShaderPropVector;
}

// Looks one value up and appends position and value when it was found; false otherwise.
bool SheetHolds(const ShaderPropertySheet& sheet, ValueShape shape, int id)
{
    if (shape == kShapeMatrix)
        return sheet.FindMatrixProperty(id) >= 0;
    // A float property satisfies a vector record and the reverse, so both kinds are tried.
    return sheet.FindVectorProperty(id) >= 0 || sheet.FindFloatProperty(id) >= 0;
}

bool AppendValue(const GpuProgramValueParam& p, int position, const ShaderPropertySheet* first,
                 const ShaderPropertySheet* second, bool onlyFirst, dynamic_array<uint8_t>& buffer,
                 PropertyLocation& location)
{
    const ValueShape shape = GetShape(p);
    // A scalar fills the first component and leaves the rest zero: 0.5 is stored as {0.5, 0, 0,
    // 0}, the same 16 bytes as a vector.
    float scalar[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const void* value = scalar;
    size_t size = 16;
    if (shape == kShapeMatrix)
    {
        value = &LookupMatrixValue(first, second, p.nameID, location);
        size = 64;
    }
    else if (shape == kShapeVector)
    {
        value = &LookupVectorValue(first, second, p.nameID, location);
    }
    else
    {
        scalar[0] = LookupFloatValue(first, second, p.nameID, location);
    }
    if (!Found(location))
        return false;
    // Applied on its own, a sheet sets only what it holds; a built-in it holds was written into
    // the built-in values first, so the built-in answer is the sheet's value.
    if (onlyFirst && GetLocationSource(location) != kLocationFirstSheet &&
        !(GetLocationSource(location) == kLocationBuiltin && SheetHolds(*first, shape, p.nameID)))
        return false;
    // Nothing has been appended before this point, so a value not found leaves no entry and the
    // positions in a list may skip numbers. An entry takes 20 bytes, or 68 for a matrix.
    AppendInt(buffer, position);
    AppendBytes(buffer, value, size);
    return true;
}
} // namespace

void GpuProgramParameters::PrepareValues(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                         dynamic_array<uint8_t>& buffer, int baseOffset,
                                         dynamic_array<GpuProgramValuePatch>* patches, bool* missingTexture)
{
    // Must come first, because the positions written below are indices into the sorted lists.
    EnsureReady();
    auto addPatch = [&](int kind, int nameID, size_t position, int textureIndex, int samplerIndex) {
        if (patches)
            patches->push_back(GpuProgramValuePatch{kind, nameID, int32_t(position) + baseOffset, textureIndex,
                                                    samplerIndex});
    };
    auto writeList = [&](const ValueParams& list) {
        for (size_t i = 0; i < list.size(); ++i)
        {
            PropertyLocation location;
            // The value follows its 4-byte position. With 100 bytes in the buffer and a base
            // offset of 40, the value starts at 104 and its patch records 144.
            const size_t valueAt = buffer.size() + 4;
            if (AppendValue(list[i], int(i), material, global, false, buffer, location) && FromSheet(location))
                addPatch(ShapeKind(GetShape(list[i])), list[i].nameID, valueAt, -1, -1);
        }
        // Written even for an empty list: lists carry no index, so a reader can tell them apart
        // only by counting terminators.
        AppendInt(buffer, -1);
    };
    writeList(m_ValueParams);
    for (const GpuProgramConstantBuffer& cb : m_ConstantBuffers)
        writeList(cb.valueParams);

    AppendInt(buffer, int32_t(m_TextureParams.size()));
    for (const GpuProgramTextureParam& t : m_TextureParams)
    {
        PropertyLocation location;
        const ShaderTextureRecord record = LookupTextureValue(material, global, t.nameID, t.dimension, location);
        // The flag is raised here but not cleared, so the caller has to initialise it.
        if (GetLocationSource(location) == kLocationDefault && missingTexture)
            *missingTexture = true;
        const TextureBinding binding = ResolveTextureBinding(record, t.textureIndex, t.samplerIndex);
        // The patch is recorded before the binding is appended, while the buffer's size is still
        // the binding's start.
        if (FromSheet(location))
            addPatch(kShaderPropTexture, t.nameID, buffer.size(), t.textureIndex, t.samplerIndex);
        AppendBytes(buffer, &binding, sizeof(binding));
    }

    for (size_t i = 0; i < m_BufferParams.size(); ++i)
    {
        const GpuProgramBufferParam& b = m_BufferParams[i];
        if (b.nameID == -1)
            continue;
        PropertyLocation location;
        const int32_t value = LookupBufferValue(material, global, b.nameID, location);
        // The index in m_BufferParams goes first, so the patch position taken after it points at
        // the value itself. The value is written whatever the lookup's source.
        AppendInt(buffer, int32_t(i));
        if (FromSheet(location))
            addPatch(kShaderPropBuffer, b.nameID, buffer.size(), -1, -1);
        AppendInt(buffer, value);
    }
    AppendInt(buffer, -1);
}

void GpuProgramParameters::ApplyValues(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer)
{
    EnsureReady();
    auto writeList = [&](const ValueParams& list) {
        for (size_t i = 0; i < list.size(); ++i)
        {
            PropertyLocation location;
            AppendValue(list[i], int(i), &sheet, nullptr, true, buffer, location);
        }
        AppendInt(buffer, -1);
    };
    writeList(m_ValueParams);
    for (const GpuProgramConstantBuffer& cb : m_ConstantBuffers)
        writeList(cb.valueParams);

    // The number of textures is known only after the loop, so a zero holds its place and is
    // overwritten at this offset.
    const size_t countAt = buffer.size();
    AppendInt(buffer, 0);
    int32_t written = 0;
    for (const GpuProgramTextureParam& t : m_TextureParams)
    {
        const int32_t offset = sheet.FindTextureProperty(t.nameID);
        if (offset < 0)
            continue;
        const ShaderTextureRecord& record = sheet.GetTextureAt(offset);
        // An empty or wrongly dimensioned texture is left out of the stream, with no default put
        // in its place.
        if (record.textureID == 0 || (t.dimension != kShaderTexDimAny && record.dimension != t.dimension))
            continue;
        const TextureBinding binding = ResolveTextureBinding(record, t.textureIndex, t.samplerIndex);
        AppendBytes(buffer, &binding, sizeof(binding));
        ++written;
    }
    std::memcpy(buffer.data() + countAt, &written, 4);
    // This path writes no buffer values, but the stream still needs the terminator of that
    // section.
    AppendInt(buffer, -1);
}

// `position` must point at the texture count. Three textures advance it by 4 + 3 * 12 = 40 bytes;
// a count of zero advances it by 4 and makes no device call.
const uint8_t* GpuProgramParameters::BindTextures(const uint8_t* position, GfxDevice& device, ShaderType stage)
{
    int32_t count;
    std::memcpy(&count, position, 4);
    position += 4;
    if (count <= 0)
        return position;
    static_assert(sizeof(GfxTextureBinding) == sizeof(TextureBinding));
    // The bindings are copied out because the byte stream need not be aligned for the struct. The
    // copy also relies on both binding types sharing a field layout, of which the assertion checks
    // the size alone.
    dynamic_array<GfxTextureBinding> bindings(size_t(count), GfxTextureBinding(), kMemTempAlloc);
    std::memcpy(bindings.data(), position, size_t(count) * sizeof(GfxTextureBinding));
    device.SetTextures(stage, count, bindings.data());
    return position + size_t(count) * sizeof(GfxTextureBinding);
}
