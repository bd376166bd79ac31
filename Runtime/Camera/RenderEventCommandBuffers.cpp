/*
 * Keeps one list of command-buffer pointers per render event and runs, releases or copies them
 * event by event. Buffers are executed and released through one process-wide table of function
 * pointers, whose defaults are the three small functions at the top, and an emptied entry makes
 * its operation a no-op. Destroying the object frees only the lists, so the buffers have to be
 * released through RemoveAll beforehand.
 */
#include "Runtime/Camera/RenderEventCommandBuffers.h"

#include <new>

#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPassContext.h"

void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, ShaderPassContext* context)
{
    // A null context stands for the shared pass context, so callers without one of their own can
    // pass null.
    buffer.Execute(context ? *context : GetSharedPassContext());
}

void ReleaseAndDeleteCommandBuffer(RenderingCommandBuffer& buffer) { buffer.ReleaseAndDelete(); }

void ReleaseCommandBufferTemporaryRTs(RenderingCommandBuffer& buffer) { buffer.ReleaseTemporaryRTs(); }

RenderingCommandBufferHooks& GetRenderingCommandBufferHooks()
{
    static RenderingCommandBufferHooks s_Hooks;
    return s_Hooks;
}

RenderEventCommandBuffers::RenderEventCommandBuffers(int eventCount) : m_Lists(nullptr), m_EventCount(eventCount)
{
    // Raw aligned storage plus placement new lets each list receive its memory label. The
    // destructor therefore has to call each list's destructor by hand before it frees the block.
    m_Lists = static_cast<BufferList*>(
        ORVEX_MALLOC_ALIGNED(kMemDynamicArray, sizeof(BufferList) * size_t(eventCount), alignof(BufferList)));
    for (int i = 0; i < eventCount; i++)
        new (&m_Lists[i]) BufferList(kMemDynamicArray);
}

RenderEventCommandBuffers::~RenderEventCommandBuffers()
{
    for (int i = 0; i < m_EventCount; i++)
        m_Lists[i].~BufferList();
    ORVEX_FREE(kMemDynamicArray, m_Lists);
}

void RenderEventCommandBuffers::ExecuteEvent(int eventIndex, ShaderPassContext* context)
{
    if (eventIndex < 0 || eventIndex >= m_EventCount)
        return;
    const auto execute = GetRenderingCommandBufferHooks().execute;
    BufferList& list = m_Lists[eventIndex];
    for (size_t i = 0; i < list.size() && execute; i++)
        if (list[i])
            execute(*list[i], context);
}

void RenderEventCommandBuffers::RemoveEvent(int eventIndex)
{
    if (eventIndex < 0 || eventIndex >= m_EventCount)
        return;
    const auto release = GetRenderingCommandBufferHooks().releaseAndDelete;
    BufferList& list = m_Lists[eventIndex];
    for (size_t i = 0; i < list.size() && release; i++)
        if (list[i])
            release(*list[i]);
    // The list is emptied even when the release hook is null; its pointers are then dropped
    // without being released.
    list.clear();
}

void RenderEventCommandBuffers::RemoveAll()
{
    for (int i = 0; i < m_EventCount; i++)
        RemoveEvent(i);
}

void RenderEventCommandBuffers::CopyFrom(const RenderEventCommandBuffers& other)
{
    // The old buffers are released before the source is read, so other must be a different object.
    RemoveAll();
    for (int i = 0; i < m_EventCount && i < other.m_EventCount; i++)
    {
        const BufferList& source = other.m_Lists[i];
        // The new slots hold no defined value until the loop below writes them, which is why null
        // sources are stored too.
        m_Lists[i].resize_uninitialized(source.size());
        for (size_t j = 0; j < source.size(); j++)
            m_Lists[i][j] = source[j] ? new RenderingCommandBuffer(*source[j]) : nullptr;
    }
}

void RenderEventCommandBuffers::ReleaseTemporaryRTs()
{
    const auto release = GetRenderingCommandBufferHooks().releaseTemporaryRTs;
    if (!release)
        return;
    for (int i = 0; i < m_EventCount; i++)
        for (size_t j = 0; j < m_Lists[i].size(); j++)
            if (m_Lists[i][j])
                release(*m_Lists[i][j]);
}
