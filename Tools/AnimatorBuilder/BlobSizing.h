#pragma once
// The stored size of an owned blob: the bytes a reader takes from its blob allocator, in the
// reader's own creation order, sizes and alignments.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Kinevo/BlobRoot.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"

namespace animatorbuilder
{
class SizingAllocator final : public kinevo::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        const size_t mask = alignment ? alignment - 1 : 0;
        m_Used = ((m_Used + mask) & ~mask) + size;
        return m_Chain.Allocate(size, alignment);
    }
    void Deallocate(void*) override {}
    size_t Used() const { return m_Used; }

private:
    kinevo::memory::ChainedAllocator m_Chain;
    size_t m_Used = 0;
};

template <class Writer, class Root>
dynamic_array<uint8_t> WriteBlobStream(Root*& root, const char* name, uint32_t size, const char* sizeName,
                                       kinevo::memory::Allocator& allocator)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter memory(bytes);
    Writer writer(0);
    writer.SetBlobAllocator(&allocator);
    writer.GetCachedWriter().Attach(&memory);
    kinevo::TransferBlobRoot(root, name, size, sizeName, writer);
    writer.GetCachedWriter().Finish();
    return bytes;
}

/// Reads the blob's stream once and sums what the reader allocates. The writer leaves a
/// default record in every null pointer of the blob, from owner: it must outlive the root.
template <class Root>
uint32_t ComputeBlobSize(Root& root, const char* name, const char* sizeName, kinevo::memory::Allocator& owner)
{
    Root* source = &root;
    const dynamic_array<uint8_t> bytes = WriteBlobStream<StreamedBinaryWriter>(source, name, 0, sizeName, owner);
    SizingAllocator sizing;
    MemoryCacheReader memory(bytes.data(), bytes.size());
    StreamedBinaryReader reader(0);
    reader.SetBlobAllocator(&sizing);
    reader.GetCachedReader().Attach(&memory, 0, bytes.size());
    Root* read = nullptr;
    uint32_t size = 0;
    kinevo::TransferBlobRoot(read, name, size, sizeName, reader);
    reader.GetCachedReader().Detach();
    return uint32_t(sizing.Used());
}
} // namespace animatorbuilder
