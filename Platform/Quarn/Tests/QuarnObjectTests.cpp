/*
 * Checks the life of managed objects as native code sees it: allocation, constructors, boxing,
 * unboxing and casts. Objects come from the shared test assembly and carry a 16-byte header that
 * starts with the class pointer, which is why several checks work on raw offsets. Allocation and
 * construction are separate steps, so a test can look at an object between them. Managed
 * exceptions arrive as a C++ QuarnExceptionWrapper, which the helper turns into the class that was
 * raised.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Fixes the layout at compile time. Offset 16 is the first byte after the object header, the same
// place where a boxed value starts.
static_assert(offsetof(TestWrapper, instanceID) == 16, "wrapper instance ID at +16");
static_assert(offsetof(TestWrapper, cachedPtr) == 24, "wrapper native pointer at +24");
#pragma GCC diagnostic pop

namespace
{
// Null means that nothing was raised. The parameter is a plain function pointer, so a lambda
// passed here must not capture anything.
QuarnClass* RaisedClass(void (*fn)())
{
    try
    {
        fn();
    }
    catch (const QuarnExceptionWrapper& w)
    {
        return w.GetException()->klass;
    }
    return nullptr;
}

std::string Utf8(QuarnString* s)
{
    char* p = quarn_string_to_utf8(s);
    std::string r = p ? p : "";
    quarn_free(p);
    return r;
}
} // namespace

TEST(QuarnObject, NewIsZeroFilledAndRunsNoConstructor)
{
    const TestAssembly& t = GetTestAssembly();
    auto* dog = reinterpret_cast<TestDog*>(quarn_object_new(t.dog));
    ASSERT_NE(dog, nullptr);
    EXPECT_EQ(dog->klass, t.dog);
    EXPECT_EQ(quarn_object_class(dog), t.dog);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(dog);
    // Starts at 8 because the first eight bytes hold the class pointer; the rest of the header and
    // the fields must be zero.
    for (int i = 8; i < quarn_class_instance_size(t.dog); ++i)
        EXPECT_EQ(bytes[i], 0) << "byte " << i;
    // Animal's constructor sets legs to 4. Zero after this call shows that initialising a Dog does
    // not fall back to its parent's constructor.
    quarn_object_init(dog);
    EXPECT_EQ(dog->legs, 0) << "Dog declares no .ctor of its own";
    auto* animal = reinterpret_cast<TestAnimal*>(quarn_object_new(t.animal));
    quarn_object_init(animal);
    EXPECT_EQ(animal->legs, 4);
}

TEST(QuarnObject, AtomicAllocationOnlyForClassesWithoutReferences)
{
    const TestAssembly& t = GetTestAssembly();
    // The test reads fields of QuarnClass directly, so it initialises the classes itself before
    // looking at them.
    quarn_class_init(t.vec2);
    quarn_class_init(t.holder);
    quarn_class_init(t.wrapper);
    EXPECT_FALSE(t.vec2->hasReferences);
    EXPECT_FALSE(t.wrapper->hasReferences) << "a native pointer is no managed reference";
    EXPECT_TRUE(t.holder->hasReferences);
    // Offsets count from the start of the object, header included, so the eight bytes from 16 to
    // 23 hold no reference.
    EXPECT_EQ(t.holder->referenceOffsets, (std::vector<int32_t>{24, 32}));
}

TEST(QuarnObject, InitCatchReturnsTheConstructorsException)
{
    const TestAssembly& t = GetTestAssembly();
    QuarnObject* obj = quarn_object_new(t.thrower);
    QuarnException* ex = reinterpret_cast<QuarnException*>(1);
    quarn_object_init_catch(obj, &ex);
    ASSERT_NE(ex, nullptr);
    EXPECT_EQ(ex->klass, quarn_corlib().notSupportedExceptionClass);
    EXPECT_THROW(quarn_object_init(obj), QuarnExceptionWrapper);
    // ex still points to the exception from the first call, so null afterwards proves that a
    // successful constructor clears it.
    quarn_object_init_catch(quarn_object_new(t.animal), &ex);
    EXPECT_EQ(ex, nullptr);
}

TEST(QuarnObject, NewOfInterfaceRaisesAndTheNativeEntryGivesNull)
{
    const TestAssembly& t = GetTestAssembly();
    // An interface has no instances. The managed entry reports that with an exception, the native
    // one with null, which it also gives for a null class.
    EXPECT_THROW(quarn_object_new(t.speaker), QuarnExceptionWrapper);
    EXPECT_EQ(quarn_object_new_or_null(t.speaker), nullptr);
    EXPECT_EQ(quarn_object_new_or_null(nullptr), nullptr);
}

TEST(QuarnObject, BoxingRoundTrips)
{
    const TestAssembly& t = GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    int32_t i = -7;
    double d = 2.5;
    bool b = true;
    TestVec2 v{3, 4};
    TestColor color = TestColor::Green;
    // The size is the number of payload bytes to compare, from 1 for a bool to 8 for a double.
    struct Case
    {
        QuarnClass* klass;
        const void* value;
        size_t size;
    } cases[] = {{c.int32Class, &i, 4}, {c.doubleClass, &d, 8}, {c.booleanClass, &b, 1},
                 {t.vec2, &v, sizeof v}, {t.color, &color, 4}};
    for (const Case& k : cases)
    {
        QuarnObject* box = quarn_value_box(k.klass, k.value);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->klass, k.klass);
        // The plain unbox is pure address arithmetic: the value lies right behind the 16-byte
        // header.
        EXPECT_EQ(quarn_object_unbox(box), reinterpret_cast<char*>(box) + 16);
        EXPECT_EQ(std::memcmp(quarn_object_unbox_checked(box, k.klass), k.value, k.size), 0) << k.klass->name;
    }
    QuarnObject* animal = quarn_object_new(t.animal);
    // Boxing takes the address of the value. For a class type the value is the reference, hence
    // the address of the pointer variable.
    EXPECT_EQ(quarn_value_box(t.animal, &animal), animal) << "a reference boxes as itself";
}

TEST(QuarnObject, UnboxChecksTheExactClass)
{
    const TestAssembly& t = GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    int32_t i = 5;
    // Static because the lambdas below cannot capture a local. It is assigned separately so that
    // it gets a fresh box each time the test runs.
    static QuarnObject* box;
    box = quarn_value_box(c.int32Class, &i);
    EXPECT_EQ(RaisedClass([] { quarn_object_unbox_checked(box, quarn_corlib().singleClass); }),
              c.invalidCastExceptionClass);
    // Int32 and UInt32 have the same size, so this shows that the class is compared and not the
    // width.
    EXPECT_EQ(RaisedClass([] { quarn_object_unbox_checked(box, quarn_corlib().uint32Class); }),
              c.invalidCastExceptionClass);
    EXPECT_EQ(RaisedClass([] { quarn_object_unbox_checked(nullptr, quarn_corlib().int32Class); }),
              c.nullReferenceExceptionClass);
    // An enum and its underlying integer unbox as each other.
    TestColor color = TestColor::Red;
    EXPECT_EQ(*static_cast<int32_t*>(quarn_object_unbox_checked(quarn_value_box(t.color, &color), c.int32Class)), 1);
    try
    {
        quarn_object_unbox_checked(box, c.singleClass);
    }
    catch (const QuarnExceptionWrapper& w)
    {
        EXPECT_EQ(Utf8(w.GetException()->message), "Unable to cast object of type 'System.Int32' to type 'System.Single'.");
    }
}

TEST(QuarnObject, InstanceTestsAndCasts)
{
    const TestAssembly& t = GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    QuarnObject* dog = quarn_object_new(t.dog);
    QuarnObject* animal = quarn_object_new(t.animal);
    EXPECT_EQ(quarn_object_is_instance(dog, t.animal), dog);
    EXPECT_EQ(quarn_object_is_instance(dog, t.speaker), dog);
    EXPECT_EQ(quarn_object_is_instance(dog, c.objectClass), dog);
    EXPECT_EQ(quarn_object_is_instance(animal, t.dog), nullptr);
    EXPECT_EQ(quarn_object_is_instance(animal, t.speaker), nullptr);
    EXPECT_EQ(quarn_object_is_instance(nullptr, t.animal), nullptr);
    // Null passes a cast, whereas unboxing null raises a NullReferenceException.
    EXPECT_EQ(quarn_object_cast_checked(nullptr, t.dog), nullptr);
    EXPECT_THROW(quarn_object_cast_checked(animal, t.dog), QuarnExceptionWrapper);
}
