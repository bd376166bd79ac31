// The StreamedBinaryWriter's commands.
//
// Index: value writers (strings, matrices, native-backed classes, references); field
// commands; array element commands; nested classes, arrays and callbacks; the kind's table.
#include "Runtime/Mono/Serialization/StreamedBinaryWriterCommands.h"

#include <cstring>
#include <string>

#include "Runtime/Mono/Serialization/ScriptingCommandBuilder.h"
#include "Runtime/Mono/Serialization/ScriptingInstanceAccess.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"

namespace
{
typedef StreamedBinaryWriter Writer;

// Only for commands that carry a field record; serialization-callback commands store a different
// struct in the same data area.
const SerializationFieldCommandData& FieldData(const void* data)
{
    return *static_cast<const SerializationFieldCommandData*>(data);
}

// ---- Value writers ----------------------------------------------------------------------

void WriteCount(Writer& writer, int32_t count)
{
    // The count goes out as an unsigned 32-bit word, so callers must not pass the -1 of a missing
    // array; ArrayField turns it into 0 first.
    writer.GetCachedWriter().Write(uint32_t(count));
}

/// UTF-8, cut at the first zero byte; a null string is empty.
void WriteString(Writer& writer, ScriptingStringPtr str)
{
    CachedWriter& out = writer.GetCachedWriter();
    const std::string text = ScriptingStringToUTF8(str);
    size_t length = text.size();
    // For "ab", a zero byte and "cd", the text has 5 bytes but length becomes 2, so the stored
    // count and the bytes after it agree.
    if (const void* zero = std::memchr(text.data(), 0, length))
        length = size_t(static_cast<const char*>(zero) - text.data());
    out.Write(uint32_t(length));
    // An empty text is complete with its zero count; neither bytes nor padding follow.
    if (text.empty())
        return;
    out.Write(text.data(), length);
    out.Align();
}

/// Stored row by row; the struct holds the matrix column by column.
void WriteMatrix(Writer& writer, const float* m)
{
    float rows[16];
    // m[r + 4 * c] is row r, column c of the column-wise struct: rows[1] takes m[4], and rows[4]
    // takes m[1].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r * 4 + c] = m[r + 4 * c];
    writer.GetCachedWriter().Write(rows, sizeof rows);
}

// Null native values (no object, or a constructor that failed to make one) write the
// defaults of a new native value.
void WriteCurve(Writer& writer, const void* native)
{
    // Transfer is not a const method, hence the cast.
    if (native)
        const_cast<AnimationCurve*>(static_cast<const AnimationCurve*>(native))->Transfer(writer);
    else
        AnimationCurve().Transfer(writer);
}
void WriteGradient(Writer& writer, const void* native)
{
    if (native)
        const_cast<Gradient*>(static_cast<const Gradient*>(native))->Transfer(writer);
    else
        Gradient().Transfer(writer);
}
void WriteRectOffset(Writer& writer, const void* native)
{
    // left, right, top, bottom
    int32_t sides[4] = {0, 0, 0, 0};
    // Copies the first 16 bytes of the native value, which must be the four sides in stored order;
    // without a native value four zeros are written.
    if (native)
        std::memcpy(sides, native, sizeof sides);
    writer.GetCachedWriter().Write(sides, sizeof sides);
}
void WriteStyle(Writer& writer, const void* native)
{
    // The GUI module's own function writes the style and also receives a null native value, so the
    // defaults for that case are its task. Without a registered function, no bytes are written.
    if (auto write = GetScriptingGUIStyleSupport().writeStyle)
        write(native, writer);
}
// Used as a template argument, so one field command and one element command serve every
// native-backed class.
typedef void (*NativeValueWriter)(Writer&, const void*);

// Stores an instance ID, not the managed pointer. The ID is read 16 bytes into the wrapper, just
// past the object header, and a null reference is stored as 0.
void WriteReference(Writer& writer, ScriptingObjectPtr obj)
{
    // The wrapper's instance ID, also when its native object is gone.
    int instanceID = obj ? *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(obj) + 16) : 0;
    writer.TransferInstanceID(instanceID);
}

// ---- Field commands ---------------------------------------------------------------------

