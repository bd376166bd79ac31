#pragma once
// One object written and read back through the transfer kinds, for the tests of any area
// whose classes transfer themselves.
#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTree.h"

namespace sertest
{
template <class Writer = StreamedBinaryWriter>
dynamic_array<uint8_t> WriteObject(Object& object, uint32_t flags)
{
    dynamic_array<uint8_t> out;
    MemoryCacheWriter sink(out);
    Writer writer(flags);
    writer.GetCachedWriter().Attach(&sink);
    object.SerializeWith(writer);
    EXPECT_TRUE(writer.GetCachedWriter().Finish());
    return out;
}

/// True when the read consumed exactly the bytes and the cursor did not fail.
template <class Reader>
bool ReadObject(Object& object, const uint8_t* data, size_t size, uint32_t flags)
{
    MemoryCacheReader source(data, size);
    Reader reader(flags, object.GetMemoryLabel());
    reader.GetCachedReader().Attach(&source, 0, size);
    object.SerializeWith(reader);
    const bool failed = reader.GetCachedReader().HasFailed();
    return reader.GetCachedReader().Detach() == size && !failed;
}

/// Reads bytes laid out as the tree says, with the tree-driven kind.
inline bool ReadObjectWithTree(Object& object, const TypeTree& tree, const dynamic_array<uint8_t>& bytes,
                               uint32_t flags)
{
    MemoryCacheReader source(bytes.data(), bytes.size());
    SafeBinaryReader reader(flags, object.GetMemoryLabel());
    reader.Begin(tree, &source, 0, bytes.size());
    reader.BeginTransfer(tree.Root().Name(), object.GetClassName(), nullptr, false);
    object.SerializeWith(reader);
    reader.EndTransfer();
    const bool failed = reader.GetCachedReader().HasFailed();
    return reader.End() <= bytes.size() && !failed;
}
} // namespace sertest
