// The field-layout sample scripts as the runtime sees them: their declarations are whole,
// each field has the kind its C# source would give it, and their code runs.
#include <gtest/gtest.h>

#include <string>

#include "Managed/OrvexEngine/SerializeField.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "samples/Scripts/AllFieldKinds.h"
#include "samples/Scripts/Countdown.h"
#include "samples/Scripts/FloatBehaviour.h"
#include "samples/Scripts/SampleScriptsAssembly.h"
#include "samples/Scripts/TimedSpawner.h"

namespace
{
// Starts the runtime on the first call and hands back the same image afterwards. The static's
// initialiser runs once per process, so each test can ask for the image, alone or in any order,
// without a second quarn_init.
QuarnImage* Image()
{
    static QuarnImage* s_Image = [] {
        quarn_init("Quarn Root Domain");
        RegisterSampleScriptsAssembly();
        return GetSampleScriptsImage();
    }();
    return s_Image;
}

// Looks in the empty namespace; a nested class is named through its outer one, as in
// "InventoryItem/ItemTag".
QuarnClass* Find(const char* name) { return quarn_class_from_name(Image(), "", name); }
} // namespace

TEST(SampleScriptClasses, DeclarationsNameOnlyDeclaredClasses)
{
    // Called for its effect: the check below takes no image, so the assembly must already be
    // registered, even when this test runs alone.
    Image();
    EXPECT_EQ(quarn_check_declarations(), 0);
    // A generic definition carries its parameter count after a backtick, and the iterator class is
    // nested in Countdown.
    for (const char* name : {"AllFieldKinds", "InventoryItem", "InventoryItem/ItemTag", "ItemStats", "TeamColor",
                             "Direction", "Difficulty", "ScoreFlags", "Countdown", "Countdown/<Tick>c__Iterator0",
                             "AbstractSpawner", "TimedSpawner", "GenericBehaviour`1", "FloatBehaviour"})
        EXPECT_NE(Find(name), nullptr) << name;
}

