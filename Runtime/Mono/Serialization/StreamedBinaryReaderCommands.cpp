// The StreamedBinaryReader's commands.
//
// Index: bounded counts and value readers (strings, matrices, native-backed classes,
// references); field commands; array element commands; nested classes, arrays and
// callbacks; the kind's table.
#include "Runtime/Mono/Serialization/StreamedBinaryReaderCommands.h"

#include <cstring>
#include <string>

#include "Runtime/Mono/Serialization/InstanceIDToScriptingObject.h"
#include "Runtime/Mono/Serialization/ScriptingCommandBuilder.h"
#include "Runtime/Mono/Serialization/ScriptingInstanceAccess.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"

int32_t ReadBoundedScriptingCount(CachedReader& in, size_t minimumElementSize)
{
    uint32_t count = 0;
    in.Read(count);
    if (count == 0)
        return 0;
    const size_t position = in.GetPosition();
    const size_t left = position < in.GetMaximumPosition() ? in.GetMaximumPosition() - position : 0;
    const size_t elementSize = minimumElementSize ? minimumElementSize : 1;
    if (count > 0x7FFFFFFFu || size_t(count) > left / elementSize)
    {
        // One read past the object's end: the cursor's corruption report and failure.
        in.CheckRange(in.GetMaximumPosition(), 1);
        return 0;
    }
    return int32_t(count);
}

namespace
{
typedef StreamedBinaryReader Reader;

const SerializationFieldCommandData& FieldData(const void* data)
{
    return *static_cast<const SerializationFieldCommandData*>(data);
}

// ---- Value readers ----------------------------------------------------------------------

/// A new managed string of the stored UTF-8, cut at the first zero byte; never null.
ScriptingStringPtr ReadString(Reader& reader)
{
    CachedReader& in = reader.GetCachedReader();
    const int32_t length = ReadBoundedScriptingCount(in, 1);
    char local[256];
    std::string large;
    char* bytes = local;
    if (size_t(length) > sizeof local)
    {
        large.resize(size_t(length));
        bytes = large.data();
    }
    if (length)
        in.Read(bytes, size_t(length));
    in.Align();
    const void* zero = std::memchr(bytes, 0, size_t(length));
    const int32_t used = zero ? int32_t(static_cast<const char*>(zero) - bytes) : length;
    return NewScriptingStringFromUTF8Length(bytes, used);
}

/// Stored row by row; the struct holds the matrix column by column.
void ReadMatrix(Reader& reader, float* m)
{
    float rows[16];
    reader.GetCachedReader().Read(rows, sizeof rows);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r + 4 * c] = rows[r * 4 + c];
}

// Each reads a temporary native value and copies it behind the wrapper; a null native value
// (a constructor that failed to make one) only consumes the bytes.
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
    // left, right, top, bottom
    int32_t sides[4];
    reader.GetCachedReader().Read(sides, sizeof sides);
    if (native)
        std::memcpy(native, sides, sizeof sides);
}
void ReadStyle(Reader& reader, void* native)
{
    if (auto read = GetScriptingGUIStyleSupport().readStyle)
        read(native, reader);
}
typedef void (*NativeValueReader)(Reader&, void*);

// The least number of stored bytes of one element, bounding stored counts.
constexpr size_t kCurveMinimumSize = 16;    // key count and the three ints
constexpr size_t kGradientMinimumSize = 68; // keys, times, counts, padding
constexpr size_t kRectOffsetSize = 16;
constexpr size_t kStyleMinimumSize = 4;
constexpr size_t kReferenceSize = 12; // m_FileID, m_PathID
constexpr size_t kMatrixSize = 64;

ScriptingObjectPtr ReadReference(Reader& reader, ScriptingClassPtr klass)
{
    int instanceID = 0;
    reader.TransferInstanceID(instanceID);
    return ScriptingObjectIfInstanceOf(InstanceIDToScriptingObject(instanceID, klass, reader.GetFlags()), klass);
}

