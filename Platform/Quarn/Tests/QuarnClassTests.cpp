/*
 * Checks class metadata against the classes of the shared test assembly and the core library:
 * lookup, properties, fields, methods, assignability, arrays, type objects, generics and the
 * declaration check. Declared classes and static values outlive a test, so the test that writes a
 * static puts it back, and classes declared here are kept in function-local statics so that a
 * repeated run in one process does not declare them again. Failed lookups are expected to return
 * null, not to raise.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"
#include "Platform/Quarn/Tests/QuarnTestHelpers.h"

namespace
{
std::string TypeName(const QuarnType* type)
{
    // The caller owns the returned buffer, so the text is copied into a std::string before the
    // buffer is freed. A null name becomes an empty string.
    char* n = quarn_type_name(type);
    std::string s = n ? n : "";
    quarn_free(n);
    return s;
}
} // namespace

TEST(QuarnClass, LookupByNameAndNesting)
{
    const TestAssembly& t = GetTestAssembly();
    EXPECT_EQ(quarn_class_from_name(t.image, "Tests", "Dog"), t.dog);
    // A miss gives null whichever part fails to match: the name, the namespace or the image.
    EXPECT_EQ(quarn_class_from_name(t.image, "Tests", "Cat"), nullptr);
    EXPECT_EQ(quarn_class_from_name(t.image, "Other", "Dog"), nullptr);
    EXPECT_EQ(quarn_class_from_name(quarn_corlib_image(), "Tests", "Dog"), nullptr);
    // Lookup writes nesting with a slash, while the type name below uses a plus sign. The inner
    // name alone finds nothing, so a nested class is reached only through its outer one.
    EXPECT_EQ(quarn_class_from_name(t.image, "Tests", "Outer/Inner"), t.inner);
    EXPECT_EQ(quarn_class_from_name(t.image, "Tests", "Inner"), nullptr);
    EXPECT_EQ(quarn_class_declaring_class(t.inner), t.outer);
    EXPECT_EQ(TypeName(quarn_class_type(t.inner)), "Tests.Outer+Inner");
    EXPECT_EQ(quarn_class_from_name(quarn_corlib_image(), "System", "Int32"), quarn_corlib().int32Class);
    EXPECT_STREQ(quarn_image_name(quarn_corlib_image()), "mscorlib.dll");
}

TEST(QuarnClass, Properties)
{
    const TestAssembly& t = GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    EXPECT_STREQ(quarn_class_name(t.dog), "Dog");
    EXPECT_STREQ(quarn_class_namespace(t.dog), "Tests");
    EXPECT_STREQ(quarn_class_assembly_name(t.dog), "QuarnTests");
    EXPECT_EQ(quarn_class_parent(t.dog), t.animal);
    EXPECT_EQ(quarn_class_parent(t.animal), c.objectClass);
    // The root class ends the parent chain with null, so a walk upwards can stop there.
    EXPECT_EQ(quarn_class_parent(c.objectClass), nullptr);
    EXPECT_EQ(quarn_class_image(t.dog), t.image);
    EXPECT_TRUE(quarn_class_is_interface(t.speaker));
    // An interface counts as abstract as well, so code that looks for concrete classes needs only
    // the one test.
    EXPECT_TRUE(quarn_class_is_abstract(t.speaker));
    EXPECT_FALSE(quarn_class_is_abstract(t.dog));
    EXPECT_TRUE(quarn_class_is_value_type(t.vec2));
    EXPECT_FALSE(quarn_class_is_enum(t.vec2));
    EXPECT_TRUE(quarn_class_is_enum(t.color));
    EXPECT_EQ(quarn_type_kind(quarn_class_enum_base_type(t.color)), kQuarnTypeI4);
    EXPECT_EQ(quarn_class_enum_base_type(t.dog), nullptr);
    EXPECT_EQ(quarn_class_instance_size(t.dog), static_cast<int32_t>(sizeof(TestDog)));
    // The size is that of the boxed form: 16 bytes of header plus two 4-byte floats gives 24. As
    // an array element the same type takes 8.
    EXPECT_EQ(quarn_class_instance_size(t.vec2), 24);
    EXPECT_TRUE(quarn_class_has_attribute(t.animal, t.attribute));
    // The query also answers for the core attribute class, so it is not limited to the exact class
    // t.attribute.
    EXPECT_TRUE(quarn_class_has_attribute(t.animal, c.attributeClass));
    // Dog derives from Animal, yet the attribute on Animal is not reported for it.
    EXPECT_FALSE(quarn_class_has_attribute(t.dog, t.attribute));
    EXPECT_EQ(quarn_type_kind(quarn_class_type(t.dog)), kQuarnTypeClass);
    EXPECT_EQ(quarn_type_kind(quarn_class_type(t.vec2)), kQuarnTypeValueType);
    EXPECT_EQ(quarn_type_kind(quarn_class_type(c.stringClass)), kQuarnTypeString);
    EXPECT_EQ(quarn_type_kind(quarn_class_type(c.objectClass)), kQuarnTypeObject);
}

TEST(QuarnClass, FieldsInDeclarationOrderWithHeaderInclusiveOffsets)
{
    const TestAssembly& t = GetTestAssembly();
    // Offsets count from the start of the object, so the first field sits at 16, after the header.
    // In Animal the 4-byte legs ends at 20 and the name reference is aligned up to 24. Dog
    // continues where its parent ends: friendRef at 32 takes 8 bytes, so weight starts at 40.
    struct Expected
    {
        QuarnClass* klass;
        const char* name;
        int32_t offset;
        int kind;
    } expected[] = {{t.animal, "legs", 16, kQuarnTypeI4},      {t.animal, "name", 24, kQuarnTypeString},
                    {t.animal, "friendRef", 32, kQuarnTypeClass}, {t.dog, "weight", 40, kQuarnTypeR4},
                    {t.dog, "tricks", 44, kQuarnTypeI4},        {t.vec2, "x", 16, kQuarnTypeR4},
                    {t.vec2, "y", 20, kQuarnTypeR4},            {t.holder, "position", 16, kQuarnTypeValueType},
                    {t.holder, "items", 32, kQuarnTypeSzArray}};
    for (const Expected& e : expected)
    {
        QuarnField* f = quarn_class_field_by_name(e.klass, e.name);
        // An assertion, not an expectation, because the lines below pass the field on and must not
        // get null.
        ASSERT_NE(f, nullptr) << e.name;
        EXPECT_EQ(quarn_field_offset(f), e.offset) << e.name;
        EXPECT_EQ(quarn_type_kind(quarn_field_type(f)), e.kind) << e.name;
    }
    // The iterator starts as null and each call moves it on. It belongs to one walk over one
    // class, and a null field ends the walk.
    void* iter = nullptr;
    std::vector<std::string> names;
    while (QuarnField* f = quarn_class_next_field(t.animal, &iter))
        names.push_back(quarn_field_name(f));
    EXPECT_EQ(names, (std::vector<std::string>{"legs", "name", "friendRef"}));
    // Lookup by name climbs to the parent class, but the field still names the class that declares
    // it.
    EXPECT_EQ(quarn_field_parent(quarn_class_field_by_name(t.dog, "legs")), t.animal) << "found in the base";
    EXPECT_EQ(quarn_class_field_by_name(t.dog, "nothing"), nullptr);
    QuarnField* friendRef = quarn_class_field_by_name(t.animal, "friendRef");
    // The whole flag word is compared, so an extra flag on the field would fail here too.
    EXPECT_EQ(quarn_field_flags(friendRef), kQuarnFieldPrivate | kQuarnFieldNotSerialized);
    EXPECT_EQ(quarn_class_from_type(quarn_field_type(friendRef)), t.animal);
    EXPECT_TRUE(quarn_field_has_attribute(quarn_class_field_by_name(t.animal, "legs"), t.attribute));
    EXPECT_FALSE(quarn_field_has_attribute(friendRef, t.attribute));
}

TEST(QuarnClass, StaticFieldsAndTheStaticConstructorRunOnce)
{
    const TestAssembly& t = GetTestAssembly();
    QuarnField* counter = quarn_class_field_by_name(t.holder, "s_Counter");
    ASSERT_NE(counter, nullptr);
    EXPECT_TRUE(quarn_field_flags(counter) & kQuarnFieldStatic);
    // Another test may have run the constructor already, so the check does not depend on which of
    // these calls is the first. The value has to be 1 either way.
    quarn_run_class_constructor(t.holder);
    quarn_run_class_constructor(t.holder);
    int32_t value = 0;
    // The value is copied into the caller's variable, which must have the field's exact type, here
    // int32_t.
    quarn_field_static_get_value(counter, &value);
    EXPECT_EQ(value, 1);
    value = 41;
    quarn_field_static_set_value(counter, &value);
    // Reading through the typed view shows that the field calls and the native struct share the
    // same storage.
    EXPECT_EQ(QuarnStatics<TestStatics>(t.holder)->counter, 41);
    // The statics last as long as the process, so 1 is put back for a later run of this test,
    // which reads the counter before writing it.
    QuarnStatics<TestStatics>(t.holder)->counter = 1;
}

TEST(QuarnClass, MethodsWithParameterAndReturnTypes)
{
    const TestAssembly& t = GetTestAssembly();
    // A parameter count of -1 accepts an overload with any number of parameters. With Add, which
    // also has a form with three, it picks the one with two because that was declared first.
    const QuarnMethod* describe = quarn_class_method_from_name(t.animal, "Describe", -1);
    ASSERT_NE(describe, nullptr);
    EXPECT_EQ(quarn_method_param_count(describe), 2u);
    EXPECT_EQ(quarn_type_kind(quarn_method_param_type(describe, 0)), kQuarnTypeString);
    EXPECT_EQ(quarn_type_kind(quarn_method_param_type(describe, 1)), kQuarnTypeI4);
    // Describe has two parameters, so index 2 is one past the end and gives null.
    EXPECT_EQ(quarn_method_param_type(describe, 2), nullptr);
    EXPECT_EQ(quarn_type_kind(quarn_method_return_type(describe)), kQuarnTypeString);
    EXPECT_TRUE(quarn_method_is_instance(describe));
    EXPECT_TRUE(quarn_method_has_attribute(describe, t.attribute));
    EXPECT_EQ(quarn_method_class(describe), t.animal);

    const QuarnMethod* add3 = quarn_class_method_from_name(t.animal, "Add", 3);
    ASSERT_NE(add3, nullptr);
    EXPECT_FALSE(quarn_method_is_instance(add3));
    EXPECT_EQ(quarn_type_kind(quarn_method_return_type(add3)), kQuarnTypeVoid);
    EXPECT_EQ(quarn_method_param_count(quarn_class_method_from_name(t.animal, "Add", -1)), 2u) << "first declared";

    const QuarnMethod* addTrick = quarn_class_method_from_name(t.dog, "AddTrick", 1);
    ASSERT_NE(addTrick, nullptr);
    // Passing by reference is a property of the type, not of the method, and shows up in the type
    // name as a trailing ampersand.
    EXPECT_TRUE(quarn_type_is_byref(quarn_method_param_type(addTrick, 0)));
    EXPECT_EQ(TypeName(quarn_method_param_type(addTrick, 0)), "System.Int32&");
    EXPECT_TRUE(quarn_method_is_generic_definition(quarn_class_method_from_name(t.animal, "Generic", 0)));
    // GetLegs is not found through Dog. Method lookup does not climb to the parent, unlike the
    // field lookup, so a caller has to walk the parents itself.
    EXPECT_EQ(quarn_class_method_from_name(t.dog, "GetLegs", 0), nullptr) << "declared methods only";
}

TEST(QuarnClass, SubclassAndAssignability)
{
    const TestAssembly& t = GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    // The last argument decides whether interfaces count: Dog is a subclass of the speaker
    // interface with true and not with false. A class counts as a subclass of itself.
    EXPECT_TRUE(quarn_class_is_subclass_of(t.dog, t.animal, false));
    EXPECT_TRUE(quarn_class_is_subclass_of(t.dog, t.dog, false));
    EXPECT_FALSE(quarn_class_is_subclass_of(t.animal, t.dog, true));
    EXPECT_TRUE(quarn_class_is_subclass_of(t.dog, t.speaker, true));
    EXPECT_FALSE(quarn_class_is_subclass_of(t.dog, t.speaker, false));
    // This query follows the parent chain alone, so an interface that Dog implements is not a
    // match, while an enum does reach the core enum class.
    EXPECT_FALSE(quarn_class_has_parent(t.dog, t.speaker));
    EXPECT_TRUE(quarn_class_has_parent(t.color, c.enumClass));

    // Each row asks whether a source value fits a target variable. Arrays of references follow
    // their elements, so a string array fits an object array. An int array does not, because its
    // elements are stored as plain values and not as references. A Color array fits an int array
    // because the enum's base type is a 4-byte integer, and arrays of different rank do not fit
    // each other.
    struct Case
    {
        QuarnClass* target;
        QuarnClass* source;
        bool assignable;
    } cases[] = {
        {t.animal, t.dog, true},
        {t.dog, t.animal, false},
        {c.objectClass, t.vec2, true},
        {c.valueTypeClass, t.vec2, true},
        {t.speaker, t.dog, true},
        {quarn_array_class(c.objectClass, 1), quarn_array_class(c.stringClass, 1), true},
        {quarn_array_class(t.animal, 1), quarn_array_class(t.dog, 1), true},
        {quarn_array_class(t.dog, 1), quarn_array_class(t.animal, 1), false},
        {quarn_array_class(c.objectClass, 1), quarn_array_class(c.int32Class, 1), false},
        {quarn_array_class(c.int32Class, 1), quarn_array_class(t.color, 1), true},
        {quarn_array_class(c.objectClass, 2), quarn_array_class(c.stringClass, 1), false},
        {c.arrayClass, quarn_array_class(c.int32Class, 1), true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(quarn_class_is_assignable_from(k.target, k.source), k.assignable)
            << k.target->name << " <- " << k.source->name;
}

TEST(QuarnClass, ArrayClassesPerElementAndRank)
{
    const QuarnCorlib& c = quarn_corlib();
    const TestAssembly& t = GetTestAssembly();
    QuarnClass* ints = quarn_array_class(c.int32Class, 1);
    // One class exists per element and rank, so array classes can be compared by pointer.
    EXPECT_EQ(quarn_array_class(c.int32Class, 1), ints);
    QuarnClass* grid = quarn_array_class(c.int32Class, 2);
    EXPECT_NE(grid, ints);
    EXPECT_EQ(quarn_class_rank(grid), 2u);
    // Rank 1 has a type kind of its own. Higher ranks use the general array kind, with one comma
    // fewer than the rank in the name: rank 2 gives [,].
    EXPECT_EQ(quarn_type_kind(quarn_class_type(ints)), kQuarnTypeSzArray);
    EXPECT_EQ(quarn_type_kind(quarn_class_type(grid)), kQuarnTypeArray);
    EXPECT_EQ(TypeName(quarn_class_type(ints)), "System.Int32[]");
    EXPECT_EQ(TypeName(quarn_class_type(grid)), "System.Int32[,]");
    EXPECT_EQ(quarn_class_element_class(ints), c.int32Class);
    // For an array type this gives the element class, and for an ordinary class the class itself.
    EXPECT_EQ(quarn_type_class_or_element_class(quarn_class_type(ints)), c.int32Class);
    EXPECT_EQ(quarn_type_class_or_element_class(quarn_class_type(t.dog)), t.dog);
    EXPECT_EQ(quarn_array_element_size(ints), 4);
    // Elements of a value type are stored without the header: 24 - 16 = 8 bytes for the two
    // floats. The 8 for Dog below is the size of a reference, not of the object.
    EXPECT_EQ(quarn_array_element_size(quarn_array_class(t.vec2, 1)), 8);
    EXPECT_EQ(quarn_array_element_size(quarn_array_class(t.dog, 1)), 8);
    EXPECT_EQ(quarn_class_array_element_size(c.doubleClass), 8);
    EXPECT_EQ(quarn_class_array_element_size(c.byteClass), 1);
    // A null element class and a rank of 0 are answered with null, so callers must check the
    // result before using it.
    EXPECT_EQ(quarn_array_class(nullptr, 1), nullptr);
    EXPECT_EQ(quarn_array_class(c.int32Class, 0), nullptr);
}

TEST(QuarnClass, ReflectionTypeObjectsAreCachedAndMapBack)
{
    const TestAssembly& t = GetTestAssembly();
    QuarnObject* type = quarn_type_reflection_object(quarn_class_type(t.dog));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(quarn_type_reflection_object(quarn_class_type(t.dog)), type);
    EXPECT_EQ(type->klass, quarn_corlib().typeClass);
    EXPECT_EQ(quarn_class_from_reflection_type(type), t.dog);
    EXPECT_EQ(quarn_class_from_reflection_type(nullptr), nullptr);
    // A Dog instance is a valid object but not a type object, and the mapping back gives null for
    // it.
    EXPECT_EQ(quarn_class_from_reflection_type(quarn_object_new(t.dog)), nullptr);
    EXPECT_EQ(quarn_type_reflection_object(nullptr), nullptr);
    // The object is read without the lock after its first use: a collection must not take it.
    quarn_gc_collect();
    EXPECT_EQ(quarn_type_reflection_object(quarn_class_type(t.dog)), type);
    EXPECT_EQ(quarn_class_from_reflection_type(type), t.dog);
}

namespace
{
struct FreshMark : QuarnObject
{
};
} // namespace

TEST(QuarnClass, ReflectionTypeObjectIsOneObjectAcrossThreads)
{
    // A class no test asked for yet, so that the first uses race for its object.
    static QuarnClass* fresh = QuarnDeclareClass<FreshMark>(GetTestAssembly().image, "Tests", "FreshTypeObjectMark");
    // Each thread writes only its own slot, so the array needs no lock.
    QuarnObject* seen[4] = {};
    RunThreadsWhileParked(4, [&](int i) {
        // A thread has to be attached to the domain while it calls the runtime, and it detaches
        // itself before it ends.
        QuarnThread* attached = quarn_thread_attach(quarn_domain_current());
        seen[i] = quarn_type_reflection_object(quarn_class_type(fresh));
        quarn_thread_detach(attached);
    });
    ASSERT_NE(seen[0], nullptr);
    for (QuarnObject* each : seen)
        EXPECT_EQ(each, seen[0]);
}

namespace
{
// Gives the native layout of an instance. The open definition takes its size from it, and the
// inflated class takes its field offsets.
struct TestList : QuarnObject
{
    QuarnArray* items;
    int32_t size;
};
} // namespace

TEST(QuarnClass, GenericDefinitionsAndInflatedInstances)
{
    GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    QuarnImage* image = quarn_assembly_image(quarn_register_assembly("QuarnGenerics.dll"));
    // The definition has to be declared first, because the inflated class refers to it. Both carry
    // the same name in the same image.
    static QuarnClass* definition =
        QuarnDeclareClassRaw(image, "Tests", "List`1", nullptr, kQuarnShapeReference, sizeof(TestList)).GenericDefinition();
    static QuarnClass* ints =
        QuarnDeclareClass<TestList>(image, "Tests", "List`1")
            .Inflated(definition, {c.int32Class})
            .Field("_items", QUARN_OFFSETOF(TestList, items), QuarnTypeRefOfClass(quarn_array_class(c.int32Class, 1)))
            .Field("_size", &TestList::size);
    EXPECT_TRUE(quarn_class_is_generic_definition(definition));
    EXPECT_FALSE(quarn_class_is_inflated(definition));
    EXPECT_TRUE(quarn_class_is_inflated(ints));
    EXPECT_FALSE(quarn_class_is_generic_definition(ints));
    EXPECT_EQ(quarn_class_generic_definition(ints), definition);
    EXPECT_STREQ(quarn_class_name(ints), "List`1");
    // Lookup by name finds the open definition although the inflated class has the same name, so
    // code that wants List of Int32 must keep its pointer.
    EXPECT_EQ(quarn_class_from_name(image, "Tests", "List`1"), definition);
    EXPECT_EQ(quarn_type_kind(quarn_class_type(ints)), kQuarnTypeGenericInst);
    // The type arguments appear in the type name but not in the class name, which stays the same
    // for definition and instance.
    EXPECT_EQ(TypeName(quarn_class_type(ints)), "Tests.List`1[System.Int32]");
    EXPECT_EQ(quarn_object_new_or_null(definition), nullptr) << "an open definition has no instances";
    auto* list = reinterpret_cast<TestList*>(quarn_object_new(ints));
    ASSERT_NE(list, nullptr);
    void* iter = nullptr;
    // Steps over _items, so that the next call on the same iterator gives the second field.
    quarn_class_next_field(ints, &iter);
    EXPECT_STREQ(quarn_field_name(quarn_class_next_field(ints, &iter)), "_size");
}

namespace
{
// Deliberately has no runtime class. Broken uses it as a field type, which is what the declaration
// check has to find.
struct Undeclared
{
    int32_t v;
};
struct Broken : QuarnObject
{
    Undeclared value;
};
} // namespace

TEST(QuarnClass, DeclarationCheckFindsUndeclaredTypes)
{
    GetTestAssembly();
    // Static, so that a repeated run in one process keeps the first result. Broken stays declared
    // after the first run, and a fresh count would then be 1 instead of 0.
    static const int before = quarn_check_declarations();
    EXPECT_EQ(before, 0) << "every test declaration names declared classes";
    static QuarnClass* broken =
        QuarnDeclareClass<Broken>(quarn_assembly_image(quarn_register_assembly("QuarnBroken.dll")), "Tests", "Broken")
            .Field("value", &Broken::value);
    ASSERT_NE(broken, nullptr);
    // The one problem is the type of Broken's single field. Declaring the class succeeds, and the
    // mismatch shows up only when the check runs.
    EXPECT_EQ(quarn_check_declarations(), 1);
}
