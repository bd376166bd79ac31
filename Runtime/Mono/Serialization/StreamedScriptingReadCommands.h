#pragma once
// The commands of the streamed readers, written once for the plain reader and for the one
// that reads data of the other byte order. A swapping reader swaps every multi-byte number
// unit by unit; bytes, string bytes and the four bytes of a 32-bit colour keep their order.
// Stored counts and lengths are bounded by the bytes left in the object's data and by
// 2^31 - 1 before anything is allocated; a refused count is corruption (the cursor fails,
// the corrupted-file error is logged once) and reads as zero elements.
//
// Include this only in the source file of a streamed reader kind, which derives its
// ScriptingTransferKind from StreamedScriptingReadCommands and adds its key.
#include <cstring>
#include <string>
#include <utility>

#include "Runtime/Mono/Serialization/InstanceIDToScriptingObject.h"
#include "Runtime/Mono/Serialization/ScriptingCommandBuilder.h"
#include "Runtime/Mono/Serialization/ScriptingInstanceAccess.h"
#include "Runtime/Mono/Serialization/ScriptingReadCommands.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/SerializeTraits.h"

/// A stored u32 count (swapped when kSwapped), or 0 when it is above 2^31 - 1 or its
/// elements (each at least minimumElementSize bytes, at least 1) cannot fit in the bytes left.
template <bool kSwapped> inline int32_t ReadBoundedStreamedCount(CachedReader& in, size_t minimumElementSize)
{
    uint32_t count = 0;
    in.Read(count);
    if constexpr (kSwapped)
        SwapEndianBytes(count);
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

/// The callbacks of a streamed reader kind. ReadStyle reads one stored GUIStyle into the
/// native style behind a wrapper (null: the bytes are consumed only).
template <class Reader, bool kSwapped, void (*ReadStyle)(Reader&, void*)> struct StreamedScriptingReadCommands
{
    typedef void (*NativeValueReader)(Reader&, void*);

    static const SerializationFieldCommandData& FieldData(const void* data)
    {
        return *static_cast<const SerializationFieldCommandData*>(data);
    }

    static int32_t ReadCount(CachedReader& in, size_t minimumElementSize)
    {
        return ReadBoundedStreamedCount<kSwapped>(in, minimumElementSize);
    }

    // ---- Value readers ------------------------------------------------------------------

    /// Reads bytes stored as units of kUnit bytes into at, swapping each unit when kSwapped.
    template <size_t kUnit> static void ReadUnits(CachedReader& in, void* at, size_t bytes)
    {
        in.Read(at, bytes);
        if constexpr (kSwapped && kUnit > 1)
        {
            uint8_t* p = static_cast<uint8_t*>(at);
            for (size_t i = 0; i + kUnit <= bytes; i += kUnit)
                for (size_t a = 0, b = kUnit - 1; a < b; ++a, --b)
                    std::swap(p[i + a], p[i + b]);
        }
    }

    /// A new managed string of the stored UTF-8, cut at the first zero byte; never null.
    static ScriptingStringPtr ReadString(Reader& reader)
    {
        CachedReader& in = reader.GetCachedReader();
        const int32_t length = ReadCount(in, 1);
        // In place when the bytes lie in the current block.
        const char* bytes = length ? reinterpret_cast<const char*>(in.TakeInBlock(size_t(length))) : "";
        if (!bytes)
            return ReadStringAcrossBlocks(in, length);
        in.Align();
        return NewStringUpToNul(bytes, length);
    }
    /// The text stops at its first NUL.
    static ScriptingStringPtr NewStringUpToNul(const char* bytes, int32_t length)
    {
        const void* zero = std::memchr(bytes, 0, size_t(length));
        const int32_t used = zero ? int32_t(static_cast<const char*>(zero) - bytes) : length;
        return NewScriptingStringFromUTF8Length(bytes, used);
    }
    __attribute__((noinline)) static ScriptingStringPtr ReadStringAcrossBlocks(CachedReader& in, int32_t length)
    {
        char local[256];
        std::string large;
        char* copy = local;
        if (size_t(length) > sizeof local)
        {
            large.resize(size_t(length));
            copy = large.data();
        }
        in.Read(copy, size_t(length));
        in.Align();
        return NewStringUpToNul(copy, length);
    }

    /// Stored row by row; the struct holds the matrix column by column.
    static void ReadMatrix(Reader& reader, float* m)
    {
        float rows[16];
        ReadUnits<4>(reader.GetCachedReader(), rows, sizeof rows);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r + 4 * c] = rows[r * 4 + c];
    }

    // Each reads a temporary native value and copies it behind the wrapper; a null native
    // value (a constructor that failed to make one) only consumes the bytes.
    static void ReadCurve(Reader& reader, void* native)
    {
        AnimationCurve value;
        value.Transfer(reader);
        if (native)
            *static_cast<AnimationCurve*>(native) = value;
    }
    static void ReadGradient(Reader& reader, void* native)
    {
        Gradient value;
        value.Transfer(reader);
        if (native)
            *static_cast<Gradient*>(native) = value;
    }
    static void ReadRectOffset(Reader& reader, void* native)
    {
        int32_t sides[4]; // left, right, top, bottom
        ReadUnits<4>(reader.GetCachedReader(), sides, sizeof sides);
        if (native)
            std::memcpy(native, sides, sizeof sides);
    }

    // The least number of stored bytes of one element, bounding stored counts.
    static constexpr size_t kCurveMinimumSize = 16;    // key count and the three ints
    static constexpr size_t kGradientMinimumSize = 68; // keys, times, counts, padding
    static constexpr size_t kRectOffsetSize = 16;
    static constexpr size_t kStyleMinimumSize = 4;
    static constexpr size_t kReferenceSize = 12; // m_FileID, m_PathID
    static constexpr size_t kMatrixSize = 64;

    static ScriptingObjectPtr ReadReference(Reader& reader, ScriptingClassPtr klass)
    {
        int instanceID = 0;
        reader.TransferInstanceID(instanceID);
        return ScriptingObjectIfInstanceOf(InstanceIDToScriptingObject(instanceID, klass, reader.GetFlags()),
                                           klass);
    }

    // ---- Field commands -----------------------------------------------------------------

    /// kSize bytes in units of kUnit; values under 4 bytes align after.
    template <size_t kSize, size_t kUnit> static void ReadFieldUnits(const void* data, SerializationExecutionContext& context)
    {
        CachedReader& in = context.Transfer<Reader>().GetCachedReader();
        ReadUnits<kUnit>(in, context.instance.FieldAddress(FieldData(data).offset), kSize);
        if constexpr (kSize < 4)
            in.Align();
    }

    static void ReadStringField(const void* data, SerializationExecutionContext& context)
    {
        ScriptingStringPtr value = ReadString(context.Transfer<Reader>());
        *static_cast<ScriptingStringPtr*>(context.instance.FieldAddress(FieldData(data).offset)) = value;
    }

    static void ReadMatrixField(const void* data, SerializationExecutionContext& context)
    {
        ReadMatrix(context.Transfer<Reader>(),
                   static_cast<float*>(context.instance.FieldAddress(FieldData(data).offset)));
    }

    template <NativeValueReader kRead, bool kStyle>
    static void ReadNativeBackedField(const void* data, SerializationExecutionContext& context)
    {
        const SerializationFieldCommandData& d = FieldData(data);
        ScriptingObjectPtr obj =
            ScriptingWrapperAt(static_cast<ScriptingObjectPtr*>(context.instance.FieldAddress(d.offset)), d.typeClass);
        kRead(context.Transfer<Reader>(), GetNativeValueOfScriptingObject(obj));
        if constexpr (kStyle)
            CallInternalOnAfterDeserialize(obj);
    }

    static void ReadReferenceField(const void* data, SerializationExecutionContext& context)
    {
        const SerializationFieldCommandData& d = FieldData(data);
        ScriptingObjectPtr value = ReadReference(context.Transfer<Reader>(), d.typeClass);
        *static_cast<ScriptingObjectPtr*>(context.instance.FieldAddress(d.offset)) = value;
    }

    // ---- Array element commands ---------------------------------------------------------

    template <size_t kSize, size_t kUnit>
    static void ReadElementUnits(const void* data, SerializationExecutionContext& context)
    {
        CachedReader& in = context.Transfer<Reader>().GetCachedReader();
        const int32_t count = ReadCount(in, kSize);
        ScriptingArrayPtr array = ScriptingArrayForCount(FieldData(data), *context.arraySlot, count);
        // One bulk read straight into the managed elements.
        if (count && array)
            ReadUnits<kUnit>(in, GetScriptingArrayElementPtr(array, 0, 0), size_t(count) * kSize);
        if constexpr (kSize < 4)
            in.Align();
    }

    static void ReadStringElements(const void* data, SerializationExecutionContext& context)
    {
        Reader& reader = context.Transfer<Reader>();
        const int32_t count = ReadCount(reader.GetCachedReader(), 4);
        ScriptingArrayPtr array = ScriptingArrayForCount(FieldData(data), *context.arraySlot, count);
        for (int32_t i = 0; array && i < count; ++i)
            SetScriptingArrayElement(array, i, reinterpret_cast<ScriptingObjectPtr>(ReadString(reader)));
    }

    static void ReadMatrixElements(const void* data, SerializationExecutionContext& context)
    {
        Reader& reader = context.Transfer<Reader>();
        const int32_t count = ReadCount(reader.GetCachedReader(), kMatrixSize);
        ScriptingArrayPtr array = ScriptingArrayForCount(FieldData(data), *context.arraySlot, count);
        for (int32_t i = 0; array && i < count; ++i)
            ReadMatrix(reader, static_cast<float*>(GetScriptingArrayElementPtr(array, i, 64)));
    }

    template <NativeValueReader kRead, size_t kMinimumSize, bool kStyle>
    static void ReadNativeBackedElements(const void* data, SerializationExecutionContext& context)
    {
        const SerializationFieldCommandData& d = FieldData(data);
        Reader& reader = context.Transfer<Reader>();
        const int32_t count = ReadCount(reader.GetCachedReader(), kMinimumSize);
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

    static void ReadReferenceElements(const void* data, SerializationExecutionContext& context)
    {
        const SerializationFieldCommandData& d = FieldData(data);
        Reader& reader = context.Transfer<Reader>();
        const int32_t count = ReadCount(reader.GetCachedReader(), kReferenceSize);
        ScriptingArrayPtr array = ScriptingArrayForCount(d, *context.arraySlot, count);
        for (int32_t i = 0; array && i < count; ++i)
            SetScriptingArrayElement(array, i, ReadReference(reader, d.klass));
    }

    // ---- The kind's callbacks -----------------------------------------------------------

    struct Callbacks
    {
        SerializationCommandCallback field;
        SerializationCommandCallback elements;
    };

    template <size_t kSize, size_t kUnit> static constexpr Callbacks Units()
    {
        return {&ReadFieldUnits<kSize, kUnit>, &ReadElementUnits<kSize, kUnit>};
    }

    static const Callbacks& CallbacksOf(ScriptingValueKind kind)
    {
        static constexpr Callbacks kTable[kScriptingValueKindCount] = {
            /* None */ {nullptr, nullptr},
            /* Bool: the byte as stored */ Units<1, 1>(),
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
            {&ReadNativeBackedField<&ReadCurve, false>,
             &ReadNativeBackedElements<&ReadCurve, kCurveMinimumSize, false>},
            /* Gradient */
            {&ReadNativeBackedField<&ReadGradient, false>,
             &ReadNativeBackedElements<&ReadGradient, kGradientMinimumSize, false>},
            /* RectOffset */
            {&ReadNativeBackedField<&ReadRectOffset, false>,
             &ReadNativeBackedElements<&ReadRectOffset, kRectOffsetSize, false>},
            /* GUIStyle */
            {&ReadNativeBackedField<ReadStyle, true>, &ReadNativeBackedElements<ReadStyle, kStyleMinimumSize, true>},
            /* Reference */ {&ReadReferenceField, &ReadReferenceElements},
        };
        return kTable[kind];
    }

    static SerializationCommandCallback FieldCallback(ScriptingValueKind kind)
    {
        return CallbacksOf(kind).field;
    }
    static SerializationCommandCallback ElementCallback(ScriptingValueKind kind)
    {
        return CallbacksOf(kind).elements;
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
        const int32_t count = ReadCount(context.Transfer<Reader>().GetCachedReader(), 1);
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