template <size_t kSize> void WriteFieldBytes(const void* data, SerializationExecutionContext& context)
{
    // Copies the field's memory to the stream unchanged. Sizes under 4 are padded afterwards, so a
    // bool takes 1 byte plus 3 of padding; the larger sizes in the table are multiples of 4 and
    // keep the stream aligned by themselves. The reader's scalar runs count on this layout.
    Writer& writer = context.Transfer<Writer>();
    writer.GetCachedWriter().Write(context.instance.FieldAddress(FieldData(data).offset), kSize);
    if constexpr (kSize < 4)
        writer.Align();
}

void WriteStringField(const void* data, SerializationExecutionContext& context)
{
    // The field holds a reference to the string, so its address is dereferenced once; a matrix
    // lies in the instance itself and is passed by address.
    WriteString(context.Transfer<Writer>(),
                *static_cast<ScriptingStringPtr*>(context.instance.FieldAddress(FieldData(data).offset)));
}

void WriteMatrixField(const void* data, SerializationExecutionContext& context)
{
    WriteMatrix(context.Transfer<Writer>(),
                static_cast<const float*>(context.instance.FieldAddress(FieldData(data).offset)));
}

template <NativeValueWriter kWrite>
void WriteNativeBackedField(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    // The local obj may be replaced below, but the instance is never written to, which is why the
    // field keeps its null.
    ScriptingObjectPtr obj = *static_cast<ScriptingObjectPtr*>(context.instance.FieldAddress(d.offset));
    // A null field is written as a new object would be; the field stays null.
    if (!obj)
        obj = NewConstructedScriptingObject(d.typeClass);
    kWrite(context.Transfer<Writer>(), GetNativeValueOfScriptingObject(obj));
}

void WriteReferenceField(const void* data, SerializationExecutionContext& context)
{
    WriteReference(context.Transfer<Writer>(),
                   *static_cast<ScriptingObjectPtr*>(context.instance.FieldAddress(FieldData(data).offset)));
}

// ---- Array element commands -------------------------------------------------------------

const void* ElementsOf(const ScriptingArraySlot& slot)
{
    // Index 0 makes the element size irrelevant, so 0 is passed for it. A slot without an array
    // gives null, which goes with a count of 0.
    return slot.array ? GetScriptingArrayElementPtr(slot.array, 0, 0) : nullptr;
}

template <size_t kSize> void WriteElementBytes(const void*, SerializationExecutionContext& context)
{
    const ScriptingArraySlot& slot = *context.arraySlot;
    Writer& writer = context.Transfer<Writer>();
    WriteCount(writer, slot.count);
    // All elements go out as one block, without padding between them; only the end of the array is
    // aligned. A bool[3] takes 4 bytes of count, 3 of data and 1 of padding. The count is widened
    // before the multiplication, so that with a 64-bit size_t 200 million elements of 24 bytes do
    // not overflow.
    writer.GetCachedWriter().Write(ElementsOf(slot), size_t(slot.count) * kSize);
    if constexpr (kSize < 4)
        writer.Align();
}

void WriteStringElements(const void*, SerializationExecutionContext& context)
{
    const ScriptingArraySlot& slot = *context.arraySlot;
    Writer& writer = context.Transfer<Writer>();
    WriteCount(writer, slot.count);
    // Each string carries its own length and padding, so there is no block copy. The array {"a",
    // null} takes 16 bytes: count 4, length 4, one character padded to 4, and a zero length of 4.
    for (int32_t i = 0; i < slot.count; ++i)
        WriteString(writer,
                    reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObjectElement(slot.array, i)));
}

void WriteMatrixElements(const void*, SerializationExecutionContext& context)
{
    const ScriptingArraySlot& slot = *context.arraySlot;
    Writer& writer = context.Transfer<Writer>();
    WriteCount(writer, slot.count);
    // 64 is the element size, 16 floats of 4 bytes. Each matrix has to be reordered into rows,
    // which rules out one block write.
    for (int32_t i = 0; i < slot.count; ++i)
        WriteMatrix(writer, static_cast<const float*>(GetScriptingArrayElementPtr(slot.array, i, 64)));
}

