// The stored layout of the sample scripts as the type-tree generator declares it: the
// node of every field kind of AllFieldKinds, in declaration order, with the fields the
// serializer leaves out absent.
#include <gtest/gtest.h>

#include <string>

#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Serialization/ScriptingSerializationClasses.h"
#include "Runtime/Mono/Tests/ScriptTypeTrees.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

namespace
{
QuarnClass* Find(const char* name)
{
    static QuarnImage* s_Image = [] {
        quarn_init("Quarn Root Domain");
        RegisterSampleScriptsAssembly();
        SetScriptingAssemblyImages({GetOrvexEngineImage(), GetSampleScriptsImage()});
        ReloadScriptingSerializationClasses();
        return GetSampleScriptsImage();
    }();
    return quarn_class_from_name(s_Image, "", name);
}

/// One line per node of the fields: "name type size flags", " v2" and " []" marks, indented.
std::string Layout(const char* className, int maxLevel)
{
    QuarnObject* obj = quarn_object_new(Find(className));
    quarn_object_init(obj);
    TypeTree tree;
    sertest::BuildScriptTypeTree(obj, tree);
    std::string out;
    for (size_t i = 1; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        const TypeTreeNode& n = it.GetNode();
        if (n.m_Level > maxLevel)
            continue;
        out += sertest::TypeTreeNodeLine(it);
    }
    return out;
}
} // namespace

TEST(SampleScriptTypeTree, AllFieldKindsDeclaresEveryKind)
{
    ASSERT_NE(Find("AllFieldKinds"), nullptr);
    // Left out: facing and flags (enums of other bases), grid and jagged, and the fields
    // that do not serialize.
    EXPECT_EQ(Layout("AllFieldKinds", 1), R"(enabledFlag UInt8 1 4900
letter UInt16 2 2004800
tiny SInt8 1 4800
octet UInt8 1 4800
shortValue SInt16 2 4800
ushortValue UInt16 2 4800
intValue int 4 800
uintValue unsigned int 4 800
longValue SInt64 8 800
ulongValue UInt64 8 800
floatValue float 4 800
doubleValue double 8 800
text string -1 8800
vector2 Vector2f 8 200800
vector3 Vector3f 12 200800
vector4 Vector4f 16 200800
rect Rectf 16 800 v2
rotation Quaternionf 16 200800
matrix Matrix4x4f 64 800
bounds AABB 24 800
color ColorRGBA 16 200800
color32 ColorRGBA 4 800 v2
layers BitField 4 800 v2
team UInt8 1 4800
difficulty int 4 800
curve AnimationCurve -1 800 v2
gradient GradientNEW 66 8800
padding RectOffset 16 800
target PPtr<$GameObject> 12 800
anchor PPtr<$Transform> 12 800
item InventoryItem -1 8800
stats ItemStats 8 800
scores vector -1 800
names vector -1 8800
items InventoryItem -1 8800
waypoints vector -1 800
weights vector -1 800
inventory InventoryItem -1 8800
hiddenKept int 4 800
)");
    const std::string items = Layout("AllFieldKinds", 3);
    EXPECT_NE(items.find("items InventoryItem -1 8800\n  Array Array -1 8800 []\n    size int 4 800\n"
                         "    data Generic Mono -1 8800\n"),
              std::string::npos);
    EXPECT_NE(items.find("weights vector -1 800\n  Array Array -1 800 []\n    size int 4 800\n"
                         "    data float 4 800\n"),
              std::string::npos)
        << "a List<float> is declared like a float[]";
}
