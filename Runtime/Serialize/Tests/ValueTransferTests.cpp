// The packed colour, the byte array and the spherical-harmonics probe through every reader.
#include <gtest/gtest.h>

#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/TypeConverterTable.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

namespace
{
struct ColorHolder
{
    ColorRGBA32 color;
    template <class T> void Transfer(T& transfer) { transfer.Transfer(color, "color"); }
    void Reset() {}
};
// Carries the type name of the real colour but declares no member, so a tree made from it has a
// matching node with nothing below it.
struct WithoutRGBA
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class T> void Transfer(T&) {}
};
struct StoredWithoutRGBA
{
    WithoutRGBA color;
    template <class T> void Transfer(T& transfer) { transfer.Transfer(color, "color"); }
};

struct BytesHolder
{
    dynamic_array<uint8_t> bytes; // under the DynamicArray label
    template <class T> void Transfer(T& transfer) { transfer.Transfer(bytes, "bytes"); }
    void Reset() {}
};
/// The same array stored with 32-bit elements.
struct StoredIntArray
{
    // The field name must equal the one in BytesHolder, because safe reading finds fields by name.
    dynamic_array<int32_t> bytes;
    template <class T> void Transfer(T& transfer) { transfer.Transfer(bytes, "bytes"); }
};

struct ProbeHolder
{
    SphericalHarmonicsL2 probe;
    template <class T> void Transfer(T& transfer) { transfer.Transfer(probe, "probe"); }
    void Reset() {}
};

/// A reader whose objects allocate under the given label.
template <class Reader, class T> bool ReadWithLabel(const Bytes& bytes, T& value, MemLabelIdentifier label)
{
    // Reading succeeds only if the reader has not failed and has also consumed every byte, so a
    // value that reads too little is caught as well. The failure state is fetched before Detach
    // ends the use of the source.
    MemoryCacheReader source(bytes.data(), bytes.size());
    Reader reader(0, label);
    reader.GetCachedReader().Attach(&source, 0, bytes.size());
    value.Transfer(reader);
    const bool failed = reader.GetCachedReader().HasFailed();
    return reader.GetCachedReader().Detach() == bytes.size() && !failed;
}
} // namespace

TEST(PackedColorTransfer, StoredBytesReadAsRedGreenBlueAlphaInBothByteOrders)
{
    const Bytes stored = {10, 20, 30, 40};
    ColorHolder native, swapped;
    ASSERT_TRUE(Read<StreamedBinaryReader>(stored, native));
    ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(stored, swapped));
    EXPECT_EQ(native.color, ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(swapped.color, ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(Write<SwappedWriter>(native), stored) << "written in the same order for the other byte order";

    ColorHolder holder;
    const TypeTree tree = TreeOf(holder, "Holder");
    EXPECT_EQ(tree.GetNode(1).m_Version, 2) << "ColorRGBA declares version 2";
    ColorHolder safe;
    ASSERT_TRUE(SafeRead(tree, stored, safe));
    EXPECT_EQ(safe.color, ColorRGBA32(10, 20, 30, 40));
}

TEST(PackedColorTransfer, AMissingFieldKeepsTheColourInBothByteOrders)
{
    StoredWithoutRGBA stored;
    const TypeTree tree = TreeOf(stored, "Holder");
    // The reader is driven by hand here because the swap flag has to be given to its constructor.
    // The source is empty, as the stored layout has no bytes, and the colour set beforehand must
    // survive.
    for (bool swap : {false, true})
    {
        ColorHolder holder;
        holder.color = ColorRGBA32(1, 2, 3, 4);
        MemoryCacheReader source(nullptr, 0);
        SafeBinaryReader reader(swap ? kSwapEndianess : 0u);
        reader.Begin(tree, &source, 0, 0);
        reader.BeginTransfer("Base", "Holder", nullptr, false);
        holder.Transfer(reader);
        reader.EndTransfer();
        reader.End();
        EXPECT_EQ(holder.color, ColorRGBA32(1, 2, 3, 4)) << (swap ? "swapped" : "native");
    }
}

TEST(ByteArrayTransfer, OnlyTheCountIsSwapped)
{
    BytesHolder written;
    written.bytes = {1, 2, 3, 250};
    // The count is a 32-bit number and changes with the byte order: 4, 0, 0, 0 becomes 0, 0, 0, 4.
    // The elements are single bytes and stay as they are.
    const Bytes native = Write(written);
    const Bytes swapped = Write<SwappedWriter>(written);
    EXPECT_EQ(native, (Bytes{4, 0, 0, 0, 1, 2, 3, 250}));
    EXPECT_EQ(swapped, (Bytes{0, 0, 0, 4, 1, 2, 3, 250}));
    BytesHolder read;
    ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(swapped, read));
    // Writing the result again compares count and elements in one step.
    EXPECT_EQ(Write(read), native);
}

