// Property-list values: dictionary order and replacement, numbers read as other types, deep
// copies and equality.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "Platform/Host/HostValue.h"

namespace
{
TEST(HostValue, DictionariesKeepKeyOrderAndReplaceInPlace)
{
    // A default value becomes a dictionary with the first key set on it.
    HostValue d;
    d.SetObjectForKey(HostValue::String("1"), "b");
    d.SetObjectForKey(HostValue::String("2"), "a");
    d.SetObjectForKey(HostValue::String("3"), HostValue::Integer(7));
    // The second "b" replaces the value without moving the key, so the count stays 3 and "b" stays
    // first.
    d.SetObjectForKey(HostValue::String("4"), "b");
    ASSERT_EQ(d.Count(), 3u);
    EXPECT_EQ(d.Keys()[0].Text(), "b");
    EXPECT_EQ(d.ObjectForKey("b")->Text(), "4");
    EXPECT_EQ(d.ObjectForKey(HostValue::Integer(7))->Text(), "3") << "a key of another kind";
    // The string "7" and the integer 7 are different keys.
    EXPECT_EQ(d.ObjectForKey("7"), nullptr);

    HostValue copy = d;
    copy.SetObjectForKey(HostValue::Array(), "a");
    EXPECT_EQ(d.ObjectForKey("a")->Text(), "2") << "copies are deep";
    EXPECT_NE(copy, d);
    // Holds the same pairs in the order a, 7, b, where d has b, a, 7.
    HostValue reordered;
    reordered.SetObjectForKey(HostValue::String("2"), "a");
    reordered.SetObjectForKey(HostValue::String("3"), HostValue::Integer(7));
    reordered.SetObjectForKey(HostValue::String("4"), "b");
    EXPECT_EQ(reordered, d) << "equal dictionaries need not share an order";
}

TEST(HostValue, NumbersReadAsEveryType)
{
    // Narrowing to 32 bits keeps the low half: 0x1'0000'0005 gives 5. Fractions are cut toward
    // zero, so -2.75 gives -2. 1e300 is clamped to the largest 64-bit integer, whose low 32 bits
    // are all ones, hence -1. A string reads as false and zero, even "9".
    const struct
    {
        HostValue number;
        bool b;
        int32_t i;
        int64_t q;
        double d;
    } cases[] = {
        {HostValue::Boolean(true), true, 1, 1, 1.0},
        {HostValue::Integer(0x1'0000'0005LL), true, 5, 0x1'0000'0005LL, 4294967301.0},
        {HostValue::Floating(-2.75), true, -2, -2, -2.75},
        {HostValue::Floating(1e300), true, -1, std::numeric_limits<int64_t>::max(), 1e300},
        {HostValue::String("9"), false, 0, 0, 0.0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.number.BoolValue(), c.b) << c.d;
        EXPECT_EQ(c.number.IntValue(), c.i) << c.d;
        EXPECT_EQ(c.number.IntegerValue(), c.q) << c.d;
        EXPECT_EQ(c.number.DoubleValue(), c.d) << c.d;
    }
    // The type code given at creation is kept, yet the next line shows that it plays no part in
    // equality.
    EXPECT_EQ(HostValue::Integer(1, "s").ObjCType(), "s");
    EXPECT_EQ(HostValue::Integer(3, "i"), HostValue::Floating(3.0)) << "numbers compare by value";
}
} // namespace