// The array holds object references, so each element's native value is fetched and written in
// turn. Unlike the field command, this one has no class at hand to build a missing object from and
// leaves null to kWrite.
template <NativeValueWriter kWrite>
void WriteNativeBackedElements(const void*, SerializationExecutionContext& context)
{
    const ScriptingArraySlot& slot = *context.arraySlot;
    Writer& writer = context.Transfer<Writer>();
    WriteCount(writer, slot.count);
    // Null elements write the defaults; nothing is constructed for them.
    for (int32_t i = 0; i < slot.count; ++i)
        kWrite(writer, GetNativeValueOfScriptingObject(GetScriptingArrayObjectElement(slot.array, i)));
}

void WriteReferenceElements(const void*, SerializationExecutionContext& context)
{
    const ScriptingArraySlot& slot = *context.arraySlot;
    Writer& writer = context.Transfer<Writer>();
    WriteCount(writer, slot.count);
    // The array's memory holds managed pointers, which mean nothing in a file, so each element is
    // turned into its instance ID.
    for (int32_t i = 0; i < slot.count; ++i)
        WriteReference(writer, GetScriptingArrayObjectElement(slot.array, i));
}

/// Field and element commands side by side, indexed by value kind.
struct WriterCallbacks
{
    // Finds its value in the context's instance, at the offset in the command data.
    SerializationCommandCallback field;
    // Ignores the instance and takes its values from the context's arraySlot, which ArrayField
    // sets; it writes the count as well as the elements.
    SerializationCommandCallback elements;
};

// Rows are found by position alone, so their order must match ScriptingValueKind; the names beside
// them are not checked. A surplus row fails to compile, but a missing one shifts the later kinds
// and leaves null callbacks at the end.
constexpr WriterCallbacks kWriterCallbacks[kScriptingValueKindCount] = {
    /* None */ {nullptr, nullptr},
    /* Bool */ {&WriteFieldBytes<1>, &WriteElementBytes<1>},
    /* Char */ {&WriteFieldBytes<2>, &WriteElementBytes<2>},
    /* SByte */ {&WriteFieldBytes<1>, &WriteElementBytes<1>},
    /* Byte */ {&WriteFieldBytes<1>, &WriteElementBytes<1>},
    /* Int16 */ {&WriteFieldBytes<2>, &WriteElementBytes<2>},
    /* UInt16 */ {&WriteFieldBytes<2>, &WriteElementBytes<2>},
    /* Int32 */ {&WriteFieldBytes<4>, &WriteElementBytes<4>},
    /* UInt32 */ {&WriteFieldBytes<4>, &WriteElementBytes<4>},
    /* Int64 */ {&WriteFieldBytes<8>, &WriteElementBytes<8>},
    /* UInt64 */ {&WriteFieldBytes<8>, &WriteElementBytes<8>},
    /* Float */ {&WriteFieldBytes<4>, &WriteElementBytes<4>},
    /* Double */ {&WriteFieldBytes<8>, &WriteElementBytes<8>},
    /* String */ {&WriteStringField, &WriteStringElements},
    /* Vector3 */ {&WriteFieldBytes<12>, &WriteElementBytes<12>},
    /* Vector2 */ {&WriteFieldBytes<8>, &WriteElementBytes<8>},
    /* Vector4 */ {&WriteFieldBytes<16>, &WriteElementBytes<16>},
    /* Rect */ {&WriteFieldBytes<16>, &WriteElementBytes<16>},
    /* Quaternion */ {&WriteFieldBytes<16>, &WriteElementBytes<16>},
    /* Matrix4x4 */ {&WriteMatrixField, &WriteMatrixElements},
    /* Bounds: centre, then extent */ {&WriteFieldBytes<24>, &WriteElementBytes<24>},
    /* Color */ {&WriteFieldBytes<16>, &WriteElementBytes<16>},
    /* Color32: r, g, b, a as one word */ {&WriteFieldBytes<4>, &WriteElementBytes<4>},
    /* LayerMask */ {&WriteFieldBytes<4>, &WriteElementBytes<4>},
    /* EnumInt32 */ {&WriteFieldBytes<4>, &WriteElementBytes<4>},
    /* EnumByte */ {&WriteFieldBytes<1>, &WriteElementBytes<1>},
    /* AnimationCurve */ {&WriteNativeBackedField<&WriteCurve>, &WriteNativeBackedElements<&WriteCurve>},
    /* Gradient */ {&WriteNativeBackedField<&WriteGradient>, &WriteNativeBackedElements<&WriteGradient>},
    /* RectOffset */
    {&WriteNativeBackedField<&WriteRectOffset>, &WriteNativeBackedElements<&WriteRectOffset>},
    /* GUIStyle */ {&WriteNativeBackedField<&WriteStyle>, &WriteNativeBackedElements<&WriteStyle>},
    /* Reference */ {&WriteReferenceField, &WriteReferenceElements},
};

} // namespace

