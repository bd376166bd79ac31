// BinaryFormatter: the classes registered for it, its streams and its declarations. The
// record codec is in QuarnNrbfWriter.cpp and QuarnNrbfReader.cpp.
#include "Platform/Quarn/QuarnBinaryFormatter.h"

#include <climits>
#include <deque>
#include <mutex>
#include <string>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnIO.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Platform/Quarn/QuarnNrbf.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Core/Log/LogAssert.h"

namespace
{
// Null until registration has run. Reporting a malformed stream depends on it.
QuarnClass* s_SerializationException = nullptr;
std::mutex s_RegistryMutex;
// A deque, because adding at its end does not move existing entries: the lookups below return
// pointers that are used after the lock is released. For the same reason entries are neither
// removed nor changed.
std::deque<quarn::nrbf::SerializableClass>& Registry()
{
    static std::deque<quarn::nrbf::SerializableClass> classes;
    return classes;
}

// Maps a field's type to the kind the record codec handles, or returns false and leaves kind
// unset. Classes are compared by identity, so an enum does not pass as Int32. A string[] gives
// StringArray, while int[,] fails on its rank and int[][] on its element class.
bool KindOfField(QuarnField* field, quarn::nrbf::MemberKind& kind)
{
    using quarn::nrbf::MemberKind;
    const QuarnCorlib& c = quarn_corlib();
    QuarnClass* type = field->type.Resolve();
    if (!type || field->type.byref)
        return false;
    if (type == c.int32Class || type == c.singleClass || type == c.stringClass)
    {
        kind = type == c.int32Class ? MemberKind::Int32 : type == c.singleClass ? MemberKind::Single : MemberKind::String;
        return true;
    }
    if (type->rank != 1 || !type->elementClass)
        return false;
    QuarnClass* element = type->elementClass;
    if (element != c.int32Class && element != c.singleClass && element != c.stringClass)
        return false;
    kind = element == c.int32Class    ? MemberKind::Int32Array
           : element == c.singleClass ? MemberKind::SingleArray
                                      : MemberKind::StringArray;
    return true;
}

// Has no fields, so a formatter keeps nothing between calls and one object can serve for many
// streams.
struct BinaryFormatterObject : QuarnObject
{
};

void BinaryFormatter_ctor(BinaryFormatterObject*) {}
void BinaryFormatter_Serialize(BinaryFormatterObject*, QuarnObject* stream, QuarnObject* graph)
{
    quarn_binary_formatter_serialize(stream, graph);
}
QuarnObject* BinaryFormatter_Deserialize(BinaryFormatterObject*, QuarnObject* stream)
{
    return quarn_binary_formatter_deserialize(stream);
}

// After both checks the cast is valid. Null and a stream of another class raise different
// exceptions.
QuarnFileStream* StreamArgument(QuarnObject* stream)
{
    if (!stream)
        quarn::RaiseCorlib(quarn_corlib().argumentNullExceptionClass,
                           "Value cannot be null.\nParameter name: serializationStream");
    if (!quarn_object_is_instance(stream, quarn_file_stream_class()))
        quarn::RaiseCorlib(quarn_corlib().notSupportedExceptionClass, "Only file streams are supported.");
    return static_cast<QuarnFileStream*>(stream);
}
} // namespace

namespace quarn::nrbf
{
std::string RecordName(uint8_t type)
{
    // Indexed by the record type's number, so the order must not change: 10 gives ObjectNull and
    // 17 gives ArraySingleString. Types 21 and 22 lie outside the table, and the numbers in the
    // gap come out as text such as "record type 18".
    static const char* const kNames[] = {"SerializationHeaderRecord",
                                         "ClassWithId",
                                         "SystemClassWithMembers",
                                         "ClassWithMembers",
                                         "SystemClassWithMembersAndTypes",
                                         "ClassWithMembersAndTypes",
                                         "BinaryObjectString",
                                         "BinaryArray",
                                         "MemberPrimitiveTyped",
                                         "MemberReference",
                                         "ObjectNull",
                                         "MessageEnd",
                                         "BinaryLibrary",
                                         "ObjectNullMultiple256",
                                         "ObjectNullMultiple",
                                         "ArraySinglePrimitive",
                                         "ArraySingleObject",
                                         "ArraySingleString"};
    if (type < sizeof(kNames) / sizeof(kNames[0]))
        return kNames[type];
    if (type == 21)
        return "BinaryMethodCall";
    if (type == 22)
        return "BinaryMethodReturn";
    return "record type " + std::to_string(type);
}

BinaryType BinaryTypeOf(MemberKind kind)
{
    switch (kind)
    {
    case MemberKind::Int32:
    case MemberKind::Single: return kBinaryPrimitive;
    case MemberKind::String: return kBinaryString;
    case MemberKind::StringArray: return kBinaryStringArray;
    // Covers the Int32 and Single arrays. A newly added kind would also land here unless it gets
    // its own case.
    default: return kBinaryPrimitiveArray;
    }
}

// An array kind gives the type of its elements. Strings and string arrays have no primitive type
// and give 0.
uint8_t PrimitiveTypeOf(MemberKind kind)
{
    switch (kind)
    {
    case MemberKind::Int32:
    case MemberKind::Int32Array: return kPrimitiveInt32;
    case MemberKind::Single:
    case MemberKind::SingleArray: return kPrimitiveSingle;
    default: return 0;
    }
}

const SerializableClass* FindSerializable(QuarnClass* klass)
{
    std::lock_guard<std::mutex> lock(s_RegistryMutex);
    for (const SerializableClass& entry : Registry())
        if (entry.klass == klass)
            return &entry;
    return nullptr;
}

// The name must match exactly, including case. If two registered classes share a full name, the
// one registered first is found.
const SerializableClass* FindSerializable(std::string_view fullName)
{
    std::lock_guard<std::mutex> lock(s_RegistryMutex);
    for (const SerializableClass& entry : Registry())
        if (entry.name == fullName)
            return &entry;
    return nullptr;
}

void RaiseMalformed(const std::string& record, const std::string& what, size_t offset)
{
    // With record "MessageEnd" and offset 12, the text ends in "MessageEnd: ", the given reason
    // and " at offset 12".
    const std::string message =
        "Binary stream is not a build record: " + record + ": " + what + " at offset " + std::to_string(offset);
    quarn::RaiseCorlib(s_SerializationException, message.c_str());
}
} // namespace quarn::nrbf

