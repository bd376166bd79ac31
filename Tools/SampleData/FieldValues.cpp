/*
 * Turns the raw bytes of one object into a tree of values shaped by its type tree, changes single
 * fields from text and writes the bytes back. Parse fills m_Root; Set follows a dotted path down
 * from it and gives the value it finds to Assign, which picks a conversion by type; Write walks
 * m_Root in the order Parse read it. Each value keeps the index of its tree node, so values make
 * sense only with the tree they were built from. Numbers are copied in the machine's own byte
 * order.
 */
#include "Tools/SampleData/FieldValues.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
// When a node's m_MetaFlag has this bit, padding to a 4-byte boundary follows its value, in
// reading and in writing.
constexpr uint32_t kAlignBytesFlag = 0x4000;

void AlignTo4(size_t& position)
{
    // 5, 6 and 7 become 8; 8 stays 8.
    position = (position + 3) & ~size_t(3);
}

std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

template <typename T>
void StoreValue(std::vector<uint8_t>& bytes, T value)
{
    bytes.resize(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
}
} // namespace

// Splits "[a, b]" into "a" and "b", trimmed. "[]" succeeds with no items, and "[a,]" gives "a" and
// an empty text. When the brackets are missing, items is left as it was.
bool SplitListText(const std::string& text, std::vector<std::string>& items)
{
    const std::string trimmed = Trim(text);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']')
        return false;
    items.clear();
    const std::string inner = Trim(trimmed.substr(1, trimmed.size() - 2));
    if (inner.empty())
        return true;
    size_t start = 0;
    for (;;)
    {
        const size_t comma = inner.find(',', start);
        items.push_back(Trim(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// Reads one node at position and recurses: an array as count and elements, a struct as its fields
// in order, a leaf as plain bytes. On false, position and out may be half advanced.
bool FieldValues::ParseNode(size_t node, const uint8_t* data, size_t size, size_t& position, FieldValue& out) const
{
    out.node = node;
    const TypeTreeNode& n = Node(node);
    TypeTreeIterator it = It(node);
    if (n.m_IsArray)
    {
        TypeTreeIterator sizeNode = it.FirstChild();
        TypeTreeIterator element = sizeNode ? sizeNode.NextSibling() : TypeTreeIterator();
        if (!element || position + 4 > size)
            return false;
        int32_t count = 0;
        std::memcpy(&count, data + position, 4);
        position += 4;
        // Each element takes a byte at least: a count beyond what is left is damage.
        if (count < 0 || size_t(count) > size - position + 1)
            return false;
        // Allocates for all elements at once, so a damaged count has to be refused before this
        // line.
        out.children.resize(size_t(count));
        for (FieldValue& child : out.children)
            if (!ParseNode(element.GetIndex(), data, size, position, child))
                return false;
    }
    else if (it.FirstChild())
    {
        for (TypeTreeIterator child = it.FirstChild(); child; child = child.NextSibling())
        {
            out.children.emplace_back();
            if (!ParseNode(child.GetIndex(), data, size, position, out.children.back()))
                return false;
        }
    }
    else
    {
        if (n.m_ByteSize <= 0 || position + size_t(n.m_ByteSize) > size)
            return false;
        out.bytes.assign(data + position, data + position + n.m_ByteSize);
        position += size_t(n.m_ByteSize);
    }
    // Offsets count from the start of the object's data, and the padding must be present in it: a
    // value that ends at 7 in 7 bytes moves position to 8, and the last test returns false.
    if (n.m_MetaFlag & kAlignBytesFlag)
        AlignTo4(position);
    return position <= size;
}

bool FieldValues::Parse(const uint8_t* data, size_t size)
{
    size_t position = 0;
    m_Root = FieldValue();
    // Every byte must be used: data that goes on after the last field is refused just like data
    // that ends early.
    return m_Tree.GetNodeCount() > 0 && ParseNode(0, data, size, position, m_Root) && position == size;
}

// Mirrors ParseNode. Parsed leaves have bytes and no children, structs and arrays the reverse, so
// one sequence fits them all. The count comes from the children present and so follows when
// elements are added or removed.
void FieldValues::WriteNode(const FieldValue& value, std::vector<uint8_t>& out) const
{
    const TypeTreeNode& n = Node(value.node);
    if (n.m_IsArray)
    {
        const int32_t count = int32_t(value.children.size());
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&count);
        out.insert(out.end(), p, p + 4);
    }
    out.insert(out.end(), value.bytes.begin(), value.bytes.end());
    for (const FieldValue& child : value.children)
        WriteNode(child, out);
    if (n.m_MetaFlag & kAlignBytesFlag)
        out.resize((out.size() + 3) & ~size_t(3), 0);
}

std::vector<uint8_t> FieldValues::Write() const
{
    std::vector<uint8_t> out;
    WriteNode(m_Root, out);
    return out;
}

// Builds a blank value: arrays without elements, structs with all their fields, leaves as zero
// bytes. Set and Assign make new array elements with it.
FieldValue FieldValues::Default(size_t node) const
{
    FieldValue value;
    value.node = node;
    const TypeTreeNode& n = Node(node);
    TypeTreeIterator it = It(node);
    if (n.m_IsArray)
        return value;
    if (it.FirstChild())
    {
        for (TypeTreeIterator child = it.FirstChild(); child; child = child.NextSibling())
            value.children.push_back(Default(child.GetIndex()));
    }
    else if (n.m_ByteSize > 0)
        value.bytes.assign(size_t(n.m_ByteSize), 0);
    return value;
}

// A string or a vector keeps its elements in an "Array" child.
FieldValue* FieldValues::FindArrayValue(FieldValue& value) const
{
    if (Node(value.node).m_IsArray)
        return &value;
    if (value.children.size() == 1 && Node(value.children[0].node).m_IsArray)
        return &value.children[0];
    return nullptr;
}

bool FieldValues::AssignLeaf(FieldValue& value, const std::string& text, std::string& error) const
{
    const std::string type = It(value.node).TypeName();
    const int size = Node(value.node).m_ByteSize;
    char* end = nullptr;
    // strtoll tells an overflow from a real limit value only through errno, so an older error has
    // to be cleared first.
    errno = 0;
    if (type == "bool")
    {
        if (text != "true" && text != "false" && text != "1" && text != "0")
        {
            error = "'" + text + "' is not true or false";
            return false;
        }
        StoreValue<uint8_t>(value.bytes, (text == "true" || text == "1") ? 1 : 0);
        return true;
    }
    if (type == "float" || type == "double")
    {
        const double number = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end != '\0')
        {
            error = "'" + text + "' is not a number";
            return false;
        }
        if (type == "float")
            StoreValue<float>(value.bytes, float(number));
        else
            StoreValue<double>(value.bytes, number);
        return true;
    }
    // Base 0 takes 0x10 as 16 and 010 as 8.
    const long long number = std::strtoll(text.c_str(), &end, 0);
    if (end == text.c_str() || *end != '\0' || errno != 0)
    {
        error = "'" + text + "' is not an integer";
        return false;
    }
    // The byte size picks the width, and signed fields share the unsigned cases: -1 in a 2-byte
    // field is stored as FF FF, which reads back as -1.
    switch (size)
    {
        case 1: StoreValue<uint8_t>(value.bytes, uint8_t(number)); return true;
        case 2: StoreValue<uint16_t>(value.bytes, uint16_t(number)); return true;
        case 4: StoreValue<uint32_t>(value.bytes, uint32_t(number)); return true;
        case 8: StoreValue<uint64_t>(value.bytes, uint64_t(number)); return true;
        default: error = "field of type " + type + " cannot be set from text"; return false;
    }
}

bool FieldValues::AssignReference(FieldValue& value, const std::string& text, ReferenceResolver resolve,
                                  void* userData, std::string& error) const
{
    int instanceID = 0;
    if (text != "null" && text != "0")
    {
        if (text.empty() || text[0] != '&')
        {
            error = "a reference is written &name";
            return false;
        }
        // The resolver gets the name without the & and its 0 means not found; without a resolver,
        // every name ends in the error below.
        instanceID = resolve ? resolve(text.substr(1), userData) : 0;
        if (instanceID == 0)
        {
            error = "no object is named '" + text.substr(1) + "'";
            return false;
        }
    }
    // In the in-memory form the first field carries the instance ID.
    for (FieldValue& child : value.children)
        std::fill(child.bytes.begin(), child.bytes.end(), 0);
    if (value.children.empty() || value.children[0].bytes.size() != 4)
    {
        error = "unexpected reference layout";
        return false;
    }
    std::memcpy(value.children[0].bytes.data(), &instanceID, 4);
    return true;
}

bool FieldValues::Assign(FieldValue& value, const std::string& text, ReferenceResolver resolve, void* userData,
                         std::string& error) const
{
    const std::string type = It(value.node).TypeName();
    // The order of the cases matters. A reference has child fields and would otherwise be handled
    // as a struct, and a string keeps an Array child, so the array case would demand its text in
    // list form.
    if (type.rfind("PPtr<", 0) == 0)
        return AssignReference(value, text, resolve, userData, error);
    if (type == "string")
    {
        FieldValue* array = FindArrayValue(value);
        if (!array)
        {
            error = "unexpected string layout";
            return false;
        }
        TypeTreeIterator element = It(array->node).FirstChild().NextSibling();
        array->children.clear();
        for (char c : text)
        {
            FieldValue ch = Default(element.GetIndex());
            // One element per byte of the text, so a character that takes several bytes in UTF-8
            // becomes several elements.
            ch.bytes.assign(1, uint8_t(c));
            array->children.push_back(ch);
        }
        return true;
    }
    if (FieldValue* array = FindArrayValue(value))
    {
        std::vector<std::string> items;
        if (!SplitListText(text, items))
        {
            error = "an array is written [a, b, ...]";
            return false;
        }
        TypeTreeIterator element = It(array->node).FirstChild().NextSibling();
        array->children.clear();
        for (const std::string& item : items)
        {
            FieldValue child = Default(element.GetIndex());
            // Each item goes through Assign again, so the element type decides how it is read:
            // [&a, &b] fills an array of references.
            if (!Assign(child, item, resolve, userData, error))
                return false;
            array->children.push_back(child);
        }
        return true;
    }
    if (!value.children.empty())
    {
        // A struct set from one text: its first field that takes it (a component entry's
        // reference, for instance).
        for (FieldValue& child : value.children)
        {
            // A refusal is no failure yet, so its message is dropped. With an integer field before
            // a reference, "&Crate" is refused by the first and tried on the second.
            std::string ignored;
            if (Assign(child, text, resolve, userData, ignored))
                return true;
        }
        error = "no field of " + type + " takes '" + text + "'";
        return false;
    }
    return AssignLeaf(value, text, error);
}

bool FieldValues::Set(const std::string& path, const std::string& text, ReferenceResolver resolve, void* userData,
                      std::string& error)
{
    FieldValue* value = &m_Root;
    size_t start = 0;
    while (start <= path.size())
    {
        const size_t dot = path.find('.', start);
        std::string name = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // "name[i]": element i of the array field, made with default values when missing.
        long index = -1;
        const size_t bracket = name.find('[');
        if (bracket != std::string::npos && name.back() == ']')
        {
            char* end = nullptr;
            index = std::strtol(name.c_str() + bracket + 1, &end, 10);
            // In "m_Tags[3]" strtol must stop at the closing bracket, the last of 9 characters.
            // The limit of 1024 bounds how many elements the loop below can add.
            if (end != name.c_str() + name.size() - 1 || index < 0 || index > 1024)
            {
                error = "bad element index in '" + name + "'";
                return false;
            }
            name.resize(bracket);
        }
        FieldValue* next = nullptr;
        // The elements of an array share the name of their element node, so a name cannot pick
        // one; they are reached by index.
        if (!Node(value->node).m_IsArray)
            for (FieldValue& child : value->children)
                if (name == It(child.node).Name())
                {
                    next = &child;
                    break;
                }
        if (!next)
        {
            error = "no field '" + name + "'";
            return false;
        }
        if (index >= 0)
        {
            FieldValue* array = FindArrayValue(*next);
            if (!array)
            {
                error = "'" + name + "' is not an array";
                return false;
            }
            const TypeTreeIterator element = It(array->node).FirstChild().NextSibling();
            // Index 2 in an empty array adds elements 0, 1 and 2. The element's address is taken
            // after the loop because growing the vector can move the elements.
            while (array->children.size() <= size_t(index))
                array->children.push_back(Default(element.GetIndex()));
            next = &array->children[size_t(index)];
        }
        value = next;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return Assign(*value, text, resolve, userData, error);
}

std::string FieldValues::Describe(const TypeTree& tree)
{
    std::string out;
    std::vector<std::string> names;
    for (size_t i = 1; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        const int level = tree.GetNode(i).m_Level;
        // Cuts off deeper names left by the previous node: after a.b.c at level 3, a node d at
        // level 1 leaves just d. The loop starts at node 1, so the root's name stays out of the
        // paths.
        names.resize(size_t(level));
        names[size_t(level - 1)] = it.Name();
        // Only the fields a description can name: no element templates below arrays.
        bool insideArray = false;
        // Looks at ancestors only, so a string or a reference is listed itself while its inner
        // nodes are not.
        for (TypeTreeIterator p = it.Parent(); p; p = p.Parent())
            if (p.GetNode().m_IsArray || std::strcmp(p.TypeName(), "string") == 0 ||
                std::strncmp(p.TypeName(), "PPtr<", 5) == 0)
                insideArray = true;
        // Arrays are set as a whole through their owner.
        if (insideArray || tree.GetNode(i).m_IsArray)
            continue;
        std::string path;
        for (const std::string& n : names)
            path += (path.empty() ? "" : ".") + n;
        out += path + ": " + it.TypeName() + "\n";
    }
    return out;
}
