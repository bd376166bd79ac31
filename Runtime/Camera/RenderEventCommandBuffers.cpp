#include "Runtime/Camera/RenderEventCommandBuffers.h"

#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"

RenderingCommandBufferHooks& GetRenderingCommandBufferHooks()
{
    static RenderingCommandBufferHooks s_Hooks;
    return s_Hooks;
}

RenderEventCommandBuffers::RenderEventCommandBuffers(int eventCount) : m_Lists(nullptr), m_EventCount(eventCount)
{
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
        execute(*list[i], context);
}

void RenderEventCommandBuffers::RemoveEvent(int eventIndex)
{
    if (eventIndex < 0 || eventIndex >= m_EventCount)
        return;
    const auto release = GetRenderingCommandBufferHooks().releaseAndDelete;
    BufferList& list = m_Lists[eventIndex];
    for (size_t i = 0; i < list.size() && release; i++)
        release(*list[i]);
    list.clear();
}

void RenderEventCommandBuffers::RemoveAll()
{
    for (int i = 0; i < m_EventCount; i++)
        RemoveEvent(i);
}

void RenderEventCommandBuffers::CopyFrom(const RenderEventCommandBuffers& other)
{
    RemoveAll();
    const auto retain = GetRenderingCommandBufferHooks().retain;
    for (int i = 0; i < m_EventCount && i < other.m_EventCount; i++)
    {
        m_Lists[i] = other.m_Lists[i];
        for (size_t j = 0; j < m_Lists[i].size() && retain; j++)
            retain(*m_Lists[i][j]);
    }
}

void RenderEventCommandBuffers::ReleaseTemporaryRTs()
{
    const auto release = GetRenderingCommandBufferHooks().releaseTemporaryRTs;
    if (!release)
        return;
    for (int i = 0; i < m_EventCount; i++)
        for (size_t j = 0; j < m_Lists[i].size(); j++)
            release(*m_Lists[i][j]);
}