TEST(SampleScriptClasses, FieldKindsAndFlags)
{
    QuarnClass* k = Find("AllFieldKinds");
    ASSERT_NE(k, nullptr);
    // The kind tells the shape of a type, not its exact class. An enum such as team counts as a
    // value type, a List is a generic instance, jagged is a one-dimensional array whose elements
    // are arrays, and grid alone has the general array kind.
    struct Case
    {
        const char* field;
        int kind;
    } cases[] = {
        {"enabledFlag", kQuarnTypeBoolean}, {"letter", kQuarnTypeChar},     {"tiny", kQuarnTypeI1},
        {"octet", kQuarnTypeU1},            {"shortValue", kQuarnTypeI2},   {"ushortValue", kQuarnTypeU2},
        {"intValue", kQuarnTypeI4},         {"uintValue", kQuarnTypeU4},    {"longValue", kQuarnTypeI8},
        {"ulongValue", kQuarnTypeU8},       {"floatValue", kQuarnTypeR4},   {"doubleValue", kQuarnTypeR8},
        {"text", kQuarnTypeString},         {"vector3", kQuarnTypeValueType}, {"matrix", kQuarnTypeValueType},
        {"team", kQuarnTypeValueType},      {"curve", kQuarnTypeClass},     {"target", kQuarnTypeClass},
        {"item", kQuarnTypeClass},          {"stats", kQuarnTypeValueType}, {"scores", kQuarnTypeSzArray},
        {"items", kQuarnTypeSzArray},       {"weights", kQuarnTypeGenericInst}, {"inventory", kQuarnTypeGenericInst},
        {"grid", kQuarnTypeArray},          {"jagged", kQuarnTypeSzArray},  {"onChanged", kQuarnTypeClass},
    };
    for (const Case& c : cases)
    {
        QuarnField* f = quarn_class_field_by_name(k, c.field);
        // Asserted, since the next line reads the field's type; the streamed name tells which row
        // failed.
        ASSERT_NE(f, nullptr) << c.field;
        EXPECT_EQ(quarn_type_kind(quarn_field_type(f)), c.kind) << c.field;
    }
    // Enums of four widths.
    const QuarnCorlib& core = quarn_corlib();
    // The field kinds above do not show an enum's width, so the underlying class is compared here,
    // from one byte up to eight.
    EXPECT_EQ(quarn_class_enum_base_type_class(Find("TeamColor")), core.byteClass);
    EXPECT_EQ(quarn_class_enum_base_type_class(Find("Direction")), core.int16Class);
    EXPECT_EQ(quarn_class_enum_base_type_class(Find("Difficulty")), core.int32Class);
    EXPECT_EQ(quarn_class_enum_base_type_class(Find("ScoreFlags")), core.int64Class);
    // The list field is the core library's List`1 over the nested class.
    QuarnClass* inventory = quarn_field_type(quarn_class_field_by_name(k, "inventory"))->klass;
    EXPECT_EQ(quarn_class_generic_definition(inventory), core.listDefinition);
    // Classes are compared by address: the type argument must be the very class that the lookup by
    // name returns.
    EXPECT_EQ(inventory->genericArguments[0], Find("InventoryItem"));
    // What decides whether a field takes part.
    QuarnClass* serializeField = QuarnClassOf<OrvexEngine::SerializeField>;
    EXPECT_TRUE(quarn_field_has_attribute(quarn_class_field_by_name(k, "hiddenKept"), serializeField));
    EXPECT_FALSE(quarn_field_has_attribute(quarn_class_field_by_name(k, "hiddenSkipped"), serializeField));
    // Access is a number in the low three bits and not a set of separate flags, so it is masked
    // out and compared whole.
    EXPECT_EQ(quarn_field_flags(quarn_class_field_by_name(k, "hiddenSkipped")) & 7, kQuarnFieldPrivate);
    EXPECT_TRUE(quarn_field_flags(quarn_class_field_by_name(k, "skippedPublic")) & kQuarnFieldNotSerialized);
    EXPECT_TRUE(quarn_field_flags(quarn_class_field_by_name(k, "readonlyValue")) & kQuarnFieldInitOnly);
    EXPECT_TRUE(quarn_field_flags(quarn_class_field_by_name(k, "maxItems")) & kQuarnFieldStatic);
    // The dot belongs to the field's name, and the lookup has to take it as it stands.
    EXPECT_NE(quarn_class_field_by_name(k, "backing.field"), nullptr);
    // Nested classes and structs carry the Serializable flag; the scripts themselves do not.
    for (const char* name : {"InventoryItem", "InventoryItem/ItemTag", "ItemStats"})
        EXPECT_TRUE(quarn_class_flags(Find(name)) & kQuarnTypeSerializable) << name;
    EXPECT_FALSE(quarn_class_flags(k) & kQuarnTypeSerializable);
    EXPECT_TRUE(quarn_class_is_value_type(Find("ItemStats")));
}

