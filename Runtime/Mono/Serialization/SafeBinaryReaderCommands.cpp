// The SafeBinaryReader's commands: every field is looked up by name in the stored tree,
// primitives whose stored type changed go through the reader's converters, and what is not
// stored keeps its value. Arrays and composite values are read into zeroed (or defaulted)
// temporaries first, so a member missing from the stored element reads as the temporary's.
//
// Index: bounded counts; in-place value reads; strings, references and composite records;
// field commands; array element commands; the kind.
#include "Runtime/Mono/Serialization/SafeBinaryReaderCommands.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/Serialization/InstanceIDToScriptingObject.h"
#include "Runtime/Mono/Serialization/ScriptingCommandBuilder.h"
#include "Runtime/Mono/Serialization/ScriptingInstanceAccess.h"
#include "Runtime/Mono/Serialization/ScriptingReadCommands.h"
#include "Runtime/Mono/Serialization/SerializedGUIStyle.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/SafeBinaryReader.h"

namespace
{
typedef SafeBinaryReader Reader;

const SerializationFieldCommandData& FieldData(const void* data)
{
    return *static_cast<const SerializationFieldCommandData*>(data);
}

/// A stored count (of the open "Array"), or 0 when it is negative, above what the bytes
/// left in the object can hold (one byte per element at least) or above 2^31 - 1: the
/// cursor then reports the corruption once and fails.
int32_t BoundedStoredCount(Reader& reader, int32_t count)
{
    // An empty array leaves here, before the range check below, so that it does not count as
    // corruption.
    if (count == 0)
        return 0;
    CachedReader& in = reader.GetCachedReader();
    // The 4 steps over the count itself, as the elements start behind it. With the field at 100
    // and the object ending at 160, data is 104 and left is 56: a count of 56 passes and 57 is
    // refused. The comparison comes before the subtraction because both are unsigned and would
    // wrap.
    const size_t data = reader.GetCurrentFieldPosition() + 4;
    const size_t left = data < in.GetMaximumPosition() ? in.GetMaximumPosition() - data : 0;
    if (count > 0 && size_t(count) <= left)
        return count;
    // The position asked for lies one past the object's end, so even a range of length 0 is
    // outside it. A cursor that has already failed is not asked again.
    if (!in.HasFailed())
        in.CheckRange(in.GetMaximumPosition() + 1, 0);
    // Callers go on as for an empty array: their loops do nothing and their closing calls still
    // match the opening ones.
    return 0;
}

// ---- Values read in place ---------------------------------------------------------------

typedef void (*InPlaceRead)(Reader&, const char* name, void* at);

// The address carries no type, so T has to have the width of the managed field;
// kSafeReaderCallbacks pairs each value kind with its T.
template <class T> void ReadPrimitive(Reader& reader, const char* name, void* at)
{
    reader.Transfer(*static_cast<T*>(at), name);
}

/// Opens name as type (any stored type) and reads the named float members into at.
void ReadFloats(Reader& reader, const char* name, const char* type, float* at, const char* const* members,
                const int* indices, int count)
{
    // Nothing is open after kNotFound, so the early return must skip EndTransfer. Every other
    // result has to be closed again, a rule the readers below follow as well.
    if (reader.BeginTransfer(name, type, nullptr, true) == Reader::kNotFound)
        return;
    // members[i] is the stored name and indices[i] the float it lands in, so the stored order and
    // the order in memory may differ. A member that is not stored leaves its float as it was.
    for (int i = 0; i < count; ++i)
        reader.Transfer(at[indices[i]], members[i]);
    reader.EndTransfer();
}

const char* const kXYZW[] = {"x", "y", "z", "w"};
// The identity mapping, for values whose floats lie in memory in the order of their member names.
const int kInOrder[] = {0, 1, 2, 3};

// The type name is a template argument so that each instance has the plain InPlaceRead signature
// and fits the callback table. A string literal cannot be such an argument, hence the named arrays
// below.
template <const char* kType, int kCount> void ReadVector(Reader& reader, const char* name, void* at)
{
    ReadFloats(reader, name, kType, static_cast<float*>(at), kXYZW, kInOrder, kCount);
}
constexpr char kVector2Type[] = "Vector2f";
constexpr char kVector3Type[] = "Vector3f";
constexpr char kVector4Type[] = "Vector4f";
constexpr char kQuaternionType[] = "Quaternionf";

void ReadRect(Reader& reader, const char* name, void* at)
{
    static const char* const kMembers[] = {"x", "y", "width", "height"};
    ReadFloats(reader, name, "Rectf", static_cast<float*>(at), kMembers, kInOrder, 4);
}

void ReadMatrix(Reader& reader, const char* name, void* at)
{
    // eRC is row R, column C: the struct holds it at 4C + R.
    static const char* const kMembers[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                             "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
    // Parallel to kMembers. For example, e01 is row 0, column 1 and goes to 4 * 1 + 0 = 4; e30
    // goes to 4 * 0 + 3 = 3; e23 goes to 4 * 3 + 2 = 14. Reordering one table without the other
    // would scramble the matrix.
    static const int kIndices[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    ReadFloats(reader, name, "Matrix4x4f", static_cast<float*>(at), kMembers, kIndices, 16);
}

// The two vectors are looked up inside the opened node and fill six consecutive floats: the center
// takes 0 to 2, the extent 3 to 5. If one of them is not stored, its three floats stay as they
// were while the other is still read.
void ReadBounds(Reader& reader, const char* name, void* at)
{
    if (reader.BeginTransfer(name, "AABB", nullptr, true) == Reader::kNotFound)
        return;
    float* f = static_cast<float*>(at);
    ReadFloats(reader, "m_Center", "Vector3f", f, kXYZW, kInOrder, 3);
    ReadFloats(reader, "m_Extent", "Vector3f", f + 3, kXYZW, kInOrder, 3);
    reader.EndTransfer();
}

void ReadColor(Reader& reader, const char* name, void* at)
{
    static const char* const kMembers[] = {"r", "g", "b", "a"};
    ReadFloats(reader, name, "ColorRGBA", static_cast<float*>(at), kMembers, kInOrder, 4);
}

// Opens the same type name as ReadColor, but the target is a ColorRGBA32, so the members are read
// by that type's own Transfer and not as four floats.
void ReadColor32(Reader& reader, const char* name, void* at)
{
    if (reader.BeginTransfer(name, "ColorRGBA", nullptr, true) == Reader::kNotFound)
        return;
    static_cast<ColorRGBA32*>(at)->Transfer(reader);
    reader.EndTransfer();
}

// The mask is wrapped in a node of its own, with the 32 bits in its member m_Bits, so it cannot be
// read as a bare integer.
void ReadLayerMask(Reader& reader, const char* name, void* at)
{
    if (reader.BeginTransfer(name, "BitField", nullptr, true) == Reader::kNotFound)
        return;
    reader.Transfer(*static_cast<uint32_t*>(at), "m_Bits");
    reader.EndTransfer();
}

// ---- Strings, references, composite records ---------------------------------------------

/// The stored string, or "" when it is stored as another type; false when it is not stored.
bool ReadString(Reader& reader, const char* name, std::string& value)
{
    value.clear();
    const int result = reader.BeginTransfer(name, "string", nullptr, false);
    if (result == Reader::kNotFound)
        return false;
    // A result that is neither kNotFound nor positive means that the node is open but holds
    // another type. No text is read then, the string stays cleared, and the node is still closed.
    if (result > 0)
        reader.TransferString(value);
    reader.EndTransfer();
    return true;
}

// The length comes from strlen and not from value.size(), so the managed string ends at the first
// zero byte: the five bytes a, b, 0, c, d give a string of length 2.
ScriptingStringPtr NewString(const std::string& value)
{
    return NewScriptingStringFromUTF8Length(value.data(), int32_t(std::strlen(value.c_str())));
}

/// The stored reference's instance ID; false when it is not stored.
bool ReadReference(Reader& reader, const char* name, int& instanceID)
{
    // Zeroed before the lookup, so an array element with nothing stored ends up as ID 0 even
    // though ReferenceElements ignores the result.
    instanceID = 0;
    if (reader.BeginTransfer(name, "PPtr<$>", nullptr, true) == Reader::kNotFound)
        return false;
    reader.TransferInstanceID(instanceID);
    reader.EndTransfer();
    return true;
}

// The object found is checked against klass before it is handed back, because the callers store it
// in a typed field or array without a check of their own.
ScriptingObjectPtr ResolveReference(Reader& reader, int instanceID, ScriptingClassPtr klass)
{
    return ScriptingObjectIfInstanceOf(InstanceIDToScriptingObject(instanceID, klass, reader.GetFlags()), klass);
}

/// A composite value: read into a fresh record of its defaults, then taken into the native
/// value behind the managed object as a whole.
template <class Record, const char* kType> struct Composite
{
    static bool Read(Reader& reader, const char* name, Record& record)
    {
        // The reset comes before the lookup, so the record holds defaults even when false is
        // returned. CompositeField then leaves the managed value alone, while CompositeElements
        // ignores the result and assigns those defaults to the element.
        record = Record();
        if (reader.BeginTransfer(name, kType, nullptr, true) == Reader::kNotFound)
            return false;
        record.Transfer(reader);
        reader.EndTransfer();
        return true;
    }
};
constexpr char kCurveType[] = "AnimationCurve";
constexpr char kGradientType[] = "GradientNEW";
constexpr char kRectOffsetType[] = "RectOffset";
constexpr char kStyleType[] = "GUIStyle";

void Assign(void* native, const AnimationCurve& curve)
{
    *static_cast<AnimationCurve*>(native) = curve;
}
void Assign(void* native, const Gradient& gradient)
{
    *static_cast<Gradient*>(native) = gradient;
}
void Assign(void* native, const SerializedRectOffset& offset)
{
    // The native value is taken as four consecutive 32-bit integers in the order left, right, top,
    // bottom. Listing them here keeps the copy independent of the member order in the record.
    const int32_t sides[4] = {offset.left, offset.right, offset.top, offset.bottom};
    std::memcpy(native, sides, sizeof sides);
}
void Assign(void* native, const SerializedGUIStyle& style)
{
    // The style is assigned through a function pointer from the GUI style support; while that is
    // null, the native style keeps its old contents.
    if (auto assign = GetScriptingGUIStyleSupport().assignStyle)
        assign(native, style);
}


// The Assign overload is chosen by the record type, so a new composite kind needs an overload of
// its own. Without a native value behind the wrapper the record is dropped.
template <class Record> void StoreRecord(ScriptingObjectPtr* address, ScriptingClassPtr klass, const Record& record)
{
    ScriptingObjectPtr obj = ScriptingWrapperAt(address, klass);
    if (void* native = GetNativeValueOfScriptingObject(obj))
        Assign(native, record);
    // Runs after Assign, so the style's managed callback finds the new native values.
    if constexpr (std::is_same_v<Record, SerializedGUIStyle>)
        CallInternalOnAfterDeserialize(obj);
}

// ---- Field commands ---------------------------------------------------------------------

template <InPlaceRead kRead> void InPlaceField(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    // There is no temporary here: a Vector3 stored with x and y alone keeps the z the field had
    // before. Array elements differ, as they start from zero.
    kRead(context.Transfer<Reader>(), d.fieldName, context.instance.FieldAddress(d.offset));
}

void StringField(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    std::string value;
    // The field is replaced whenever something is stored under its name; a value stored as another
    // type therefore turns it into an empty string.
    if (ReadString(context.Transfer<Reader>(), d.fieldName, value))
        *static_cast<ScriptingStringPtr*>(context.instance.FieldAddress(d.offset)) = NewString(value);
}

void ReferenceField(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    Reader& reader = context.Transfer<Reader>();
    int instanceID = 0;
    if (ReadReference(reader, d.fieldName, instanceID))
        *static_cast<ScriptingObjectPtr*>(context.instance.FieldAddress(d.offset)) =
            ResolveReference(reader, instanceID, d.typeClass);
}

// Unlike an in-place field, the value is replaced as a whole: a member missing from the stored
// record gets the record's default and not the value the object had.
template <class Record, const char* kType>
void CompositeField(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    Record record;
    if (Composite<Record, kType>::Read(context.Transfer<Reader>(), d.fieldName, record))
        StoreRecord(static_cast<ScriptingObjectPtr*>(context.instance.FieldAddress(d.offset)), d.typeClass, record);
}

// ---- Array element commands -------------------------------------------------------------


/// Reads the stored "vector" of the field into values (each element a fresh Element, read
/// by read(reader, element)), then sizes the slot's array to the stored count. False when
/// the field is not stored.
template <class Element, class ReadElement>
bool ReadStoredArray(Reader& reader, const SerializationFieldCommandData& d, ScriptingArraySlot& slot,
                     std::vector<Element>& values, ReadElement read)
{
    if (reader.BeginTransfer(d.fieldName, "vector", nullptr, true) == Reader::kNotFound)
        return false;
    int32_t count = 0;
    if (reader.BeginArrayTransfer("Array", "Array", count))
    {
        // The new elements are value-initialized: zero bytes, ID 0, empty strings or default
        // records. An element for which the reader finds nothing keeps that value.
        values.resize(size_t(BoundedStoredCount(reader, count)));
        for (Element& element : values)
            read(reader, element);
        reader.EndArrayTransfer();
    }
    reader.EndTransfer();
    // The managed array is not touched until the stored elements have been read. If "Array" was
    // missing, values is empty and the array is sized to zero. A null result also gives false, so
    // the callers do not write into a missing array.
    return ScriptingArrayForCount(d, slot, int32_t(values.size())) != nullptr;
}

/// Room for the largest value held in place (a matrix), zero when made.
struct InPlaceElement
{
    alignas(8) uint8_t bytes[64] = {};
};

template <InPlaceRead kRead> void InPlaceElements(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    std::vector<InPlaceElement> values;
    if (!ReadStoredArray(context.Transfer<Reader>(), d, *context.arraySlot, values,
                         [](Reader& reader, InPlaceElement& e) { kRead(reader, "data", e.bytes); }))
        return;
    // An element size above the 64-byte buffer, or a negative one, which turns huge as size_t,
    // becomes 0, so the copy never reads past the buffer. A Vector3 of 12 bytes copies the first
    // 12.
    const size_t size = size_t(d.elementSize) <= sizeof(InPlaceElement) ? size_t(d.elementSize) : 0;
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(GetScriptingArrayElementPtr(context.arraySlot->array, int32_t(i), d.elementSize),
                    values[i].bytes, size);
}

void StringElements(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    std::vector<std::string> values;
    // The result of ReadString can be ignored: an element that is not stored stays empty and
    // becomes an empty managed string, not null.
    if (!ReadStoredArray(context.Transfer<Reader>(), d, *context.arraySlot, values,
                         [](Reader& reader, std::string& s) { ReadString(reader, "data", s); }))
        return;
    for (size_t i = 0; i < values.size(); ++i)
        SetScriptingArrayElement(context.arraySlot->array, int32_t(i),
                                 reinterpret_cast<ScriptingObjectPtr>(NewString(values[i])));
}

void ReferenceElements(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    Reader& reader = context.Transfer<Reader>();
    std::vector<int> values;
    if (!ReadStoredArray(reader, d, *context.arraySlot, values,
                         [](Reader& r, int& id) { ReadReference(r, "data", id); }))
        return;
    // For arrays d.klass is the element class, while d.typeClass is the class of the array or list
    // itself. ReferenceField can use d.typeClass because the two are equal for a single field.
    for (size_t i = 0; i < values.size(); ++i)
        SetScriptingArrayElement(context.arraySlot->array, int32_t(i), ResolveReference(reader, values[i], d.klass));
}

template <class Record, const char* kType>
void CompositeElements(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    std::vector<Record> values;
    if (!ReadStoredArray(context.Transfer<Reader>(), d, *context.arraySlot, values,
                         [](Reader& r, Record& record) { Composite<Record, kType>::Read(r, "data", record); }))
        return;
    ScriptingArrayPtr array = context.arraySlot->array;
    for (size_t i = 0; i < values.size(); ++i)
    {
        // The address of the slot is needed, not the object in it, because ScriptingWrapperAt
        // works on the slot.
        ScriptingObjectPtr* at = static_cast<ScriptingObjectPtr*>(GetScriptingArrayObjectElementPtr(array, int32_t(i)));
        if (void* native = GetNativeValueOfScriptingObject(ScriptingWrapperAt(at, d.klass)))
            Assign(native, values[i]);
    }
    // A second loop, so that the first callback runs only after every style of the array has been
    // assigned.
    if constexpr (std::is_same_v<Record, SerializedGUIStyle>)
        for (size_t i = 0; i < values.size(); ++i)
            CallInternalOnAfterDeserialize(GetScriptingArrayObjectElement(array, int32_t(i)));
}

struct SafeReaderCallbacks
{
    SerializationCommandCallback field;
    SerializationCommandCallback elements;
};

template <InPlaceRead kRead> constexpr SafeReaderCallbacks InPlace()
{
    return {&InPlaceField<kRead>, &InPlaceElements<kRead>};
}
template <class Record, const char* kType> constexpr SafeReaderCallbacks CompositeValue()
{
    return {&CompositeField<Record, kType>, &CompositeElements<Record, kType>};
}

// Indexed by ScriptingValueKind, so the entries must stay in the order of that enum; a swapped
// pair would still compile and read with the wrong width or type. Null entries tell the command
// builder that the kind has no direct callback, and it then tries the class as a nested
// serializable one.
constexpr SafeReaderCallbacks kSafeReaderCallbacks[kScriptingValueKindCount] = {
    /* None */ {nullptr, nullptr},
    /* Bool: declared "UInt8", the byte as stored */ InPlace<&ReadPrimitive<uint8_t>>(),
    /* Char */ InPlace<&ReadPrimitive<uint16_t>>(),
    /* SByte */ InPlace<&ReadPrimitive<int8_t>>(),
    /* Byte */ InPlace<&ReadPrimitive<uint8_t>>(),
    /* Int16 */ InPlace<&ReadPrimitive<int16_t>>(),
    /* UInt16 */ InPlace<&ReadPrimitive<uint16_t>>(),
    /* Int32 */ InPlace<&ReadPrimitive<int32_t>>(),
    /* UInt32 */ InPlace<&ReadPrimitive<uint32_t>>(),
    /* Int64 */ InPlace<&ReadPrimitive<int64_t>>(),
    /* UInt64 */ InPlace<&ReadPrimitive<uint64_t>>(),
    /* Float */ InPlace<&ReadPrimitive<float>>(),
    /* Double */ InPlace<&ReadPrimitive<double>>(),
    /* String */ {&StringField, &StringElements},
    /* Vector3 */ InPlace<&ReadVector<kVector3Type, 3>>(),
    /* Vector2 */ InPlace<&ReadVector<kVector2Type, 2>>(),
    /* Vector4 */ InPlace<&ReadVector<kVector4Type, 4>>(),
    /* Rect */ InPlace<&ReadRect>(),
    /* Quaternion */ InPlace<&ReadVector<kQuaternionType, 4>>(),
    /* Matrix4x4 */ InPlace<&ReadMatrix>(),
    /* Bounds */ InPlace<&ReadBounds>(),
    /* Color */ InPlace<&ReadColor>(),
    /* Color32 */ InPlace<&ReadColor32>(),
    /* LayerMask */ InPlace<&ReadLayerMask>(),
    /* EnumInt32 */ InPlace<&ReadPrimitive<int32_t>>(),
    /* EnumByte */ InPlace<&ReadPrimitive<uint8_t>>(),
    /* AnimationCurve */ CompositeValue<AnimationCurve, kCurveType>(),
    /* Gradient */ CompositeValue<Gradient, kGradientType>(),
    /* RectOffset */ CompositeValue<SerializedRectOffset, kRectOffsetType>(),
    /* GUIStyle */ CompositeValue<SerializedGUIStyle, kStyleType>(),
    /* Reference */ {&ReferenceField, &ReferenceElements},
};
} // namespace

// ---- The kind ---------------------------------------------------------------------------

template <> struct ScriptingTransferKind<SafeBinaryReader>
{
    static constexpr SerializationKindKey kKey = kSerializationKindSafeBinaryReader;

    static SerializationCommandCallback FieldCallback(ScriptingValueKind kind)
    {
        return kSafeReaderCallbacks[kind].field;
    }
    static SerializationCommandCallback ElementCallback(ScriptingValueKind kind)
    {
        return kSafeReaderCallbacks[kind].elements;
    }

    /// A null class field gets its new instance even when the field is not stored.
    static void NestedClassField(const void* data, SerializationExecutionContext& context)
    {
        const SerializationFieldCommandData& d = FieldData(data);
        Reader& reader = context.Transfer<Reader>();
        const ScriptingInstanceRef nested = GetNestedInstanceRef(d, context);
        // The nested commands follow this one in the same flat list, so they must be taken before
        // the early return. With a commandCount of 3, Take moves the outer cursor past those
        // three; otherwise they would run next against the outer instance.
        SerializationCommandCursor commands = context.cursor->Take(d.commandCount);
        if (reader.BeginTransfer(d.fieldName, d.typeClassName, nullptr, true) == Reader::kNotFound)
            return;
        ExecuteSerializationCommandRange(commands, context.transfer, nested);
        reader.EndTransfer();
    }

    static void ArrayField(const void* data, SerializationExecutionContext& context)
    {
        ReadScriptingArrayField(data, context);
    }

    static void ArrayOfClassElements(const void* data, SerializationExecutionContext& context)
    {
        const SerializationFieldCommandData& d = FieldData(data);
        Reader& reader = context.Transfer<Reader>();
        // Taken ahead of the lookup for the same reason as in NestedClassField.
        SerializationCommandCursor commands = context.cursor->Take(d.commandCount);
        // Arrays of classes are opened under the element class's name, whereas arrays of plain
        // values are opened as "vector".
        if (reader.BeginTransfer(d.fieldName, d.elementClassName, nullptr, true) == Reader::kNotFound)
            return;
        ScriptingArraySlot& slot = *context.arraySlot;
        // A null field has no count to keep (-1): an array stored without one has none.
        int32_t count = slot.count < 0 ? 0 : slot.count;
        if (reader.BeginArrayTransfer("Array", "Array", count))
        {
            count = BoundedStoredCount(reader, count);
            if (ScriptingArrayForCount(d, slot, count))
            {
                ScriptingArrayIterator elements(slot, d.klass, d.elementIsValueType, d.elementSize);
                for (int32_t i = 0; i < count; ++i)
                {
                    // Requested before the lookup, so the iterator is asked for element i even
                    // when nothing is stored for it.
                    const ScriptingInstanceRef element = elements.Element(i);
                    if (reader.BeginTransfer("data", d.elementClassName, nullptr, true) == Reader::kNotFound)
                        continue;
                    // One command range serves all elements: with three commands and two elements,
                    // the same three run twice. The rewind makes each element start at the first
                    // of them.
                    commands.Rewind();
                    ExecuteSerializationCommandRange(commands, context.transfer, element);
                    reader.EndTransfer();
                }
            }
            // Outside the test for the managed array, because the stored array is open and has to
            // be closed even when no managed one could be had.
            reader.EndArrayTransfer();
        }
        reader.EndTransfer();
    }

    static void SerializationCallback(const void* data, SerializationExecutionContext& context)
    {
        ReadScriptingSerializationCallback(data, context);
    }
};

void BuildSafeBinaryReaderCommands(const SerializationBuildContext& context, SerializationCommandList& list)
{
    // The false marks the class as the most derived one, for which the builder queues the
    // serialization callbacks around the fields. Base classes are visited with true and add fields
    // alone.
    BuildScriptingCommands<SafeBinaryReader>(context, list, false);
}

// The template's body is in ScriptingCommandBuilder.h, which only the source file of a kind
// includes; other callers link against this instantiation. It has to come after the
// ScriptingTransferKind specialization it uses.
template void TransferScriptingObject<SafeBinaryReader>(SafeBinaryReader&, ScriptingObjectPtr, ScriptingClassPtr,
                                                        SerializationCommandCacheSlot*);
