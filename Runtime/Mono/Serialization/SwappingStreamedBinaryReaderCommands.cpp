// The SwappingStreamedBinaryReader's commands: the plain reader's stored form, written on
// a machine of the other byte order. Every multi-byte number is swapped unit by unit; bytes,
// string bytes and the four bytes of a 32-bit colour (and of each gradient key) keep their
// order. The kind is never cached: each object read compiles its own list.
//
// Index: counts and value readers; field commands; array element commands; the kind.
#include <cstring>
#include <string>
#include <utility>

#include "Runtime/Mono/Serialization/InstanceIDToScriptingObject.h"
#include "Runtime/Mono/Serialization/ScriptingCommandBuilder.h"
#include "Runtime/Mono/Serialization/ScriptingInstanceAccess.h"
#include "Runtime/Mono/Serialization/ScriptingReadCommands.h"
#include "Runtime/Mono/Serialization/SerializedGUIStyle.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"

namespace
{
typedef SwappingStreamedBinaryReader Reader;

const SerializationFieldCommandData& FieldData(const void* data)
{
    return *static_cast<const SerializationFieldCommandData*>(data);
}

// ---- Counts and value readers -----------------------------------------------------------

/// A stored count, swapped; bounded like the plain reader's (by 2^31 - 1 and by the bytes
/// left, each element at least minimumElementSize bytes), else corruption and 0.
int32_t ReadSwappedCount(CachedReader& in, size_t minimumElementSize)
{
    uint32_t count = 0;
    in.Read(count);
    SwapEndianBytes(count);
    if (count == 0)
        return 0;
    const size_t position = in.GetPosition();
    const size_t left = position < in.GetMaximumPosition() ? in.GetMaximumPosition() - position : 0;
    if (count > 0x7FFFFFFFu || size_t(count) > left / (minimumElementSize ? minimumElementSize : 1))
    {
        in.CheckRange(in.GetMaximumPosition(), 1);
        return 0;
    }
    return int32_t(count);
}

/// Reads bytes stored as units of kUnit bytes of the other order into at.
template <size_t kUnit> void ReadUnits(CachedReader& in, void* at, size_t bytes)
{
    in.Read(at, bytes);
    if constexpr (kUnit > 1)
    {
        uint8_t* p = static_cast<uint8_t*>(at);
        for (size_t i = 0; i + kUnit <= bytes; i += kUnit)
            for (size_t a = 0, b = kUnit - 1; a < b; ++a, --b)
                std::swap(p[i + a], p[i + b]);
    }
}

ScriptingStringPtr ReadString(Reader& reader)
{
    CachedReader& in = reader.GetCachedReader();
    const int32_t length = ReadSwappedCount(in, 1);
    std::string bytes(size_t(length), '\0');
    if (length)
        in.Read(bytes.data(), size_t(length));
    in.Align();
    return NewScriptingStringFromUTF8Length(bytes.data(), int32_t(std::strlen(bytes.c_str())));
}

/// Stored row by row; the struct holds the matrix column by column.
void ReadMatrix(Reader& reader, float* m)
{
    float rows[16];
    ReadUnits<4>(reader.GetCachedReader(), rows, sizeof rows);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r + 4 * c] = rows[r * 4 + c];
}

// Each reads a temporary native value and copies it behind the wrapper (null: consumed only).
void ReadCurve(Reader& reader, void* native)
{
    AnimationCurve value;
    value.Transfer(reader);
    if (native)
        *static_cast<AnimationCurve*>(native) = value;
}
void ReadGradient(Reader& reader, void* native)
{
    Gradient value;
    value.Transfer(reader);
    if (native)
        *static_cast<Gradient*>(native) = value;
}
void ReadRectOffset(Reader& reader, void* native)
{
    int32_t sides[4]; // left, right, top, bottom
    ReadUnits<4>(reader.GetCachedReader(), sides, sizeof sides);
    if (native)
        std::memcpy(native, sides, sizeof sides);
}
void ReadStyle(Reader& reader, void* native)
{
    SerializedGUIStyle style;
    style.Transfer(reader);
    if (auto assign = GetScriptingGUIStyleSupport().assignStyle; assign && native)
        assign(native, style);
}
typedef void (*NativeValueReader)(Reader&, void*);

constexpr size_t kCurveMinimumSize = 16;
constexpr size_t kGradientMinimumSize = 68;
constexpr size_t kRectOffsetSize = 16;
constexpr size_t kStyleMinimumSize = 4;
constexpr size_t kReferenceSize = 12;
constexpr size_t kMatrixSize = 64;

