/*
 * Tests that script objects can be read from data whose stored layout differs from the class they
 * are read into. A test typically fills an object, lets Store turn it into bytes and a type tree,
 * edits one of the two to imitate an older or damaged layout, and passes both to SafeRead with a
 * second object. The checks then show which fields were converted, which kept their old value and
 * which took a default. The class declarations, rename table, converter table and GUI style
 * support outlive a single test, so the order of registration and reading matters.
 */
#include <gtest/gtest.h>

#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Serialization/ScriptingInstanceAccess.h"
#include "Runtime/Mono/Serialization/ScriptingSerializationClasses.h"
#include "Runtime/Mono/Serialization/SerializedGUIStyle.h"
#include "Runtime/Mono/Tests/ScriptFieldStreams.h"
#include "Runtime/Mono/Tests/ScriptTypeTrees.h"
#include "Runtime/Mono/Tests/SerializationTestAssembly.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeConverterTable.h"

using namespace sertest;

namespace
{
/// A stored object: the bytes the writer gives and the layout the generator gives.
struct Stored
{
    // Plain values without names or types. Their meaning comes from the tree, so a test that edits
    // only one of the two changes how the other is understood.
    std::vector<uint8_t> bytes;
    TypeTree tree;
};
// The bytes are written before the tree is built, so the tree describes the object as the writer
// left it. The writer puts instances into null nested class fields, so obj can come back changed;
// the test for hostile counts relies on this when it reads n->single.
Stored Store(QuarnObject* obj)
{
    Stored s;
    s.bytes = Write(obj);
    BuildScriptTypeTree(obj, s.tree);
    return s;
}

/// The node at a path such as "v3.y" below the root.
TypeTreeIterator Node(const TypeTree& tree, const char* path)
{
    TypeTreeIterator it = FindChildByPath(tree.Root(), path);
    // The failure is only recorded, because a fatal gtest assertion cannot be used in a function
    // that returns a value. The last node stands in for the absent one, so the caller's
    // SetFieldName or SetTypeName still has a real node to work on while the test ends as failed.
    EXPECT_FALSE(it.IsNull()) << path;
    return it.IsNull() ? TypeTreeIterator(&tree, tree.GetNodeCount() - 1) : it;
}

// The result tells rejected data apart from data in which a field is just absent or has no
// converter: the latter still reads as true. Pass kSwapEndianess when the numbers in the bytes are
// in the other byte order.
bool SafeRead(QuarnObject* obj, const Stored& stored, uint32_t flags = 0)
{
    return SafeReadScriptObject(obj, stored.tree, stored.bytes, flags);
}

// The stored side of the conversion test. A field is matched with V2 by name and then by type, so
// each one here stands for a different kind of change between two versions of a script.
struct V1 : Wrapper
{
    int32_t toFloat;
    float toInt;
    int64_t wide;
    int32_t removed;
    QuarnString* label;
    int32_t oldName;
    int32_t flag; ///< stored as int, declared bool later
};
struct V2 : Wrapper
{
    QuarnString* label; ///< moved first
    int32_t newName;    ///< renamed from oldName
    float toFloat;
    int32_t toInt;
    int32_t wide;
    int32_t added;
    bool flag;
};
// The three members have the same C++ type, so their element types come only from the class
// declaration in the test that uses them.
struct Rects : Wrapper
{
    QuarnArray* rects;
    QuarnArray* ints;
    QuarnArray* strings;
};

class ScriptFieldSafeReadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Calls().clear();
        // The converter table outlives a test, so it is filled only when empty; otherwise each
        // later SetUp would register the converters again.
        if (GetTypeConverterCount() == 0) // made with the persistent manager in the player
            RegisterAllTypeConverters();
    }
    const Classes& c = GetClasses();
    const QuarnCorlib& core = quarn_corlib();
};

