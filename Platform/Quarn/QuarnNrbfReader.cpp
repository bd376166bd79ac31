// The binary formatter's reader: MS-NRBF records to objects, strictly (QuarnBinaryFormatter.h
// says what is refused). Objects are made as their records are read and kept alive by one
// managed list until the root is handed out; references are resolved after MessageEnd,
// since a record may refer to objects that come after it.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Platform/Quarn/QuarnBinaryFormatter.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Platform/Quarn/QuarnNrbf.h"

static_assert(std::endian::native == std::endian::little, "the records' numbers are little-endian, as in memory");

namespace quarn::nrbf
{
namespace
{

/// What an object id stands for; references are checked against it.
enum class Kind : uint8_t
{
    None,
    String,
    StringArray,
    Int32Array,
    SingleArray,
    Instance,
};

const char* KindName(Kind kind)
{
    switch (kind)
    {
    case Kind::String: return "a string";
    case Kind::StringArray: return "a string array";
    case Kind::Int32Array: return "an Int32 array";
    case Kind::SingleArray: return "a Single array";
    default: return "a class instance";
    }
}

Kind KindOf(MemberKind kind)
{
    switch (kind)
    {
    case MemberKind::String: return Kind::String;
    case MemberKind::StringArray: return Kind::StringArray;
    case MemberKind::Int32Array: return Kind::Int32Array;
    case MemberKind::SingleArray: return Kind::SingleArray;
    default: return Kind::None;
    }
}

struct Defined
{
    QuarnObject* object = nullptr;
    Kind kind = Kind::None;
};

/// A MemberReference waiting for its object: where it stores it and what it must be.
struct Fixup
{
    int32_t id;
    Kind wanted;
    QuarnObject** slot;
    size_t offset;
};

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size)
    {
        // Ids of well-formed streams count up from 1; those up to the stream's size take a
        // flat table, others a map.
        m_DenseLimit = size < (1u << 24) ? static_cast<int32_t>(size) : (1 << 24);
        m_Keep = quarn_list_new(quarn_list_class(quarn_corlib().objectClass), 16);
    }

    QuarnObject* Decode()
    {
        const int32_t root = Header();
        for (;;)
        {
            const size_t at = m_At;
            if (m_At == m_Size)
                RaiseMalformed("MessageEnd", "missing: the stream ends", m_At);
            const uint8_t type = m_Data[m_At++];
            switch (type)
            {
            case kBinaryLibrary: Library(at); break;
            case kClassWithMembersAndTypes: Instance(at); break;
            case kBinaryObjectString: StringRecord(at); break;
            case kArraySingleString: StringArray(at); break;
            case kArraySinglePrimitive: PrimitiveArray(at); break;
            case kMessageEnd:
                if (m_At != m_Size)
                    RaiseMalformed("MessageEnd", std::to_string(m_Size - m_At) + " bytes follow the end of the message",
                                   m_At);
                return Finish(root);
            default: RaiseMalformed(RecordName(type), "not a record a build record holds", at);
            }
        }
    }

private:
    // ---- Reading fields ------------------------------------------------------------------------

    size_t Remaining() const { return m_Size - m_At; }

    void Need(size_t count, const char* record)
    {
        if (Remaining() < count)
            RaiseMalformed(record, "ends early", m_Size);
    }

    uint8_t Byte(const char* record)
    {
        Need(1, record);
        return m_Data[m_At++];
    }

    int32_t Int32(const char* record)
    {
        Need(4, record);
        int32_t value;
        std::memcpy(&value, m_Data + m_At, 4);
        m_At += 4;
        return value;
    }

    /// A length-prefixed string's bytes: the 7-bit length in at most 5 bytes (up to
    /// 2^31 - 1), then that many bytes, all inside the stream.
    std::string_view LengthPrefixed(const char* record)
    {
        const size_t at = m_At;
        uint32_t length = 0;
        for (int group = 0;; ++group)
        {
            const uint8_t b = Byte(record);
            if (group == 4 && (b & 0x80))
                RaiseMalformed(record, "string length prefix runs past 5 bytes", at);
            if (group == 4 && b > 0x07)
                RaiseMalformed(record, "string length is beyond 2147483647", at);
            length |= static_cast<uint32_t>(b & 0x7f) << (7 * group);
            if (!(b & 0x80))
                break;
        }
        if (length > Remaining())
            RaiseMalformed(record, "string of " + std::to_string(length) + " bytes runs past the end of the stream", at);
        const std::string_view text(reinterpret_cast<const char*>(m_Data + m_At), length);
        m_At += length;
        return text;
    }

