/*
 * Builds, checks, navigates and compares type trees kept as one flat pre-order node array, in
 * which the levels alone tell who is whose parent or child. A tree grows through AddChild and the
 * name setters, or is filled by ReadTypeTree, which hands blob data to AssignBlob and rebuilds
 * nested data with those same editing calls. Names are stored as offsets that AddString hands out
 * and GetString resolves, either in the tree's own buffer or in the shared common one. Iterators
 * hold an index, so they stay usable when the node array grows, while references to nodes may not.
 */
#include "Runtime/Serialize/TypeTree.h"

#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTreeCommonStrings.h"

namespace
{
TypeTreeNode DefaultNode(uint8_t level)
{
    TypeTreeNode node;
    node.m_Version = 1;
    node.m_Level = level;
    node.m_IsArray = 0;
    // Offset 0 is no marker for "unnamed": it reads as "" while the string buffer is empty and as
    // the first stored string afterwards, so a new node needs both its names set.
    node.m_TypeStrOffset = 0;
    node.m_NameStrOffset = 0;
    node.m_ByteSize = -1;
    node.m_Index = -1;
    node.m_MetaFlag = 0;
    return node;
}
} // namespace

TypeTree::TypeTree(MemLabelIdentifier label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    // Leaves one default root, so node 0 exists from construction on and Root needs no check.
    Clear();
}

void TypeTree::Clear()
{
    m_Nodes.clear();
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
    m_Nodes.push_back(DefaultNode(0));
}

TypeTreeIterator TypeTree::Root() const
{
    return TypeTreeIterator(this, 0);
}

TypeTreeIterator TypeTree::AddChild(const TypeTreeIterator& parent)
{
    TypeTreeNode node = DefaultNode(uint8_t(m_Nodes[parent.GetIndex()].m_Level + 1));
    m_Nodes.push_back(node);
    return TypeTreeIterator(this, m_Nodes.size() - 1);
}

uint32_t TypeTree::AddString(const char* name)
{
    // Common names are tried first and cost no buffer space: "AnimationClip" sits at 5 in the
    // common buffer and is stored as 0x80000005.
    const int32_t common = FindTypeTreeCommonString(name);
    if (common >= 0)
        return uint32_t(common) | kCommonStringBit;
    const size_t length = std::strlen(name);
    // Walks the buffer name by name so that a repeated name shares one offset. After "abc" and
    // "de" are added, they start at 0 and 4, and adding "de" again returns 4.
    for (size_t at = 0; at < m_StringBuffer.size();)
    {
        const size_t have = std::strlen(m_StringBuffer.data() + at);
        if (have == length && std::memcmp(m_StringBuffer.data() + at, name, length) == 0)
            return uint32_t(at);
        at += have + 1;
    }
    const uint32_t offset = uint32_t(m_StringBuffer.size());
    // The bound is inclusive so that the terminating NUL is copied too; the walk above and
    // GetString both depend on it.
    for (size_t i = 0; i <= length; i++)
        m_StringBuffer.push_back(name[i]);
    return offset;
}

void TypeTree::SetTypeName(const TypeTreeIterator& it, const char* name)
{
    m_Nodes[it.GetIndex()].m_TypeStrOffset = AddString(name);
}

void TypeTree::SetFieldName(const TypeTreeIterator& it, const char* name)
{
    m_Nodes[it.GetIndex()].m_NameStrOffset = AddString(name);
}

void TypeTree::SetByteOffset(const TypeTreeIterator& it, int32_t offset)
{
    // The list grows only as far as the highest node given an offset, and skipped nodes get -1,
    // the value ByteOffset also reports past the end of the list.
    while (m_ByteOffsets.size() <= it.GetIndex())
        m_ByteOffsets.push_back(-1);
    m_ByteOffsets[it.GetIndex()] = offset;
}

const char* TypeTree::GetString(uint32_t offset) const
{
    if (offset & kCommonStringBit)
    {
        const char* common = GetTypeTreeCommonString(offset & ~kCommonStringBit);
        return common ? common : "";
    }
    // AssignBlob and AddString keep the buffer NUL-terminated.
    return offset < m_StringBuffer.size() ? m_StringBuffer.data() + offset : "";
}