QuarnClass* V1Class()
{
    // The function-local static declares the class on the first call and returns the same class
    // from then on, so a name is not declared twice in the image.
    static QuarnClass* s_Class = QuarnDeclareClass<V1>(GetClasses().scripts, "SerTests", "SafeV1")
                                     .Parent(GetClasses().monoBehaviour)
                                     .Field("toFloat", &V1::toFloat)
                                     .Field("toInt", &V1::toInt)
                                     .Field("wide", &V1::wide)
                                     .Field("removed", &V1::removed)
                                     .Field("label", &V1::label)
                                     .Field("oldName", &V1::oldName)
                                     .Field("flag", &V1::flag)
                                     .Get();
    return s_Class;
}
QuarnClass* V2Class()
{
    static QuarnClass* s_Class = QuarnDeclareClass<V2>(GetClasses().scripts, "SerTests", "SafeV2")
                                     .Parent(GetClasses().monoBehaviour)
                                     .Field("label", &V2::label)
                                     .Field("newName", &V2::newName)
                                     .Field("toFloat", &V2::toFloat)
                                     .Field("toInt", &V2::toInt)
                                     .Field("wide", &V2::wide)
                                     .Field("added", &V2::added)
                                     .Field("flag", &V2::flag)
                                     .Get();
    return s_Class;
}

TEST_F(ScriptFieldSafeReadTest, AnOlderLayoutIsReadFieldByFieldWithConversionsAndRenames)
{
    auto* v1 = static_cast<V1*>(New(V1Class()));
    v1->toFloat = 7;
    v1->toInt = 2.5f;
    v1->wide = 5;
    v1->removed = 99;
    v1->label = Str("kept");
    v1->oldName = 42;
    v1->flag = 256;
    const Stored stored = Store(v1);

    auto* v2 = static_cast<V2*>(New(V2Class()));
    // Negative marks that the stored data does not contain. A field that keeps its mark was not
    // written, while a converted one would show a value such as 2 or 5.
    v2->newName = -1;
    v2->toInt = -2;
    v2->wide = -3;
    v2->added = -4;
    ASSERT_TRUE(SafeRead(v2, stored));
    EXPECT_EQ(ScriptingStringToUTF8(v2->label), "kept") << "found although stored later";
    EXPECT_EQ(v2->toFloat, 7.0f) << "int converts to float";
    EXPECT_EQ(v2->toInt, -2) << "float does not convert to int";
    EXPECT_EQ(v2->wide, -3) << "SInt64 converts to nothing";
    EXPECT_EQ(v2->added, -4) << "not stored: kept";
    // 256 is 0x100, so its low byte is 0. The check looks at the raw byte because the conversion
    // cuts the number down and does not ask whether it is nonzero.
    EXPECT_EQ(reinterpret_cast<uint8_t&>(v2->flag), 0) << "int 256 through the int to UInt8 converter";
    EXPECT_EQ(v2->newName, -1) << "without a registration the renamed field is absent";

    // Must come after the first read, which checks that newName stays at -1 while no rename is
    // known. The registration names the script class, so it applies to fields looked up for
    // SafeV2.
    RegisterFieldRename("SafeV2", "oldName", "newName");
    ASSERT_TRUE(SafeRead(v2, stored));
    EXPECT_EQ(v2->newName, 42) << "read from its former name under the script's class";

    // A string stored as another type becomes "".
    Stored retyped = Store(v1);
    // Only the type in the tree changes. The label still holds "kept" from the previous read, so
    // an empty string shows that the field was overwritten and not skipped.
    retyped.tree.SetTypeName(Node(retyped.tree, "label"), "int");
    ASSERT_TRUE(SafeRead(v2, retyped));
    EXPECT_EQ(ScriptingStringToUTF8(v2->label), "");
}

TEST_F(ScriptFieldSafeReadTest, BigEndianDataSwapsNumbersButNotBytes)
{
    Stored stored = Store(New(c.boolInt));
    // One bool byte, three bytes of padding up to the next multiple of 4, then the int with its
    // high byte first: 00 00 01 02 is 0x102. The tree from Store still fits, since byte order does
    // not alter the layout.
    stored.bytes = {2, 0, 0, 0, 0x00, 0x00, 0x01, 0x02};
    auto* bi = static_cast<BoolInt*>(New(c.boolInt));
    ASSERT_TRUE(SafeRead(bi, stored, kSwapEndianess));
    EXPECT_EQ(reinterpret_cast<uint8_t&>(bi->b), 2) << "the stored byte, not normalised";
    EXPECT_EQ(bi->i, 0x102);
}