TEST(ByteArrayTransfer, AnArrayWithoutStorageTakesTheReadersLabel)
{
    BytesHolder empty, filled;
    // An empty array is stored as its count alone, so these bytes serve both reads below.
    const Bytes none = Write(empty);
    ASSERT_TRUE(ReadWithLabel<StreamedBinaryReader>(none, empty, kMemRenderer));
    EXPECT_EQ(empty.bytes.get_memory_label(), kMemRenderer);

    // One element gives the array storage of its own before the read, which is the difference from
    // the case above.
    filled.bytes = {7};
    ASSERT_TRUE(ReadWithLabel<StreamedBinaryReader>(none, filled, kMemRenderer));
    EXPECT_EQ(filled.bytes.get_memory_label(), kMemDynamicArray) << "storage it has keeps its label";
}

TEST(ByteArrayTransfer, SafeReadingConvertsElementsStoredAsAnotherType)
{
    RegisterAllTypeConverters();
    StoredIntArray stored;
    stored.bytes = {5, 300, -1};
    BytesHolder read;
    const bool ok = SafeReadFrom(stored, "Holder", read);
    // The converter table is global. It is cleared before the first ASSERT, because a failing
    // ASSERT leaves the test at once and the entries would stay for later tests.
    ClearTypeConverters();
    ASSERT_TRUE(ok);
    ASSERT_EQ(read.bytes.size(), 3u);
    EXPECT_EQ(read.bytes[0], 5);
    // Only the low byte is kept: 300 is 0x12C, which leaves 0x2C or 44, and -1 becomes 255.
    EXPECT_EQ(read.bytes[1], uint8_t(300));
    EXPECT_EQ(read.bytes[2], 255);
}

TEST(ByteArrayTransfer, ACountBeyondTheDataIsRefusedBeforeAnyResize)
{
    // The count reads as 0x7FFFFFFF, about two thousand million elements, with only two bytes
    // behind it. The capacity of 0 below shows that nothing was allocated for it.
    const Bytes lying = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2};
    BytesHolder read;
    EXPECT_FALSE(Read<StreamedBinaryReader>(lying, read));
    EXPECT_TRUE(read.bytes.empty());
    EXPECT_EQ(read.bytes.capacity(), 0u);
}

TEST(SphericalHarmonicsTransfer, TwentySevenFloatsNamedWithRightAlignedIndices)
{
    ProbeHolder holder;
    // Every coefficient gets a different value that a float holds exactly, so a swapped or shifted
    // element shows up and exact comparison is allowed.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; i++)
        holder.probe.sh[i] = float(i) + 0.5f;
    const TypeTree tree = TreeOf(holder, "Holder");
    // The root and the probe come first, then one node per float, so coefficient i is node i + 2:
    // sh[ 9] is node 11 and sh[26] is node 28.
    ASSERT_EQ(tree.GetNodeCount(), 2u + 27u);
    EXPECT_STREQ(TypeTreeIterator(&tree, 1).TypeName(), "SphericalHarmonicsL2");
    // The index is padded with a space to two characters. The space is part of the field name, so
    // a safe read finds these fields only if the name is built the same way.
    EXPECT_STREQ(TypeTreeIterator(&tree, 2).Name(), "sh[ 0]");
    EXPECT_STREQ(TypeTreeIterator(&tree, 11).Name(), "sh[ 9]");
    EXPECT_STREQ(TypeTreeIterator(&tree, 28).Name(), "sh[26]");
    ProbeHolder read;
    ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(Write<SwappedWriter>(holder), read));
    EXPECT_EQ(read.probe.sh[26], 26.5f);
    ProbeHolder safe;
    ASSERT_TRUE(SafeRead(tree, Write(holder), safe));
    EXPECT_EQ(safe.probe.sh[13], 13.5f);
}

