#pragma once
// Type trees: the serialized layout of one class as a flat pre-order array of 24-byte nodes
// (the same layout as the blob form on disk), a string buffer for names that are not
// common names, and the byte offset of each field inside the native object.
//
// Index of this file
//   - TypeTreeNode, TypeTree (storage and editing)
//   - TypeTreeIterator (navigation)
//   - comparison, path lookup, reading the stored forms
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

struct TypeTreeNode
{
    int16_t m_Version;
    uint8_t m_Level;   ///< depth; the root is 0
    uint8_t m_IsArray;
    uint32_t m_TypeStrOffset;  ///< bit 31: into the common strings
    uint32_t m_NameStrOffset;
    int32_t m_ByteSize;        ///< -1: variable
    int32_t m_Index;           ///< running field index, -1 none
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "nodes are stored as they are in memory");

class TypeTreeIterator;

class TypeTree
{
public:
    explicit TypeTree(MemLabelIdentifier label = kMemTypeTree);

    /// Back to a single default root.
    void Clear();
    size_t GetNodeCount() const { return m_Nodes.size(); }
    const TypeTreeNode& GetNode(size_t index) const { return m_Nodes[index]; }
    TypeTreeNode& GetNode(size_t index) { return m_Nodes[index]; }
    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& GetByteOffsets() const { return m_ByteOffsets; }

    TypeTreeIterator Root() const;
    /// Appends a default node one level below the parent (which must be the last node's
    /// ancestor-or-self for the result to stay pre-order).
    TypeTreeIterator AddChild(const TypeTreeIterator& parent);
    void SetTypeName(const TypeTreeIterator& it, const char* name);
    void SetFieldName(const TypeTreeIterator& it, const char* name);
    void SetByteOffset(const TypeTreeIterator& it, int32_t offset);

    /// The name behind a stored offset; "" for an offset that points nowhere.
    const char* GetString(uint32_t offset) const;

    /// Replaces the content with nodes and strings of the blob form; false (tree left
    /// cleared) when an offset or a level does not fit.
    bool AssignBlob(const TypeTreeNode* nodes, size_t nodeCount, const char* strings, size_t stringSize);

private:
    uint32_t AddString(const char* name);

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
};

class TypeTreeIterator
{
public:
    TypeTreeIterator() = default;
    TypeTreeIterator(const TypeTree* tree, size_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    explicit operator bool() const { return m_Tree != nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    size_t GetIndex() const { return m_Index; }

    const TypeTreeNode& GetNode() const { return m_Tree->GetNode(m_Index); }
    const char* Name() const { return m_Tree->GetString(GetNode().m_NameStrOffset); }
    const char* TypeName() const { return m_Tree->GetString(GetNode().m_TypeStrOffset); }

    TypeTreeIterator FirstChild() const;
    /// Null for the last child of its parent, whatever follows the parent.
    TypeTreeIterator NextSibling() const;
    TypeTreeIterator Parent() const;
    TypeTreeIterator LastChild() const;
    int32_t ByteOffset() const;

    bool operator==(const TypeTreeIterator& o) const { return m_Tree == o.m_Tree && m_Index == o.m_Index; }
    bool operator!=(const TypeTreeIterator& o) const { return !(*this == o); }

private:
    const TypeTree* m_Tree = nullptr;
    size_t m_Index = 0;
};

/// Equal byte sizes, versions, names, types and align bit (0x4000), children pairwise.
bool TypeTreesEqual(const TypeTreeIterator& a, const TypeTreeIterator& b);
bool TypeTreesEqual(const TypeTree& a, const TypeTree& b);

/// Follows dot-separated field names from the iterator, child by child; null when absent.
TypeTreeIterator FindChildByPath(const TypeTreeIterator& it, const char* path);

/// Limits of the nested stored form.
inline constexpr int kMaxTypeTreeDepth = 50;
inline constexpr uint32_t kMaxTypeTreeChildren = 5000;

/// Reads one stored tree at position (advanced past it) before end: the blob form for
/// format version 10 and above 11, the nested form otherwise. False on bad data (the
/// nested form logs the header message).
bool ReadTypeTree(TypeTree& tree, const uint8_t*& position, const uint8_t* end, int formatVersion, bool swap);
inline bool UsesBlobTypeTree(int formatVersion) { return formatVersion == 10 || formatVersion >= 12; }