TEST_F(ScriptFieldSafeReadTest, MissingMembersKeepInPlaceValuesAndNestedClassesAreMade)
{
    auto* v = static_cast<Values*>(New(c.values));
    v->v3 = {1, 2, 3};
    v->c32 = {1, 2, 3, 4};
    v->one = 5;
    Stored stored = Store(v);
    // The stored y is still in the bytes but can no longer be found by name. The reader has to
    // step over it, or z would receive 2 instead of 3.
    stored.tree.SetFieldName(Node(stored.tree, "v3.y"), "q");

    auto* back = static_cast<Values*>(New(c.values));
    back->v3 = {-1, -2, -3};
    ASSERT_TRUE(SafeRead(back, stored));
    EXPECT_EQ(back->v3.x, 1);
    EXPECT_EQ(back->v3.y, -2) << "a missing member keeps the old value";
    EXPECT_EQ(back->v3.z, 3);
    EXPECT_EQ(back->c32.a, 4);
    EXPECT_EQ(back->one, 5);

    auto* n = static_cast<Nested*>(New(c.nested));
    // The bytes stay empty and the tree comes from a script without fields, so nothing can be
    // found for Nested and the result shows what the reader does by itself.
    Stored nothing;
    BuildScriptTypeTree(New(c.empty), nothing.tree);
    ASSERT_TRUE(SafeRead(n, nothing));
    EXPECT_NE(n->single, nullptr) << "a null nested class gets an instance even when not stored";
    EXPECT_EQ(n->many, nullptr) << "a null array that is not stored stays null";
}

TEST_F(ScriptFieldSafeReadTest, ArraysReadIntoNewZeroedElements)
{
    const ScriptingSerializationClasses& sc = GetScriptingSerializationClasses();
    static QuarnClass* rects = QuarnDeclareClass<Rects>(c.scripts, "SerTests", "SafeRects")
                                   .Parent(c.monoBehaviour)
                                   .Field("rects", QUARN_OFFSETOF(Rects, rects),
                                          QuarnTypeRefOfClass(quarn_array_class(sc.rect, 1)))
                                   .Field("ints", QUARN_OFFSETOF(Rects, ints),
                                          QuarnTypeRefOfClass(quarn_array_class(core.int32Class, 1)))
                                   .Field("strings", QUARN_OFFSETOF(Rects, strings),
                                          QuarnTypeRefOfClass(quarn_array_class(core.stringClass, 1)))
                                   .Get();
    auto* r = static_cast<Rects*>(New(rects));
    r->rects = ArrayOf<Rect>(sc.rect, {Rect{1, 2, 3, 4}, Rect{5, 6, 7, 8}});
    r->ints = ArrayOf<int32_t>(core.int32Class, {1, 2, 3});
    r->strings = quarn_array_new(core.stringClass, 1);
    SetScriptingArrayElement(r->strings, 0, reinterpret_cast<ScriptingObjectPtr>(Str("s")));
    Stored stored = Store(r);
    // The tree has one data node for the whole array, so this one rename hides the height of both
    // rectangles.
    stored.tree.SetFieldName(Node(stored.tree, "rects.Array.data.height"), "h");

    auto* back = static_cast<Rects*>(New(rects));
    // Two elements, as many as are stored, so the reader can keep this array. The 99s would still
    // be there if it read over the old elements without resetting them.
    QuarnArray* old = back->rects = ArrayOf<Rect>(sc.rect, {Rect{0, 0, 0, 99}, Rect{0, 0, 0, 99}});
    ASSERT_TRUE(SafeRead(back, stored));
    EXPECT_EQ(back->rects, old) << "the array of the stored length is reused";
    EXPECT_EQ(back->rects->Data<Rect>()[1].width, 7);
    EXPECT_EQ(back->rects->Data<Rect>()[1].height, 0) << "a new element's value, not the old contents";
    ASSERT_EQ(quarn_array_length(back->ints), 3);
    EXPECT_EQ(back->ints->Data<int32_t>()[2], 3);

    // Elements stored as another type: int from float has no converter; a string from int is "".
    stored.tree.SetTypeName(Node(stored.tree, "ints.Array.data"), "float");
    stored.tree.SetTypeName(Node(stored.tree, "strings.Array.data"), "int");
    ASSERT_TRUE(SafeRead(back, stored));
    ASSERT_EQ(quarn_array_length(back->ints), 3);
    EXPECT_EQ(back->ints->Data<int32_t>()[2], 0);
    ASSERT_EQ(quarn_array_length(back->strings), 1);
    EXPECT_EQ(ScriptingStringToUTF8(
                  reinterpret_cast<QuarnString*>(GetScriptingArrayObjectElement(back->strings, 0))),
              "");
}