    // ---- Objects and references ------------------------------------------------------------------

    Defined* Find(int32_t id)
    {
        if (id > 0 && id <= m_DenseLimit)
            return static_cast<size_t>(id) < m_Dense.size() && m_Dense[id].object ? &m_Dense[id] : nullptr;
        auto it = m_Sparse.find(id);
        return it == m_Sparse.end() ? nullptr : &it->second;
    }

    /// held: the object goes straight into one that is kept (an array element, a member), so
    /// the list need not keep it too.
    void Define(int32_t id, QuarnObject* object, Kind kind, const char* record, size_t at, bool held = false)
    {
        if (id == 0)
            RaiseMalformed(record, "object id 0 is not an id", at);
        if (Find(id))
            RaiseMalformed(record, "object id " + std::to_string(id) + " is defined twice", at);
        if (!held)
            QuarnListAdd(m_Keep, object);
        if (id > 0 && id <= m_DenseLimit)
        {
            if (static_cast<size_t>(id) >= m_Dense.size())
                m_Dense.resize(std::max<size_t>(static_cast<size_t>(id) + 1, m_Dense.size() * 2));
            m_Dense[id] = {object, kind};
        }
        else
            m_Sparse[id] = {object, kind};
    }

    /// A reference back to an object already read is resolved at once; the rest wait for
    /// MessageEnd, where a wrong kind is reported too.
    void Reference(Kind wanted, QuarnObject** slot, size_t at)
    {
        const int32_t id = Int32("MemberReference");
        if (const Defined* d = Find(id); d && d->kind == wanted)
            *slot = d->object;
        else
            m_Fixups.push_back({id, wanted, slot, at});
    }

    QuarnObject* Finish(int32_t root)
    {
        for (const Fixup& f : m_Fixups)
        {
            const Defined* d = Find(f.id);
            if (!d)
                RaiseMalformed("MemberReference", "object " + std::to_string(f.id) + " is not defined", f.offset);
            if (d->kind != f.wanted)
                RaiseMalformed("MemberReference",
                               "object " + std::to_string(f.id) + " is " + KindName(d->kind) + " where " +
                                   KindName(f.wanted) + " belongs",
                               f.offset);
            *f.slot = d->object;
        }
        const Defined* d = Find(root);
        if (!d)
            RaiseMalformed("SerializationHeaderRecord", "root object " + std::to_string(root) + " is not defined", 1);
        return d->object;
    }

    // ---- Records ------------------------------------------------------------------------------------

    int32_t Header()
    {
        const char* record = "SerializationHeaderRecord";
        const uint8_t type = Byte(record);
        if (type != kSerializedStreamHeader)
            RaiseMalformed(record, "the stream begins with " + RecordName(type), 0);
        const int32_t root = Int32(record);
        Int32(record); // the header id, which nothing refers to
        const size_t versionAt = m_At;
        const int32_t major = Int32(record);
        const int32_t minor = Int32(record);
        if (major != 1 || minor != 0)
            RaiseMalformed(record, "version " + std::to_string(major) + "." + std::to_string(minor) + " is not 1.0",
                           versionAt);
        if (root == 0)
            RaiseMalformed(record, "root id 0 is not an id", 1);
        return root;
    }

    void Library(size_t at)
    {
        const char* record = "BinaryLibrary";
        const int32_t id = Int32(record);
        const std::string_view name = LengthPrefixed(record);
        if (!m_Libraries.emplace(id, name).second)
            RaiseMalformed(record, "library id " + std::to_string(id) + " is defined twice", at);
    }

    QuarnString* NewString(std::string_view utf8)
    {
        return quarn_string_new_len(utf8.data(), static_cast<int32_t>(utf8.size()));
    }