// ---- The kind ---------------------------------------------------------------------------

template <> struct ScriptingTransferKind<StreamedBinaryWriter>
{
    static constexpr SerializationKindKey kKey = kSerializationKindStreamedBinaryWriter;

    static SerializationCommandCallback FieldCallback(ScriptingValueKind kind)
    {
        // The index is not checked, so kind must be below kScriptingValueKindCount. For None the
        // result is null.
        return kWriterCallbacks[kind].field;
    }
    static SerializationCommandCallback ElementCallback(ScriptingValueKind kind)
    {
        return kWriterCallbacks[kind].elements;
    }

    static void NestedClassField(const void* data, SerializationExecutionContext& context)
    {
        // The nested class's commands follow this one in the flat list, commandCount of them, so
        // the context is passed on with its cursor.
        TransferNestedClassCommands(FieldData(data), context);
    }

    static void ArrayField(const void* data, SerializationExecutionContext& context)
    {
        const SerializationFieldCommandData& d = FieldData(data);
        ScriptingArraySlot slot = LoadScriptingArraySlot(d, context.instance);
        // Null arrays and lists are written as empty; the field stays null.
        if (slot.count < 0)
            slot = {nullptr, 0};
        // The copy keeps the pointer to the local slot out of the caller's context. It still
        // shares the caller's cursor, so commands an element callback takes are also skipped in
        // the outer run.
        SerializationExecutionContext elements = context;
        elements.arraySlot = &slot;
        // The element callback gets the same field record, because for arrays its klass,
        // elementSize and commandCount describe the elements.
        d.elementCallback(data, elements);
    }

    static void ArrayOfClassElements(const void* data, SerializationExecutionContext& context)
    {
        const SerializationFieldCommandData& d = FieldData(data);
        // Taken before the count is looked at, even for an empty array: commands left on the
        // cursor would run next against the enclosing instance. With 3 element commands the outer
        // cursor moves on by 3, whether the array holds 0 or 10 elements.
        SerializationCommandCursor commands = context.cursor->Take(d.commandCount);
        const int32_t count = context.arraySlot->array ? context.arraySlot->count : 0;
        // The count has to precede the elements, since a reader needs it to know how many follow.
        WriteCount(context.Transfer<Writer>(), count);
        TransferArrayOfClassElements(d, commands, *context.arraySlot, context.transfer);
    }

    static void SerializationCallback(const void* data, SerializationExecutionContext& context)
    {
        // The writer runs OnBeforeSerialize only.
        const auto& d = *static_cast<const SerializationCallbackCommandData*>(data);
        // A command flagged only for afterDeserialize does nothing here.
        if (d.beforeSerialize)
            InvokeSerializationMethod(d.method, context.instance);
    }
};

void BuildStreamedBinaryWriterCommands(const SerializationBuildContext& context,
                                       SerializationCommandList& list)
{
    // Compiles straight into the cache's list, so the depthReported mark needs no copying in and
    // out, as it does in the reader's builder with its temporary list.
    BuildScriptingCommands<StreamedBinaryWriter>(context, list, false);
}

// Emits the writer's transfer code here for other files to link against. It must stay below the
// ScriptingTransferKind specialization, which has to be declared before anything instantiates it.
template void TransferScriptingObject<StreamedBinaryWriter>(StreamedBinaryWriter&, ScriptingObjectPtr,
                                                            ScriptingClassPtr,
                                                            SerializationCommandCacheSlot*);
