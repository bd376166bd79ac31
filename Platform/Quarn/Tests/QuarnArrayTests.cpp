/*
 * Creates managed arrays through the runtime's C functions and checks the raw memory they return,
 * then feeds the same functions bad lengths, indexes and elements. Failing calls go through one
 * helper that turns a thrown managed exception into its class, which is compared by pointer with
 * the corlib class expected. Each test first obtains the shared test assembly, before it asks for
 * any class.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"

namespace
{
// Gives the class of the managed exception fn throws, or null when fn returns normally, so a
// missing exception fails the comparison. The plain function pointer accepts only lambdas without
// captures.
QuarnClass* Raised(void (*fn)())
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
} // namespace

TEST(QuarnArray, LayoutAndZeroFill)
{
    const TestAssembly& t = GetTestAssembly();
    QuarnArray* a = quarn_array_new(t.vec2, 5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->klass, quarn_array_class(t.vec2, 1));
    int32_t length;
    std::memcpy(&length, reinterpret_cast<char*>(a) + 24, 4);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(a->GetData(), reinterpret_cast<char*>(a) + 32);
    // A vec2 element takes 8 bytes, so five of them fill 40.
    for (int i = 0; i < 5 * 8; ++i)
        EXPECT_EQ(static_cast<unsigned char*>(a->GetData())[i], 0);
    // The stride comes from the caller, not from the array's class: 32 + 3 * 12 = 68.
    EXPECT_EQ(quarn_array_element_address(a, 12, 3), reinterpret_cast<char*>(a) + 68);
    EXPECT_EQ(quarn_array_length(nullptr), 0);
    QuarnArray* empty = quarn_array_new(quarn_corlib().int32Class, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(quarn_array_length(empty), 0);
}

TEST(QuarnArray, BadLengthsRaiseOverflow)
{
    GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    EXPECT_EQ(Raised([] { quarn_array_new(quarn_corlib().int32Class, -1); }), c.overflowExceptionClass);
    // The count fits an int32_t, but at 8 bytes per element the data would need nearly 16 GiB.
    EXPECT_EQ(Raised([] { quarn_array_new(quarn_corlib().doubleClass, 0x7FFFFFFF); }), c.overflowExceptionClass);
    EXPECT_EQ(Raised([] {
                  const int32_t lengths[] = {4, -2};
                  quarn_array_new_full(quarn_array_class(quarn_corlib().int32Class, 2), lengths, nullptr);
              }),
              c.overflowExceptionClass);
    EXPECT_EQ(Raised([] {
                  // Each length is valid alone, but their product is 2^32, which a 32-bit
                  // multiplication would wrap to 0.
                  const int32_t lengths[] = {0x10000, 0x10000};
                  quarn_array_new_full(quarn_array_class(quarn_corlib().int32Class, 2), lengths, nullptr);
              }),
              c.overflowExceptionClass);
}

TEST(QuarnArray, MultiRankKeepsBoundsBehindTheElements)
{
    GetTestAssembly();
    const int32_t lengths[] = {3, 4};
    const int32_t lower[] = {1, 0};
    QuarnArray* grid = quarn_array_new_full(quarn_array_class(quarn_corlib().int32Class, 2), lengths, lower);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->length, 12);
    ASSERT_NE(grid->bounds, nullptr);
    // The twelve 4-byte elements end at 32 + 48 = 80. The bounds may start there or later, which
    // leaves room for padding.
    EXPECT_GE(reinterpret_cast<char*>(grid->bounds), reinterpret_cast<char*>(grid) + 32 + 12 * 4);
    EXPECT_EQ(grid->bounds[0].length, 3);
    EXPECT_EQ(grid->bounds[0].lowerBound, 1);
    EXPECT_EQ(grid->bounds[1].length, 4);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(grid->Data<int32_t>()[i], 0);
}

TEST(QuarnArray, IndexAndCovarianceChecks)
{
    const TestAssembly& t = GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    // Static so that the captureless lambdas below can name it.
    static QuarnArray* animals;
    animals = quarn_array_new(t.animal, 2);
    quarn_array_check_index(animals, 1);
    EXPECT_EQ(Raised([] { quarn_array_check_index(animals, 2); }), c.indexOutOfRangeExceptionClass);
    EXPECT_EQ(Raised([] { quarn_array_check_index(animals, -1); }), c.indexOutOfRangeExceptionClass);
    EXPECT_EQ(Raised([] { quarn_array_check_index(nullptr, 0); }), c.nullReferenceExceptionClass);
    QuarnObject* dog = quarn_object_new(t.dog);
    quarn_array_set_ref_checked(animals, 0, dog);
    EXPECT_EQ(animals->Data<QuarnObject*>()[0], dog);
    EXPECT_EQ(Raised([] { quarn_array_set_ref_checked(animals, 1, quarn_string_new("no")); }),
              c.arrayTypeMismatchExceptionClass);
    // The refused store must leave the slot as it was, still null.
    EXPECT_EQ(animals->Data<QuarnObject*>()[1], nullptr);
}
