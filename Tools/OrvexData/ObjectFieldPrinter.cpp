/*
 * Walks a stored object along its type tree and reports each field to a sink, which writes it as
 * indented text or as JSON. ReadStoredObject opens the root and hands it to StoredObjectReader,
 * whose ReadOpened, ReadChildren and ReadArray call each other down the tree. The reader keeps the
 * position in the bytes, so whatever is opened has to be closed, shown or not. The first damage
 * stops the walk, but structs and arrays already begun in the sink are still ended, so the output
 * stays balanced.
 */
#include "Tools/OrvexData/ObjectFieldPrinter.h"

#include <cinttypes>
#include <cmath>
#include <cstring>

#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
bool Is(const char* type, const char* name)
{
    return std::strcmp(type, name) == 0;
}

// Nine significant digits for a float and seventeen for a double are enough to read the same value
// back; 0.1f comes out as 0.100000001. Integers go through std::to_string, so an 8-bit value is
// printed as a number and not as a character.
template <class T>
std::string Number(T value)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%.*g", sizeof(T) == 4 ? 9 : 17, double(value));
        return buffer;
    }
    else
        return std::to_string(value);
}

class StoredObjectReader
{
public:
    StoredObjectReader(SafeBinaryReader& reader, size_t end, FieldSink& sink) : m_Reader(reader), m_End(end), m_Sink(sink)
    {
    }

    /// The root, opened by the caller.
    void ReadRoot(const TypeTreeIterator& root) { ReadOpened(root, root.Name(), -1); }
    // True for a problem found here as well as for a cursor that ran out of range by itself. The
    // loops ask before each step, which is what ends the walk after the first damage.
    bool Damaged() const { return !m_Problem.empty() || m_Reader.GetCachedReader().HasFailed(); }
    const std::string& Problem() const { return m_Problem; }

private:
    // Keeps only the first problem, as later ones may merely follow from it. It then puts the
    // cursor into its failed state by asking for a range that begins past the last position.
    void Fail(const std::string& problem)
    {
        if (m_Problem.empty())
            m_Problem = problem;
        // The player's reader fails its cursor the same way on a count that cannot fit.
        CachedReader& cursor = m_Reader.GetCachedReader();
        if (!cursor.HasFailed())
            cursor.CheckRange(cursor.GetMaximumPosition() + 1, 0);
    }

    void ReadChildren(const TypeTreeIterator& parent)
    {
        for (TypeTreeIterator child = parent.FirstChild(); !child.IsNull() && !Damaged(); child = child.NextSibling())
        {
            if (child.GetNode().m_IsArray)
            {
                ReadArray(child, child.Name(), -1);
                continue;
            }
            // A field that was not found has not been opened, so it is skipped without an
            // EndTransfer.
            if (m_Reader.BeginTransfer(child.Name(), child.TypeName(), nullptr, true) == SafeBinaryReader::kNotFound)
                continue;
            ReadOpened(child, child.Name(), -1);
            m_Reader.EndTransfer();
        }
    }

    /// An array node: the field name (or "data" for an element that is an array itself).
    void ReadArray(const TypeTreeIterator& node, const char* name, int32_t index)
    {
        int32_t count = 0;
        if (!m_Reader.BeginArrayTransfer(index < 0 ? name : "data", node.TypeName(), count))
            return;
        // The elements start after the 4-byte count.
        const int64_t first = int64_t(m_Reader.GetCurrentFieldPosition()) + 4;
        // An array node's first child describes the count; the sibling after it describes the
        // element.
        TypeTreeIterator element = node.FirstChild();
        if (!element.IsNull())
            element = element.NextSibling();
        // Every element takes at least a byte in practice; the player refuses larger counts too.
        const int64_t room = int64_t(m_End) - first;
        // Checked before the sink hears of the array, in 64 bits so that the sums cannot overflow.
        // If the elements start at 90 and the object ends at 100, a count of 10 is let through and
        // 11 is refused.
        if (count < 0 || int64_t(count) > room || (count > 0 && element.IsNull()))
        {
            Fail("array " + std::string(node.Name()) + " stores " + std::to_string(count) + " elements, " +
                 std::to_string(room < 0 ? 0 : room) + " bytes are left in the object");
            // The array was opened successfully, so it has to be closed on this way out too.
            m_Reader.EndArrayTransfer();
            return;
        }
        // An index below zero marks a field with a name; an element of an outer array has its
        // index instead and passes no name.
        m_Sink.BeginArray(index < 0 ? name : nullptr, index, node.TypeName(), count);
        for (int32_t i = 0; i < count && !Damaged(); i++)
        {
            // Asked once for every index, in order, as the sink may print its note about left-out
            // elements during the call. A hidden element is still opened and closed, so that the
            // reader moves on to the next one.
            const bool show = m_Sink.ShowElement(i, count);
            if (element.GetNode().m_IsArray)
            {
                int32_t inner = 0;
                if (show)
                    ReadArray(element, "data", i);
                else if (m_Reader.BeginArrayTransfer("data", element.TypeName(), inner))
                    m_Reader.EndArrayTransfer();
                continue;
            }
            if (m_Reader.BeginTransfer("data", element.TypeName(), nullptr, true) == SafeBinaryReader::kNotFound)
                break;
            if (show)
                ReadOpened(element, nullptr, i);
            m_Reader.EndTransfer();
        }
        m_Sink.EndArray();
        m_Reader.EndArrayTransfer();
    }