ScriptingObjectPtr ReadReference(Reader& reader, ScriptingClassPtr klass)
{
    int instanceID = 0;
    reader.TransferInstanceID(instanceID);
    return ScriptingObjectIfInstanceOf(InstanceIDToScriptingObject(instanceID, klass, reader.GetFlags()), klass);
}


// ---- Field commands ---------------------------------------------------------------------

/// kSize bytes in units of kUnit (1: as stored); values under 4 bytes align after.
template <size_t kSize, size_t kUnit> void ReadFieldUnits(const void* data, SerializationExecutionContext& context)
{
    CachedReader& in = context.Transfer<Reader>().GetCachedReader();
    ReadUnits<kUnit>(in, context.instance.FieldAddress(FieldData(data).offset), kSize);
    if constexpr (kSize < 4)
        in.Align();
}

void ReadStringField(const void* data, SerializationExecutionContext& context)
{
    ScriptingStringPtr value = ReadString(context.Transfer<Reader>());
    *static_cast<ScriptingStringPtr*>(context.instance.FieldAddress(FieldData(data).offset)) = value;
}

void ReadMatrixField(const void* data, SerializationExecutionContext& context)
{
    ReadMatrix(context.Transfer<Reader>(), static_cast<float*>(context.instance.FieldAddress(FieldData(data).offset)));
}

template <NativeValueReader kRead, bool kStyle>
void ReadNativeBackedField(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    ScriptingObjectPtr obj =
        ScriptingWrapperAt(static_cast<ScriptingObjectPtr*>(context.instance.FieldAddress(d.offset)), d.typeClass);
    kRead(context.Transfer<Reader>(), GetNativeValueOfScriptingObject(obj));
    if constexpr (kStyle)
        CallInternalOnAfterDeserialize(obj);
}

void ReadReferenceField(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    ScriptingObjectPtr value = ReadReference(context.Transfer<Reader>(), d.typeClass);
    *static_cast<ScriptingObjectPtr*>(context.instance.FieldAddress(d.offset)) = value;
}

// ---- Array element commands -------------------------------------------------------------


template <size_t kSize, size_t kUnit>
void ReadElementUnits(const void* data, SerializationExecutionContext& context)
{
    CachedReader& in = context.Transfer<Reader>().GetCachedReader();
    const int32_t count = ReadSwappedCount(in, kSize);
    ScriptingArrayPtr array = ScriptingArrayForCount(FieldData(data), *context.arraySlot, count);
    if (count && array)
        ReadUnits<kUnit>(in, GetScriptingArrayElementPtr(array, 0, 0), size_t(count) * kSize);
    if constexpr (kSize < 4)
        in.Align();
}

void ReadStringElements(const void* data, SerializationExecutionContext& context)
{
    Reader& reader = context.Transfer<Reader>();
    const int32_t count = ReadSwappedCount(reader.GetCachedReader(), 4);
    ScriptingArrayPtr array = ScriptingArrayForCount(FieldData(data), *context.arraySlot, count);
    for (int32_t i = 0; array && i < count; ++i)
        SetScriptingArrayElement(array, i, reinterpret_cast<ScriptingObjectPtr>(ReadString(reader)));
}

void ReadMatrixElements(const void* data, SerializationExecutionContext& context)
{
    Reader& reader = context.Transfer<Reader>();
    const int32_t count = ReadSwappedCount(reader.GetCachedReader(), kMatrixSize);
    ScriptingArrayPtr array = ScriptingArrayForCount(FieldData(data), *context.arraySlot, count);
    for (int32_t i = 0; array && i < count; ++i)
        ReadMatrix(reader, static_cast<float*>(GetScriptingArrayElementPtr(array, i, 64)));
}

template <NativeValueReader kRead, size_t kMinimumSize, bool kStyle>
void ReadNativeBackedElements(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    Reader& reader = context.Transfer<Reader>();
    const int32_t count = ReadSwappedCount(reader.GetCachedReader(), kMinimumSize);
    ScriptingArrayPtr array = ScriptingArrayForCount(d, *context.arraySlot, count);
    if (!array)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr obj =
            ScriptingWrapperAt(static_cast<ScriptingObjectPtr*>(GetScriptingArrayObjectElementPtr(array, i)), d.klass);
        kRead(reader, GetNativeValueOfScriptingObject(obj));
    }
    if constexpr (kStyle)
        for (int32_t i = 0; i < count; ++i)
            CallInternalOnAfterDeserialize(GetScriptingArrayObjectElement(array, i));
}

