/*
 * These tests describe small structs to a type tree generator and check the trees that result:
 * node order, sizes, flags, versions and indices. The same trees are then walked, compared,
 * written out in several format versions and read back. Most tests start from Generate, and
 * Describe turns a tree into text lines so that a whole layout can be compared at once. Later
 * tests build stored bytes by hand or patch them, to show which input the reader refuses. Node
 * numbers in the checks are positions in depth-first order, so adding a field to a struct shifts
 * all those behind it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCommonStrings.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace sertest;

namespace
{
// The smallest layout in which stored size and memory layout differ: the fields add up to 5 bytes,
// while padding puts value at offset 4 in memory.
struct ByteThenInt
{
    uint8_t flag = 0;
    int32_t value = 0;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(flag, "flag");
        // Align marks the node of the field just transferred, so it has to come directly after
        // flag. The mark shows up as 0x4000 on flag and as 0x8000 on the nodes above it.
        transfer.Align();
        transfer.Transfer(value, "value");
    }
    static const char* GetTypeString() { return "ByteThenInt"; }
};

struct Mixed
{
    ByteThenInt inner;
    EngineString name;
    dynamic_array<int32_t> values;
    float tail = 0;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(inner, "inner");
        // This flag changes the numbering only when the tree is generated with
        // kDontAssignFieldIndexToFlaggedNodes; otherwise it is just stored in the node.
        transfer.Transfer(name, "name", kMetaFlagNoFieldIndex);
        transfer.Transfer(values, "values");
        transfer.Transfer(tail, "tail");
    }
    static const char* GetTypeString() { return "Mixed"; }
};

struct WithReference
{
    PPtr<Object> target;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(target, "target", kMetaFlagFollowReference);
    }
    static const char* GetTypeString() { return "WithReference"; }
};

// Transfer declares only the members, so the root node is opened and closed here by hand. The
// generator gets the address and size of the object because nodes also record where each field
// lies in memory.
template <class T>
TypeTree Generate(T& data, uint32_t flags = 0)
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, flags, &data, sizeof(T));
    generator.BeginTransfer("Base", SerializeTypeName<T>::Get(), &data, 0);
    data.Transfer(generator);
    generator.EndTransfer();
    return tree;
}

// Gives one line per node in index order: level, type, name, byte size and meta flags. Version,
// index and the array mark are left out, so tests that care about them must check them separately.
std::vector<std::string> Describe(const TypeTree& tree)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < tree.GetNodeCount(); i++)
    {
        TypeTreeIterator it(&tree, i);
        const TypeTreeNode& n = it.GetNode();
        char line[160];
        std::snprintf(line, sizeof(line), "%d %s %s %d 0x%x", n.m_Level, it.TypeName(), it.Name(), n.m_ByteSize,
                      n.m_MetaFlag);
        out.push_back(line);
    }
    return out;
}
} // namespace

TEST(TypeTreeGenerator, AlignFlagsByteSizesArraysAndStrings)
{
    ByteThenInt simple;
    const TypeTree small = Generate(simple);
    // Alignment is not counted in byte sizes: 1 + 4.
    EXPECT_EQ(Describe(small), (std::vector<std::string>{"0 ByteThenInt Base 5 0x8000", "1 UInt8 flag 1 0x4000",
                                                         "1 int value 4 0x0"}));
    EXPECT_EQ(small.Root().ByteOffset(), 0);
    // ByteOffset is the place in the object, padding included, and not the place in the stored
    // data.
    EXPECT_EQ(small.Root().FirstChild().NextSibling().ByteOffset(), int32_t(offsetof(ByteThenInt, value)));

    Mixed mixed;
    const TypeTree tree = Generate(mixed, kDontAssignFieldIndexToFlaggedNodes);
    // A size of -1 means variable, and it spreads upwards: name and values make Mixed -1, while
    // inner stays at 5. The 0x1000 given to name is passed on to its three descendants, which add
    // the internal bit and become 0x1001; the array under values gets neither.
    EXPECT_EQ(Describe(tree), (std::vector<std::string>{
                                  "0 Mixed Base -1 0x8000", "1 ByteThenInt inner 5 0x8000", "2 UInt8 flag 1 0x4000",
                                  "2 int value 4 0x0", "1 string name -1 0x1000", "2 Array Array -1 0x1001",
                                  "3 int size 4 0x1001", "3 char data 1 0x1001", "1 vector values -1 0x0",
                                  "2 Array Array -1 0x0", "3 int size 4 0x0", "3 int data 4 0x0", "1 float tail 4 0x0"}));
    EXPECT_EQ(tree.GetNode(0).m_Version, 3);
    EXPECT_EQ(tree.GetNode(5).m_IsArray, 1);
    // Flagged nodes get no index and leave the counter alone.
    EXPECT_EQ(tree.GetNode(3).m_Index, 3);
    // Nodes 4 to 7 are name and what lies below it. None of them advances the counter, so values,
    // which is node 8, gets index 4.
    EXPECT_EQ(tree.GetNode(4).m_Index, -1);
    EXPECT_EQ(tree.GetNode(8).m_Index, 4);
    EXPECT_EQ(Generate(mixed).GetNode(4).m_Index, 4) << "without flag 0x20 every node is counted";
}

TEST(TypeTreeGenerator, ReferenceMembersAreInternalLikeThoseOfScriptFields)
{
    // The size 12 is a 4-byte file ID plus an 8-byte path ID. Both members inherit 0x40 from
    // target and add the internal bit, giving 0x41, while the root stays at 0.
    WithReference data;
    EXPECT_EQ(Describe(Generate(data)),
              (std::vector<std::string>{"0 WithReference Base 12 0x0", "1 PPtr<Object> target 12 0x40",
                                        "2 int m_FileID 4 0x41", "2 SInt64 m_PathID 8 0x41"}));
}

TEST(TypeTreeIterator, NavigationAndPaths)
{
    Mixed mixed;
    const TypeTree tree = Generate(mixed);
    const TypeTreeIterator root = tree.Root();
    const TypeTreeIterator inner = root.FirstChild();
    const TypeTreeIterator value = inner.FirstChild().NextSibling();
    EXPECT_STREQ(value.Name(), "value");
    // The last child of a node has no sibling, although its parent has.
    EXPECT_TRUE(value.NextSibling().IsNull());
    EXPECT_EQ(value.Parent(), inner);
    EXPECT_TRUE(root.Parent().IsNull());
    EXPECT_STREQ(root.LastChild().Name(), "tail");
    EXPECT_STREQ(FindChildByPath(root, "values.Array.data").TypeName(), "int");
    // Each part of a path must match a whole name: "Arr" is only the beginning of "Array" and
    // finds nothing.
    EXPECT_TRUE(FindChildByPath(root, "values.Arr").IsNull());
    EXPECT_TRUE(FindChildByPath(root, "inner.nothing").IsNull());
}

TEST(TypeTreeCompare, IndexIgnoredVersionNamesAndAlignCompared)
{
    Mixed mixed;
    const TypeTree a = Generate(mixed);
    TypeTree b = a;
    EXPECT_TRUE(TypeTreesEqual(a, b));
    // These three edits must not count as a difference. Of the meta flags only the align bit
    // matters to the comparison, so adding 0x40 changes nothing.
    b.GetNode(2).m_Index = 77;
    b.GetNode(2).m_IsArray = 1;
    b.GetNode(2).m_MetaFlag |= 0x40;
    EXPECT_TRUE(TypeTreesEqual(a, b));

    struct Edit
    {
        const char* what;
        void (*apply)(TypeTree&);
    };
    // Each entry changes a single property that must break equality. Node 1 is inner, node 2 is
    // flag and node 12 is tail. The lambdas capture nothing, which lets them convert to plain
    // function pointers.
    const Edit edits[] = {
        {"version", [](TypeTree& t) { t.GetNode(1).m_Version = 2; }},
        {"byte size", [](TypeTree& t) { t.GetNode(12).m_ByteSize = 8; }},
        {"align bit", [](TypeTree& t) { t.GetNode(2).m_MetaFlag &= ~uint32_t(kMetaFlagAlignBytes); }},
        {"field name", [](TypeTree& t) { t.SetFieldName(TypeTreeIterator(&t, 12), "tale"); }},
        {"type name", [](TypeTree& t) { t.SetTypeName(TypeTreeIterator(&t, 12), "SInt32"); }},
        {"extra child", [](TypeTree& t) { t.AddChild(TypeTreeIterator(&t, 0)); }},
    };
    for (const Edit& e : edits)
    {
        // A fresh copy for each edit, so that one difference cannot hide that another goes
        // unnoticed.
        TypeTree c = a;
        e.apply(c);
        EXPECT_FALSE(TypeTreesEqual(a, c)) << e.what;
    }
}

TEST(TypeTreeCommonStrings, OffsetsArePartOfTheFormat)
{
    EXPECT_EQ(FindTypeTreeCommonString("AABB"), 0);
    // Names lie one after another with their terminators: "AABB" takes 5 bytes, and
    // "AnimationClip" takes 14 more, which gives 19 for the next.
    EXPECT_EQ(FindTypeTreeCommonString("AnimationClip"), 5);
    EXPECT_EQ(FindTypeTreeCommonString("AnimationCurve"), 19);
    // The last name has 26 characters and a terminator, hence 27. The one byte left after it is
    // the additional null that closes the table.
    EXPECT_EQ(FindTypeTreeCommonString("m_ScriptingClassIdentifier") + 27, int32_t(GetTypeTreeCommonStringsSize()) - 1);
    EXPECT_EQ(FindTypeTreeCommonString("NotCommon"), -1);
    EXPECT_EQ(GetTypeTreeCommonStrings()[GetTypeTreeCommonStringsSize() - 1], '\0');
    // Common names are stored by offset with bit 31; others in the tree's own buffer once.
    TypeTree tree;
    tree.SetTypeName(tree.Root(), "int");
    tree.SetFieldName(tree.Root(), "custom");
    TypeTreeIterator child = tree.AddChild(tree.Root());
    tree.SetFieldName(child, "custom");
    EXPECT_EQ(tree.GetNode(0).m_TypeStrOffset, uint32_t(FindTypeTreeCommonString("int")) | kCommonStringBit);
    EXPECT_EQ(tree.GetNode(0).m_NameStrOffset, 0u);
    EXPECT_EQ(tree.GetNode(1).m_NameStrOffset, 0u);
    // Both nodes share a single copy of "custom": 6 characters and the terminator.
    EXPECT_EQ(tree.GetStringBuffer().size(), 7u);
}

TEST(TypeTreeStoredForms, BlobAndNestedRoundTripInBothByteOrders)
{
    Mixed mixed;
    const TypeTree tree = Generate(mixed);
    for (uint32_t version : {2u, 3u, 9u, 10u, 11u, 12u, 15u})
    {
        for (bool big : {false, true})
        {
            std::vector<uint8_t> bytes;
            AppendTypeTree(tree, version, big, bytes);
            bytes.push_back(0xEE); // what follows the tree stays unread
            const uint8_t* position = bytes.data();
            TypeTree back;
            // ReadTypeTree moves position forward as it reads. It must stop exactly at the 0xEE
            // byte, since a file goes on with other data there.
            ASSERT_TRUE(ReadTypeTree(back, position, bytes.data() + bytes.size(), int(version), big)) << version;
            EXPECT_EQ(position, bytes.data() + bytes.size() - 1) << version;
            if (version == 3)
            {
                // Version 3 stores no meta flags: the align bits are lost, the shape stays.
                TypeTree flagless = tree;
                for (size_t i = 0; i < flagless.GetNodeCount(); i++)
                    flagless.GetNode(i).m_MetaFlag = 0;
                EXPECT_EQ(Describe(back), Describe(flagless)) << big;
            }
            else
            {
                EXPECT_TRUE(TypeTreesEqual(tree, back)) << version << big;
                EXPECT_EQ(Describe(back), Describe(tree)) << version << big;
            }
            // Every cut of the stored form fails without reading past it.
            for (size_t cut = 0; cut + 1 < bytes.size(); cut += 7)
            {
                // The copy has exactly the cut length, so a read past the end would leave its
                // storage instead of finding the rest of the tree.
                std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
                const uint8_t* p = part.data();
                EXPECT_FALSE(ReadTypeTree(back, p, part.data() + part.size(), int(version), big)) << cut;
            }
        }
    }
    // Blob form from version 10 and 12 up; version 11 nests.
    EXPECT_TRUE(UsesBlobTypeTree(10));
    EXPECT_FALSE(UsesBlobTypeTree(11));
    EXPECT_TRUE(UsesBlobTypeTree(12));
    EXPECT_FALSE(UsesBlobTypeTree(9));
}

namespace
{
// Appends one node of the nested form: two null-terminated strings, five 32-bit fields and the
// child count. Children must be appended right after their parent, depth first. The numbers are
// copied in host order, which ReadNested expects to be little-endian.
void PutNode(std::vector<uint8_t>& out, const char* type, const char* name, uint32_t children)
{
    out.insert(out.end(), type, type + std::strlen(type) + 1);
    out.insert(out.end(), name, name + std::strlen(name) + 1);
    const int32_t fields[5] = {4, 0, 0, 1, 0};
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(fields), reinterpret_cast<const uint8_t*>(fields + 5));
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&children), reinterpret_cast<const uint8_t*>(&children + 1));
}

// Version 11 selects the nested form. Bytes left over after the tree are not reported.
bool ReadNested(const std::vector<uint8_t>& bytes, TypeTree& tree)
{
    const uint8_t* p = bytes.data();
    return ReadTypeTree(tree, p, bytes.data() + bytes.size(), 11, false);
}
} // namespace

TEST(TypeTreeStoredForms, NestedLimitsAndStoredNames)
{
    std::vector<uint8_t> bytes;
    PutNode(bytes, "Root", "Base", 1);
    PutNode(bytes, "SInt32", "a", 1);
    PutNode(bytes, "UInt32", "b", 0);
    TypeTree tree;
    ASSERT_TRUE(ReadNested(bytes, tree));
    // The older spellings "SInt32" and "UInt32" are replaced while reading, so the rest of the
    // code meets only one name per type.
    EXPECT_STREQ(TypeTreeIterator(&tree, 1).TypeName(), "int");
    EXPECT_STREQ(TypeTreeIterator(&tree, 2).TypeName(), "unsigned int");
    // All three nodes were written with the same fields, so the level can come only from the
    // nesting.
    EXPECT_EQ(tree.GetNode(2).m_Level, 2);

    struct Case
    {
        const char* what;
        int depth;        // nodes below the root in a chain
        uint32_t children; // children of the deepest node
        bool ok;
    };
    // Each limit is tried on both sides. Depth 49 makes a chain of 50 nodes, with the last at
    // level 49, and is the deepest one accepted; one more node fails.
    for (const Case& c : {Case{"depth 49", 49, 0, true}, Case{"depth 50", 50, 0, false},
                          Case{"5000 children", 0, 5000, true}, Case{"5001 children", 0, 5001, false}})
    {
        std::vector<uint8_t> chain;
        for (int i = 0; i < c.depth; i++)
            PutNode(chain, "Node", "n", 1);
        PutNode(chain, "Node", "last", c.children);
        // The children themselves are present only when the count is accepted.
        for (uint32_t i = 0; c.ok && i < c.children; i++)
            PutNode(chain, "int", "x", 0);
        ConsoleCapture console;
        TypeTree t;
        EXPECT_EQ(ReadNested(chain, t), c.ok) << c.what;
        // A refusal deep inside the chain must be reported once, not again by each level on the
        // way out.
        EXPECT_EQ(console.Count("Fatal error while reading file. Header is invalid!"), c.ok ? 0u : 1u) << c.what;
        if (!c.ok)
        {
            EXPECT_EQ(t.GetNodeCount(), 1u) << "a failed tree is cleared";
        }
    }
}

TEST(TypeTreeStoredForms, BlobWithBadOffsetsOrLevelsFails)
{
    Mixed mixed;
    const TypeTree tree = Generate(mixed);
    struct Edit
    {
        const char* what;
        size_t node;
        size_t field; // byte offset inside the node
        uint32_t value;
        int width;
    };
    // Node 3 follows a node at level 2, so level 5 skips levels in between. Level 0 on node 4
    // would start another root. In 0x80001000 bit 31 selects the common table, and the remaining
    // offset is 4096.
    for (const Edit& e : {Edit{"own name past the buffer", 1, 8, 9999, 4}, Edit{"common name past the table", 1, 4, 0x80001000u, 4},
                          Edit{"level jump", 3, 2, 5, 1}, Edit{"second root", 4, 2, 0, 1}})
    {
        TypeTree t = tree;
        // Puts a name into the tree's own string buffer, where node 1 then points until the first
        // case overwrites its offset.
        t.SetFieldName(TypeTreeIterator(&t, 1), "custom");
        std::vector<uint8_t> bytes;
        AppendTypeTree(t, 15, false, bytes);
        // The blob has 8 bytes in front of its nodes, and each node takes 24. For the second root
        // this gives 8 + 4 * 24 + 2 = 106. With width 1 only the lowest byte of value is copied,
        // on a little-endian host.
        std::memcpy(&bytes[8 + e.node * 24 + e.field], &e.value, size_t(e.width));
        const uint8_t* p = bytes.data();
        TypeTree back;
        EXPECT_FALSE(ReadTypeTree(back, p, bytes.data() + bytes.size(), 15, false)) << e.what;
    }
}
