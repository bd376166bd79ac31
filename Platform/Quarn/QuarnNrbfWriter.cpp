// The binary formatter's writer: a graph to MS-NRBF records in the order the class library's
// serializer writes them. Ids are handed out as objects are met (the root 1, its library 2);
// strings go inline the first time and by MemberReference after, arrays behind the object
// that holds them, each once.
#include <bit>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Platform/Quarn/QuarnBinaryFormatter.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Platform/Quarn/QuarnNrbf.h"

// Flattens one object graph into a byte vector in a single forward pass. Each call builds its own
// Writer, whose Encode writes a header and the root's record, then works through the arrays that
// the root's members queued. The record methods all append to one buffer and draw from one id
// counter, so the order of calls fixes the ids a reader will see. Strings are shared by equal
// text, arrays by object address. Integers and array contents are copied straight from memory,
// which is why the byte order is asserted here.
static_assert(std::endian::native == std::endian::little, "the records' numbers are little-endian, as in memory");

namespace quarn::nrbf
{
namespace
{

/// The ids of the strings written so far, by their text: open addressing over a power-of-two
/// table, compared with memcmp (the standard containers compare char16_t text unit by unit).
class StringIds
{
public:
    /// The id of s's text, or 0 after recording id for it.
    int32_t FindOrAdd(QuarnString* s, int32_t id)
    {
        // Keeps the table at most half full, so the probe below meets an empty slot and ends. The
        // first call finds 2 > 0 and makes 32 slots; with 16 texts stored, 34 > 32 doubles it to
        // 64.
        if (2 * (m_Count + 1) > m_Slots.size())
            Grow();
        const uint64_t hash = Hash(s);
        const size_t mask = m_Slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask)
        {
            Slot& slot = m_Slots[i];
            // Entries are not removed, so an empty slot on the probe path proves that the text is
            // new.
            if (!slot.text)
            {
                // Only the pointer is kept, not a copy of the text, so the string must stay alive
                // and unmoved while the writer is in use.
                slot = {s, hash, id};
                ++m_Count;
                return 0;
            }
            // The length test must come before memcmp: it bounds the read to both texts. The
            // factor 2 is the size of a UTF-16 unit.
            if (slot.hash == hash && slot.text->length == s->length &&
                std::memcmp(slot.text->chars, s->chars, static_cast<size_t>(s->length) * 2) == 0)
                return slot.id;
        }
    }

private:
    struct Slot
    {
        QuarnString* text;
        uint64_t hash;
        int32_t id;
    };

    // Mixes in one UTF-16 unit at a time. The last step folds high bits down, because the table
    // index is taken from the low bits alone.
    static uint64_t Hash(QuarnString* s)
    {
        uint64_t h = 14695981039346656037ull;
        for (int32_t i = 0; i < s->length; ++i)
            h = (h ^ s->chars[i]) * 1099511628211ull;
        return h ^ (h >> 29);
    }

    void Grow()
    {
        // After the swap, old holds the previous entries and m_Slots the larger empty table.
        // Doubling from 32 keeps the size a power of two, which the mask depends on.
        std::vector<Slot> old(m_Slots.empty() ? 32 : m_Slots.size() * 2, Slot{nullptr, 0, 0});
        old.swap(m_Slots);
        const size_t mask = m_Slots.size() - 1;
        for (const Slot& slot : old)
            if (slot.text)
            {
                // The stored hash spares rehashing the text, and no comparison is needed because
                // the entries are already distinct.
                size_t i = slot.hash & mask;
                while (m_Slots[i].text)
                    i = (i + 1) & mask;
                m_Slots[i] = slot;
            }
    }

    std::vector<Slot> m_Slots;
    size_t m_Count = 0;
};

class Writer
{
public:
    std::vector<uint8_t> Encode(QuarnObject* graph)
    {
        if (!graph)
            quarn::RaiseCorlib(quarn_corlib().argumentNullExceptionClass, "Value cannot be null.\nParameter name: graph");
        m_Out.reserve(EstimatedSize(graph));
        // Header: root id 1, header id -1, version 1.0.
        Byte(kSerializedStreamHeader);
        Int32(1);
        Int32(-1);
        Int32(1);
        Int32(0);
        // Taken before any other id, so the root is 1 whichever record it gets.
        const int32_t root = NextId();
        const QuarnCorlib& c = quarn_corlib();
        QuarnClass* klass = graph->klass;
        if (klass == c.stringClass)
            StringRecord(root, static_cast<QuarnString*>(graph));
        else if (IsWritableArray(graph))
            ArrayRecord(root, static_cast<QuarnArray*>(graph));
        else if (const SerializableClass* entry = FindSerializable(klass))
            ClassRecord(root, *entry, graph);
        else
            RefuseClass(klass);
        // Arrays met on the way, and any they bring.
        for (size_t i = 0; i < m_Pending.size(); ++i)
            ArrayRecord(m_Pending[i].id, m_Pending[i].array);
        Byte(kMessageEnd);
        // Moving out of the member leaves the buffer spent, and the ids and tables are not reset,
        // so a Writer serves one Encode.
        return std::move(m_Out);
    }

private:
    struct PendingArray
    {
        int32_t id;
        QuarnArray* array;
    };