// Drives an iterator by hand, as a foreach loop would: MoveNext first, then get_Current, until
// MoveNext returns false.
TEST(SampleScriptClasses, StateMachineEnumeratorCountsDown)
{
    QuarnClass* countdownClass = Find("Countdown");
    auto* countdown = static_cast<samples::Countdown*>(quarn_object_new(countdownClass));
    countdown->from = 3;
    // Calling Tick returns the enumerator object; the counting is checked through MoveNext below.
    QuarnObject* e = quarn_invoke(quarn_class_method_from_name(countdownClass, "Tick", 0), countdown, nullptr, nullptr);
    ASSERT_NE(e, nullptr);
    const QuarnCorlib& core = quarn_corlib();
    ASSERT_TRUE(quarn_class_is_subclass_of(e->klass, core.enumeratorInterface, true));
    // The interface's method has no body, so it is resolved to the one that this object's class
    // supplies. The result serves the second enumerator too, as it comes from the same Tick
    // method.
    const QuarnMethod* moveNext =
        quarn_object_virtual_method(e, quarn_class_method_from_name(core.enumeratorInterface, "MoveNext", 0));
    const QuarnMethod* current =
        quarn_object_virtual_method(e, quarn_class_method_from_name(core.enumeratorInterface, "get_Current", 0));
    std::string seen;
    // Both calls return boxed values, which are unboxed before use. From 3 the values are 3, 2 and
    // 1, joined to "321", with one tick counted for each.
    while (*static_cast<bool*>(quarn_object_unbox(quarn_invoke(moveNext, e, nullptr, nullptr))))
        seen += std::to_string(*static_cast<int32_t*>(quarn_object_unbox(quarn_invoke(current, e, nullptr, nullptr))));
    EXPECT_EQ(seen, "321");
    EXPECT_EQ(countdown->ticks, 3);
    // A finished enumerator must keep answering false and not start over.
    EXPECT_FALSE(*static_cast<bool*>(quarn_object_unbox(quarn_invoke(moveNext, e, nullptr, nullptr))));

    // Disposed before its end, it stops.
    QuarnObject* early =
        quarn_invoke(quarn_class_method_from_name(countdownClass, "Tick", 0), countdown, nullptr, nullptr);
    // One step first, so that Dispose meets an enumerator that has begun and still has values
    // left.
    quarn_invoke(moveNext, early, nullptr, nullptr);
    quarn_invoke(
        quarn_object_virtual_method(early, quarn_class_method_from_name(core.disposableInterface, "Dispose", 0)), early,
        nullptr, nullptr);
    EXPECT_FALSE(*static_cast<bool*>(quarn_object_unbox(quarn_invoke(moveNext, early, nullptr, nullptr))));
}

TEST(SampleScriptClasses, AbstractAndGenericBases)
{
    QuarnClass* abstractSpawner = Find("AbstractSpawner");
    EXPECT_TRUE(quarn_class_is_abstract(abstractSpawner));
    auto* spawner = static_cast<samples::TimedSpawner*>(quarn_object_new(Find("TimedSpawner")));
    spawner->maxCount = 2;
    // Update is looked up on the abstract class but invoked on a TimedSpawner, so the base's code
    // has to reach the derived Spawn.
    const QuarnMethod* update = quarn_class_method_from_name(abstractSpawner, "Update", 0);
    // Four updates against a limit of 2: a spawner that ignored maxCount would show a higher count
    // below.
    for (int i = 0; i < 4; ++i)
        quarn_invoke(update, spawner, nullptr, nullptr);
    EXPECT_EQ(spawner->spawned, 2) << "the abstract Spawn runs the derived override until the limit";

    QuarnClass* floatBehaviour = Find("FloatBehaviour");
    // The parent is the generic class closed over a type argument, a class of its own that still
    // points back to the open definition.
    QuarnClass* closed = quarn_class_parent(floatBehaviour);
    EXPECT_TRUE(quarn_class_is_inflated(closed));
    EXPECT_EQ(quarn_class_generic_definition(closed), Find("GenericBehaviour`1"));
    EXPECT_TRUE(quarn_class_is_generic_definition(Find("GenericBehaviour`1")));
    EXPECT_EQ(quarn_type_kind(quarn_field_type(quarn_class_field_by_name(floatBehaviour, "value"))), kQuarnTypeR4);
    auto* b = static_cast<samples::FloatBehaviour*>(quarn_object_new(floatBehaviour));
    b->value = 1.5f;
    b->scale = 2.0f;
    quarn_invoke(quarn_class_method_from_name(floatBehaviour, "Update", 0), b, nullptr, nullptr);
    ASSERT_NE(b->history, nullptr);
    // 1.5 times 2.0 is 3.0, and all three are exact in a float, so plain equality holds.
    EXPECT_EQ(QuarnListGet<float>(b->history, 0), 3.0f);
}
