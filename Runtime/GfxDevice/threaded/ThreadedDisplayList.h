#pragma once
// A recorded piece of the command stream, played any number of times. What the render-thread
// worker needs of it: the recorded bytes (ending with the end-of-list command) and the patch
// records whose values follow every call command in the caller's stream.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

class CrossThreadStreamBuffer;
class GfxDeviceClient;
class ShaderPropertySheet;
struct ClientStreamContext;

/// A recorded piece of rendering, played any number of times with fresh parameter values.
class GfxDisplayList : public ThreadSharedObject
{
public:
    virtual void Call(const ShaderPropertySheet* properties) = 0;
};

class ThreadedDisplayList : public GfxDisplayList
{
public:
    enum PatchKind
    {
        kPatchFloat,
        kPatchVector,
        kPatchMatrix,
        kPatchTexture,
        kPatchBuffer,
        kPatchKindCount
    };
    /// One patched value: where its bytes lie in the recording.
    struct Patch
    {
        int32_t sheetOffset = -1;
        uint32_t propertyID = 0;
        uint64_t destination = 0;
        uint32_t textureWords[2] = {};
    };
    static constexpr uint32_t kPatchValueSizes[kPatchKindCount] = {4, 16, 64, 12, 4};

    /// A copy of the recording's bytes.
    ThreadedDisplayList(const void* bytes, size_t size);
    /// The recording of a client: its bytes, its patch notes (texture values keep the offset
    /// `properties` has for them) and what the recording leaves set.
    ThreadedDisplayList(const void* bytes, size_t size, const ClientStreamContext& context,
                        const ShaderPropertySheet* properties, GfxDeviceClient& client);

    /// Plays the list on its client: one call command and the patch values when the client
    /// serializes, else the values stored here and the list replayed at once.
    void Call(const ShaderPropertySheet* properties) override;
    /// The value blocks a play sends, in kind order; `out` is emptied first.
    void ComputePatchValues(const ShaderPropertySheet* properties, dynamic_array<uint8_t>& out) const;

    const uint8_t* GetBytes() const { return m_Bytes.data(); }
    uint32_t GetSize() const { return uint32_t(m_Bytes.size()); }
    dynamic_array<Patch>& GetPatches(PatchKind kind) { return m_Patches[kind]; }

    /// Reads the value blocks that follow a call command and stores them in the recording;
    /// a destination outside the recording is skipped.
    void ApplyPatchValues(CrossThreadStreamBuffer& reader);

private:
    dynamic_array<uint8_t> m_Bytes;
    dynamic_array<Patch> m_Patches[kPatchKindCount];
    GfxDeviceClient* m_Client = nullptr;
    bool m_ShadersSet = false;
    bool m_ActiveStages[6] = {};
    uint32_t m_ExtraStencilBits = 0;
};
