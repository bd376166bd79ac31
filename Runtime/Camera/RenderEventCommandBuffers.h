#pragma once
// Command buffers per render event of a camera (23 events) or a light (4 events). The
// buffers themselves and their replay come with the command-buffer work; until then every
// list stays empty and the operations over them do nothing.
#include "Runtime/Core/Containers/dynamic_array.h"

class RenderingCommandBuffer;
class ShaderPassContext;

/// What the command-buffer code supplies: replay, release and the temporary-texture return.
struct RenderingCommandBufferHooks
{
    void (*execute)(RenderingCommandBuffer& buffer, ShaderPassContext* context) = nullptr;
    void (*releaseAndDelete)(RenderingCommandBuffer& buffer) = nullptr;
    void (*releaseTemporaryRTs)(RenderingCommandBuffer& buffer) = nullptr;
    /// One more reference, for a list copied from another owner's.
    void (*retain)(RenderingCommandBuffer& buffer) = nullptr;
};
RenderingCommandBufferHooks& GetRenderingCommandBufferHooks();

class RenderEventCommandBuffers
{
public:
    typedef dynamic_array<RenderingCommandBuffer*> BufferList;

    explicit RenderEventCommandBuffers(int eventCount);
    /// Frees the lists without releasing the buffers: owners call RemoveAll first.
    ~RenderEventCommandBuffers();
    RenderEventCommandBuffers(const RenderEventCommandBuffers&) = delete;
    RenderEventCommandBuffers& operator=(const RenderEventCommandBuffers&) = delete;

    int GetEventCount() const { return m_EventCount; }
    BufferList& GetBuffers(int eventIndex) { return m_Lists[eventIndex]; }

    /// Each buffer of the event's list, in list order; an index out of range does nothing.
    void ExecuteEvent(int eventIndex, ShaderPassContext* context);
    void RemoveEvent(int eventIndex);
    void RemoveAll();
    /// Replaces every list by other's (same event count), each buffer gaining a reference.
    void CopyFrom(const RenderEventCommandBuffers& other);
    void ReleaseTemporaryRTs();

private:
    BufferList* m_Lists;
    int m_EventCount;
};
