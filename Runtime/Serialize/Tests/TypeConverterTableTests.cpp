/*
 * Checks two lookup tables: converters found by a pair of type names, and former field names found
 * by type and current name. The fixture fills the shared converter table before each of its tests
 * and clears it afterwards. Its Convert helper looks up a pair, runs the converter on bytes placed
 * in a small stream, and returns the result for comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeConverterTable.h"

namespace
{
class TypeConverterTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterAllTypeConverters(); }
    void TearDown() override { ClearTypeConverters(); }

    /// Runs the converter over the stored bytes placed at offset 8 of a small stream.
    template <class Wanted>
    Wanted Convert(const char* stored, const char* wanted, const void* bytes, size_t size, bool swap = false)
    {
        TypeConverterFunction function = FindTypeConverter(stored, wanted);
        EXPECT_NE(function, nullptr) << stored << " -> " << wanted;
        Wanted result;
        // A converter that writes nothing or too few bytes leaves 0x5A in the result, where a
        // zeroed result might match by luck.
        std::memset(&result, 0x5A, sizeof(result));
        if (!function)
            return result;
        uint8_t stream[32] = {};
        // The content begins at 8, so a converter that ignored the field position set below would
        // read zeros. At most 24 bytes fit after that offset.
        std::memcpy(stream + 8, bytes, size);
        MemoryCacheReader source(stream, sizeof(stream));
        SafeBinaryReader reader(swap ? uint32_t(kSwapEndianess) : 0u);
        reader.GetCachedReader().Attach(&source, 0, sizeof(stream));
        reader.SetCurrentFieldPosition(8);
        EXPECT_TRUE(function(&result, reader));
        reader.GetCachedReader().Detach();
        return result;
    }
};
} // namespace

TEST_F(TypeConverterTest, TableHoldsTheSeventyFivePairs)
{
    EXPECT_EQ(GetTypeConverterCount(), 75);
    EXPECT_NE(FindTypeConverter("bool", "SInt64"), nullptr);
    EXPECT_NE(FindTypeConverter("int", "int"), nullptr);
    // A stored SInt64 has no converter: the field keeps its default.
    EXPECT_EQ(FindTypeConverter("SInt64", "int"), nullptr);
    EXPECT_EQ(FindTypeConverter("float", "int"), nullptr);
    // TearDown clears the table a second time after this, so clearing an empty table has to work.
    ClearTypeConverters();
    EXPECT_EQ(FindTypeConverter("int", "float"), nullptr);
}

TEST_F(TypeConverterTest, IntegersExtendByTheStoredSignednessAndTruncate)
{
    const int32_t i32 = 0x12345678;
    const int8_t minusOne = -1;
    const uint8_t u255 = 255;
    const int16_t minusTwo = -2;
    const uint64_t big = 0x1122334455667780ull;
    const uint16_t zero = 0;
    const uint8_t boolByte = 7;
    EXPECT_EQ(Convert<uint8_t>("int", "UInt8", &i32, 4), 0x78);
    EXPECT_EQ(Convert<int32_t>("SInt8", "int", &minusOne, 1), -1);
    // Extension follows the stored type: -1 as SInt8 fills the upper bits with ones even though
    // the wanted type is unsigned.
    EXPECT_EQ(Convert<uint32_t>("SInt8", "unsigned int", &minusOne, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Convert<int32_t>("UInt8", "int", &u255, 1), 255);
    EXPECT_EQ(Convert<uint64_t>("SInt16", "UInt64", &minusTwo, 2), 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(Convert<int8_t>("UInt64", "SInt8", &big, 8), int8_t(-128));
    EXPECT_EQ(Convert<int64_t>("unsigned int", "SInt64", &i32, 4), 0x12345678);
    EXPECT_EQ(Convert<bool>("int", "bool", &i32, 4), true);
    EXPECT_EQ(Convert<bool>("UInt16", "bool", &zero, 2), false);
    // A stored bool is taken as its raw byte, so 7 stays 7 and is not reduced to 1.
    EXPECT_EQ(Convert<int16_t>("bool", "SInt16", &boolByte, 1), 7);
}

TEST_F(TypeConverterTest, FloatsAndSwappedData)
{
    const float f = 1.5f;
    const double d = -0.125;
    const double huge = 1e300;
    const int32_t i = -7;
    EXPECT_EQ(Convert<double>("float", "double", &f, 4), 1.5);
    EXPECT_EQ(Convert<float>("double", "float", &d, 8), -0.125f);
    EXPECT_TRUE(std::isinf(Convert<float>("double", "float", &huge, 8)));
    EXPECT_EQ(Convert<float>("int", "float", &i, 4), -7.0f);
    const uint8_t bigEndian[4] = {0, 0, 1, 2};
    EXPECT_EQ(Convert<int32_t>("int", "int", bigEndian, 4, true), 0x102);
    // The stored bytes are swapped at their full width and then narrowed: 00 00 01 02 gives
    // 0x00000102, whose low half is 0x0102.
    EXPECT_EQ(Convert<uint16_t>("int", "UInt16", bigEndian, 4, true), 0x102);
}

TEST(FieldRenameTable, FormerNamesAreFoundByTypeAndCurrentName)
{
    RegisterFieldRename("TestCamera", "is ortho graphic", "orthographic");
    RegisterFieldRename("TestCamera", "is ortho graphic", "orthographic"); // no change
    RegisterFieldRename("TestCamera", "m_Ortho", "orthographic");
    const FieldNameSet* names = FindFieldRenames("TestCamera", "orthographic");
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->size(), 2u);
    std::string copy = "is ortho graphic"; // found by content, not by pointer
    EXPECT_EQ(names->count(copy.c_str()), 1u);
    // The former name is an entry in the set, not a key, so looking it up as a current name finds
    // nothing.
    EXPECT_EQ(FindFieldRenames("TestCamera", "is ortho graphic"), nullptr);
    EXPECT_EQ(FindFieldRenames("TestLight", "orthographic"), nullptr);
}