    QuarnString* StringRecord(size_t at, bool held = false)
    {
        const char* record = "BinaryObjectString";
        const int32_t id = Int32(record);
        QuarnString* s = NewString(LengthPrefixed(record));
        Define(id, s, Kind::String, record, at, held);
        return s;
    }

    QuarnArray* StringArray(size_t at)
    {
        const char* record = "ArraySingleString";
        const int32_t id = Int32(record);
        const size_t lengthAt = m_At;
        const int32_t length = Int32(record);
        // Every element takes at least one byte, bar runs of nulls, which take five for any
        // number. So that null runs cannot multiply the stream, all string arrays together
        // hold no more elements than the stream has bytes.
        if (length < 0 || static_cast<size_t>(length) > Remaining())
            RaiseMalformed(record, "length " + std::to_string(length) + " is beyond the end of the stream", lengthAt);
        if (static_cast<size_t>(length) > m_ElementBudget)
            RaiseMalformed(record,
                           "length " + std::to_string(length) + " takes the string arrays past the stream's " +
                               std::to_string(m_Size) + " bytes",
                           lengthAt);
        m_ElementBudget -= static_cast<size_t>(length);
        QuarnArray* array = quarn_array_new(quarn_corlib().stringClass, length);
        Define(id, array, Kind::StringArray, record, at);
        QuarnObject** items = array->Data<QuarnObject*>();
        for (int32_t i = 0; i < length;)
        {
            const size_t elementAt = m_At;
            const uint8_t type = Byte(record);
            int32_t nulls = 0;
            switch (type)
            {
            case kBinaryObjectString: items[i++] = StringRecord(elementAt, true); break;
            case kMemberReference: Reference(Kind::String, &items[i++], elementAt); break;
            case kObjectNull: ++i; break;
            case kObjectNullMultiple256: nulls = Byte("ObjectNullMultiple256"); break;
            case kObjectNullMultiple: nulls = Int32("ObjectNullMultiple"); break;
            default:
                RaiseMalformed(record, "element " + std::to_string(i) + " is " + RecordName(type) + ", not a string",
                               elementAt);
            }
            if (type == kObjectNullMultiple256 || type == kObjectNullMultiple)
            {
                if (nulls < 1 || nulls > length - i)
                    RaiseMalformed(RecordName(type),
                                   "null count " + std::to_string(nulls) + " does not fit the " +
                                       std::to_string(length - i) + " elements left",
                                   elementAt);
                i += nulls;
            }
        }
        return array;
    }

    QuarnArray* PrimitiveArray(size_t at, Kind* kindOut = nullptr)
    {
        const char* record = "ArraySinglePrimitive";
        const int32_t id = Int32(record);
        const size_t lengthAt = m_At;
        const int32_t length = Int32(record);
        const size_t typeAt = m_At;
        const uint8_t type = Byte(record);
        if (type != kPrimitiveInt32 && type != kPrimitiveSingle)
            RaiseMalformed(record, "primitive type " + std::to_string(type) + " is not Int32 or Single", typeAt);
        if (length < 0 || static_cast<size_t>(length) > Remaining() / 4)
            RaiseMalformed(record, "length " + std::to_string(length) + " is beyond the end of the stream", lengthAt);
        const QuarnCorlib& c = quarn_corlib();
        const Kind kind = type == kPrimitiveInt32 ? Kind::Int32Array : Kind::SingleArray;
        QuarnArray* array = quarn_array_new(type == kPrimitiveInt32 ? c.int32Class : c.singleClass, length);
        if (length)
            std::memcpy(array->GetData(), m_Data + m_At, static_cast<size_t>(length) * 4);
        m_At += static_cast<size_t>(length) * 4;
        Define(id, array, kind, record, at);
        if (kindOut)
            *kindOut = kind;
        return array;
    }

