#pragma once
// What the device client hands out for device objects that must exist at once although the
// real device makes them later, on the render thread: each wrapper holds the real object once
// it exists. Commands carry the wrapper's address; the worker stores the real object into it
// when it runs the creation command and reads it out for every later command. Textures and
// compute buffers need none: both devices name them by ids the main thread allocates.
//
// ThreadedResources gives the client's operations on them, each with a direct path (the real
// device called with the real objects) and a serialized path (the command written with the
// wrappers themselves).
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class GfxCommandWriter;

struct ThreadedVertexDeclaration : VertexDeclaration
{
    VertexDeclaration* real = nullptr;
    bool resolved = false;
};

class ThreadedVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~ThreadedVertexDeclarationCache() override;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    /// The wrapper only: the real declaration belongs to the real device's own cache.
    void DeleteVertexDeclaration(VertexDeclaration* declaration) override;
};

class ThreadedBuffer : public GfxBuffer
{
public:
    explicit ThreadedBuffer(GfxBufferTarget target) : GfxBuffer(target) {}

    int32_t modeWord = 0; ///< second integer argument of the last UpdateBuffer
    uint8_t* staging = nullptr;
    uint64_t stagingOffset = 0;
    uint64_t stagingSize = 0;
    GfxBuffer* real = nullptr;

    static GfxBuffer* RealOf(GfxBuffer* buffer)
    {
        return buffer ? static_cast<ThreadedBuffer*>(buffer)->real : nullptr;
    }
};

class ThreadedGPUSkinPoseBuffer
{
public:
    virtual ~ThreadedGPUSkinPoseBuffer() {}
    virtual int GetBoneCount() const { return boneCount; }

    int32_t boneCount = 0;
    void* real = nullptr;
};

/// The client's render surface: the shared fields, then the real device's surface.
struct ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* real;

    static RenderSurfaceBase* RealOf(RenderSurfaceBase* surface)
    {
        return surface ? static_cast<ClientRenderSurface*>(surface)->real : nullptr;
    }
};

/// Compute program and constant-buffer handles carry the real object in their first word.
struct ClientComputeProgram
{
    void* real = nullptr;
};
struct ClientComputeConstantBuffer
{
    void* real = nullptr;
    int32_t size = 0;
};

/// A client state object: its descriptor, then (in the third word) the real device's object.
template <typename Descriptor, typename Real>
struct ClientDeviceState
{
    Descriptor descriptor;
    uint8_t padding[16 - sizeof(Descriptor)] = {};
    Real* real = nullptr;
};
typedef ClientDeviceState<GfxBlendState, DeviceBlendState> ClientBlendState;
typedef ClientDeviceState<GfxDepthState, DeviceDepthState> ClientDepthState;
typedef ClientDeviceState<GfxStencilState, DeviceStencilState> ClientStencilState;
typedef ClientDeviceState<GfxRasterState, DeviceRasterState> ClientRasterState;
static_assert(offsetof(ClientBlendState, real) == 16);

/// The client's side of the wrapped objects. `owner` is the device whose buffer lists the
/// wrappers join (the client); `writer` is null while only the direct paths are used.
class ThreadedResources
{
public:
    ThreadedResources(GfxDevice& owner, GfxDevice& real) : m_Owner(&owner), m_Real(&real) {}
    ThreadedResources(const ThreadedResources&) = delete;
    ThreadedResources& operator=(const ThreadedResources&) = delete;

    /// Threaded: a render thread replays; serializing: threaded or recording a display list.
    void SetPaths(GfxCommandWriter* writer, bool threaded, bool serializing)
    {
        m_Writer = writer;
        m_Threaded = threaded;
        m_Serializing = serializing;
    }
    GfxDevice& GetRealDevice() const { return *m_Real; }
    ThreadedVertexDeclarationCache& GetDeclarationCache() { return m_Declarations; }

    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout);

    GfxBuffer* CreateIndexBuffer() { return CreateBuffer(kGfxBufferTargetIndex); }
    GfxBuffer* CreateVertexBuffer() { return CreateBuffer(kGfxBufferTargetVertex); }
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, int modeWord, uint32_t size, const void* data,
                      bool sourceStaysValid);
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size);
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten);
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ShaderChannelBindings* bindings);
    void DeleteBuffer(GfxBuffer* buffer);

    void* CreateGPUSkinPoseBuffer();
    void UpdateSkinPoseBuffer(void* poseBuffer, const Matrix4x4f* bones, int boneCount);
    void DeleteGPUSkinPoseBuffer(void* poseBuffer);
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinStream, void* poseBuffer, GfxBuffer* destination,
                   int vertexCount, int bonesPerVertex, uint32_t channelMask, bool flush);

    RenderSurfaceBase* AllocRenderSurface(bool colorSurface);
    void DeallocRenderSurface(RenderSurfaceBase* surface);
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format);
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat);
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface);
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination);
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    void SetRenderSurfaceHint(RenderSurfaceBase* surface, int mode, int value);
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                               int height);
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name);
    void DiscardContents(RenderSurfaceBase* surface);

    void* CreateComputeProgram(const uint8_t* code, size_t size);
    void DestroyComputeProgram(void*& program);
    void ResolveComputeProgramResources(void* program, ComputeShaderResources& resources, bool update);
    void DispatchComputeProgram(void* program, int x, int y, int z);
    void ReservedComputeHook(void* program);
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** buffers);
    void DestroyComputeConstantBuffers(int count, void** buffers);
    void UpdateComputeConstantBuffers(int count, void** buffers, uint32_t dirtyMask, const uint8_t* data,
                                      const uint32_t* sizes, const uint32_t* offsets, const int32_t* bindings);

    /// Set by CreateComputeProgram on the serialized path: a display list that makes a
    /// program cannot be replayed.
    bool TakeNotReusable()
    {
        bool v = m_NotReusable;
        m_NotReusable = false;
        return v;
    }

private:
    GfxBuffer* CreateBuffer(GfxBufferTarget target);
    bool Serialized() const { return m_Serializing && m_Writer != nullptr; }
    bool Threaded() const { return m_Threaded && m_Writer != nullptr; }

    GfxDevice* m_Owner;
    GfxDevice* m_Real;
    GfxCommandWriter* m_Writer = nullptr;
    bool m_Threaded = false;
    bool m_Serializing = false;
    bool m_NotReusable = false;
    ThreadedVertexDeclarationCache m_Declarations;
};
