#pragma once
// The stored pair by which an asset owns one blob: its size ahead, then its root record.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Animation/Kinevo/Skeleton.h"

namespace kinevo
{
/// No blob takes more memory than this many times its stream bytes.
constexpr size_t kMaximumBlobExpansion = 16;

/// A stored size is a hint read from the file: one the remaining bytes could never need is
/// not reserved, so a damaged size cannot make a huge block.
template <class TransferFunction>
bool StoredBlobSizeIsPlausible(TransferFunction& transfer, uint32_t size)
{
    const size_t needed = (size_t(size) + kMaximumBlobExpansion - 1) / kMaximumBlobExpansion;
    if constexpr (kIsBlobReader<TransferFunction>)
        return transfer.GetCachedReader().CanRead(needed);
    else
        return true;
}

/// The stored size first, a placement hint that readers reserve in a chained blob allocator
/// before they create the root; then the blob. Readers and the writer always leave a root
/// in place.
template <class Root, class TransferFunction>
void TransferBlobRoot(Root*& root, const char* name, uint32_t& size, const char* sizeName, TransferFunction& transfer)
{
    transfer.Transfer(size, sizeName);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        Root standIn;
        transfer.Transfer(standIn, name);
    }
    else
    {
        memory::Allocator* allocator = transfer.GetBlobAllocator();
        if (!root && allocator)
        {
            auto* chained = dynamic_cast<memory::ChainedAllocator*>(allocator);
            if (chained && StoredBlobSizeIsPlausible(transfer, size))
                chained->Reserve(size);
            root = NewBlobRecord<Root>(*allocator);
        }
        if (root)
            transfer.Transfer(*root, name);
        else
        {
            // Nowhere to keep a blob: an empty one still goes through, so the stream stays
            // in step.
            Root standIn;
            transfer.Transfer(standIn, name);
        }
    }
}
} // namespace kinevo
