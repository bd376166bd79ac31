#pragma once
// Reading a type tree in tests: one line per node, and the bytes of the other byte order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace transfertest
{
/// One line per node: depth, name, type, version, meta flags (a node's flags include its
/// parent's, as the generator gives them).
inline std::string Dump(const TypeTree& tree)
{
    std::string out;
    for (size_t i = 0; i < tree.GetNodeCount(); i++)
    {
        const TypeTreeIterator it(&tree, i);
        const TypeTreeNode& node = it.GetNode();
        char flags[16];
        std::snprintf(flags, sizeof(flags), "%x", unsigned(node.m_MetaFlag));
        out += std::string(node.m_Level * 2u, ' ') + it.Name() + " " + it.TypeName();
        if (node.m_Version != 1)
            out += " v" + std::to_string(node.m_Version);
        out += std::string(" ") + flags + "\n";
    }
    return out;
}

/// The bytes of the other byte order: every leaf of more than one byte reversed in place.
/// Enough for a layout without arrays whose aligns all follow leaves, as the camera's.
inline Bytes SwapByTree(const TypeTree& tree, Bytes bytes)
{
    size_t position = 0;
    for (size_t i = 0; i < tree.GetNodeCount(); i++)
    {
        const TypeTreeNode& node = tree.GetNode(i);
        const bool leaf = i + 1 == tree.GetNodeCount() || tree.GetNode(i + 1).m_Level <= node.m_Level;
        if (!leaf)
            continue;
        const size_t size = size_t(node.m_ByteSize);
        std::reverse(bytes.begin() + long(position), bytes.begin() + long(position + size));
        position += size;
        if (node.m_MetaFlag & kMetaFlagAlignBytes)
            position = (position + 3) & ~size_t(3);
    }
    EXPECT_EQ(position, bytes.size());
    return bytes;
}

/// The written object's bytes read back natively, from the other byte order and through its
/// own tree give the same bytes again.
template <class T> void ExpectRoundTripsByTree(T& written, T& scratch, const char* typeName)
{
    const Bytes bytes = Write(written);
    const TypeTree tree = TreeOf(written, typeName);
    ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, scratch));
    EXPECT_EQ(Write(scratch), bytes) << "native";
    scratch.Reset();
    ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(SwapByTree(tree, bytes), scratch));
    EXPECT_EQ(Write(scratch), bytes) << "swapped";
    ASSERT_TRUE(SafeRead(tree, bytes, scratch));
    EXPECT_EQ(Write(scratch), bytes) << "tree-driven";
}
} // namespace transfertest
