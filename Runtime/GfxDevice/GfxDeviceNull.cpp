/*
 * Keeps just enough state in ordinary memory for callers to create, fill and query device objects
 * without a graphics API. The constructor makes a small back buffer and binds it, so target
 * queries have an answer before SetRenderTargets is called. Buffers go from a create method
 * through UpdateBuffer, which sizes them, to BeginBufferWrite or GetBufferData, and end in
 * DeleteBuffer. State objects are shared by descriptor and live until the destructor.
 */
#include "Runtime/GfxDevice/GfxDeviceNull.h"

#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"

namespace
{
// Puts a byte array behind the buffer handle. The static_casts in this file rely on both create
// methods allocating this type, so a buffer from another device must not be passed in.
class NullBuffer : public GfxBuffer
{
public:
    explicit NullBuffer(GfxBufferTarget target) : GfxBuffer(target), m_Data(kMemGfxDevice) {}
    dynamic_array<uint8_t> m_Data;
};

// Gives no chunks: what would be written is never drawn.
class NullDynamicVBO : public DynamicVBO
{
public:
    // There is no memory behind the null result, so a caller has to test it before writing
    // vertices.
    void* AllocateVertices(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void* AllocateIndices(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkHandle&, const ShaderChannelBindings&, uint32_t, VertexDeclaration*,
                         const DrawBuffersRange&, uint32_t) override
    {
    }
    void FinishChunkWrites(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
};
} // namespace

GfxDeviceNull::GfxDeviceNull()
{
    SetRenderer(kGfxRendererNull);
    // Requires GfxRenderTargetSetup to stay plain data. The face index is set afterwards because
    // the memset would overwrite it.
    std::memset(&m_Targets, 0, sizeof(m_Targets));
    m_Targets.cubemapFace = -1;
    // The back buffer is a surface like any other, so target queries answer for it.
    RenderSurfaceBase color = {};
    color.width = color.height = 64;
    color.samples = color.depth = 1;
    color.colorSurface = 1;
    // Starting from a copy gives both surfaces the same 64 by 64 size and sample count; just the
    // colour flag differs.
    RenderSurfaceBase depth = color;
    depth.colorSurface = 0;
    SetBackBufferColorDepthSurface(&color, &depth);
    // Binds the member pointers, not the addresses of the two locals, which end with the
    // constructor.
    m_Targets.color[0] = m_BackBufferColor;
    m_Targets.depth = m_BackBufferDepth;
    m_Targets.colorCount = 1;
}

GfxDeviceNull::~GfxDeviceNull()
{
    // Done while the object is still a GfxDeviceNull: once the base destructor runs, virtual calls
    // no longer reach the overrides here.
    DestroyImmediateAndScratchBuffers();
    for (auto& e : m_BlendStates)
        ORVEX_DELETE(e.second, kMemGfxDevice);
    for (auto& e : m_DepthStates)
        ORVEX_DELETE(e.second, kMemGfxDevice);
    for (auto& e : m_StencilStates)
        ORVEX_DELETE(e.second, kMemGfxDevice);
    for (auto& e : m_RasterStates)
        ORVEX_DELETE(e.second, kMemGfxDevice);
    DeallocRenderSurface(m_BackBufferColor);
    DeallocRenderSurface(m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
}

// Returns the stored object when an equal descriptor was seen before, otherwise creates and
// records one. Requesting A, B, then A again yields two objects, with the first and third pointers
// equal. The caller must not delete the result. The body can stay in this file because its callers
// are the four methods below.
template <typename Desc, typename State>
State* GfxDeviceNull::Intern(StateMap<Desc, State>& map, const Desc& desc)
{
    auto it = map.find(desc);
    if (it != map.end())
        return it->second;
    State* state = ORVEX_NEW(State, kMemGfxDevice)();
    state->sourceState = desc;
    map.emplace(desc, state);
    return state;
}

DeviceBlendState* GfxDeviceNull::CreateBlendState(const GfxBlendState& state) { return Intern(m_BlendStates, state); }
DeviceDepthState* GfxDeviceNull::CreateDepthState(const GfxDepthState& state) { return Intern(m_DepthStates, state); }
DeviceStencilState* GfxDeviceNull::CreateStencilState(const GfxStencilState& state)
{
    return Intern(m_StencilStates, state);
}
DeviceRasterState* GfxDeviceNull::CreateRasterState(const GfxRasterState& state)
{
    return Intern(m_RasterStates, state);
}

void GfxDeviceNull::SetBlendState(const DeviceBlendState*) {}
void GfxDeviceNull::SetRasterState(const DeviceRasterState*) {}
void GfxDeviceNull::SetDepthState(const DeviceDepthState*) {}
void GfxDeviceNull::SetStencilState(const DeviceStencilState*, int) {}
void GfxDeviceNull::SetShadersMainThread(const GpuProgramStages&, const ShaderPropertySheet*,
                                         const ShaderPropertySheet*)
{
}

size_t GfxDeviceNull::GetStateObjectCount() const
{
    return m_BlendStates.size() + m_DepthStates.size() + m_StencilStates.size() + m_RasterStates.size();
}

void GfxDeviceNull::GetWorldViewMatrix(Matrix4x4f& out) const
{
    // With column vectors this applies world first, then view; swapping the factors changes the
    // result.
    out = m_View * m_World;
}

GfxBuffer* GfxDeviceNull::CreateIndexBuffer()
{
    GfxBuffer* buffer = ORVEX_NEW(NullBuffer, kMemGfxDevice)(kGfxBufferTargetIndex);
    RegisterBuffer(buffer);
    return buffer;
}

GfxBuffer* GfxDeviceNull::CreateVertexBuffer()
{
    GfxBuffer* buffer = ORVEX_NEW(NullBuffer, kMemGfxDevice)(kGfxBufferTargetVertex);
    RegisterBuffer(buffer);
    return buffer;
}

void GfxDeviceNull::UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, int modeWord, uint32_t size, const void* data,
                         bool sourceStaysValid)
{
    auto* b = static_cast<NullBuffer*>(buffer);
    b->m_Data.resize_initialized(size, 0);
    // Null data still resizes the buffer, leaving room for BeginBufferWrite. Otherwise the bytes
    // are copied here, so the source may go away after the call.
    if (data && size)
        std::memcpy(b->m_Data.data(), data, size);
    b->SetBufferSize(size);
    b->SetMode(mode);
}

void* GfxDeviceNull::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size)
{
    auto* b = static_cast<NullBuffer*>(buffer);
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits
    // and pass. A range ending exactly at the buffer's end is accepted.
    if (uint64_t(offset) + size > b->m_Data.size())
        return nullptr;
    return b->m_Data.data() + offset;
}

void GfxDeviceNull::DeleteBuffer(GfxBuffer* buffer)
{
    if (!buffer)
        return;
    UnregisterBuffer(buffer);
    ORVEX_DELETE(static_cast<NullBuffer*>(buffer), kMemGfxDevice);
}

const uint8_t* GfxDeviceNull::GetBufferData(const GfxBuffer* buffer)
{
    return static_cast<const NullBuffer*>(buffer)->m_Data.data();
}

void GfxDeviceNull::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    m_Targets = setup;
    // Clears slots past the count, so a setup with one colour target leaves null from slot 1 on,
    // whatever the caller's array held there.
    for (int i = setup.colorCount; i < kMaxSupportedRenderTargets; ++i)
        m_Targets.color[i] = nullptr;
}

RenderSurfaceBase* GfxDeviceNull::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxSupportedRenderTargets ? m_Targets.color[index] : nullptr;
}

DynamicVBO* GfxDeviceNull::CreateDynamicVBO()
{
    return ORVEX_NEW(NullDynamicVBO, kMemGfxDevice)();
}