bool TypeTree::AssignBlob(const TypeTreeNode* nodes, size_t nodeCount, const char* strings, size_t stringSize)
{
    // Clearing first means each early return below leaves a lone default root. The input must
    // therefore not point into this tree's own arrays.
    Clear();
    if (nodeCount == 0 || nodes[0].m_Level != 0)
        return false;
    // Levels 0, 1, 2, 1 pass, while 0, 2 fails because the node at level 2 would have no parent.
    for (size_t i = 1; i < nodeCount; i++)
    {
        // Pre-order: one level deeper at most, and only the first node is a root.
        if (nodes[i].m_Level == 0 || nodes[i].m_Level > nodes[i - 1].m_Level + 1)
            return false;
    }
    for (size_t i = 0; i < nodeCount; i++)
    {
        // Both name offsets are checked before anything is copied. With an empty string block,
        // only offsets into the common buffer can pass.
        for (uint32_t offset : {nodes[i].m_TypeStrOffset, nodes[i].m_NameStrOffset})
        {
            if (offset & kCommonStringBit ? !GetTypeTreeCommonString(offset & ~kCommonStringBit)
                                          : offset >= stringSize)
                return false;
        }
    }
    m_Nodes.assign(nodes, nodes + nodeCount);
    m_StringBuffer.assign(strings, strings + stringSize);
    // A last name without its NUL would let strlen and strcmp run past the buffer, so one is
    // added.
    if (stringSize && strings[stringSize - 1] != '\0')
        m_StringBuffer.push_back('\0');
    return true;
}

// ---- iterator ----