namespace
{
struct IndexHolder
{
    dynamic_array<uint16_t> indices;
    Vector2f position;
    template <class T> void Transfer(T& transfer)
    {
        transfer.TransferUInt16Array(indices, "indices");
        // Only the generator takes the special call, which gives the node its type name. The
        // readers and writers handle the same two floats through the ordinary Transfer.
        if constexpr (std::is_same_v<T, TypeTreeGenerator>)
            transfer.TransferVector2f(position, "data");
        else
            transfer.Transfer(position, "data");
    }
    void Reset() {}
};
// The layout of IndexHolder without its list; position keeps the name "data" so that it is still
// found.
struct WithoutIndices
{
    Vector2f position;
    template <class T> void Transfer(T& transfer) { transfer.Transfer(position, "data"); }
};

TEST(UInt16ArrayTransfer, ElementsAreTwoBytesSwappedWithTheirOrder)
{
    IndexHolder written;
    written.indices.push_back(0x0102);
    written.indices.push_back(0xFFFE);
    written.position = Vector2f(1.5f, -2);
    const Bytes native = Write(written);
    // The first four bytes are the count 2. Then 0x0102 is stored as 2, 1 and 0xFFFE as 0xFE,
    // 0xFF, low byte first.
    EXPECT_EQ(Bytes(native.begin(), native.begin() + 8), (Bytes{2, 0, 0, 0, 2, 1, 0xFE, 0xFF}));
    for (int kind = 0; kind < 3; ++kind)
    {
        IndexHolder read;
        // Kind 0 reads native bytes, kind 1 reads bytes written in the other order, and kind 2
        // goes through a type tree. All three must give the same values.
        const bool ok = kind == 0   ? Read<StreamedBinaryReader>(native, read)
                        : kind == 1 ? Read<SwappingStreamedBinaryReader>(Write<SwappedWriter>(written), read)
                                    : SafeRead(TreeOf(written, "Holder"), native, read);
        ASSERT_TRUE(ok) << kind;
        ASSERT_EQ(read.indices.size(), 2u) << kind;
        EXPECT_EQ(read.indices[0], 0x0102) << kind;
        EXPECT_EQ(read.indices[1], 0xFFFE) << kind;
        EXPECT_EQ(read.position.x, 1.5f) << kind;
    }
    IndexHolder kept;
    // The element present before the read must still be there afterwards, as a missing field is
    // not treated as an empty list.
    kept.indices.push_back(9);
    WithoutIndices stored;
    ASSERT_TRUE(SafeReadFrom(stored, "Holder", kept));
    EXPECT_EQ(kept.indices.size(), 1u) << "a layout without the list leaves it alone";
}

TEST(UInt16ArrayTransfer, ATwoDimensionalPositionIsDeclaredAsVector2f)
{
    IndexHolder holder;
    const TypeTree tree = TreeOf(holder, "Holder");
    const TypeTreeIterator data = FindChildByPath(tree.Root(), "data");
    EXPECT_STREQ(data.TypeName(), "Vector2f");
    EXPECT_TRUE(data.GetNode().m_MetaFlag & 0x200000u);
    for (const char* axis : {"x", "y"})
    {
        // The search starts at the data node, so x and y must be its direct children.
        const TypeTreeIterator child = FindChildByPath(data, axis);
        EXPECT_STREQ(child.TypeName(), "float");
        EXPECT_EQ(child.GetNode().m_ByteSize, 4);
    }
    EXPECT_STREQ(FindChildByPath(tree.Root(), "indices").TypeName(), "vector");
}
} // namespace
