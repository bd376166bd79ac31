/*
 * Gathers a response body, piece by piece, in one contiguous block that grows as needed, while a
 * reference count decides when the handler is deleted.
 */
#include "Runtime/Platform/iOS/WebRequest/DownloadHandler.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingBackendApi.h"

DownloadHandler::~DownloadHandler()
{
    if (m_ManagedHandle)
        FreeScriptingGCHandle(m_ManagedHandle);
}

void DownloadHandler::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        ORVEX_DELETE(this, kMemWebRequest);
}

uint32_t DownloadHandlerBuffer::ReceiveData(const void* bytes, uint32_t length)
{
    const size_t old = m_Data.size();
    // Geometric growth when no length was announced: a body of unknown length arrives in
    // many small pieces.
    if (old + length > m_Data.capacity())
        m_Data.reserve(std::max<size_t>(old + length, m_Data.capacity() * 2));
    m_Data.resize_uninitialized(old + length);
    // An empty piece may come with a null pointer, which memcpy must not be given.
    if (length)
        std::memcpy(m_Data.data() + old, bytes, length);
    m_Received += length;
    return length;
}

float DownloadHandlerBuffer::GetProgress() const
{
    if (m_Complete)
        return 1.0f;
    // With a capacity of 1000, 250 stored bytes give 0.25.
    if (m_LengthAnnounced && m_Data.capacity() != 0)
        return float(m_Data.size()) / float(m_Data.capacity());
    return 0.5f;
}
