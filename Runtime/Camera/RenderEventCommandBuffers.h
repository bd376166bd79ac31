#pragma once
// Command buffers per render event of a camera (23 events) or a light (4 events); each list
// holds one reference per buffer.
#include "Runtime/Core/Containers/dynamic_array.h"

class RenderingCommandBuffer;
struct ShaderPassContext;

void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, ShaderPassContext* context);
void ReleaseAndDeleteCommandBuffer(RenderingCommandBuffer& buffer);
void ReleaseCommandBufferTemporaryRTs(RenderingCommandBuffer& buffer);

/// The operations the lists run on their buffers: the buffers' own by default; a test may
/// stand in markers for buffers.
struct RenderingCommandBufferHooks
{
    void (*execute)(RenderingCommandBuffer& buffer, ShaderPassContext* context) = &ExecuteCommandBuffer;
    void (*releaseAndDelete)(RenderingCommandBuffer& buffer) = &ReleaseAndDeleteCommandBuffer;
    void (*releaseTemporaryRTs)(RenderingCommandBuffer& buffer) = &ReleaseCommandBufferTemporaryRTs;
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
    /// Replaces every list by copies of other's buffers (same event count): copies never
    /// share a buffer; empty slots stay null.
    void CopyFrom(const RenderEventCommandBuffers& other);
    void ReleaseTemporaryRTs();

private:
    BufferList* m_Lists;
    int m_EventCount;
};