    void Instance(size_t at)
    {
        const char* record = "ClassWithMembersAndTypes";
        const int32_t id = Int32(record);
        const size_t nameAt = m_At;
        const std::string_view name = LengthPrefixed(record);
        const SerializableClass* entry = FindSerializable(name);
        if (!entry)
            RaiseMalformed(record, "class '" + std::string(name) + "' is not one that may be read", nameAt);
        const size_t countAt = m_At;
        const int32_t count = Int32(record);
        if (count != static_cast<int32_t>(entry->members.size()))
            RaiseMalformed(record,
                           std::to_string(count) + " members where " + entry->name + " has " +
                               std::to_string(entry->members.size()),
                           countAt);
        for (const Member& m : entry->members)
        {
            const size_t memberAt = m_At;
            const std::string_view member = LengthPrefixed(record);
            if (member != m.name)
                RaiseMalformed(record, "member '" + std::string(member) + "' where '" + m.name + "' belongs", memberAt);
        }
        for (const Member& m : entry->members)
        {
            const size_t typeAt = m_At;
            const uint8_t type = Byte(record);
            if (type != BinaryTypeOf(m.kind))
                RaiseMalformed(record,
                               "member '" + m.name + "' has binary type " + std::to_string(type) + " where " +
                                   std::to_string(BinaryTypeOf(m.kind)) + " belongs",
                               typeAt);
        }
        for (const Member& m : entry->members)
        {
            const uint8_t primitive = PrimitiveTypeOf(m.kind);
            if (!primitive)
                continue;
            const size_t typeAt = m_At;
            const uint8_t type = Byte(record);
            if (type != primitive)
                RaiseMalformed(record,
                               "member '" + m.name + "' has primitive type " + std::to_string(type) + " where " +
                                   std::to_string(primitive) + " belongs",
                               typeAt);
        }
        const size_t libraryAt = m_At;
        const int32_t library = Int32(record);
        const auto libraryName = m_Libraries.find(library);
        if (libraryName == m_Libraries.end())
            RaiseMalformed(record, "library " + std::to_string(library) + " is not defined before it", libraryAt);
        if (libraryName->second != entry->library)
            RaiseMalformed(record, "class '" + entry->name + "' is in library '" + std::string(libraryName->second) + "'",
                           libraryAt);

        QuarnObject* object = quarn_object_new(entry->klass);
        Define(id, object, Kind::Instance, record, at);
        char* base = reinterpret_cast<char*>(object);
        for (const Member& m : entry->members)
        {
            char* field = base + m.offset;
            if (m.kind == MemberKind::Int32 || m.kind == MemberKind::Single)
            {
                Need(4, record);
                std::memcpy(field, m_Data + m_At, 4);
                m_At += 4;
                continue;
            }
            QuarnObject** slot = reinterpret_cast<QuarnObject**>(field);
            const size_t valueAt = m_At;
            const uint8_t type = Byte(record);
            const Kind wanted = KindOf(m.kind);
            Kind inlineKind = Kind::None;
            if (type == kObjectNull)
                continue;
            if (type == kMemberReference)
            {
                Reference(wanted, slot, valueAt);
                continue;
            }
            if (type == kBinaryObjectString && wanted == Kind::String)
                *slot = StringRecord(valueAt, true);
            else if (type == kArraySingleString && wanted == Kind::StringArray)
                *slot = StringArray(valueAt);
            else if (type == kArraySinglePrimitive && (wanted == Kind::Int32Array || wanted == Kind::SingleArray))
            {
                QuarnArray* array = PrimitiveArray(valueAt, &inlineKind);
                if (inlineKind != wanted)
                    RaiseMalformed(record, "member '" + m.name + "' holds " + KindName(inlineKind), valueAt);
                *slot = array;
            }
            else
                RaiseMalformed(record, "member '" + m.name + "' holds " + RecordName(type), valueAt);
        }
    }

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
    size_t m_ElementBudget = m_Size;
    int32_t m_DenseLimit;
    QuarnList* m_Keep;
    std::vector<Defined> m_Dense;
    std::unordered_map<int32_t, Defined> m_Sparse;
    std::vector<Fixup> m_Fixups;
    std::unordered_map<int32_t, std::string_view> m_Libraries;
};
} // namespace
} // namespace quarn::nrbf

QuarnObject* quarn_binary_formatter_decode(const uint8_t* data, size_t size)
{
    quarn::nrbf::Reader reader(data, size);
    return reader.Decode();
}
