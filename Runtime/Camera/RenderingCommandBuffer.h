#pragma once
// A recorded list of rendering commands that a camera or a light replays at one of its
// render events: draws, blits, render-target changes, clears, global shader values,
// temporary render textures and plug-in events, back to back in one byte stream. Buffers are
// shared between event lists, so they are reference-counted.
//
// Index: the stream layout · the stream block · the buffer.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Core/Containers/EngineString.h"

class RenderTexture;
struct ShaderPassContext;

// ---------------------------------------------------------------------------------------
// The stream layout: each entry starts at a multiple of 4 with its uint32 type; the sizes
// below run from the entry start and exclude the property block of the draws (1 to 3).

enum RenderCommandType : uint32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandSetRenderTarget = 4,
    kRenderCommandSetRenderTargetMulti = 5,
    kRenderCommandBlit = 6,
    kRenderCommandClearRenderTarget = 7,
    kRenderCommandGetTemporaryRT = 8,
    kRenderCommandReleaseTemporaryRT = 9,
    kRenderCommandSetGlobalFloat = 10,
    kRenderCommandSetGlobalVector = 11,
    kRenderCommandSetGlobalMatrix = 12,
    kRenderCommandSetGlobalTexture = 13,
    kRenderCommandSetShadowSamplingMode = 14,
    kRenderCommandIssuePluginEvent = 15,
    kRenderCommandTypeCount = 16, ///< also "no previous command"
};

/// Entry sizes by type; IssuePluginEvent's depends on where it starts.
constexpr uint32_t kRenderCommandSizes[kRenderCommandTypeCount] = {16, 84, 92, 92, 24, 124, 36, 32,
                                                                   36, 8,  12, 24, 72, 20, 20, 0};
/// Offset of the property-block size of the draws 1 to 3.
constexpr uint32_t kRenderCommandBlockSizeOffset[4] = {0, 80, 88, 88};
/// The size of an IssuePluginEvent entry starting at `offset`: the type, padding to 8, then
/// the callback pointer, the event ID and 4 bytes of padding.
inline uint32_t PluginEventEntrySize(size_t offset)
{
    const size_t callback = (offset + 4 + 7) & ~size_t(7);
    return uint32_t(callback + 16 - offset);
}
/// What an IssuePluginEvent entry calls, on the thread that renders.
typedef void (*RenderPluginEventCallback)(int eventID);

// ---------------------------------------------------------------------------------------
// The stream block: data, capacity, bytes used and one word carried along. Copies take the
// full capacity, 64-byte aligned, under the Utility label.

class RenderCommandStream
{
public:
    RenderCommandStream() = default;
    RenderCommandStream(const RenderCommandStream& other);
    RenderCommandStream& operator=(const RenderCommandStream&) = delete;
    ~RenderCommandStream();

    const uint8_t* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity; }
    bool empty() const { return m_Size == 0; }
    /// Appends bytes (zeros for null data) and returns where they start.
    size_t Append(const void* bytes, size_t count);
    void clear() { m_Size = 0; }

private:
    uint8_t* m_Data = nullptr;
    size_t m_Capacity = 0;
    size_t m_Size = 0;
    size_t m_Extra = 0;
};

// ---------------------------------------------------------------------------------------
// The buffer

class RenderingCommandBuffer : public ThreadSharedObject
{
public:
    struct TemporaryRT
    {
        int32_t nameID;
        RenderTexture* texture;
    };
    typedef dynamic_array<TemporaryRT> TemporaryRTList;

    explicit RenderingCommandBuffer(const char* name = "");
    /// The stream, the temporary list and the name; the copy has its own reference count.
    RenderingCommandBuffer(const RenderingCommandBuffer& other);
    ~RenderingCommandBuffer() override;

    /// Replays the stream with the device state saved before and restored after it.
    void Execute(ShaderPassContext& context);
    /// Types 1 to 14 by the current camera; type 0 by the temporary list when a name is
    /// given, else the caller's texture stays. False (and a warning once per text) when a
    /// built-in slot 3 to 14 or a named temporary is missing.
    bool ResolveRenderTarget(int builtinType, int nameID, const char* commandText, RenderTexture*& texture);
    /// Gives every temporary back to the pool and empties the list.
    void ReleaseTemporaryRTs();

    RenderCommandStream& GetStream() { return m_Stream; }
    const RenderCommandStream& GetStream() const { return m_Stream; }
    TemporaryRTList& GetTemporaryRTs() { return m_TemporaryRTs; }
    const char* GetName() const { return m_Name.c_str(); }
    void SetName(const char* name) { m_Name = name ? name : ""; }

private:
    RenderCommandStream m_Stream;
    TemporaryRTList m_TemporaryRTs;
    EngineString m_Name;
};
