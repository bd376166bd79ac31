/*
 * Builds type trees from instances of the test classes and compares them, as text, with the
 * expected declarations. Dump cuts one field's subtree out of the tree, so each check names a
 * field and stays independent of its neighbours. In the expected lines the size is -1 where the
 * length varies, and the flags are hexadecimal. A parent's flags also reflect alignment further
 * down, so adding an aligned member to a test class changes the lines of the nodes above it.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/Tests/ScriptFieldStreams.h"
#include "Runtime/Mono/Tests/ScriptTypeTrees.h"
#include "Runtime/Mono/Tests/SerializationTestAssembly.h"

using namespace sertest;

namespace
{
/// The subtree under the root's child called field: one line per node, "name type size
/// flags" with " v2" and " []" marks, indented by level.
std::string Dump(const TypeTree& tree, const char* field)
{
    std::string out;
    int depth = -1;
    // Starts at 1 to skip the root. The loop relies on a node's descendants following it directly,
    // before the next node of level 1.
    for (size_t i = 1; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        const TypeTreeNode& n = it.GetNode();
        // Only a node of level 1 switches the output on or off, and deeper nodes inherit that
        // state. A name that matches no field gives an empty string, which the test for
        // unsupported enums uses.
        if (n.m_Level == 1)
            depth = std::string(it.Name()) == field ? 1 : -1;
        if (depth < 0)
            continue;
        out += TypeTreeNodeLine(it);
    }
    return out;
}

class ScriptTypeTreeTest : public ::testing::Test
{
protected:
    const Classes& c = GetClasses();
    const QuarnCorlib& core = quarn_corlib();
};

TEST_F(ScriptTypeTreeTest, ScalarFieldsWithTheirFlagsAndAlignment)
{
    TypeTree tree;
    BuildScriptTypeTree(New(c.boolInt), tree);
    // 0x4900 is 0x4000 for the alignment plus 0x800 and 0x100. The int below needs no padding
    // after it and keeps just 0x800.
    EXPECT_EQ(Dump(tree, "b"), "b UInt8 1 4900\n") << "bool flags 0x100 and 0x800, aligned after";
    EXPECT_EQ(Dump(tree, "i"), "i int 4 800\n");
    EXPECT_TRUE(tree.GetNode(0).m_MetaFlag & kMetaFlagAnyChildAlignsBytes);

    BuildScriptTypeTree(New(c.values), tree);
    EXPECT_EQ(Dump(tree, "v3"), "v3 Vector3f 12 200800\n"
                                "  x float 4 200800\n  y float 4 200800\n  z float 4 200800\n");
    EXPECT_EQ(Dump(tree, "c32"), "c32 ColorRGBA 4 800 v2\n  rgba unsigned int 4 801\n");
    EXPECT_EQ(Dump(tree, "ch"), "ch UInt16 2 2004800\n");
    EXPECT_EQ(Dump(tree, "bounds"), "bounds AABB 24 800\n"
                                    "  m_Center Vector3f 12 200800\n"
                                    "    x float 4 200800\n    y float 4 200800\n    z float 4 200800\n"
                                    "  m_Extent Vector3f 12 200800\n"
                                    "    x float 4 200800\n    y float 4 200800\n    z float 4 200800\n");
    // The full text is long, so only the first line and one pair of neighbouring elements are
    // compared; 16 floats of 4 bytes make the size 64.
    const std::string matrix = Dump(tree, "m");
    EXPECT_EQ(matrix.substr(0, matrix.find('\n')), "m Matrix4x4f 64 800");
    EXPECT_NE(matrix.find("  e01 float 4 800\n  e02"), std::string::npos) << "row by row";
}

TEST_F(ScriptTypeTreeTest, ArraysListsAndStrings)
{
    TypeTree tree;
    BuildScriptTypeTree(New(c.arrays), tree);
    const std::string ints = "ints vector -1 800\n  Array Array -1 800 []\n    size int 4 800\n    data int 4 800\n";
    EXPECT_EQ(Dump(tree, "ints"), ints);
    std::string list = Dump(tree, "list");
    // Both names have four letters, so swapping the name is all it takes to compare the rest of
    // the text unchanged.
    EXPECT_EQ(list.replace(0, 4, "ints"), ints) << "a list is declared like an array";
    // One-byte elements can end off a 4-byte boundary, so Array carries 0x4000 here and the int
    // array does not: 5 bytes would be followed by 3 of padding.
    EXPECT_EQ(Dump(tree, "bytes"), "bytes vector -1 c800\n  Array Array -1 4800 []\n    size int 4 800\n"
                                   "    data UInt8 1 800\n");
    EXPECT_EQ(Dump(tree, "strings"), "strings vector -1 8800\n  Array Array -1 8800 []\n    size int 4 800\n"
                                     "    data string -1 8800\n      Array Array -1 4801 []\n"
                                     "        size int 4 801\n        data char 1 801\n");
}

TEST_F(ScriptTypeTreeTest, NestedClassesReferencesAndEngineClasses)
{
    TypeTree tree;
    auto* nested = static_cast<Nested*>(New(c.nested));
    BuildScriptTypeTree(nested, tree);
    // Building the tree changes the object it is given: the nested instance is created so that its
    // fields can be declared.
    EXPECT_NE(nested->single, nullptr) << "a null nested class is filled by generation";
    EXPECT_EQ(Dump(tree, "single"), "single Defaults -1 8800\n  n int 4 800\n  label string -1 8800\n"
                                    "    Array Array -1 4801 []\n      size int 4 801\n      data char 1 801\n");
    // For an array of a class, the field's node has the element class as its type where an int
    // array has vector, and the element itself is called Generic Mono.
    EXPECT_EQ(Dump(tree, "many"), "many Defaults -1 8800\n  Array Array -1 8800 []\n    size int 4 800\n"
                                  "    data Generic Mono -1 8800\n      n int 4 800\n      label string -1 8800\n"
                                  "        Array Array -1 4801 []\n          size int 4 801\n"
                                  "          data char 1 801\n");

    BuildScriptTypeTree(New(c.refs), tree);
    // The size is that of the two members, 4 + 8 = 12 bytes, the same layout that Bytes::Ref
    // writes.
    EXPECT_EQ(Dump(tree, "target"),
              "target PPtr<$MonoBehaviour> 12 800\n  m_FileID int 4 801\n  m_PathID SInt64 8 801\n");
    EXPECT_NE(Dump(tree, "targets").find("    data PPtr<$Object> 12 800\n"), std::string::npos);

    BuildScriptTypeTree(New(c.natives), tree);
    const std::string curve = Dump(tree, "curve");
    // Cuts the text before the first member of the key, so the key's own members are not compared.
    // If that member were absent, find would give npos, the whole text would remain and the
    // comparison would fail.
    EXPECT_EQ(curve.substr(0, curve.find("        time")),
              "curve AnimationCurve -1 800 v2\n  m_Curve vector -1 801\n    Array Array -1 801 []\n"
              "      size int 4 801\n      data Keyframe 16 801\n");
    EXPECT_NE(curve.find("  m_RotationOrder int 4 801\n"), std::string::npos);
    const std::string gradient = Dump(tree, "gradient");
    EXPECT_EQ(gradient.substr(0, gradient.find("  key1")),
              "gradient GradientNEW 66 8800\n  key0 ColorRGBA 4 801 v2\n    rgba unsigned int 4 801\n");
    EXPECT_NE(gradient.find("  m_NumAlphaKeys UInt8 1 4801\n"), std::string::npos);
    EXPECT_EQ(Dump(tree, "offset"), "offset RectOffset 16 800\n  m_Left int 4 800\n  m_Right int 4 800\n"
                                    "  m_Top int 4 800\n  m_Bottom int 4 800\n");
}

TEST_F(ScriptTypeTreeTest, AStructInAnArrayElementIsDeclaredWithItsMembers)
{
    TypeTree tree;
    BuildScriptTypeTree(New(c.items), tree);
    // The element's size is n plus the struct, 4 + 8 = 12, and the struct's members appear one
    // level deeper instead of being merged into the element.
    EXPECT_EQ(Dump(tree, "items"), "items Item -1 800\n  Array Array -1 800 []\n    size int 4 800\n"
                                   "    data Generic Mono 12 800\n      n int 4 800\n      p Point 8 800\n"
                                   "        x int 4 800\n        y int 4 800\n");
}

TEST_F(ScriptTypeTreeTest, NoCallbacksRunAndUnsupportedEnumsAreLeftOut)
{
    // Cleared before the object is created, so the check covers its construction as well as the
    // building of the tree.
    Calls().clear();
    TypeTree tree;
    BuildScriptTypeTree(New(c.example), tree);
    EXPECT_TRUE(Calls().empty()) << "neither OnBeforeSerialize nor OnAfterDeserialize";
    EXPECT_EQ(Dump(tree, "a"), "a int 4 800\n");

    ScriptingLogCapture log;
    BuildScriptTypeTree(New(c.enums), tree);
    // An empty dump means the field has no node at all. The fields around it are still declared,
    // so one unsupported type costs that field and a log message, not the whole tree.
    EXPECT_EQ(Dump(tree, "bad"), "");
    EXPECT_EQ(CountContaining(log, "Unsupported enum type 'SerTests.LongEnum' used for field 'bad'"), 1u);
    EXPECT_EQ(Dump(tree, "small"), "small UInt8 1 4800\n");
    EXPECT_EQ(Dump(tree, "after"), "after int 4 800\n");
}
} // namespace
