/*
 * Resolves a property ID to a value and to a code saying where that value lies. Vectors and
 * matrices share one template in which a built-in ID is answered from the device alone and other
 * IDs from the first sheet, then the second; floats use the same sheet search or borrow the vector
 * path. Textures and buffers have their own search, because an entry that is present may still not
 * qualify and the search must go on. When nothing is found, a default comes back with a location
 * marked as such.
 */
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace Lumeric
{
namespace
{
const uint32_t kNoOffset = 0xFFFFFFFFu;

// An ID of -1 has all bits set and would pass the mask test, so it is ruled out first.
bool IsBuiltinID(int id)
{
    return id != -1 && (uint32_t(id) & kBuiltinKindMask) != 0;
}

int BuiltinIndex(int id)
{
    return int(uint32_t(id) & kBuiltinIndexMask);
}

// Null while there is no device; lookups then treat built-in values as not found.
const BuiltinShaderParamValues* GetBuiltinValues()
{
    const GfxDevice* device = GetGfxDeviceUnchecked();
    return device ? &device->GetBuiltinParamValues() : nullptr;
}

// The offset of the property in the first sheet, then the second, with its source.
template <int32_t (ShaderPropertySheet::*Find)(int) const>
bool FindInSheets(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int id,
                  const ShaderPropertySheet*& outSheet, PropertyLocation& outLocation)
{
    if (first)
    {
        const int32_t offset = (first->*Find)(id);
        if (offset >= 0)
        {
            outSheet = first;
            outLocation = MakePropertyLocation(kLocationFirstSheet, uint32_t(offset));
            return true;
        }
    }
    if (second && second != first)
    {
        const int32_t offset = (second->*Find)(id);
        if (offset >= 0)
        {
            outSheet = second;
            // The source fills the high half and the offset the low half: offset 32 in the second
            // sheet gives 0x100000020.
            outLocation = MakePropertyLocation(kLocationSecondSheet, uint32_t(offset));
            return true;
        }
    }
    return false;
}

// Copies the ID and both dimensions; the other fields of the record stay at their initial values,
// since a device slot has no auxiliary vectors in a sheet.
ShaderTextureRecord RecordFromSlot(const BuiltinTextureValue& slot)
{
    ShaderTextureRecord record;
    record.textureID = slot.texID.m_ID;
    record.dimension = slot.assignedDimension;
    record.requiredDimension = slot.requiredDimension;
    return record;
}

// One sheet's answer: its qualifying record, or the built-in texture its default names.
bool LookupTextureInSheet(const ShaderPropertySheet& sheet, uint32_t source, int id, int requestedDimension,
                          ShaderTextureRecord& outRecord, PropertyLocation& outLocation)
{
    const int32_t offset = sheet.FindTextureProperty(id);
    if (offset < 0)
        return false;
    const ShaderTextureRecord& record = sheet.GetTextureAt(offset);
    // A record bound to a 2D texture does not qualify when a cubemap is asked for, and an unbound
    // one not even for kShaderTexDimAny.
    if (record.textureID != 0 && (record.dimension == requestedDimension || requestedDimension == kShaderTexDimAny))
    {
        outRecord = record;
        outLocation = MakePropertyLocation(source, uint32_t(offset));
        return true;
    }
    // The default is tried before the caller moves on, so a built-in default named in the first
    // sheet wins over a texture bound in the second.
    if (IsBuiltinID(record.defaultNameID))
    {
        if (const BuiltinTextureValue* slot = LookupBuiltinTexture(record.defaultNameID, requestedDimension))
        {
            outRecord = RecordFromSlot(*slot);
            outLocation = MakePropertyLocation(kLocationBuiltin, uint32_t(BuiltinIndex(record.defaultNameID)));
            return true;
        }
    }
    return false;
}

// Vectors and matrices: -1, then the built-in of the index, then the sheets, then the default.
template <typename T, int32_t (ShaderPropertySheet::*Find)(int) const,
          const T& (ShaderPropertySheet::*GetAt)(int32_t) const, const T& (BuiltinShaderParamValues::*GetBuiltin)(int) const,
          int BuiltinCount>
const T& LookupValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int id, const T& fallback,
                     PropertyLocation& outLocation)
{
    // Set before any search because FindInSheets writes the location on success alone; each
    // fallback return below thus reports the right source.
    outLocation = MakePropertyLocation(id == -1 ? kLocationNoProperty : kLocationDefault, kNoOffset);
    if (id == -1)
        return fallback;
    if (IsBuiltinID(id))
    {
        const BuiltinShaderParamValues* values = GetBuiltinValues();
        const int index = BuiltinIndex(id);
        // A built-in ID without a device, or with an index past the table, ends here: the sheets
        // are not searched for it, unlike in LookupTextureValue.
        if (!values || index >= BuiltinCount)
            return fallback;
        outLocation = MakePropertyLocation(kLocationBuiltin, uint32_t(index));
        return (values->*GetBuiltin)(index);
    }
    const ShaderPropertySheet* sheet;
    if (!FindInSheets<Find>(first, second, id, sheet, outLocation))
        return fallback;
    return (sheet->*GetAt)(int32_t(GetLocationOffset(outLocation)));
}

// The lookups return references, so the fallbacks need static storage.
const Vector4f kDefaultVector(0.0f, 0.0f, 0.0f, 0.0f);
const Matrix4x4f kDefaultMatrix;
} // namespace

float LookupFloatValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int id,
                       PropertyLocation& outLocation)
{
    // A built-in float is the x of the built-in vector of that index, and the location then points
    // at that vector. For -1 the same path gives 0 and kLocationNoProperty.
    if (id == -1 || IsBuiltinID(id))
        return LookupVectorValue(first, second, id, outLocation).x;
    const ShaderPropertySheet* sheet;
    if (!FindInSheets<&ShaderPropertySheet::FindFloatProperty>(first, second, id, sheet, outLocation))
    {
        outLocation = MakePropertyLocation(kLocationDefault, kNoOffset);
        return 0.0f;
    }
    return sheet->GetFloatAt(int32_t(GetLocationOffset(outLocation)));
}

const Vector4f& LookupVectorValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int id,
                                  PropertyLocation& outLocation)
{
    return LookupValue<Vector4f, &ShaderPropertySheet::FindVectorProperty, &ShaderPropertySheet::GetVectorAt,
                       &BuiltinShaderParamValues::GetVectorParam, kBuiltinVectorParamCount>(first, second, id,
                                                                                            kDefaultVector, outLocation);
}

const Matrix4x4f& LookupMatrixValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int id,
                                    PropertyLocation& outLocation)
{
    return LookupValue<Matrix4x4f, &ShaderPropertySheet::FindMatrixProperty, &ShaderPropertySheet::GetMatrixAt,
                       &BuiltinShaderParamValues::GetMatrixParam, kBuiltinMatrixParamCount>(first, second, id,
                                                                                            kDefaultMatrix, outLocation);
}

int32_t LookupBufferValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int id,
                          PropertyLocation& outLocation)
{
    if (id == -1)
    {
        outLocation = MakePropertyLocation(kLocationNoProperty, kNoOffset);
        return 0;
    }
    const ShaderPropertySheet* sheets[2] = {first, second};
    // The loop index doubles as the location source: 0 is kLocationFirstSheet and 1 is
    // kLocationSecondSheet.
    for (uint32_t source = 0; source < 2; ++source)
    {
        if (!sheets[source] || (source == 1 && second == first))
            continue;
        const int32_t offset = sheets[source]->FindBufferProperty(id);
        if (offset < 0)
            continue;
        const int32_t value = sheets[source]->GetBufferAt(offset);
        // A 0 in the first sheet lets the second one answer, which FindInSheets would not do, as
        // it stops at the first entry present.
        if (value != 0)
        {
            outLocation = MakePropertyLocation(source, uint32_t(offset));
            return value;
        }
    }
    outLocation = MakePropertyLocation(kLocationDefault, kNoOffset);
    return 0;
}