std::string quarn_assembly_full_name(QuarnClass* klass)
{
    const char* name = quarn_class_assembly_name(klass);
    return std::string(name ? name : "") + ", Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
}

bool quarn_binary_formatter_register_class(QuarnClass* klass)
{
    using namespace quarn::nrbf;
    if (!klass)
        return false;
    // Registering a class again succeeds without adding a second entry. The lookup takes the
    // registry mutex itself, so this function must not hold it here.
    if (FindSerializable(klass))
        return true;
    const std::string name = quarn::ClassFullName(klass);
    // A refusal is logged and returned as false, not raised, so the caller can go on with other
    // classes.
    auto refuse = [&](const std::string& why) {
        ErrorString(("BinaryFormatter cannot register " + name + ": " + why).c_str());
        return false;
    };
    // The loop below reads just the class's own fields. Requiring System.Object as the direct
    // parent means that no inherited field is silently left out.
    if (klass->valueType || klass->parent != quarn_corlib().objectClass || klass->rank != 0)
        return refuse("only classes deriving from System.Object are supported");
    SerializableClass entry{klass, name, quarn_assembly_full_name(klass), {}};
    for (QuarnField* field : klass->fields)
    {
        // Static, literal and NotSerialized fields are not part of the record, so their types do
        // not matter.
        if (field->flags & (kQuarnFieldStatic | kQuarnFieldNotSerialized | kQuarnFieldLiteral))
            continue;
        MemberKind kind;
        // One unsupported field refuses the whole class. The entry is still local at this point,
        // so nothing half-built enters the registry.
        if (!KindOfField(field, kind))
            return refuse("member '" + field->name + "' is not an Int32, Single, string or an array of one");
        // Members keep the order of the class's field list, each with its offset in the object.
        entry.members.push_back({field->name, kind, field->offset});
    }
    std::lock_guard<std::mutex> lock(s_RegistryMutex);
    Registry().push_back(std::move(entry));
    return true;
}

void quarn_binary_formatter_serialize(QuarnObject* stream, QuarnObject* graph)
{
    QuarnFileStream* file = StreamArgument(stream);
    // The whole record is built in memory before the first write, so if encoding raises, the file
    // has not been touched.
    const std::vector<uint8_t> bytes = quarn_binary_formatter_encode(graph);
    quarn_file_stream_write(file, bytes.data(), bytes.size());
}

QuarnObject* quarn_binary_formatter_deserialize(QuarnObject* stream)
{
    QuarnFileStream* file = StreamArgument(stream);
    // Only what the file holds is ever allocated: its bytes grow chunk by chunk, up to the
    // largest stream whose arrays the runtime could hold.
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    // Reads from the stream's current position until a read returns 0, so bytes after the record
    // are consumed and handed to the decoder too.
    while (const size_t n = quarn_file_stream_read(file, chunk, sizeof chunk))
    {
        // Tested before the chunk is added: a total of exactly 2147483647 bytes is accepted and
        // one more raises. The reported offset is the number of bytes kept so far.
        if (bytes.size() + n > static_cast<size_t>(INT32_MAX))
            quarn::nrbf::RaiseMalformed("SerializationHeaderRecord", "the stream is longer than 2147483647 bytes",
                                        bytes.size());
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return quarn_binary_formatter_decode(bytes.data(), bytes.size());
}

QuarnClass* quarn_serialization_exception_class()
{
    return s_SerializationException;
}

QuarnObject* quarn_binary_formatter_new()
{
    // The managed constructor is not called, which makes no difference because its body is empty.
    return quarn_object_new(QuarnClassOf<BinaryFormatterObject>);
}

namespace quarn
{
void RegisterBinaryFormatterClasses()
{
    QuarnImage* image = quarn_corlib_image();
    // Kept in the static as well as declared, since the codec's error path raises this class
    // directly.
    s_SerializationException = DeclareException(image, "System.Runtime.Serialization", "SerializationException",
                                                quarn_corlib().systemExceptionClass);
    QuarnDeclareClass<BinaryFormatterObject>(image, "System.Runtime.Serialization.Formatters.Binary", "BinaryFormatter")
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Method(".ctor", &BinaryFormatter_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("Serialize", &BinaryFormatter_Serialize)
        .Method("Deserialize", &BinaryFormatter_Deserialize);
}
} // namespace quarn