/// The wrapper held at address, or a new constructed one of klass stored there.
ScriptingObjectPtr WrapperAt(ScriptingObjectPtr* address, ScriptingClassPtr klass)
{
    if (!*address)
        *address = NewConstructedScriptingObject(klass);
    return *address;
}

// ---- Field commands ---------------------------------------------------------------------

template <size_t kSize> void ReadFieldBytes(const void* data, SerializationExecutionContext& context)
{
    CachedReader& in = context.Transfer<Reader>().GetCachedReader();
    in.Read(context.instance.FieldAddress(FieldData(data).offset), kSize);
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
        WrapperAt(static_cast<ScriptingObjectPtr*>(context.instance.FieldAddress(d.offset)), d.typeClass);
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

/// The slot's array when its length is count, else a new zeroed array of exactly count.
ScriptingArrayPtr ArrayForCount(const SerializationFieldCommandData& d, ScriptingArraySlot& slot, int32_t count)
{
    if (slot.count != count || !slot.array)
    {
        slot.array = NewScriptingArray(d.klass, d.elementSize, count);
        slot.count = slot.array ? count : -1;
    }
    return slot.array;
}

template <size_t kSize> void ReadElementBytes(const void* data, SerializationExecutionContext& context)
{
    CachedReader& in = context.Transfer<Reader>().GetCachedReader();
    const int32_t count = ReadBoundedScriptingCount(in, kSize);
    ScriptingArrayPtr array = ArrayForCount(FieldData(data), *context.arraySlot, count);
    // One bulk read straight into the managed elements.
    if (count && array)
        in.Read(GetScriptingArrayElementPtr(array, 0, 0), size_t(count) * kSize);
    if constexpr (kSize < 4)
        in.Align();
}

void ReadStringElements(const void* data, SerializationExecutionContext& context)
{
    Reader& reader = context.Transfer<Reader>();
    const int32_t count = ReadBoundedScriptingCount(reader.GetCachedReader(), 4);
    ScriptingArrayPtr array = ArrayForCount(FieldData(data), *context.arraySlot, count);
    for (int32_t i = 0; array && i < count; ++i)
        SetScriptingArrayElement(array, i, reinterpret_cast<ScriptingObjectPtr>(ReadString(reader)));
}

void ReadMatrixElements(const void* data, SerializationExecutionContext& context)
{
    Reader& reader = context.Transfer<Reader>();
    const int32_t count = ReadBoundedScriptingCount(reader.GetCachedReader(), kMatrixSize);
    ScriptingArrayPtr array = ArrayForCount(FieldData(data), *context.arraySlot, count);
    for (int32_t i = 0; array && i < count; ++i)
        ReadMatrix(reader, static_cast<float*>(GetScriptingArrayElementPtr(array, i, 64)));
}

template <NativeValueReader kRead, size_t kMinimumSize, bool kStyle>
void ReadNativeBackedElements(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    Reader& reader = context.Transfer<Reader>();
    const int32_t count = ReadBoundedScriptingCount(reader.GetCachedReader(), kMinimumSize);
    ScriptingArrayPtr array = ArrayForCount(d, *context.arraySlot, count);
    if (!array)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr obj =
            WrapperAt(static_cast<ScriptingObjectPtr*>(GetScriptingArrayObjectElementPtr(array, i)), d.klass);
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
    const int32_t count = ReadBoundedScriptingCount(reader.GetCachedReader(), kReferenceSize);
    ScriptingArrayPtr array = ArrayForCount(d, *context.arraySlot, count);
    for (int32_t i = 0; array && i < count; ++i)
        SetScriptingArrayElement(array, i, ReadReference(reader, d.klass));
}

struct ReaderCallbacks
{
    SerializationCommandCallback field;
    SerializationCommandCallback elements;
};

constexpr ReaderCallbacks kReaderCallbacks[kScriptingValueKindCount] = {
    /* None */ {nullptr, nullptr},
    /* Bool: the byte as stored */ {&ReadFieldBytes<1>, &ReadElementBytes<1>},
    /* Char */ {&ReadFieldBytes<2>, &ReadElementBytes<2>},
    /* SByte */ {&ReadFieldBytes<1>, &ReadElementBytes<1>},
    /* Byte */ {&ReadFieldBytes<1>, &ReadElementBytes<1>},
    /* Int16 */ {&ReadFieldBytes<2>, &ReadElementBytes<2>},
    /* UInt16 */ {&ReadFieldBytes<2>, &ReadElementBytes<2>},
    /* Int32 */ {&ReadFieldBytes<4>, &ReadElementBytes<4>},
    /* UInt32 */ {&ReadFieldBytes<4>, &ReadElementBytes<4>},
    /* Int64 */ {&ReadFieldBytes<8>, &ReadElementBytes<8>},
    /* UInt64 */ {&ReadFieldBytes<8>, &ReadElementBytes<8>},
    /* Float */ {&ReadFieldBytes<4>, &ReadElementBytes<4>},
    /* Double */ {&ReadFieldBytes<8>, &ReadElementBytes<8>},
    /* String */ {&ReadStringField, &ReadStringElements},
    /* Vector3 */ {&ReadFieldBytes<12>, &ReadElementBytes<12>},
    /* Vector2 */ {&ReadFieldBytes<8>, &ReadElementBytes<8>},
    /* Vector4 */ {&ReadFieldBytes<16>, &ReadElementBytes<16>},
    /* Rect */ {&ReadFieldBytes<16>, &ReadElementBytes<16>},
    /* Quaternion */ {&ReadFieldBytes<16>, &ReadElementBytes<16>},
    /* Matrix4x4 */ {&ReadMatrixField, &ReadMatrixElements},
    /* Bounds */ {&ReadFieldBytes<24>, &ReadElementBytes<24>},
    /* Color */ {&ReadFieldBytes<16>, &ReadElementBytes<16>},
    /* Color32 */ {&ReadFieldBytes<4>, &ReadElementBytes<4>},
    /* LayerMask */ {&ReadFieldBytes<4>, &ReadElementBytes<4>},
    /* EnumInt32 */ {&ReadFieldBytes<4>, &ReadElementBytes<4>},
    /* EnumByte */ {&ReadFieldBytes<1>, &ReadElementBytes<1>},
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

template <> struct ScriptingTransferKind<StreamedBinaryReader>
{
    static constexpr SerializationKindKey kKey = kSerializationKindStreamedBinaryReader;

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
        const SerializationFieldCommandData& d = FieldData(data);
        ScriptingArraySlot slot = LoadScriptingArraySlot(d, context.instance);
        SerializationExecutionContext elements = context;
        elements.arraySlot = &slot;
        d.elementCallback(data, elements);
        if (slot.count != -1)
            StoreScriptingArraySlot(d, context.instance, slot);
    }

    static void ArrayOfClassElements(const void* data, SerializationExecutionContext& context)
    {
        const SerializationFieldCommandData& d = FieldData(data);
        SerializationCommandCursor commands = context.cursor->Take(d.commandCount);
        const int32_t count = ReadBoundedScriptingCount(context.Transfer<Reader>().GetCachedReader(), 1);
        ScriptingArraySlot& slot = *context.arraySlot;
        if (!ArrayForCount(d, slot, count))
            return;
        TransferArrayOfClassElements(d, commands, slot, context.transfer);
    }

    static void SerializationCallback(const void* data, SerializationExecutionContext& context)
    {
        // A read runs OnAfterDeserialize only.
        const auto& d = *static_cast<const SerializationCallbackCommandData*>(data);
        if (d.afterDeserialize && !d.beforeSerialize)
            InvokeSerializationMethod(d.method, context.instance);
    }
};

void BuildStreamedBinaryReaderCommands(const SerializationBuildContext& context,
                                       SerializationCommandList& list)
{
    BuildScriptingCommands<StreamedBinaryReader>(context, list, false);
}

template void TransferScriptingObject<StreamedBinaryReader>(StreamedBinaryReader&, ScriptingObjectPtr,
                                                            ScriptingClassPtr,
                                                            SerializationCommandCacheSlot*);