ShaderTextureRecord LookupTextureValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int id,
                                       int requestedDimension, PropertyLocation& outLocation)
{
    ShaderTextureRecord record;
    // An empty built-in slot, or one of another dimension, does not end the lookup; the sheets are
    // searched for the same ID next.
    if (IsBuiltinID(id))
    {
        if (const BuiltinTextureValue* slot = LookupBuiltinTexture(id, requestedDimension))
        {
            outLocation = MakePropertyLocation(kLocationBuiltin, uint32_t(BuiltinIndex(id)));
            return RecordFromSlot(*slot);
        }
    }
    if (first && LookupTextureInSheet(*first, kLocationFirstSheet, id, requestedDimension, record, outLocation))
        return record;
    if (second && second != first &&
        LookupTextureInSheet(*second, kLocationSecondSheet, id, requestedDimension, record, outLocation))
        return record;
    outLocation = MakePropertyLocation(kLocationDefault, kNoOffset);
    return GetDefaultTextureRecord(requestedDimension);
}

// Walks the vector and matrix groups by property index. Values are copied as stored, so a
// gamma-flagged vector passes on its linear form in a linear project.
void WriteBuiltinValuesFromSheet(const ShaderPropertySheet& sheet, BuiltinShaderParamValues& values)
{
    for (int i = sheet.GetGroupBegin(kShaderPropVector); i < sheet.GetGroupEnd(kShaderPropVector); ++i)
    {
        const uint32_t id = uint32_t(sheet.GetNameID(i));
        const int index = BuiltinIndex(int(id));
        // The kind bits must name a vector, so a matrix ID stored as a vector is passed over; the
        // bound check keeps the write inside the table.
        if ((id & kBuiltinKindMask) == kBuiltinKindVector && index < kBuiltinVectorParamCount)
            values.SetVectorParam(index, sheet.GetVectorAt(sheet.GetValueOffset(i)));
    }
    for (int i = sheet.GetGroupBegin(kShaderPropMatrix); i < sheet.GetGroupEnd(kShaderPropMatrix); ++i)
    {
        const uint32_t id = uint32_t(sheet.GetNameID(i));
        const int index = BuiltinIndex(int(id));
        if ((id & kBuiltinKindMask) == kBuiltinKindMatrix && index < kBuiltinMatrixParamCount)
            values.SetMatrixParam(index, sheet.GetMatrixAt(sheet.GetValueOffset(i)));
    }
}

// Answers null for an ID that is not built-in, for a missing device, for an index past the table,
// and for a slot that is empty or of another dimension. The pointer leads into the device's own
// values, so a later write there shows through it.
const BuiltinTextureValue* LookupBuiltinTexture(int builtinId, int requestedDimension)
{
    const BuiltinShaderParamValues* values = GetBuiltinValues();
    const int index = BuiltinIndex(builtinId);
    if (!values || !IsBuiltinID(builtinId) || index >= kBuiltinTextureParamCount)
        return nullptr;
    const BuiltinTextureValue& slot = values->GetTextureParam(index);
    if (slot.texID.m_ID != 0 &&
        (slot.assignedDimension == requestedDimension || requestedDimension == kShaderTexDimAny))
        return &slot;
    return nullptr;
}

// ShaderPropertySheet::AddTextureProperty takes just the two fields set here from a declaration.
ShaderTextureRecord MakeTextureDefaultValue(const char* defaultTextureName, int declaredDimension)
{
    ShaderTextureRecord record;
    record.requiredDimension = declaredDimension;
    // Not FastPropertyName::Init: before start-up it would queue this function's local.
    record.defaultNameID = GetPropertyIdByName(defaultTextureName);
    return record;
}

TextureBinding ResolveTextureBinding(const ShaderTextureRecord& record, int unitIndex, int samplerIndex)
{
    TextureBinding binding;
    binding.unitIndex = unitIndex;
    binding.samplerIndex = samplerIndex;
    binding.textureID = record.textureID != 0 ? TextureID(record.textureID) : GetDefaultTextureID(record.dimension);
    return binding;
}

ShaderTextureRecord GetDefaultTextureRecord(int dimension)
{
    ShaderTextureRecord record;
    // Dimensions outside these three get texture 0 but keep the requested dimension in the record.
    const bool hasDefault =
        dimension == kShaderTexDim2D || dimension == kShaderTexDim3D || dimension == kShaderTexDimCube;
    record.textureID = hasDefault ? GetDefaultTextureID(dimension).m_ID : 0;
    record.dimension = dimension;
    return record;
}
} // namespace Lumeric