    [[noreturn]] static void RefuseClass(QuarnClass* klass)
    {
        const std::string where =
            "Type '" + quarn::ClassFullName(klass) + "' in Assembly '" + quarn_assembly_full_name(klass) + "'";
        quarn::RaiseCorlib(quarn_serialization_exception_class(),
                           ((klass->flags & kQuarnTypeSerializable) ? where + " is not registered for binary serialization."
                                                                   : where + " is not marked as serializable.")
                               .c_str());
    }

    static bool IsWritableArray(QuarnObject* object)
    {
        QuarnClass* k = object->klass;
        // The rank is tested first, so the cast to an array is made only on an array. Encode asks
        // this for the root; member arrays are admitted by the kind in their class's entry
        // instead.
        if (k->rank != 1 || static_cast<QuarnArray*>(object)->bounds)
            return false;
        const QuarnCorlib& c = quarn_corlib();
        return k->elementClass == c.stringClass || k->elementClass == c.int32Class || k->elementClass == c.singleClass;
    }

    /// Room for the records and the arrays' values, so that the buffer grows once or never.
    static size_t EstimatedSize(QuarnObject* graph)
    {
        // A fixed allowance for headers and names, plus 5 bytes an element: enough for a 4-byte
        // value or for a string reference of one tag byte and a 4-byte id. An Int32 array of 1000
        // reserves 5512. Inline string text is not counted.
        size_t size = 512;
        auto add = [&](QuarnObject* o) {
            if (o && o->klass->rank == 1)
                size += static_cast<size_t>(static_cast<QuarnArray*>(o)->length) * 5;
        };
        add(graph);
        if (const SerializableClass* entry = FindSerializable(graph->klass))
            for (const Member& m : entry->members)
                if (m.kind != MemberKind::Int32 && m.kind != MemberKind::Single)
                {
                    QuarnObject* value;
                    std::memcpy(&value, reinterpret_cast<const char*>(graph) + m.offset, sizeof value);
                    add(value);
                }
        return size;
    }

    // m_NextId is the id not yet issued. StringValue and ArrayValue store it in their tables first
    // and call this only if the item turns out to be new.
    int32_t NextId() { return m_NextId++; }

    void Byte(uint8_t value) { m_Out.push_back(value); }
    void Int32(int32_t value) { Raw(&value, 4); }
    void Raw(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_Out.insert(m_Out.end(), bytes, bytes + size);
    }

    /// The 7-bit length (low groups first, at most 5 bytes) and the UTF-8 bytes.
    void LengthPrefixed(const char* utf8, size_t size)
    {
        uint32_t length = static_cast<uint32_t>(size);
        // The high bit marks that more bytes follow. 300 is written as AC 02: the low seven bits
        // 2C with the mark, then 2. Testing at the end lets an empty text still write its single 0
        // byte.
        do
        {
            const uint8_t low = length & 0x7f;
            length >>= 7;
            Byte(length ? low | 0x80 : low);
        } while (length);
        Raw(utf8, size);
    }
    void LengthPrefixed(const std::string& text) { LengthPrefixed(text.data(), text.size()); }
    void LengthPrefixed(QuarnString* s)
    {
        // A UTF-16 unit needs at most three UTF-8 bytes, so four per unit always suffices. The
        // scratch buffer is reused between strings.
        m_Scratch.resize(static_cast<size_t>(s->length) * 4);
        const size_t size = quarn_utf16_to_utf8(s->chars, static_cast<size_t>(s->length), m_Scratch.data());
        LengthPrefixed(m_Scratch.data(), size);
    }

    void StringRecord(int32_t id, QuarnString* s)
    {
        Byte(kBinaryObjectString);
        Int32(id);
        LengthPrefixed(s);
    }

    /// A string where a record belongs: inline once, by reference after.
    void StringValue(QuarnString* s)
    {
        // Ids start at 1, which leaves 0 free to mean a new text. In that case the NextId call
        // below returns the very id just recorded.
        if (const int32_t known = m_Strings.FindOrAdd(s, m_NextId))
        {
            Byte(kMemberReference);
            Int32(known);
            return;
        }
        StringRecord(NextId(), s);
    }

