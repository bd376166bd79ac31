#pragma once
// Each transfer kind run over a value or object in memory: streamed both byte orders, the
// type tree, tree-driven reading of the current or of a hand-made older layout, and the
// reference remapper. Shared by the tests of every area whose classes serialize.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

namespace transfertest
{
typedef std::vector<uint8_t> Bytes;

/// Writes the other byte order, as a big-endian file holds it.
class SwappedWriter : public StreamedBinaryWriterBase<SwappedWriter, true>
{
public:
    using StreamedBinaryWriterBase::StreamedBinaryWriterBase;
};
inline void TransferPPtr(int& instanceID, SwappedWriter& transfer)
{
    transfer.TransferInstanceID(instanceID);
}

template <class Writer = StreamedBinaryWriter, class T> Bytes Write(T& value)
{
    dynamic_array<uint8_t> out;
    MemoryCacheWriter sink(out);
    Writer writer;
    writer.GetCachedWriter().Attach(&sink);
    value.Transfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().Finish());
    return Bytes(out.begin(), out.end());
}

/// True when the read consumed exactly the bytes without failing.
template <class Reader, class T> bool Read(const Bytes& bytes, T& value)
{
    MemoryCacheReader source(bytes.data(), bytes.size());
    Reader reader;
    reader.GetCachedReader().Attach(&source, 0, bytes.size());
    value.Transfer(reader);
    const bool failed = reader.GetCachedReader().HasFailed();
    return reader.GetCachedReader().Detach() == bytes.size() && !failed;
}

/// The tree of a value under the root "Base" of the given type name.
template <class T> TypeTree TreeOf(T& value, const char* typeName)
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, 0);
    generator.BeginTransfer("Base", typeName, nullptr, 0);
    value.Transfer(generator);
    generator.EndTransfer();
    return tree;
}

/// Reads stored bytes laid out as the tree says into the object, as the persistent
/// manager does for a layout that differs: Reset first, then the tree-driven reader (of the
/// other byte order when swapped).
template <class T> bool SafeRead(const TypeTree& tree, const Bytes& bytes, T& object, bool swapped = false)
{
    object.Reset();
    MemoryCacheReader source(bytes.data(), bytes.size());
    SafeBinaryReader reader(swapped ? int(kSwapEndianess) : 0);
    reader.Begin(tree, &source, 0, bytes.size());
    reader.BeginTransfer("Base", tree.Root().TypeName(), nullptr, false);
    object.Transfer(reader);
    reader.EndTransfer();
    const bool failed = reader.GetCachedReader().HasFailed();
    return reader.End() <= bytes.size() && !failed;
}

/// Writes a hand-made stored layout and reads it into the object with the safe reader.
template <class Stored, class T> bool SafeReadFrom(Stored& stored, const char* typeName, T& object)
{
    return SafeRead(TreeOf(stored, typeName), Write(stored), object);
}

/// The same from the other byte order, as a big-endian file holds the layout.
template <class Stored, class T> bool SafeReadSwappedFrom(Stored& stored, const char* typeName, T& object)
{
    return SafeRead(TreeOf(stored, typeName), Write<SwappedWriter>(stored), object, true);
}

/// Every transfer kind over a manager: the streamed form read back in both byte orders and
/// through its own tree gives the same bytes again.
template <class T> void ExpectByteExactRoundTrips(T& written, T& scratch)
{
    const Bytes bytes = Write(written);
    ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, scratch));
    EXPECT_EQ(Write(scratch), bytes) << "streamed";

    const Bytes swapped = Write<SwappedWriter>(written);
    ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(swapped, scratch));
    EXPECT_EQ(Write(scratch), bytes) << "swapped";

    const TypeTree tree = TreeOf(written, written.GetClassName());
    ASSERT_TRUE(SafeRead(tree, bytes, scratch));
    EXPECT_EQ(Write(scratch), bytes) << "tree-driven";

    PPtrRemapper remapper(0, false);
    scratch.Transfer(remapper);
    EXPECT_EQ(Write(scratch), bytes) << "remapper";
}
} // namespace transfertest
