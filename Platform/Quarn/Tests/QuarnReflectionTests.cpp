/*
 * Drives reflection over a small class family declared once: a script, a class derived from it and
 * an attribute. Lookup by name and binding flags yields methods and fields, which the tests then
 * invoke, read or write, both through the native functions and through the managed Type, FieldInfo
 * and MethodInfo objects. Return values are small distinct numbers, so a result tells which
 * function ran. Expected failures are compared by the name of the exception class.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnReflection.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"
#include "Platform/Quarn/Tests/QuarnTestHelpers.h"

namespace
{
// Both fields are managed data of the instance. A new object is zero-filled, so hits starts at 0
// unless a test sets it.
struct Script : QuarnObject
{
    int32_t hits;
    QuarnString* label;
};
// Adds no fields, which lets the functions of the derived class take a Script pointer.
struct DerivedScript : Script
{
};
// The mask records which initialiser filled the instance: 2 for the attribute on the class, 4 for
// the one on OnGUI.
struct DisplayAttribute : QuarnAttribute
{
    int32_t mask;
};
// Describes the storage of s_Count apart from Script, so the static takes no room in the
// instances.
struct HiddenStatics
{
    int32_t count;
};

// Changes the object as well as returning a value, so later checks on the same object depend on
// how often it ran.
int32_t Script_Start(Script* self) { return ++self->hits; }
int32_t Script_OnGUI(Script*) { return 1; }
int32_t Script_Count() { return 7; }
int32_t Derived_OnGUI(Script*) { return 2; }
// Adds the target's hits to the argument, so the result shows that both the target and the
// argument arrived.
int32_t Derived_Helper_int(Script* self, int32_t v) { return self->hits + v; }
int32_t Derived_Helper_string(Script*, QuarnString* s) { return quarn_string_length(s); }
// Needs no return statement, as control leaves through the exception.
int32_t Derived_Raise(Script*) { quarn_raise_exception(quarn_argument_exception("x", "inner")); }
void Display_Two(QuarnObject* a) { static_cast<DisplayAttribute*>(a)->mask = 2; }
void Display_Four(QuarnObject* a) { static_cast<DisplayAttribute*>(a)->mask = 4; }

// The sum is 256 + 32 + 16 + 4, in the order of the names.
constexpr uint32_t kInvokeFlags = 308; // InvokeMethod | NonPublic | Public | Instance
// The sum is 32 + 16 + 4, which is kInvokeFlags without the 256 for InvokeMethod.
constexpr uint32_t kInstanceFlags = 52; // NonPublic | Public | Instance

struct Fixture
{
    QuarnClass* script;
    QuarnClass* derived;
    QuarnClass* display;
};

// The static initialiser runs once per process, so the classes are declared once however many
// tests ask for them. Tests that need these classes must call this first.
const Fixture& F()
{
    static Fixture f = [] {
        QuarnImage* image = GetTestAssembly().image;
        const QuarnCorlib& core = quarn_corlib();
        Fixture r{};
        // Comes first because the script refers to r.display; the script in turn must exist before
        // the derived class names it as parent.
        r.display = QuarnDeclareClass<DisplayAttribute>(image, "Tests", "DisplayAttribute")
                        .Parent(core.attributeClass)
                        .Field("mask", &DisplayAttribute::mask);
        // MemberAttribute applies to the member declared just before it, here OnGUI, so its place
        // in the chain matters. Start and hits are private, which the lookup tests rely on.
        r.script = QuarnDeclareClass<Script>(image, "Tests", "Script")
                       .Attribute(r.display, &Display_Two)
                       .Attribute(core.serializableAttributeClass)
                       .Field("hits", &Script::hits, kQuarnFieldPrivate)
                       .Field("label", &Script::label)
                       .StaticField("s_Count", &HiddenStatics::count)
                       .Method("Start", &Script_Start, kQuarnMethodPrivate)
                       .Virtual("OnGUI", &Script_OnGUI)
                       .MemberAttribute(r.display, &Display_Four)
                       .StaticMethod("Count", &Script_Count);
        // The two Helper overloads differ in visibility as well as in parameter: the int one is
        // private, the string one public.
        r.derived = QuarnDeclareClass<DerivedScript>(image, "Tests", "DerivedScript")
                        .Parent(r.script)
                        .Virtual("OnGUI", &Derived_OnGUI)
                        .Method("Helper", &Derived_Helper_int, kQuarnMethodPrivate)
                        .Method("Helper", &Derived_Helper_string)
                        .Method("Raise", &Derived_Raise);
        return r;
    }();
    return f;
}

// Builds the object array that reflection calls take as arguments. Value types must be boxed by
// the caller, and a null entry is kept as null.
QuarnArray* Args(std::initializer_list<QuarnObject*> values)
{
    QuarnArray* a = quarn_array_new(quarn_corlib().objectClass, static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (QuarnObject* v : values)
        a->Data<QuarnObject*>()[i++] = v;
    return a;
}

// The parameter's address is good enough, since boxing copies the value into the new object.
QuarnObject* BoxInt(int32_t v) { return quarn_value_box(quarn_corlib().int32Class, &v); }} // namespace

TEST(QuarnReflection, MethodLookupFollowsBindingFlags)
{
    const Fixture& f = F();
    QuarnClass* i4 = quarn_corlib().int32Class;
    QuarnClass* str = quarn_corlib().stringClass;
    // Each row changes one condition against a neighbour. For instance, Helper with an int
    // parameter is found with the full instance flags but not with public ones, because the public
    // overload takes a string.
    struct Case
    {
        QuarnClass* klass;
        const char* name;
        uint32_t flags;
        QuarnClass* param; ///< exact parameter class, null for any
        QuarnClass* declaredIn; ///< null: not found
    } cases[] = {
        {f.script, "Start", kInstanceFlags, nullptr, f.script},
        {f.derived, "Start", kInstanceFlags, nullptr, nullptr}, // a base's private method stays hidden
        {f.script, "Start", kQuarnBindingPublic | kQuarnBindingInstance, nullptr, nullptr},
        {f.derived, "OnGUI", kInstanceFlags, nullptr, f.derived}, // the override hides the base's
        {f.derived, "OnGUI", kInstanceFlags | kQuarnBindingDeclaredOnly, nullptr, f.derived},
        {f.derived, "Count", kInstanceFlags, nullptr, nullptr}, // static, but only instance asked
        {f.script, "Count", kQuarnBindingStatic | kQuarnBindingPublic, nullptr, f.script},
        {f.derived, "Count", kQuarnBindingStatic | kQuarnBindingPublic, nullptr, nullptr},
        {f.derived, "Count", kQuarnBindingStatic | kQuarnBindingPublic | kQuarnBindingFlattenHierarchy, nullptr,
         f.script},
        {f.derived, "helper", kInstanceFlags | kQuarnBindingIgnoreCase, i4, f.derived},
        {f.derived, "helper", kInstanceFlags, i4, nullptr},
        {f.derived, "Helper", kInstanceFlags, str, f.derived},
        {f.derived, "Helper", kQuarnBindingPublic | kQuarnBindingInstance, i4, nullptr},
        {f.derived, ".ctor", kInstanceFlags, nullptr, nullptr},
        {f.script, "OnGUI", kQuarnBindingDefault, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        // The address of the one class serves as an array of length 1. Without a parameter class
        // the count is -1, which leaves the number of parameters open.
        const QuarnMethod* m = quarn_class_find_method(c.klass, c.name, c.flags, c.param ? &c.param : nullptr,
                                                       c.param ? 1 : -1);
        // Comparing the declaring class, and not just whether something was found, tells an
        // override from the method it hides.
        EXPECT_EQ(m ? m->klass : nullptr, c.declaredIn) << c.name << " flags " << c.flags;
        if (m && c.param)
        {
            EXPECT_EQ(quarn_method_param_type(m, 0)->klass, c.param);
        }
    }
    // Two overloads pass the flags: naming no parameter types is ambiguous.
    EXPECT_EQ(RaisedClass([&] { quarn_class_find_method(f.derived, "Helper", kInstanceFlags, nullptr, -1); }),
              "AmbiguousMatchException");
}

TEST(QuarnReflection, InvokeMemberAndInvokeCheckTheirArguments)
{
    const Fixture& f = F();
    // An instance of the derived class serves as target throughout, as methods of both classes
    // accept it.
    auto* s = static_cast<Script*>(quarn_object_new(f.derived));
    s->hits = 10;
    // The message-delivery flags reach private and public instance methods by argument type.
    EXPECT_EQ(Unbox(quarn_reflection_invoke_member(f.derived, "Helper", kInvokeFlags, s, Args({BoxInt(5)}))), 15);
    // Same name and flags as the call before; the type of the argument alone picks the string
    // overload, which returns the length of "abc".
    EXPECT_EQ(Unbox(quarn_reflection_invoke_member(f.derived, "Helper", kInvokeFlags, s,
                                                   Args({quarn_string_new("abc")}))),
              3);
    // Looked up on the base, because Start is private there and hidden from the derived class. It
    // raises hits from 10 to 11, so the last check of this test expects 11 + 0 = 11.
    EXPECT_EQ(Unbox(quarn_reflection_invoke_member(f.script, "Start", kInvokeFlags, s, nullptr)), 11);
    // A virtual method found on the base runs the target's override.
    const QuarnMethod* onGUI = quarn_class_find_method(f.script, "OnGUI", kInstanceFlags, nullptr, 0);
    // Gives 2, the derived result, though the method found is the base's, which returns 1.
    EXPECT_EQ(Unbox(quarn_reflection_invoke(onGUI, s, nullptr)), 2);

    // Passing the parameter class avoids the ambiguity between the two overloads and selects the
    // private one that takes an int.
    const QuarnMethod* helper =
        quarn_class_find_method(f.derived, "Helper", kInstanceFlags, &quarn_corlib().int32Class, 1);
    QuarnException* ex = nullptr;
    EXPECT_EQ(RaisedClass([&] { quarn_reflection_invoke_member(f.derived, "Missing", kInvokeFlags, s, nullptr); }),
              "MissingMethodException");
    // The name exists, but neither overload takes a Script object. Lookup by argument type then
    // fails just as for an unknown name.
    EXPECT_EQ(RaisedClass([&] { quarn_reflection_invoke_member(f.derived, "Helper", kInvokeFlags, s,
                                                               Args({quarn_object_new(f.script)})); }),
              "MissingMethodException");
    // A null array counts as no arguments, and Helper needs one.
    EXPECT_EQ(RaisedClass([&] { quarn_reflection_invoke(helper, s, nullptr); }), "TargetParameterCountException");
    EXPECT_EQ(RaisedClass([&] { quarn_reflection_invoke(helper, s, Args({quarn_string_new("x")})); }),
              "ArgumentException");
    EXPECT_EQ(RaisedClass([&] { quarn_reflection_invoke(helper, nullptr, Args({BoxInt(1)})); }), "TargetException");
    // The target is a plain Script. It lacks the derived class that declares Helper, so being its
    // base is not enough.
    EXPECT_EQ(RaisedClass([&] { quarn_reflection_invoke(helper, quarn_object_new(f.script), Args({BoxInt(1)})); }),
              "TargetException");
    const QuarnMethod* raise = quarn_class_find_method(f.derived, "Raise", kInstanceFlags, nullptr, 0);
    // Failed checks before the call raise their own exception, but one thrown inside the method is
    // wrapped. The original is kept as the inner exception, which the next lines verify.
    EXPECT_EQ(RaisedClass([&] { quarn_reflection_invoke(raise, s, nullptr); }, &ex), "TargetInvocationException");
    ASSERT_NE(ex->innerException, nullptr);
    EXPECT_STREQ(quarn_class_name(ex->innerException->klass), "ArgumentException");
    // A null argument of a value type passes the default value.
    EXPECT_EQ(Unbox(quarn_reflection_invoke(helper, s, Args({nullptr}))), 11);
}

TEST(QuarnReflection, FieldsByNameReadAndWriteBoxedValues)
{
    const Fixture& f = F();
    auto* s = static_cast<Script*>(quarn_object_new(f.derived));
    EXPECT_EQ(quarn_class_find_field(f.derived, "hits", kInstanceFlags), nullptr) << "a base's private field";
    QuarnField* hits = quarn_class_find_field(f.script, "hits", kInstanceFlags);
    // A public field of the base is found through the derived class, unlike the private one above.
    QuarnField* label = quarn_class_find_field(f.derived, "label", kQuarnBindingPublic | kQuarnBindingInstance);
    ASSERT_NE(hits, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(quarn_class_find_field(f.script, "hits", kQuarnBindingPublic | kQuarnBindingInstance), nullptr);
    // Static fields need the static flag: the same name is missed with instance flags and found
    // with static ones.
    EXPECT_EQ(quarn_class_find_field(f.script, "s_Count", kInstanceFlags), nullptr);
    EXPECT_NE(quarn_class_find_field(f.script, "s_Count", kQuarnBindingStatic | kQuarnBindingPublic), nullptr);

    // Through the managed FieldInfo: a value type boxed, a reference as it is.
    QuarnObject* type = quarn_class_reflection_object(f.derived);
    // The last argument is the number of parameters, which the name alone may not settle when a
    // method is overloaded.
    const QuarnMethod* getField = quarn_class_method_from_name(quarn_corlib().typeClass, "GetField", 2);
    const QuarnMethod* setValue = quarn_class_method_from_name(quarn_corlib().fieldInfoClass, "SetValue", 2);
    const QuarnMethod* getValue = quarn_class_method_from_name(quarn_corlib().fieldInfoClass, "GetValue", 1);
    int32_t flags = kInstanceFlags;
    // Arguments of quarn_invoke follow one rule: a reference type is passed as the object pointer,
    // a value type as the address of its value.
    void* lookup[2] = {quarn_string_new("label"), &flags};
    QuarnObject* info = quarn_invoke(getField, type, lookup, nullptr);
    ASSERT_NE(info, nullptr);
    QuarnString* text = quarn_string_new("hello");
    void* set[2] = {s, text};
    quarn_invoke(setValue, info, set, nullptr);
    // Reading the native member directly shows that the managed SetValue wrote to the real field
    // and stored the same object.
    EXPECT_EQ(s->label, text);
    void* get[1] = {s};
    EXPECT_EQ(quarn_invoke(getValue, info, get, nullptr), text);
    // A boxed integer cannot go into a string field, so SetValue has to refuse it.
    QuarnObject* wrong = BoxInt(3);
    void* bad[2] = {s, wrong};
    QuarnException* ex = nullptr;
    // This call is expected to fail, so it passes an exception slot and the error comes back as a
    // value to inspect.
    quarn_invoke(setValue, info, bad, &ex);
    ASSERT_NE(ex, nullptr);
    EXPECT_STREQ(quarn_class_name(ex->klass), "ArgumentException");
}

TEST(QuarnReflection, CustomAttributesOwnAndInherited)
{
    const Fixture& f = F();
    // Turns the result into one string: the mask for a DisplayAttribute, the class name for
    // anything else, each followed by a space. One comparison then covers content, count and
    // order.
    auto masks = [](QuarnArray* attributes) {
        std::string s;
        for (int32_t i = 0; i < quarn_array_length(attributes); ++i)
        {
            QuarnObject* a = attributes->Data<QuarnObject*>()[i];
            s += a->klass == F().display ? std::to_string(static_cast<DisplayAttribute*>(a)->mask)
                                         : std::string(quarn_class_name(a->klass));
            s += ' ';
        }
        return s;
    };
    // SerializableAttribute comes first in the result although the class declares it after
    // DisplayAttribute.
    EXPECT_EQ(masks(quarn_class_get_custom_attributes(f.script, nullptr, false)), "SerializableAttribute 2 ");
    EXPECT_EQ(masks(quarn_class_get_custom_attributes(f.derived, nullptr, false)), "");
    // Serializable is a flag of the class itself and does not pass to derived classes.
    EXPECT_EQ(masks(quarn_class_get_custom_attributes(f.derived, nullptr, true)), "2 ");
    // Naming an attribute class filters the list, so SerializableAttribute drops out.
    EXPECT_EQ(masks(quarn_class_get_custom_attributes(f.script, f.display, true)), "2 ");
    EXPECT_TRUE(quarn_class_has_attribute(f.script, quarn_corlib().serializableAttributeClass));
    EXPECT_FALSE(quarn_class_has_attribute(f.derived, quarn_corlib().serializableAttributeClass));
    EXPECT_TRUE(quarn_class_is_defined(f.derived, f.display, true));
    EXPECT_FALSE(quarn_class_is_defined(f.derived, f.display, false));
    // Holds even with inheritance asked for, since SerializableAttribute stays with the class that
    // carries it.
    EXPECT_FALSE(quarn_class_is_defined(f.derived, quarn_corlib().serializableAttributeClass, true));

    // A method override inherits the attributes of the method it overrides.
    const QuarnMethod* derivedGUI = quarn_class_find_method(f.derived, "OnGUI", kInstanceFlags, nullptr, 0);
    EXPECT_EQ(masks(quarn_method_get_custom_attributes(derivedGUI, nullptr, false)), "");
    EXPECT_EQ(masks(quarn_method_get_custom_attributes(derivedGUI, nullptr, true)), "4 ");
    // Filtering by a class the method does not carry gives an empty array, not an error.
    EXPECT_EQ(masks(quarn_method_get_custom_attributes(derivedGUI, quarn_corlib().serializableAttributeClass, true)),
              "");
    // Each call hands out new instances.
    QuarnArray* a = quarn_class_get_custom_attributes(f.script, f.display, false);
    QuarnArray* b = quarn_class_get_custom_attributes(f.script, f.display, false);
    EXPECT_NE(a->Data<QuarnObject*>()[0], b->Data<QuarnObject*>()[0]);
}

TEST(QuarnReflection, TypeLookupByQualifiedName)
{
    const TestAssembly& t = GetTestAssembly();
    F();
    // Covers names that resolve and names that must give null. Spaces around the parts, a .dll
    // suffix and the version details do not hinder a match. Array suffixes apply from left to
    // right, so "[][,]" is a two-dimensional array whose elements are one-dimensional arrays.
    struct Case
    {
        const char* name;
        QuarnClass* expected;
    } cases[] = {
        {"Tests.Animal", t.animal},
        {"Tests.Animal, QuarnTests", t.animal},
        {"  Tests.Animal ,QuarnTests.dll , Version=0.0.0.0, Culture=neutral, PublicKeyToken=null", t.animal},
        {"Tests.Outer+Inner, QuarnTests", t.inner},
        {"System.Int32", quarn_corlib().int32Class},
        {"System.Int32[]", quarn_array_class(quarn_corlib().int32Class, 1)},
        {"System.String[][,]", quarn_array_class(quarn_array_class(quarn_corlib().stringClass, 1), 2)},
        {"Tests.Animal, mscorlib", nullptr},
        {"Tests.Animal, NoSuchAssembly", nullptr},
        {"Tests.Animal, ", nullptr},
        {"Tests.Nothing", nullptr},
        {"", nullptr},
        {"Tests.Animal[x]", nullptr},
        {"Tests.Outer+", nullptr},
        {"+Inner", nullptr},
        {"Tests.Animal&", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quarn_class_from_qualified_name(c.name), c.expected) << "'" << c.name << "'";
    EXPECT_EQ(quarn_class_from_qualified_name(nullptr), nullptr);

    // The name is allocated for the caller, who frees it. Feeding it back must lead to the same
    // class, so the writer and the parser have to agree.
    char* q = quarn_class_assembly_qualified_name(t.inner);
    EXPECT_STREQ(q, "Tests.Outer+Inner, QuarnTests, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    EXPECT_EQ(quarn_class_from_qualified_name(q), t.inner);
    quarn_free(q);

    const char* engine = "OrvexEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
    // A name without an assembly gets a comma and the engine's name appended. One that already has
    // an assembly stays as it is, and the comma in "A[], B" is recognised behind the brackets.
    struct Qualify
    {
        const char* in;
        const char* out;
    } qualify[] = {
        {"OrvexEngine.Object",
         "OrvexEngine.Object, OrvexEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null"},
        {"Game.Thing, Game", "Game.Thing, Game"},
        {"A[], B", "A[], B"},
    };
    for (const Qualify& c : qualify)
    {
        char* s = quarn_qualify_type_name(c.in, engine);
        EXPECT_STREQ(s, c.out);
        quarn_free(s);
    }
    EXPECT_EQ(quarn_qualify_type_name("", engine), nullptr);

    // Generic instances come from the classes declared ahead of time.
    const QuarnCorlib& core = quarn_corlib();
    // Must run before the lookup below, which finds existing instances and does not create one: a
    // list of t.inner gives null.
    QuarnClass* ints = quarn_list_class(core.int32Class);
    EXPECT_EQ(quarn_class_find_generic_instance(core.listDefinition, &core.int32Class, 1), ints);
    EXPECT_EQ(quarn_class_find_generic_instance(core.listDefinition, &t.inner, 1), nullptr);
    EXPECT_EQ(quarn_class_find_generic_instance(ints, &core.int32Class, 1), nullptr) << "not a definition";
    EXPECT_EQ(quarn_qualify_type_name(nullptr, engine), nullptr);
}

TEST(QuarnReflection, TypeObjectsThroughTheCoreLibrary)
{
    const Fixture& f = F();
    const QuarnCorlib& core = quarn_corlib();
    QuarnObject* s = quarn_object_new(f.derived);
    const QuarnMethod* getType = quarn_class_method_from_name(core.objectClass, "GetType", 0);
    QuarnObject* type = quarn_invoke(getType, s, nullptr, nullptr);
    // Type objects can be compared by address because the class keeps handing out the same one.
    EXPECT_EQ(type, quarn_class_reflection_object(f.derived)) << "one Type object per class";
    EXPECT_EQ(quarn_class_from_reflection_type(type), f.derived);
    EXPECT_EQ(RaisedClass([] { quarn_object_get_type(nullptr); }), "NullReferenceException");

    // Calls a method of Type by name with the derived class's Type as the target, so the arguments
    // stand for the other side of each question.
    auto call = [&](const char* name, int params, void** args) {
        return quarn_invoke(quarn_class_method_from_name(core.typeClass, name, params), type, args, nullptr);
    };
    void* base[1] = {quarn_class_reflection_object(f.script)};
    // Asks whether a Script can be stored in a DerivedScript variable, which is false; the check
    // with target and argument swapped is true.
    EXPECT_FALSE(*static_cast<bool*>(quarn_object_unbox(call("IsAssignableFrom", 1, base))));
    EXPECT_TRUE(*static_cast<bool*>(quarn_object_unbox(call("IsSubclassOf", 1, base))));
    void* self[1] = {type};
    QuarnObject* baseType = static_cast<QuarnObject*>(base[0]);
    EXPECT_TRUE(*static_cast<bool*>(quarn_object_unbox(quarn_invoke(
        quarn_class_method_from_name(core.typeClass, "IsAssignableFrom", 1), baseType, self, nullptr))));
    char* name = quarn_string_to_utf8(static_cast<QuarnString*>(call("get_FullName", 0, nullptr)));
    EXPECT_STREQ(name, "Tests.DerivedScript");
    quarn_free(name);

    // Type.GetType by name, with and without raising.
    const QuarnMethod* byName = quarn_class_method_from_name(core.typeClass, "GetType", 2);
    bool raise = true;
    // The second slot holds the address of raise, so changing the variable later also changes what
    // the bad lookup passes.
    void* good[2] = {quarn_string_new("Tests.DerivedScript, QuarnTests"), &raise};
    EXPECT_EQ(quarn_invoke(byName, nullptr, good, nullptr), type);
    void* bad[2] = {quarn_string_new("Tests.None"), &raise};
    QuarnException* ex = nullptr;
    quarn_invoke(byName, nullptr, bad, &ex);
    ASSERT_NE(ex, nullptr);
    EXPECT_STREQ(quarn_class_name(ex->klass), "TypeLoadException");
    // Takes effect through the address already stored in bad: the same arguments now give null
    // instead of an exception.
    raise = false;
    EXPECT_EQ(quarn_invoke(byName, nullptr, bad, nullptr), nullptr);

    // GetMethod with flags 52 gives a MethodInfo whose Invoke calls the method.
    int32_t flags = kInstanceFlags;
    void* lookup[2] = {quarn_string_new("Start"), &flags};
    // The lookup starts from the Type of Script, because the derived class does not show its
    // base's private Start.
    QuarnObject* info = quarn_invoke(quarn_class_method_from_name(core.typeClass, "GetMethod", 2),
                                     quarn_class_reflection_object(f.script), lookup, nullptr);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->klass, core.methodInfoClass);
    // The first slot is the object to call on. The second is the argument array, null here because
    // Start takes none.
    void* invokeArgs[2] = {s, nullptr};
    // Invoke is looked up on the parent of the MethodInfo class, which is where it is declared.
    QuarnObject* result = quarn_invoke(quarn_class_method_from_name(core.methodInfoClass->parent, "Invoke", 2), info,
                                       invokeArgs, nullptr);
    // The object is new and its hits are zero, so one call of Start returns 1. A second call would
    // give 2.
    EXPECT_EQ(Unbox(result), 1);
}