    /// The run of nulls as the fewest records.
    void Nulls(int32_t count)
    {
        // One null costs 1 byte, 2 to 255 cost 2 bytes, and longer runs 5. Callers pass a count
        // above zero.
        if (count == 1)
            Byte(kObjectNull);
        else if (count < 256)
        {
            Byte(kObjectNullMultiple256);
            Byte(static_cast<uint8_t>(count));
        }
        else
        {
            Byte(kObjectNullMultiple);
            Int32(count);
        }
    }

    void ArrayValue(QuarnArray* array)
    {
        // Two members holding the same array get one id and one queue entry. The reference is
        // written now, ahead of the array's own record.
        auto [it, fresh] = m_Arrays.try_emplace(array, m_NextId);
        if (fresh)
            m_Pending.push_back({NextId(), array});
        Byte(kMemberReference);
        Int32(it->second);
    }

    void ArrayRecord(int32_t id, QuarnArray* array)
    {
        const QuarnCorlib& c = quarn_corlib();
        QuarnClass* element = array->klass->elementClass;
        if (element == c.stringClass)
        {
            Byte(kArraySingleString);
            Int32(id);
            Int32(array->length);
            QuarnString** items = array->Data<QuarnString*>();
            int32_t nulls = 0;
            for (int32_t i = 0; i < array->length; ++i)
            {
                if (!items[i])
                {
                    ++nulls;
                    continue;
                }
                // A run of nulls is written only when a string ends it, so {a, null, null, b}
                // becomes a string, a run of 2 and a string.
                if (nulls)
                    Nulls(nulls);
                nulls = 0;
                StringValue(items[i]);
            }
            // Nulls at the end have no string after them to flush the run.
            if (nulls)
                Nulls(nulls);
            return;
        }
        Byte(kArraySinglePrimitive);
        Int32(id);
        Int32(array->length);
        // Whatever is not Int32 is tagged Single and copied at 4 bytes an element, so another
        // element type needs a branch here as well as in IsWritableArray.
        Byte(element == c.int32Class ? kPrimitiveInt32 : kPrimitiveSingle);
        Raw(array->GetData(), static_cast<size_t>(array->length) * 4);
    }

    void ClassRecord(int32_t id, const SerializableClass& entry, QuarnObject* object)
    {
        // Drawn before any member is visited, so strings and arrays are numbered from 3.
        const int32_t library = NextId();
        Byte(kBinaryLibrary);
        Int32(library);
        LengthPrefixed(entry.library);

        Byte(kClassWithMembersAndTypes);
        Int32(id);
        LengthPrefixed(entry.name);
        Int32(static_cast<int32_t>(entry.members.size()));
        for (const Member& m : entry.members)
            LengthPrefixed(m.name);
        // Names, type bytes and extra type information are three separate runs, each in member
        // order, and the values below must follow that order too.
        for (const Member& m : entry.members)
            Byte(BinaryTypeOf(m.kind));
        // Only kinds with a nonzero primitive code add a byte; the others are skipped, not padded.
        for (const Member& m : entry.members)
            if (const uint8_t primitive = PrimitiveTypeOf(m.kind))
                Byte(primitive);
        Int32(library);

        const char* base = reinterpret_cast<const char*>(object);
        for (const Member& m : entry.members)
        {
            const char* at = base + m.offset;
            if (m.kind == MemberKind::Int32 || m.kind == MemberKind::Single)
            {
                Raw(at, 4);
                continue;
            }
            QuarnObject* value;
            // Copies the reference out of the object's bytes, which avoids reading through a
            // pointer of the wrong type.
            std::memcpy(&value, at, sizeof value);
            if (!value)
                Byte(kObjectNull);
            else if (m.kind == MemberKind::String)
                StringValue(static_cast<QuarnString*>(value));
            else
                ArrayValue(static_cast<QuarnArray*>(value));
        }
    }

    std::vector<uint8_t> m_Out;
    std::string m_Scratch;
    int32_t m_NextId = 1;
    StringIds m_Strings;
    std::unordered_map<QuarnArray*, int32_t> m_Arrays;
    // Encode walks this by index, which stays valid if the vector grows during the walk.
    std::vector<PendingArray> m_Pending;
};
} // namespace
} // namespace quarn::nrbf

std::vector<uint8_t> quarn_binary_formatter_encode(QuarnObject* graph)
{
    quarn::nrbf::Writer writer;
    return writer.Encode(graph);
}