TEST_F(ScriptFieldSafeReadTest, ArraysOfClassesAndHostileCounts)
{
    auto* n = static_cast<Nested*>(New(c.nested));
    // Both elements start as null. The writer constructs them during Store, and the constructor
    // sets n to 7, which is the number checked after the read.
    n->many = quarn_array_new(c.defaults, 2);
    Stored stored = Store(n);

    auto* back = static_cast<Nested*>(New(c.nested));
    back->many = quarn_array_new(c.defaults, 3);
    ASSERT_TRUE(SafeRead(back, stored));
    ASSERT_EQ(quarn_array_length(back->many), 2) << "a new array of the stored length";
    EXPECT_EQ(static_cast<Defaults*>(GetScriptingArrayObjectElement(back->many, 1))->n, 7);

    // "many": "size" stored as 2^31 - 1.
    ScriptingLogCapture log;
    Stored hostile = Store(n);
    // Reading the label through single works because Store has already filled that field. With the
    // constructor's label "dflt", the offset is 4 + ((4 + 4 + 3) & ~3) = 12: n at 0, the string
    // length at 4, its characters at 8, the count at 12.
    const size_t label = ScriptingStringToUTF8(n->single->label).size();
    const size_t sizeAt = 4 + ((4 + label + 3) & ~size_t(3)); // after single: n, label
    std::memcpy(&hostile.bytes[sizeAt], "\xFF\xFF\xFF\x7F", 4);
    auto* target = static_cast<Nested*>(New(c.nested));
    EXPECT_FALSE(SafeRead(target, hostile));
    // Damaged data makes the read fail, but the field must still be left as a usable empty array,
    // with one message in the log.
    ASSERT_NE(target->many, nullptr);
    EXPECT_EQ(quarn_array_length(target->many), 0);
    EXPECT_EQ(CountContaining(log, "is corrupted!"), 1u);

    // An array stored without "size" in a null field reads as no elements.
    Stored sizeless = Store(n);
    sizeless.tree.SetFieldName(Node(sizeless.tree, "many.Array.size"), "count");
    auto* fresh = static_cast<Nested*>(New(c.nested));
    SafeRead(fresh, sizeless);
    EXPECT_TRUE(fresh->many == nullptr || quarn_array_length(fresh->many) == 0);
}

TEST_F(ScriptFieldSafeReadTest, ElementsHoldingAStructAreReadAtTheirOwnStride)
{
    auto* items = static_cast<Items*>(New(c.items));
    QuarnClass* itemClass = quarn_class_from_name(c.scripts, "SerTests", "Item");
    items->items = quarn_array_new(itemClass, 2);
    for (int32_t i = 0; i < 2; ++i)
    {
        auto* item = static_cast<Item*>(New(itemClass));
        // Element 0 holds 10, 11, 12 and element 1 holds 20, 21, 22. No number occurs twice, so a
        // read from the wrong offset shows up as a value that belongs to another member.
        item->n = 10 * (i + 1);
        item->p = Point{item->n + 1, item->n + 2};
        SetScriptingArrayElement(items->items, i, item);
    }
    Stored stored = Store(items);

    auto* back = static_cast<Items*>(New(c.items));
    ASSERT_TRUE(SafeRead(back, stored));
    ASSERT_EQ(quarn_array_length(back->items), 2);
    for (int32_t i = 0; i < 2; ++i)
    {
        const auto* item = static_cast<Item*>(GetScriptingArrayObjectElement(back->items, i));
        EXPECT_EQ(item->n, 10 * (i + 1)) << i;
        EXPECT_EQ(item->p.x, 10 * (i + 1) + 1) << i;
        EXPECT_EQ(item->p.y, 10 * (i + 1) + 2) << i;
    }
}