TypeTreeIterator TypeTreeIterator::FirstChild() const
{
    const size_t next = m_Index + 1;
    // In pre-order a first child can only be the very next node, so one level check is enough.
    if (next < m_Tree->GetNodeCount() && m_Tree->GetNode(next).m_Level == GetNode().m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::NextSibling() const
{
    const uint8_t level = GetNode().m_Level;
    // Deeper nodes are descendants and are skipped; a shallower one ends the parent's subtree.
    // With levels 0, 1, 2, 2, 1, node 1 leads to node 4, and node 3 has no next sibling.
    for (size_t i = m_Index + 1; i < m_Tree->GetNodeCount(); i++)
    {
        const uint8_t l = m_Tree->GetNode(i).m_Level;
        if (l == level)
            return TypeTreeIterator(m_Tree, i);
        if (l < level)
            break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    const uint8_t level = GetNode().m_Level;
    if (level == 0)
        return TypeTreeIterator();
    // Going backwards, the nearest node one level up is the parent, because any earlier node of
    // that level had its subtree closed before this one began.
    for (size_t i = m_Index; i-- > 0;)
        if (m_Tree->GetNode(i).m_Level == level - 1)
            return TypeTreeIterator(m_Tree, i);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::LastChild() const
{
    TypeTreeIterator child = FirstChild();
    if (child.IsNull())
        return child;
    for (TypeTreeIterator next = child.NextSibling(); !next.IsNull(); next = next.NextSibling())
        child = next;
    return child;
}

int32_t TypeTreeIterator::ByteOffset() const
{
    const dynamic_array<int32_t>& offsets = m_Tree->GetByteOffsets();
    // Trees filled by AssignBlob have no offsets, so all their nodes report -1.
    return m_Index < offsets.size() ? offsets[m_Index] : -1;
}

// ---- comparison and lookup ----

namespace
{
bool NamesEqual(const char* a, const char* b)
{
    // AddString gives equal common names the same offset, so comparing the pointers is enough.
    // Other names live in separate buffers per tree and need their text compared.
    if (IsTypeTreeCommonString(a) && IsTypeTreeCommonString(b))
        return a == b;
    return std::strcmp(a, b) == 0;
}
} // namespace

bool TypeTreesEqual(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    const TypeTreeNode& na = a.GetNode();
    const TypeTreeNode& nb = b.GetNode();
    // Field index, array mark, byte offset and the remaining meta flags take no part, so trees
    // that differ only in those count as equal. Neither iterator may be null here.
    if (na.m_ByteSize != nb.m_ByteSize || na.m_Version != nb.m_Version ||
        (na.m_MetaFlag & kMetaFlagAlignBytes) != (nb.m_MetaFlag & kMetaFlagAlignBytes) ||
        !NamesEqual(a.Name(), b.Name()) || !NamesEqual(a.TypeName(), b.TypeName()))
        return false;
    TypeTreeIterator ca = a.FirstChild();
    TypeTreeIterator cb = b.FirstChild();
    for (; !ca.IsNull() && !cb.IsNull(); ca = ca.NextSibling(), cb = cb.NextSibling())
        if (!TypeTreesEqual(ca, cb))
            return false;
    // Both lists must end together; a surplus child on either side makes the trees differ.
    return ca.IsNull() && cb.IsNull();
}

bool TypeTreesEqual(const TypeTree& a, const TypeTree& b)
{
    return TypeTreesEqual(a.Root(), b.Root());
}

TypeTreeIterator FindChildByPath(const TypeTreeIterator& it, const char* path)
{
    TypeTreeIterator current = it;
    const char* component = path;
    while (!current.IsNull() && *component)
    {
        const char* dot = std::strchr(component, '.');
        // The length is compared as well as the bytes, so the component "size" does not match a
        // field "sizes". Among children of the same name the first one wins.
        const size_t length = dot ? size_t(dot - component) : std::strlen(component);
        TypeTreeIterator child = current.FirstChild();
        for (; !child.IsNull(); child = child.NextSibling())
        {
            const char* name = child.Name();
            if (std::strlen(name) == length && std::memcmp(name, component, length) == 0)
                break;
        }
        current = child;
        // After the last component this points at the terminating NUL and ends the loop. An empty
        // path thus returns the starting iterator itself.
        component = dot ? dot + 1 : component + length;
    }
    return current;
}

// ---- stored forms ----

namespace
{
struct StoredReader
{
    // A reference to the caller's pointer, so each successful read also moves the caller forward.
    const uint8_t*& position;
    const uint8_t* end;
    bool swap;

    template <class T>
    bool Read(T& value)
    {
        // The remaining size is checked before the copy, and a failed read leaves position where
        // it was. The copy goes through memcpy because stored values need not be aligned.
        if (size_t(end - position) < sizeof(T))
            return false;
        std::memcpy(&value, position, sizeof(T));
        position += sizeof(T);
        if (swap)
            SwapEndianBytes(value);
        return true;
    }
    /// A NUL-terminated name that must end before the metadata does.
    const char* ReadString()
    {
        const void* nul = position < end ? std::memchr(position, 0, size_t(end - position)) : nullptr;
        if (!nul)
            return nullptr;
        const char* s = reinterpret_cast<const char*>(position);
        position = static_cast<const uint8_t*>(nul) + 1;
        return s;
    }
};

bool ReadBlob(TypeTree& tree, StoredReader& in)
{
    uint32_t nodeCount = 0, stringSize = 0;
    if (!in.Read(nodeCount) || !in.Read(stringSize))
        return false;
    // Computed in 64 bits so that a huge node count cannot wrap and slip past the check. Three
    // nodes and 10 string bytes need 3 * 24 + 10 = 82 bytes.
    const uint64_t need = uint64_t(nodeCount) * sizeof(TypeTreeNode) + stringSize;
    if (need > uint64_t(in.end - in.position))
        return false;
    dynamic_array<TypeTreeNode> nodes(kMemTempAlloc);
    nodes.resize_uninitialized(nodeCount);
    if (nodeCount)
        std::memcpy(nodes.data(), in.position, size_t(nodeCount) * sizeof(TypeTreeNode));
    // The level and the array mark are single bytes and need no swap. Swapping has to precede
    // AssignBlob, which tests the offsets.
    if (in.swap)
    {
        for (TypeTreeNode& n : nodes)
        {
            SwapEndianBytes(n.m_Version);
            SwapEndianBytes(n.m_TypeStrOffset);
            SwapEndianBytes(n.m_NameStrOffset);
            SwapEndianBytes(n.m_ByteSize);
            SwapEndianBytes(n.m_Index);
            SwapEndianBytes(n.m_MetaFlag);
        }
    }
    const char* strings = reinterpret_cast<const char*>(in.position + size_t(nodeCount) * sizeof(TypeTreeNode));
    // Moves past the whole blob before its content is checked, so position advances even when
    // AssignBlob refuses it.
    in.position += need;
    return tree.AssignBlob(nodes.data(), nodes.size(), strings, stringSize);
}

const char* StoredTypeName(const char* name)
{
    // Maps two stored spellings to the ones used for generated nodes, such as the "int" of an
    // array size, so that the name comparison can match. Names in the blob form are not mapped.
    if (std::strcmp(name, "SInt32") == 0)
        return "int";
    if (std::strcmp(name, "UInt32") == 0)
        return "unsigned int";
    return name;
}

// The depth travels with the call chain, so trees may be read on several threads at once.
bool ReadNested(TypeTree& tree, const TypeTreeIterator& node, StoredReader& in, int version, int depth)
{
    const char* typeName = in.ReadString();
    const char* fieldName = typeName ? in.ReadString() : nullptr;
    if (!fieldName)
        return false;
    tree.SetTypeName(node, StoredTypeName(typeName));
    tree.SetFieldName(node, fieldName);
    // This reference is valid only until AddChild below, which may move the node array. All fields
    // are therefore written before the first child is added.
    TypeTreeNode& n = tree.GetNode(node.GetIndex());
    // The initial values stand in for fields a layout lacks: version 3 stores neither index nor
    // meta flags, so its nodes keep -1 and 0.
    int32_t byteSize = 0, index = -1, isArray = 0, nodeVersion = 1, skipped = 0;
    uint32_t metaFlag = 0, childCount = 0;
    bool ok = in.Read(byteSize);
    if (version == 3)
        ok = ok && in.Read(isArray) && in.Read(nodeVersion) && in.Read(childCount);
    else if (version == 2)
        ok = ok && in.Read(skipped) && in.Read(index) && in.Read(isArray) && in.Read(nodeVersion) &&
             in.Read(metaFlag) && in.Read(childCount);
    else
        ok = ok && in.Read(index) && in.Read(isArray) && in.Read(nodeVersion) && in.Read(metaFlag) &&
             in.Read(childCount);
    if (!ok)
        return false;
    n.m_ByteSize = byteSize;
    n.m_Index = index;
    n.m_IsArray = uint8_t(isArray & 0xFF);
    n.m_Version = int16_t(nodeVersion);
    n.m_MetaFlag = metaFlag;
    // The root has depth 0, so levels 0 to 49 are accepted and a node at depth 50 fails even
    // without children. This bounds the recursion and keeps the level within its one byte.
    if (childCount > kMaxTypeTreeChildren || depth >= kMaxTypeTreeDepth)
    {
        ErrorString("Fatal error while reading file. Header is invalid!");
        return false;
    }
    for (uint32_t i = 0; i < childCount; i++)
    {
        TypeTreeIterator child = tree.AddChild(node);
        if (!ReadNested(tree, child, in, version, depth + 1))
            return false;
    }
    return true;
}
} // namespace

bool ReadTypeTree(TypeTree& tree, const uint8_t*& position, const uint8_t* end, int formatVersion, bool swap)
{
    tree.Clear();
    StoredReader in{position, end, swap};
    const bool ok = UsesBlobTypeTree(formatVersion) ? ReadBlob(tree, in)
                                                    : ReadNested(tree, tree.Root(), in, formatVersion, 0);
    // Drops a partly built nested tree, leaving the default root. The position is not rewound and
    // stays where reading stopped.
    if (!ok)
        tree.Clear();
    return ok;
}