    /// A field the reader has opened: a string, a value or a struct.
    void ReadOpened(const TypeTreeIterator& node, const char* name, int32_t index)
    {
        const TypeTreeIterator first = node.FirstChild();
        // A string is stored as a node with an array inside, but is read in one go and reported as
        // a single value. If the read fails, nothing is reported.
        if (Is(node.TypeName(), "string") && !first.IsNull() && first.GetNode().m_IsArray)
        {
            std::string text;
            m_Reader.TransferString(text);
            if (!Damaged())
                m_Sink.Value(name, index, node.TypeName(), text, true);
            return;
        }
        // A node without children is a plain value; anything else that gets this far is a struct.
        if (first.IsNull())
        {
            bool quoted = false;
            const std::string text = ReadValue(node, quoted);
            m_Sink.Value(name, index, node.TypeName(), text, quoted);
            return;
        }
        m_Sink.BeginStruct(name, index, node.TypeName());
        ReadChildren(node);
        m_Sink.EndStruct();
    }

    template <class T>
    std::string Read()
    {
        T value{};
        m_Reader.ReadBasicAt(value, int64_t(m_Reader.GetCurrentFieldPosition()));
        return Number(value);
    }

    // The stored size picks the width, and the type name only decides between bool, floating
    // point, signed and unsigned. A name that is not listed is read as unsigned: a 4-byte
    // "unsigned int" goes through uint32_t. quoted is set for text that JSON could not take as a
    // bare number.
    std::string ReadValue(const TypeTreeIterator& node, bool& quoted)
    {
        const char* type = node.TypeName();
        const int32_t size = node.GetNode().m_ByteSize;
        switch (size)
        {
        case 1:
            if (Is(type, "bool"))
            {
                bool value = false;
                m_Reader.ReadBasicAt(value, int64_t(m_Reader.GetCurrentFieldPosition()));
                return value ? "true" : "false";
            }
            return Is(type, "SInt8") ? Read<int8_t>() : Read<uint8_t>();
        case 2:
            return Is(type, "SInt16") || Is(type, "short") ? Read<int16_t>() : Read<uint16_t>();
        case 4:
            if (Is(type, "float"))
            {
                const std::string text = Read<float>();
                // JSON has no number for infinity or NaN, so their text is marked for quoting.
                quoted = !std::isfinite(std::strtod(text.c_str(), nullptr));
                return text;
            }
            return Is(type, "int") || Is(type, "SInt32") ? Read<int32_t>() : Read<uint32_t>();
        case 8:
            if (Is(type, "double"))
            {
                const std::string text = Read<double>();
                quoted = !std::isfinite(std::strtod(text.c_str(), nullptr));
                return text;
            }
            return Is(type, "SInt64") || Is(type, "long long") ? Read<int64_t>() : Read<uint64_t>();
        default:
            break;
        }
        quoted = true;
        // No bytes of its own, or no fixed size: the value is reported as empty text.
        if (size <= 0)
            return "";
        // Any other fixed size: its bytes in hex, as stored.
        const size_t shown = size_t(size) < 64 ? size_t(size) : 64;
        uint8_t bytes[64];
        m_Reader.ReadBytesAt(bytes, shown, int64_t(m_Reader.GetCurrentFieldPosition()));
        std::string text;
        char pair[3];
        for (size_t i = 0; i < shown; i++)
        {
            std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
            text += pair;
        }
        if (shown < size_t(size))
            text += "...";
        return text;
    }

    SafeBinaryReader& m_Reader;
    size_t m_End;
    FieldSink& m_Sink;
    std::string m_Problem;
};
} // namespace