void ReadReferenceElements(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    Reader& reader = context.Transfer<Reader>();
    const int32_t count = ReadSwappedCount(reader.GetCachedReader(), kReferenceSize);
    ScriptingArrayPtr array = ScriptingArrayForCount(d, *context.arraySlot, count);
    for (int32_t i = 0; array && i < count; ++i)
        SetScriptingArrayElement(array, i, ReadReference(reader, d.klass));
}

struct ReaderCallbacks
{
    SerializationCommandCallback field;
    SerializationCommandCallback elements;
};

template <size_t kSize, size_t kUnit> constexpr ReaderCallbacks Units()
{
    return {&ReadFieldUnits<kSize, kUnit>, &ReadElementUnits<kSize, kUnit>};
}

constexpr ReaderCallbacks kReaderCallbacks[kScriptingValueKindCount] = {
    /* None */ {nullptr, nullptr},
    /* Bool */ Units<1, 1>(),
    /* Char */ Units<2, 2>(),
    /* SByte */ Units<1, 1>(),
    /* Byte */ Units<1, 1>(),
    /* Int16 */ Units<2, 2>(),
    /* UInt16 */ Units<2, 2>(),
    /* Int32 */ Units<4, 4>(),
    /* UInt32 */ Units<4, 4>(),
    /* Int64 */ Units<8, 8>(),
    /* UInt64 */ Units<8, 8>(),
    /* Float */ Units<4, 4>(),
    /* Double */ Units<8, 8>(),
    /* String */ {&ReadStringField, &ReadStringElements},
    /* Vector3 */ Units<12, 4>(),
    /* Vector2 */ Units<8, 4>(),
    /* Vector4 */ Units<16, 4>(),
    /* Rect */ Units<16, 4>(),
    /* Quaternion */ Units<16, 4>(),
    /* Matrix4x4 */ {&ReadMatrixField, &ReadMatrixElements},
    /* Bounds */ Units<24, 4>(),
    /* Color */ Units<16, 4>(),
    /* Color32: r, g, b, a in stream order */ Units<4, 1>(),
    /* LayerMask */ Units<4, 4>(),
    /* EnumInt32 */ Units<4, 4>(),
    /* EnumByte */ Units<1, 1>(),
    /* AnimationCurve */
    {&ReadNativeBackedField<&ReadCurve, false>, &ReadNativeBackedElements<&ReadCurve, kCurveMinimumSize, false>},
    /* Gradient */
    {&ReadNativeBackedField<&ReadGradient, false>,
     &ReadNativeBackedElements<&ReadGradient, kGradientMinimumSize, false>},
    /* RectOffset */
    {&ReadNativeBackedField<&ReadRectOffset, false>,
     &ReadNativeBackedElements<&ReadRectOffset, kRectOffsetSize, false>},
    /* GUIStyle */
    {&ReadNativeBackedField<&ReadStyle, true>, &ReadNativeBackedElements<&ReadStyle, kStyleMinimumSize, true>},
    /* Reference */ {&ReadReferenceField, &ReadReferenceElements},
};
} // namespace

// ---- The kind ---------------------------------------------------------------------------

template <> struct ScriptingTransferKind<SwappingStreamedBinaryReader>
{
    static constexpr SerializationKindKey kKey = kSerializationKindSwappingStreamedBinaryReader;

    static SerializationCommandCallback FieldCallback(ScriptingValueKind kind)
    {
        return kReaderCallbacks[kind].field;
    }
    static SerializationCommandCallback ElementCallback(ScriptingValueKind kind)
    {
        return kReaderCallbacks[kind].elements;
    }

    static void NestedClassField(const void* data, SerializationExecutionContext& context)
    {
        TransferNestedClassCommands(FieldData(data), context);
    }

    static void ArrayField(const void* data, SerializationExecutionContext& context)
    {
        ReadScriptingArrayField(data, context);
    }

    static void ArrayOfClassElements(const void* data, SerializationExecutionContext& context)
    {
        const SerializationFieldCommandData& d = FieldData(data);
        SerializationCommandCursor commands = context.cursor->Take(d.commandCount);
        const int32_t count = ReadSwappedCount(context.Transfer<Reader>().GetCachedReader(), 1);
        ScriptingArraySlot& slot = *context.arraySlot;
        if (!ScriptingArrayForCount(d, slot, count))
            return;
        TransferArrayOfClassElements(d, commands, slot, context.transfer);
    }

    static void SerializationCallback(const void* data, SerializationExecutionContext& context)
    {
        ReadScriptingSerializationCallback(data, context);
    }
};

template void TransferScriptingObject<SwappingStreamedBinaryReader>(SwappingStreamedBinaryReader&, ScriptingObjectPtr,
                                                                    ScriptingClassPtr, SerializationCommandCacheSlot*);
