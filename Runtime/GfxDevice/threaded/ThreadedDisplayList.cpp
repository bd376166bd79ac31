#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include <cstring>

#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"

ThreadedDisplayList::ThreadedDisplayList(const void* bytes, size_t size) : m_Bytes(kMemTempJobAlloc)
{
    m_Bytes.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(m_Bytes.data(), bytes, size);
}

void ThreadedDisplayList::ApplyPatchValues(CrossThreadStreamBuffer& reader)
{
    for (int kind = 0; kind < kPatchKindCount; ++kind)
    {
        const dynamic_array<Patch>& patches = m_Patches[kind];
        const uint32_t valueSize = kPatchValueSizes[kind];
        if (patches.empty())
            continue;
        const uint8_t* values =
            static_cast<const uint8_t*>(reader.GetReadDataPointer(patches.size() * valueSize, 4));
        if (values == nullptr)
            return;
        for (size_t j = 0; j < patches.size(); ++j)
        {
            uint64_t destination = patches[j].destination;
            if (destination > m_Bytes.size() || m_Bytes.size() - destination < valueSize)
                continue;
            std::memcpy(m_Bytes.data() + destination, values + j * valueSize, valueSize);
        }
    }
}