TEST_F(ScriptFieldSafeReadTest, CompositeValuesTakeTheirDefaultsForMissingMembers)
{
    // Static so that the styleClass lambda can use it without a capture.
    static QuarnClass* s_StyleClass = c.guiStyle;
    ScriptingGUIStyleSupport support;
    support.styleClass = [] { return s_StyleClass; };
    // Writes a fixed style and ignores the native pointer. Rich text off and stretch height on are
    // the opposite of the defaults expected below, so a stored value that slipped through would be
    // noticed.
    support.writeStyle = [](const void*, StreamedBinaryWriter& writer)
    {
        SerializedGUIStyle style;
        style.name = "box";
        style.fontSize = 12;
        style.richText = false;
        style.stretchHeight = true;
        style.Transfer(writer);
    };
    support.assignStyle = [](void* native, const SerializedGUIStyle& style)
    { *static_cast<SerializedGUIStyle*>(native) = style; };
    // Has to be in place before Store, since a style field is written only while the GUI support
    // is registered.
    SetScriptingGUIStyleSupport(support);
    ReloadScriptingSerializationClasses();

    auto* u = static_cast<Unsupported*>(New(c.unsupported));
    u->tail = 3;
    Stored stored = Store(u);
    stored.tree.SetFieldName(Node(stored.tree, "guiStyle.m_RichText"), "x");
    stored.tree.SetFieldName(Node(stored.tree, "guiStyle.m_StretchHeight"), "y");

    SerializedGUIStyle record;
    // Set to the opposite of the default. In a composite value a missing member is reset, not kept
    // as in the in-place Vector3 case, so true afterwards proves the reset.
    record.richText = false;
    auto* back = static_cast<Unsupported*>(New(c.unsupported));
    back->guiStyle = quarn_object_new(c.guiStyle);
    // The script object only points at record, and assignStyle copies the style that was read into
    // it. The record must therefore live until SafeRead has returned.
    reinterpret_cast<NativeBacked*>(back->guiStyle)->ptr = &record;
    Calls().clear();
    // The result is held back until the support has been removed again. A fatal assertion leaves
    // the test at once and would otherwise leave the lambdas registered for later tests.
    const bool ok = SafeRead(back, stored);
    SetScriptingGUIStyleSupport(ScriptingGUIStyleSupport());
    ReloadScriptingSerializationClasses();
    ASSERT_TRUE(ok);
    EXPECT_EQ(record.name, "box");
    EXPECT_EQ(record.fontSize, 12);
    EXPECT_TRUE(record.richText) << "missing: rich text on";
    EXPECT_FALSE(record.stretchHeight) << "missing: stretch height off";
    EXPECT_TRUE(record.stretchWidth);
    EXPECT_EQ(back->tail, 3);
    EXPECT_EQ(Calls(), std::vector<std::string>{"GUIStyle.InternalOnAfterDeserialize"});

    // A curve stored without "m_PreInfinity" keeps its keys and gets the default mode.
    auto* natives = static_cast<Natives*>(New(c.natives));
    natives->curve = static_cast<NativeBacked*>(New(c.animationCurve));
    auto* curve = static_cast<AnimationCurve*>(natives->curve->ptr);
    Keyframe key;
    key.time = 1;
    key.value = 2;
    curve->AddKey(key);
    curve->SetPreInfinity(0);
    Stored curves = Store(natives);
    curves.tree.SetFieldName(Node(curves.tree, "curve.m_PreInfinity"), "x");
    auto* read = static_cast<Natives*>(New(c.natives));
    ASSERT_TRUE(SafeRead(read, curves));
    // The curve field of a new Natives is null, so the object found here was made by the reader.
    auto* readCurve = static_cast<AnimationCurve*>(GetNativeValueOfScriptingObject(reinterpret_cast<QuarnObject*>(read->curve)));
    ASSERT_NE(readCurve, nullptr);
    EXPECT_EQ(readCurve->GetKeyCount(), 1);
    EXPECT_EQ(readCurve->GetPreInfinity(), AnimationCurve().GetPreInfinity());
}
} // namespace
