/*
 * Counts the holders of a request body and serves a private copy of its bytes in pieces, each Read
 * advancing m_Position until the end or a Rewind.
 */
#include "Runtime/Platform/iOS/WebRequest/UploadHandler.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingBackendApi.h"

UploadHandler::~UploadHandler()
{
    if (m_ManagedHandle)
        FreeScriptingGCHandle(m_ManagedHandle);
}

void UploadHandler::Release()
{
    // fetch_sub gives the count before the call, so 1 marks the last holder.
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        ORVEX_DELETE(this, kMemWebRequest);
}

UploadHandlerRaw::UploadHandlerRaw(const void* bytes, uint64_t length)
{
    // A null or empty body leaves m_Data null, which Read reports as 4294967295 instead of 0.
    if (bytes && length)
    {
        m_Data = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemWebRequest, size_t(length), 16));
        std::memcpy(m_Data, bytes, size_t(length));
        m_Length = length;
    }
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    if (m_Data)
        ORVEX_FREE(kMemWebRequest, m_Data);
    m_Data = nullptr;
    m_Length = 0;
    m_Position = 0;
}

uint64_t UploadHandlerRaw::Read(void* destination, size_t elementSize, size_t elementCount)
{
    if (!m_Data || m_Length == 0)
        return 4294967295u;
    if (m_Position >= m_Length)
        return 0;
    // A product past 64 bits asks for everything that is left.
    uint64_t want = elementSize && elementCount > UINT64_MAX / elementSize ? UINT64_MAX : uint64_t(elementSize) * elementCount;
    // With 10 bytes, position 8 and 4 wanted, 2 are copied; the next call returns 0.
    const uint64_t n = std::min<uint64_t>(want, m_Length - m_Position);
    std::memcpy(destination, m_Data + m_Position, size_t(n));
    m_Position += n;
    return n;
}