ObjectReadResult ReadStoredObject(const TypeTree& tree, CacheReaderBase* source, size_t start, size_t size,
                                  uint32_t flags, FieldSink& sink)
{
    ObjectReadResult result;
    SafeBinaryReader reader(flags, kMemTempAlloc);
    reader.Begin(tree, source, start, size);
    const TypeTreeIterator root = tree.Root();
    // The walker takes the object's end as a position in the source, not as a length, because it
    // compares it with field positions.
    StoredObjectReader walker(reader, start + size, sink);
    reader.BeginTransfer(root.Name(), root.TypeName(), nullptr, true);
    walker.ReadRoot(root);
    reader.EndTransfer();
    // Damage is read off the reader's cursor, so it is asked for before End closes the reader.
    result.damaged = walker.Damaged();
    result.problem = walker.Problem();
    result.consumed = reader.End();
    // Fields may follow the tree without a fault and still run past the object: 24 bytes consumed
    // of a 20-byte object is damage. Using fewer bytes than the object holds is not reported.
    if (result.consumed > size)
    {
        result.damaged = true;
        if (result.problem.empty())
            result.problem = "its fields take " + std::to_string(result.consumed) + " bytes, the object holds " +
                             std::to_string(size);
    }
    // A cursor that failed by itself leaves no text, so the caller gets this general reason.
    if (result.damaged && result.problem.empty())
        result.problem = "a field lies outside the object";
    return result;
}

// ---- text ----

void TextFieldSink::Label(const char* name, int32_t index, const char* type)
{
    // The empty string printed with a width of twice the depth makes the indentation. Array
    // elements have no name and show their index instead.
    if (name)
        std::fprintf(m_Out, "%*s%s (%s)", m_Depth * 2, "", name, type);
    else
        std::fprintf(m_Out, "%*s[%d] (%s)", m_Depth * 2, "", index, type);
}

void TextFieldSink::BeginStruct(const char* name, int32_t index, const char* type)
{
    Label(name, index, type);
    std::fprintf(m_Out, "\n");
    m_Depth++;
}

void TextFieldSink::BeginArray(const char* name, int32_t index, const char* type, int32_t count)
{
    Label(name, index, type);
    std::fprintf(m_Out, ": %d element%s\n", count, count == 1 ? "" : "s");
    m_Depth++;
}

// Arrays of up to 32 elements are shown in full, longer ones by their first and last 16. With 100
// elements, 0 to 15 and 84 to 99 appear, and the call for index 16 prints "... 68 more" once in
// between.
bool TextFieldSink::ShowElement(int32_t index, int32_t count)
{
    if (count <= 32 || index < 16 || index >= count - 16)
        return true;
    if (index == 16)
        std::fprintf(m_Out, "%*s... %d more\n", m_Depth * 2, "", count - 32);
    return false;
}

void TextFieldSink::Value(const char* name, int32_t index, const char* type, const std::string& text, bool quoted)
{
    Label(name, index, type);
    // Only real strings get quotes in the text output; infinities, NaN and hex bytes are marked as
    // quoted too but are printed bare.
    const bool isString = quoted && Is(type, "string");
    std::fprintf(m_Out, ": %s\n", isString ? JsonQuote(text).c_str() : text.c_str());
}

// ---- JSON ----

std::string JsonQuote(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += char(c);
        }
        else if (c >= 0x20 && c < 0x7F)
            out += char(c);
        else
        {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", c);
            out += escape;
        }
    }
    return out + "\"";
}

// Writes what goes before a value: a comma unless it is the first in its struct or array, then the
// name if there is one. Array elements come without a name and get only the comma.
void JsonFieldSink::Key(const char* name)
{
    if (m_Depth == 0)
        return; // the root is the value itself
    if (!m_First)
        std::fputc(',', m_Out);
    m_First = false;
    if (name)
        std::fprintf(m_Out, "%s:", JsonQuote(name).c_str());
}

void JsonFieldSink::BeginStruct(const char* name, int32_t, const char*)
{
    Key(name);
    std::fputc('{', m_Out);
    // Opening a level makes the next value the first one, without a comma; closing it clears the
    // flag, so that a sibling after it gets one. In {"a":[1,2],"b":3} that gives the comma before
    // "b" and none before 1.
    m_First = true;
    m_Depth++;
}

void JsonFieldSink::EndStruct()
{
    std::fputc('}', m_Out);
    m_First = false;
    m_Depth--;
}

void JsonFieldSink::BeginArray(const char* name, int32_t, const char*, int32_t)
{
    Key(name);
    std::fputc('[', m_Out);
    m_First = true;
    m_Depth++;
}

void JsonFieldSink::EndArray()
{
    std::fputc(']', m_Out);
    m_First = false;
    m_Depth--;
}

void JsonFieldSink::Value(const char* name, int32_t, const char*, const std::string& text, bool quoted)
{
    Key(name);
    // Text that is not quoted goes out as it is, so it has to be a valid JSON number or boolean
    // already; ReadValue's quoted flag sees to that.
    std::fputs(quoted ? JsonQuote(text).c_str() : text.c_str(), m_Out);
}
