/*
 * Stores objects of one layout and reads them back into another, matching fields through the type
 * tree saved with the bytes. Store produces tree and bytes from a single Transfer routine, and
 * ReadSafe feeds both to a SafeBinaryReader that drives the Transfer of the receiving type. The
 * tests then vary the layout, the byte order, the array counts or the declared object size. The
 * fixture registers type converters and one field rename beforehand, since reading changed fields
 * depends on them.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeConverterTable.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace sertest;

namespace
{
/// What an object looked like when it was stored: its tree and its bytes.
struct Stored
{
    TypeTree tree;
    std::vector<uint8_t> bytes;
};

// Runs data.Transfer twice, first through the generator for the tree and then through the writer
// for the bytes, so the tree describes exactly the fields that were written, in their order.
template <class T>
Stored Store(T& data, bool bigEndian = false)
{
    Stored s;
    TypeTreeGenerator generator(s.tree, 0, &data, sizeof(T));
    generator.BeginTransfer("Base", T::GetTypeString(), &data, 0);
    data.Transfer(generator);
    generator.EndTransfer();
    dynamic_array<uint8_t> buffer;
    MemoryCacheWriter sink(buffer);
    StreamedBinaryWriter writer;
    writer.GetCachedWriter().Attach(&sink);
    data.Transfer(writer);
    // The writer works through a cache, so buffer is copied only after Finish has completed the
    // output.
    writer.GetCachedWriter().Finish();
    s.bytes.assign(buffer.begin(), buffer.end());
    if (bigEndian)
    {
        // ASSERT_TRUE cannot stand here, because it returns without a value and this function
        // returns a Stored.
        EXPECT_TRUE(SwapObjectDataByTree(s.tree, s.bytes, true));
    }
    return s;
}

/// Reads the stored object into data; the object sits at offset 8 of the stream so that
/// positions are absolute. Returns the bytes the reads asked for.
template <class T>
size_t ReadSafe(const Stored& s, T& data, bool bigEndian = false, size_t sizeOverride = size_t(-1))
{
    // The 0xAB bytes on both sides make a read outside the object show up as a wrong value, not as
    // a plausible zero. The vector reaches its full size before source takes its pointer, as
    // growing could move the bytes.
    std::vector<uint8_t> stream(8, 0xAB);
    stream.insert(stream.end(), s.bytes.begin(), s.bytes.end());
    stream.resize(stream.size() + 8, 0xAB);
    MemoryCacheReader source(stream.data(), stream.size());
    SafeBinaryReader reader(bigEndian ? uint32_t(kSwapEndianess) : 0u);
    // A sizeOverride below the real size makes the object end early for the reader, although the
    // remaining bytes are still in the stream.
    reader.Begin(s.tree, &source, 8, sizeOverride == size_t(-1) ? s.bytes.size() : sizeOverride);
    reader.BeginTransfer("Base", T::GetTypeString(), nullptr, false);
    data.Transfer(reader);
    reader.EndTransfer();
    return reader.End();
}

// The old layout, and the new one with every kind of change.
struct OldLayout
{
    int32_t m_Count = 7;
    uint8_t m_Removed = 9;
    EngineString m_Label = "old label";
    int32_t m_Speed = -40;
    dynamic_array<int32_t> m_Numbers;
    std::vector<EngineString> m_Names;
    float m_Last = 2.5f;

    template <class T>
    void Transfer(T& t)
    {
        t.SetVersion(2);
        t.Transfer(m_Count, "m_Count");
        t.Transfer(m_Removed, "m_Removed");
        t.Align();
        // The tree records the name passed here, not the member's name, so this field is stored as
        // m_OldLabel.
        t.Transfer(m_Label, "m_OldLabel");
        t.Align();
        t.Transfer(m_Speed, "m_Speed");
        t.Transfer(m_Numbers, "m_Numbers");
        t.Transfer(m_Names, "m_Names");
        t.Transfer(m_Last, "m_Last");
    }
    static const char* GetTypeString() { return "Layout"; }
};

struct NewLayout
{
    float m_Last = 0;                 // asked first: out of order
    int32_t m_Count = 0;              // same
    EngineString m_Label;             // renamed from m_OldLabel
    float m_Speed = 0;                // int -> float
    dynamic_array<float> m_Numbers;   // int elements -> float
    std::vector<EngineString> m_Names;
    int32_t m_Added = 123;            // new: keeps its default
    // These flags start as the opposite of what the test expects, so an answer that was never
    // fetched fails the test.
    bool versionAtMost2 = false, versionAtMost1 = true, current = true;
    bool labelWasRead = false, addedWasRead = true;

    template <class T>
    void Transfer(T& t)
    {
        t.SetVersion(3);
        versionAtMost2 = t.IsVersionAtMost(2);
        versionAtMost1 = t.IsVersionAtMost(1);
        current = t.IsCurrentVersion();
        t.Transfer(m_Last, "m_Last");
        t.Transfer(m_Count, "m_Count");
        t.Transfer(m_Label, "m_Label");
        // The question refers to the latest Transfer, so it has to be asked before the next field.
        // The if constexpr keeps the call out of instantiations for other transfer types.
        if constexpr (std::is_same_v<T, SafeBinaryReader>)
            labelWasRead = t.DidReadLastProperty();
        t.Align();
        t.Transfer(m_Speed, "m_Speed");
        t.Transfer(m_Numbers, "m_Numbers");
        t.Transfer(m_Names, "m_Names");
        t.Transfer(m_Added, "m_Added");
        if constexpr (std::is_same_v<T, SafeBinaryReader>)
            addedWasRead = t.DidReadLastProperty();
    }
    static const char* GetTypeString() { return "Layout"; }
};

class SafeBinaryReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The converters let m_Speed and the elements of m_Numbers go from int to float; the
        // rename lets a request for m_Label in a stored Layout find m_OldLabel.
        RegisterAllTypeConverters();
        RegisterFieldRename("Layout", "m_OldLabel", "m_Label");
    }
    void TearDown() override { ClearTypeConverters(); }
};
} // namespace

TEST_F(SafeBinaryReaderTest, OldLayoutReadsIntoTheNewOneInBothByteOrders)
{
    OldLayout old;
    old.m_Numbers = {1, -2, 300};
    // Strings of different lengths, one of them empty, rule out finding an element by multiplying
    // its index with a fixed size.
    old.m_Names = {"a", "", "three", "fourth name"};
    for (bool big : {false, true})
    {
        const Stored s = Store(old, big);
        NewLayout fresh;
        const size_t consumed = ReadSafe(s, fresh, big);
        EXPECT_LE(consumed, s.bytes.size());
        EXPECT_EQ(fresh.m_Last, 2.5f);
        EXPECT_EQ(fresh.m_Count, 7);
        EXPECT_EQ(fresh.m_Label, "old label");
        EXPECT_EQ(fresh.m_Speed, -40.0f);
        ASSERT_EQ(fresh.m_Numbers.size(), 3u);
        EXPECT_EQ(fresh.m_Numbers[2], 300.0f);
        EXPECT_EQ(fresh.m_Names, (std::vector<EngineString>{"a", "", "three", "fourth name"})) << big;
        EXPECT_EQ(fresh.m_Added, 123);
        EXPECT_TRUE(fresh.labelWasRead) << "found under its former name";
        EXPECT_FALSE(fresh.addedWasRead) << "absent from the stored data";
        EXPECT_TRUE(fresh.versionAtMost2);
        EXPECT_FALSE(fresh.versionAtMost1);
        EXPECT_FALSE(fresh.current);
    }
}

TEST_F(SafeBinaryReaderTest, SameLayoutReadsEverythingAtItsStoredPosition)
{
    OldLayout old;
    old.m_Numbers = {5, 6};
    old.m_Names = {"x"};
    const Stored s = Store(old);
    OldLayout back;
    back.m_Count = 0;
    back.m_Removed = 0;
    back.m_Label.clear();
    back.m_Speed = 0;
    back.m_Last = 0;
    // Every stored field is asked for here, so the count equals the whole object; the test above
    // leaves m_Removed unread and can only set an upper limit.
    EXPECT_EQ(ReadSafe(s, back), s.bytes.size());
    EXPECT_EQ(back.m_Removed, 9);
    EXPECT_EQ(back.m_Label, "old label");
    EXPECT_EQ(back.m_Speed, -40);
    EXPECT_EQ(back.m_Numbers.size(), 2u);
    EXPECT_EQ(back.m_Names.size(), 1u);
    EXPECT_EQ(back.m_Last, 2.5f);
}

namespace
{
struct ManyStrings
{
    std::vector<EngineString> m_Names;
    int32_t m_After = 0;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(m_Names, "m_Names");
        t.Transfer(m_After, "m_After");
    }
    static const char* GetTypeString() { return "ManyStrings"; }
};

/// The same class after m_Names was removed.
struct Skipper
{
    int32_t m_After = -1;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(m_After, "m_After");
    }
    static const char* GetTypeString() { return "ManyStrings"; }
};
} // namespace

TEST_F(SafeBinaryReaderTest, DamagedCountsStopAtTheObjectsEnd)
{
    ManyStrings data;
    data.m_Names = {"one", "two"};
    data.m_After = 5;
    Stored s = Store(data);

    // A count that does not fit in the object fails the cursor, which logs the corruption
    // once and reads zeros from then on: m_After reads as 0 however the count is damaged.
    struct Case
    {
        const char* what;
        int32_t count;
        std::vector<EngineString> names;
    };
    // With a count of 3, the two real strings are read first. The third then takes the four bytes
    // of m_After, value 5, as its length, but no bytes remain for five characters, so it ends up
    // empty and the cursor has failed before m_After is read.
    for (const Case& c : {Case{"huge", 0x7FFFFFFF, {}}, Case{"negative", -5, {}},
                          Case{"just too many", 3, {"one", "two", ""}}})
    {
        Stored bad = s;
        // m_Names is transferred first, so its element count fills the first four bytes of the
        // object.
        std::memcpy(bad.bytes.data(), &c.count, 4);
        ConsoleCapture console;
        ManyStrings back;
        back.m_After = -1;
        ReadSafe(bad, back);
        EXPECT_EQ(back.m_Names, c.names) << c.what;
        EXPECT_EQ(back.m_After, 0) << c.what;
        EXPECT_TRUE(console.Contains("[Position out of bounds!]")) << c.what;
    }

    // Skipping a removed array with a damaged count stops at the object's end.
    Stored bad = s;
    const int32_t huge = 0x7FFFFFFF;
    std::memcpy(bad.bytes.data(), &huge, 4);
    ConsoleCapture console;
    Skipper skip;
    // Skipper never asks for m_Names, but m_After lies behind it, so the reader has to work out
    // the size of the array from the damaged count.
    ReadSafe(bad, skip);
    EXPECT_EQ(skip.m_After, 0);
    Skipper good;
    ReadSafe(s, good);
    EXPECT_EQ(good.m_After, 5);
}

namespace
{
struct ByteAndInts
{
    uint8_t a = 1;
    int32_t b = 2;
    int32_t c = 3;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(a, "a");
        t.Align();
        t.Transfer(b, "b");
        t.Transfer(c, "c");
    }
    static const char* GetTypeString() { return "ByteAndInts"; }
};
} // namespace

TEST_F(SafeBinaryReaderTest, ReadsPastTheStoredSizeGiveZerosAndAreCounted)
{
    ByteAndInts data;
    const Stored s = Store(data);
    ConsoleCapture console;
    ByteAndInts back;
    back.b = 99;
    back.c = 99;
    // Only 6 bytes are declared: a lies inside them and b reaches past them. So b has to become 0,
    // neither its stored 2 nor the preset 99, and the bytes it asked for still count.
    const size_t consumed = ReadSafe(s, back, false, 6);
    EXPECT_EQ(back.a, 1);
    EXPECT_EQ(back.b, 0) << "starts at 8 after the aligned byte, cut at 6";
    EXPECT_GT(consumed, 6u);
}
