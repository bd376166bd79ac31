/*
 * Lets callers use one device interface while the work either goes straight to a real device or is
 * packed into command records for a worker thread or a display list. Methods test m_Serializing or
 * m_Threaded to pick the path, and some also keep a client-side copy of the state so that getters
 * can answer without a round trip. m_Current and m_Writer select the stream being written; thread
 * ownership and display-list recording switch them at run time, and UpdateWriter must follow each
 * switch. A device has to be attached before calls that dereference m_Real or m_Resources.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include <atomic>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateModeState.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// A client created with this flag gets no worker in the constructor, and WaitForWorker returns at
// once for it.
constexpr uint32_t kNoWaitFlag = kGfxCreateNotMainDevice;
} // namespace

// The common shape: the real device when not serializing, else the record.
#define CLIENT_PASS_S(directCall, ...)   \
    do                                   \
    {                                    \
        if (!m_Serializing)              \
        {                                \
            m_Real->directCall;          \
            return;                      \
        }                                \
        __VA_ARGS__                      \
        Submit(record);                  \
    } while (0)
// Same shape, but keyed on m_Threaded. A threaded client therefore still goes through Submit while
// this thread owns the device, and an unthreaded client calls the real device even during
// recording. Both macros return from the enclosing method on the direct path, so a statement
// placed after one would run only on the serialized path; state that both paths need has to be
// stored before it.
#define CLIENT_PASS_T(directCall, ...)   \
    do                                   \
    {                                    \
        if (!m_Threaded)                 \
        {                                \
            m_Real->directCall;          \
            return;                      \
        }                                \
        __VA_ARGS__                      \
        Submit(record);                  \
    } while (0)

// Builds everything that doesn't need a real device: preset descriptors, streams, matrices and
// back buffer wrappers. Context 0 is the ring shared with the worker, context 1 the growable
// stream for display lists. The `real` pointers of presets and surfaces are filled in later, by
// AttachRealDevice.
GfxDeviceClient::GfxDeviceClient(bool threaded, uint32_t flags)
    : m_Flags(flags), m_Threaded(threaded), m_Serializing(threaded), m_Current(&m_Contexts[0]),
      m_Writer(m_Contexts[0].stream)
{
    // The index doubles as the write mask, which is what lets CreateBlendState index the table
    // directly with renderTargetWriteMask.
    for (int i = 0; i < kBlendPresetCount; ++i)
        m_BlendPresets[i].descriptor.renderTargetWriteMask = uint32_t(i);
    // The index packs both fields as depthWrite * 9 + depthFunc. Index 13 gives 13 / 9 = 1 and 13
    // % 9 = 4, so depth write on with function 4. CreateDepthState computes the same index in
    // reverse, so the two must change together.
    for (int i = 0; i < kDepthPresetCount; ++i)
    {
        // Integer division: indices 0 to 8 have depth writes off, 9 to 17 have them on.
        m_DepthPresets[i].descriptor.depthWrite = uint8_t(i / 9);
        m_DepthPresets[i].descriptor.depthFunc = uint8_t(i % 9);
    }
    // The index is the cull mode itself; CreateRasterState relies on that when both bias values
    // are zero.
    for (int i = 0; i < kRasterPresetCount; ++i)
        m_RasterPresets[i].descriptor.cullMode = i;
    // An unthreaded client has no ring to share with a worker, so context 0 gets no stream storage
    // here.
    if (threaded)
        m_Contexts[0].stream.Create(CrossThreadStreamBuffer::kModeThreaded, kGfxCommandRingSize);
    // Created for unthreaded clients as well, because a display list can be recorded without a
    // worker thread.
    m_Contexts[1].stream.Create(CrossThreadStreamBuffer::kModeGrowable, 0);
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_DeviceProjection.SetIdentity();
    m_ViewProjection.SetIdentity();
    m_WorldView.SetIdentity();
    // No resource object has been created at this point, so AllocRenderSurface takes its own
    // allocation branch. That is also why the destructor frees these two surfaces itself.
    m_BackBufferColor = AllocRenderSurface(true);
    m_BackBufferColor->backBuffer = 1;
    m_BackBufferDepth = AllocRenderSurface(false);
    m_BackBufferDepth->backBuffer = 1;
    // The worker is handed the ring of context 0, so that stream has to be set up before this
    // line. A worker is made even for an unthreaded client unless one of these flags is set;
    // AttachRealDevice then starts it without a thread of its own.
    if (!(flags & (kGfxCreateNoWorker | kNoWaitFlag)))
        m_Worker = ORVEX_NEW(GfxDeviceWorker, kMemGfxThread)(GfxDeviceWorker::kDefaultMaxDepth, &m_Contexts[0].stream);
    // Placeholder until AttachRealDevice copies the renderer and the integer setting from the real
    // device.
    SetRenderer(kGfxRendererNull);
    m_DeviceIntSetting = 1;
}

// The order matters: objects that may still issue commands go first, then the worker is told to
// quit and waited for, and only then are the resources, the surfaces and finally the worker or
// device freed. Freeing resources earlier could leave queued commands pointing at dead wrappers.
GfxDeviceClient::~GfxDeviceClient()
{
    DestroyImmediateAndScratchBuffers();
    DeleteDynamicVBO();
    if (m_Threaded && m_Real != nullptr && m_Worker != nullptr && m_Worker->IsRunningThreaded())
    {
        GfxCmdQuit quit;
        // Written straight to the ring of context 0 instead of through m_Writer, which follows
        // m_Current and could point at a display-list stream.
        GfxCommandWriter ring(m_Contexts[0].stream);
        ring.Write(quit);
        if (!(m_Flags & kNoWaitFlag))
            WaitForWorker();
    }
    if (m_Resources != nullptr)
        ORVEX_DELETE(m_Resources, kMemGfxDevice);
    // These were allocated in the constructor, outside m_Resources, and m_Resources is already
    // gone here, so DeallocRenderSurface can't be used.
    ORVEX_FREE(kMemGfxDevice, m_BackBufferColor);
    ORVEX_FREE(kMemGfxDevice, m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    // With a worker, only the worker is deleted here and m_Real is left alone. Without one, the
    // client deletes the device that was attached to it.
    if (m_Worker != nullptr)
        ORVEX_DELETE(m_Worker, kMemGfxThread);
    else if (m_Real != nullptr)
    {
        // The global pointer is cleared only if it still names this device, so another device
        // registered in the meantime stays registered.
        if (GetRealGfxDeviceUnchecked() == m_Real)
            SetRealGfxDevice(nullptr);
        ORVEX_DELETE(m_Real, kMemGfxDevice);
    }
}

// Gets a device for the given renderer from the worker and passes it to the overload below.
// Without a worker no device is made: the method only creates m_Resources, and a real device must
// be attached later through the other overload.
bool GfxDeviceClient::AttachRealDevice(GfxDeviceRenderer renderer, bool realDeviceArgument)
{
    // The comma expression creates the resources with this client in the device position and then
    // yields true. If m_Resources already exists the result is false, so a second call without a
    // worker reports failure.
    if (m_Worker == nullptr)
        return m_Resources == nullptr && (m_Resources = ORVEX_NEW(ThreadedResources, kMemGfxDevice)(*this, *this), true);
    // A worker may exist without a thread: it runs on its own thread only if the client is
    // threaded and kGfxCreateWorkerWithoutThread is not set.
    const bool ownThread = m_Threaded && !(m_Flags & kGfxCreateWorkerWithoutThread);
    GfxDevice* real = m_Worker->Startup(renderer, ownThread, realDeviceArgument);
    return real != nullptr && AttachRealDevice(real);
}

// Adopts a real device: starts the worker with it if needed, copies its identity, links the back
// buffer wrappers and fills the presets. Returns false for a null device or a worker that fails to
// start, in both cases before m_Real is changed.
bool GfxDeviceClient::AttachRealDevice(GfxDevice* device)
{
    if (device == nullptr)
        return false;
    // A worker that already holds this very device is not started a second time.
    if (m_Worker != nullptr && m_Worker->GetRealDevice() != device)
    {
        const bool ownThread = m_Threaded && !(m_Flags & kGfxCreateWorkerWithoutThread);
        if (m_Worker->StartupWith(device, ownThread) == nullptr)
            return false;
    }
    m_Real = device;
    SetRenderer(device->GetRenderer());
    m_DeviceIntSetting = device->GetDeviceIntSetting();
    m_DeviceHashKey = device->GetDeviceHashKey();
    // Code that kept the client's back buffer wrappers from before the attach now reaches the real
    // surfaces through them; the wrapper addresses don't change.
    static_cast<ClientRenderSurface*>(m_BackBufferColor)->real = device->GetBackBufferColorSurface();
    static_cast<ClientRenderSurface*>(m_BackBufferDepth)->real = device->GetBackBufferDepthSurface();
    // Resources made by an earlier attach without a worker are kept, so wrappers that came from
    // them stay usable.
    if (m_Resources == nullptr)
        m_Resources = ORVEX_NEW(ThreadedResources, kMemGfxDevice)(*this, *device);
    // Has to come after m_Resources is created, or the resources would miss the writer pointer and
    // path flags that SetPaths gives them.
    UpdateWriter();
    CreatePresets();
    // The ownership pair brackets the switch of the device's threading mode, so the render thread
    // has been asked to let go of the device while the flag changes. For an unthreaded client both
    // calls do nothing.
    AcquireThreadOwnership();
    if (device->IsThreadable())
        static_cast<GfxThreadableDevice*>(device)->SetRenderingFromWorkerThread(false);
    ReleaseThreadOwnership();
    return true;
}

// Rebuilds the writer for the current stream and passes the path flags on to m_Resources. Call it
// after changing m_Current, m_RecordingDepth or m_Serializing; otherwise commands go on into the
// old stream, or the resources take a different path from the client.
void GfxDeviceClient::UpdateWriter()
{
    m_Writer = GfxCommandWriter(m_Current->stream, m_RecordingDepth > 0);
    // m_Resources receives the address of the m_Writer member, so later assignments to m_Writer
    // reach it without a new pointer. The flags are passed by value in this call and do need it
    // repeated.
    if (m_Resources != nullptr)
        m_Resources->SetPaths(&m_Writer, m_Threaded, m_Serializing);
}

void GfxDeviceClient::WaitForWorker()
{
    // Without a worker running on its own thread there is nobody to raise the signal, and waiting
    // would block forever.
    if (m_Worker != nullptr && m_Worker->IsRunningThreaded() && !(m_Flags & kNoWaitFlag))
        m_Worker->WaitForSignal();
}

// ---------------------------------------------------------------------------------------
// State objects

void GfxDeviceClient::CreatePresets()
{
    // Presets are created on the real device once, at attach time, which is why the Create methods
    // can return a preset without submitting a creation record.
    for (ClientRasterState& preset : m_RasterPresets)
        preset.real = m_Real->CreateRasterState(preset.descriptor);
    for (ClientDepthState& preset : m_DepthPresets)
        preset.real = m_Real->CreateDepthState(preset.descriptor);
    for (ClientBlendState& preset : m_BlendPresets)
        preset.real = m_Real->CreateBlendState(preset.descriptor);
}

// Returns the client state for a descriptor, creating it on first use, so equal descriptors share
// one object. The returned address becomes the public handle and also travels in records, so Map
// has to keep its elements in place when others are inserted.
template <typename Client, typename Map, typename Record>
Client* GfxDeviceClient::FindOrCreateState(Map& map, const decltype(Client::descriptor)& descriptor)
{
    auto found = map.find(descriptor);
    if (found != map.end())
        return &found->second;
    Client& state = map[descriptor];
    state.descriptor = descriptor;
    // When serializing, state.real is not set here; the record carries the address of the client
    // state instead. Code on this thread must therefore not assume that `real` is filled in when
    // the handle is returned.
    if (m_Serializing)
    {
        Record record;
        record.state = &state;
        // Submitting here, before the handle is returned, places the creation ahead of any later
        // Set record that uses the state in the same stream.
        Submit(record);
    }
    else if constexpr (std::is_same_v<Client, ClientBlendState>)
        state.real = m_Real->CreateBlendState(descriptor);
    else if constexpr (std::is_same_v<Client, ClientStencilState>)
        state.real = m_Real->CreateStencilState(descriptor);
    else
        state.real = m_Real->CreateRasterState(descriptor);
    // The last branch above is reached for raster states. Depth states don't come through this
    // template, since CreateDepthState answers from its table alone.
    return &state;
}

// Returns a preset for the common opaque case, otherwise a cached state from m_BlendStates. For
// example, a state whose seven compared bytes match and whose write mask is 5 yields
// &m_BlendPresets[5], provided 5 is below kBlendPresetCount.
DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    static const uint8_t kOpaque[7] = {1, 0, 1, 0, 0, 0, 0};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&state);
    // The comparison covers bytes 4 to 10 of the struct, so it depends on the field order and
    // padding of GfxBlendState. A change to that layout has to be matched here.
    if (std::memcmp(bytes + 4, kOpaque, 7) == 0 && state.renderTargetWriteMask < kBlendPresetCount)
        return reinterpret_cast<DeviceBlendState*>(&m_BlendPresets[state.renderTargetWriteMask]);
    return reinterpret_cast<DeviceBlendState*>(
        FindOrCreateState<ClientBlendState, decltype(m_BlendStates), GfxCmdCreateBlendState>(m_BlendStates, state));
}

// Picks a table entry and never allocates. Depth write on with function 4 gives 9 + 4 = 13; depth
// write off with function 12 is clamped to 0 + 8 = 8. The largest possible index is 17.
DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    // Out-of-range descriptors have no preset; the nearest valid one keeps the table safe.
    const int index = (state.depthWrite ? 9 : 0) + (state.depthFunc < 9 ? state.depthFunc : 8);
    return reinterpret_cast<DeviceDepthState*>(&m_DepthPresets[index]);
}

// Stencil states have no presets, so each distinct descriptor gets an entry in m_StencilStates.
DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return reinterpret_cast<DeviceStencilState*>(
        FindOrCreateState<ClientStencilState, decltype(m_StencilStates), GfxCmdCreateStencilState>(m_StencilStates,
                                                                                                    state));
}

// A preset fits only when both bias values are exactly zero and the cull mode is a valid table
// index. Anything else, a negative cull mode included, becomes an entry in m_RasterStates.
DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    if (state.depthBias == 0 && state.slopeScaledDepthBias == 0.0f && state.cullMode >= 0 &&
        state.cullMode < kRasterPresetCount)
        return reinterpret_cast<DeviceRasterState*>(&m_RasterPresets[state.cullMode]);
    return reinterpret_cast<DeviceRasterState*>(
        FindOrCreateState<ClientRasterState, decltype(m_RasterStates), GfxCmdCreateRasterState>(m_RasterStates,
                                                                                                 state));
}

// The record stores the client state, not client->real, because a state created while serializing
// may not have its real object yet when it is set. A null state is allowed and is passed on as
// null. The raster, depth and stencil setters work the same way.
void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    const ClientBlendState* client = reinterpret_cast<const ClientBlendState*>(state);
    CLIENT_PASS_S(SetBlendState(client ? client->real : nullptr), GfxCmdSetBlendState record; record.state = client;);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    const ClientRasterState* client = reinterpret_cast<const ClientRasterState*>(state);
    CLIENT_PASS_S(SetRasterState(client ? client->real : nullptr), GfxCmdSetRasterState record; record.state = client;);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    const ClientDepthState* client = reinterpret_cast<const ClientDepthState*>(state);
    CLIENT_PASS_S(SetDepthState(client ? client->real : nullptr), GfxCmdSetDepthState record; record.state = client;);
}

// The reference value belongs to the call and not to the state object, so one stencil state can be
// set with different references.
void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const ClientStencilState* client = reinterpret_cast<const ClientStencilState*>(state);
    if (!m_Serializing)
        return m_Real->SetStencilState(client ? client->real : nullptr, stencilRef);
    GfxCmdSetStencilState record;
    record.state = client;
    record.reference = stencilRef;
    Submit(record);
}

// Kept in the device and in the current stream context; no command is sent here. A new recording
// starts with these bits at 0 in its own context.
void GfxDeviceClient::SetExtraStencilRefBits(uint32_t bits)
{
    m_ExtraStencilRefBits = bits;
    m_Current->extraStencilBits = bits;
}

// ---------------------------------------------------------------------------------------
// Simple state: store, then the real device or one command

void GfxDeviceClient::InvalidateState()
{
    // The base class and the client copies are reset before the path is chosen, so getters on this
    // thread see the reset state even if the command is still queued.
    GfxDevice::InvalidateState();
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_DeviceProjection.SetIdentity();
    m_ViewProjection.SetIdentity();
    m_WorldView.SetIdentity();
    // Bit 1 stands for a changed world matrix, 2 for view and 4 for projection; 7 marks all three.
    m_MatrixDirty = 7;
    CLIENT_PASS_S(InvalidateState(), GfxCmdInvalidateState record;);
}

// Returns 0 until a real device is attached.
int GfxDeviceClient::GetAPILevel() const { return m_Real ? m_Real->GetAPILevel() : 0; }

void GfxDeviceClient::SetDeviceIntSetting(int value)
{
    // Stored on this side too, so the new value is known here before a queued command has run.
    m_DeviceIntSetting = value;
    CLIENT_PASS_S(SetDeviceIntSetting(value), GfxCmdSetDeviceIntSetting record; record.value = value;);
}

// The record holds the address of the caller's colour, which may be a temporary. Submit has to be
// finished with such an address before it returns. The same goes for the other records here that
// are filled with addresses of parameters or locals.
void GfxDeviceClient::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    CLIENT_PASS_S(Clear(clearFlags, color, depth, stencil), GfxCmdClear record; record.flags = clearFlags;
                  record.color = &color; record.depth = depth; record.stencil = int32_t(stencil););
}

// An unchanged value sends nothing. SetProjectionMatrix reads this flag when it computes the
// device projection, so set the flag before the projection matrix it is meant for.
void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    if (enable == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    CLIENT_PASS_S(SetInvertProjectionMatrix(enable), GfxCmdSetInvertProjectionMatrix record; record.flag = enable;);
}

void GfxDeviceClient::BlendBarrier() { CLIENT_PASS_S(BlendBarrier(), GfxCmdBlendBarrier record;); }

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    CLIENT_PASS_S(SetSRGBWrite(enable), GfxCmdSetSRGBWrite record; record.flag = enable;);
}

void GfxDeviceClient::SetInvertCulling(bool invert)
{
    m_InvertCulling = invert;
    CLIENT_PASS_S(SetInvertCulling(invert), GfxCmdSetInvertCulling record; record.flag = invert;);
}

void GfxDeviceClient::SetForceCullMode(CullMode mode)
{
    m_ForcedCullMode = mode;
    CLIENT_PASS_S(SetForceCullMode(mode), GfxCmdSetForceCullMode record; record.mode = int32_t(mode););
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    CLIENT_PASS_S(SetWireframe(wire), GfxCmdSetWireframe record; record.flag = wire;);
}

// ---------------------------------------------------------------------------------------
// Matrices

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    // Only marks the combined matrix as stale; the product is computed when GetWorldViewMatrix
    // asks for it. Setting many world matrices in a row therefore costs no multiplications here.
    m_MatrixDirty |= 1;
    m_World = matrix;
    CLIENT_PASS_S(SetWorldMatrix(matrix), GfxCmdSetWorldMatrix record; record.matrix = &matrix;);
}

// Also resets the client's world matrix to identity, so a world matrix has to be set after the
// view, not before it. Dirty bits 1 and 2 are both raised (value 3) because both factors of the
// world-view product change.
void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_MatrixDirty |= 3;
    m_View = matrix;
    // The product uses the device projection as it is now, and SetProjectionMatrix does not
    // refresh it. The working order is therefore projection, view, world.
    m_ViewProjection = m_DeviceProjection * m_View;
    m_World.SetIdentity();
    CLIENT_PASS_S(SetViewMatrix(matrix), GfxCmdSetViewMatrix record; record.matrix = &matrix;);
}

// Keeps two versions: the caller's matrix, and one adapted to the device's clip space and the
// current inversion flag. The real device or the record gets the caller's matrix, so the
// adaptation isn't applied twice by this method.
void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_MatrixDirty |= 4;
    m_Projection = matrix;
    m_DeviceProjection = matrix;
    // Called on the real device directly even while serializing, because the adapted matrix is
    // needed on this thread now. Before a device is attached the copy made above is used as it is.
    if (m_Real != nullptr)
        m_Real->CalculateDeviceProjectionMatrix(m_DeviceProjection, GetGraphicsCaps().usesOpenGLClipSpace,
                                                m_InvertProjectionMatrix);
    CLIENT_PASS_S(SetProjectionMatrix(matrix), GfxCmdSetProjectionMatrix record; record.matrix = &matrix;);
}

// Computes the product lazily and caches it, which is why a const method can change m_WorldView
// and m_MatrixDirty.
void GfxDeviceClient::GetWorldViewMatrix(Matrix4x4f& out) const
{
    // Only the world and view bits count. After a projection change alone m_MatrixDirty is 4, 4 &
    // 3 is 0, and the cached product is returned.
    if (m_MatrixDirty & 3)
    {
        m_WorldView = m_View * m_World;
        // Leaves the projection bit alone: a value of 7 becomes 4.
        m_MatrixDirty &= ~3u;
    }
    out = m_WorldView;
}

void GfxDeviceClient::SetLODFade(float fade)
{
    GfxDevice::SetLODFade(fade);
    CLIENT_PASS_S(SetLODFade(fade), GfxCmdSetLODFade record; record.value = fade;);
}

void GfxDeviceClient::SetOddNegativeScale(bool odd)
{
    // No copy is kept on the client; the value goes only to the real device or into the stream.
    CLIENT_PASS_S(SetOddNegativeScale(odd), GfxCmdSetOddNegativeScale record; record.flag = odd;);
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    CLIENT_PASS_S(SetViewport(rect), GfxCmdSetViewport record; record.rect = &rect;);
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    // Setting a rectangle also turns the scissor on; there is no separate enable call here.
    m_ScissorState = 1;
    CLIENT_PASS_S(SetScissorRect(rect), GfxCmdSetScissorRect record; record.rect = &rect;);
}

void GfxDeviceClient::DisableScissor()
{
    // m_Scissor keeps its last rectangle; only the state flag changes.
    m_ScissorState = 0;
    CLIENT_PASS_S(DisableScissor(), GfxCmdDisableScissor record;);
}

// ---------------------------------------------------------------------------------------
// Shaders

void GfxDeviceClient::SetTextures(ShaderType stage, int count, const GfxTextureBinding* textures)
{
    // Texture bindings are not cached on the client, so each call is forwarded even if nothing
    // changed.
    CLIENT_PASS_S(SetTextures(stage, count, textures), GfxCmdSetTextures record; record.stage = stage;
                  record.count = count; record.textures = textures;);
}

// The direct path needs both flags off. A threaded client goes through Submit here even while this
// thread owns the device. The 2D, cube and 3D texture uploads use the same test.
void GfxDeviceClient::SetTextureParams(TextureID texture, TextureDimension dim, const GfxTextureSamplingParams& params)
{
    if (!m_Threaded && !m_Serializing)
        return m_Real->SetTextureParams(texture, dim, params);
    GfxCmdSetTextureParams record;
    record.texture = uint32_t(texture.m_ID);
    record.dimension = dim;
    record.filterMode = params.filterMode;
    record.wrapMode = params.wrapMode;
    record.anisoLevel = params.anisoLevel;
    record.mipBias = params.mipBias;
    record.hasMipMap = params.hasMipMap;
    record.colorSpace = params.colorSpace;
    Submit(record);
}

// Writes the sheet into m_Scratch and submits those bytes, so the caller may change or free the
// sheet once the call returns. Use SetShaderPropertiesShared when the sheet is reference counted
// and stays unchanged, to avoid this copy.
void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (!m_Serializing)
        return m_Real->SetShaderPropertiesCopied(properties);
    // The buffer must have exactly the size GetStreamSize reports, since WriteToStream gets only a
    // pointer and no limit.
    m_Scratch.resize_uninitialized(properties.GetStreamSize());
    properties.WriteToStream(m_Scratch.data());
    GfxCmdSetShaderPropertiesCopied record;
    record.size = m_Scratch.size();
    record.sheet = m_Scratch.data();
    Submit(record);
    // m_Scratch is shared with PrepareStageValues, so it is emptied only after Submit is done with
    // the bytes.
    m_Scratch.clear();
}

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    if (!m_Serializing)
        return m_Real->SetShaderPropertiesShared(properties);
    ShaderPropertySheet* sheet = const_cast<ShaderPropertySheet*>(&properties);
    // The record carries a bare pointer, so a reference is taken before it is queued; otherwise
    // the caller could drop the last one first. This method does not release it, so that is left
    // to whatever consumes the record. The const_cast is needed because retaining changes the
    // sheet's count.
    sheet->Retain();
    GfxCmdSetShaderPropertiesShared record;
    record.sheet = sheet;
    Submit(record);
}

// Creates the program on the device side and blocks until it is there, since the caller needs the
// pointer straight away. Unthreaded clients just forward the call, even while recording.
GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, const char* source, void* creationHolder)
{
    if (!m_Threaded)
        return m_Real->CreateGpuProgram(programType, source, creationHolder);
    // Stays null if nothing is written through block.result, and the caller then receives null.
    GpuProgram* result = nullptr;
    GfxCreateGpuProgramBlock block = {};
    block.programType = programType;
    block.source = source;
    // A null source gives length 0, so strlen is not called on null.
    block.sourceLength = source ? int32_t(std::strlen(source)) : 0;
    block.creationHolder = creationHolder;
    block.result = &result;
    GfxCmdCreateGpuProgram record;
    record.block = &block;
    // Into the ring even while recording: the program must exist before the call returns.
    GfxCommandWriter ring(m_Contexts[0].stream);
    ring.Write(record);
    // The block and `result` live on this stack and `source` belongs to the caller. Returning
    // before the worker has handled the command would leave it with dangling pointers.
    WaitForWorker();
    // Keeps the read of `result` from being moved ahead of the wait, so that the worker's write is
    // seen.
    std::atomic_thread_fence(std::memory_order_acquire);
    return result;
}

// Fills m_Scratch with one program's values, taken from the local and global sheets. While
// recording it also gathers patch entries in the current context, placed by baseOffset within the
// stream. If a value is missing during recording the list is marked not reusable, so it is run
// once and dropped.
void GfxDeviceClient::PrepareStageValues(const GpuProgramParameters& params, const ShaderPropertySheet* local,
                                         const ShaderPropertySheet* global, int baseOffset, bool recording)
{
    m_Scratch.clear();
    bool missing = false;
    const_cast<GpuProgramParameters&>(params).PrepareValues(local, global, m_Scratch, baseOffset,
                                                            recording ? &m_Current->patches : nullptr, &missing);
    if (missing && recording)
        m_Current->notReusable = true;
}

// Works out which stages are active and then takes one of three routes. When serializing it writes
// the programs and their prepared values into the stream; for a real device that isn't threadable
// it forwards the original sheets; for a threadable one it prepares the values here and passes
// pointers to them.
void GfxDeviceClient::SetShadersMainThread(const GpuProgramStages& stages, const ShaderPropertySheet* localProperties,
                                           const ShaderPropertySheet* globalProperties)
{
    GfxShaderStagesBlock block = {};
    bool* active = m_Current->activeStages;
    // Cleared first, because a stage used by the previous shader may be absent from this one.
    for (int i = 0; i < kShaderTypeCount; ++i)
        active[i] = false;
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        GpuProgram* program = stages.programs[i];
        const GpuProgramParameters* params = stages.params[i];
        // A slot counts only if both the program and its parameters exist. Skipped slots stay null
        // in the zeroed block, and all later loops test the block instead of `stages`.
        if (program == nullptr || params == nullptr)
            continue;
        // Parameters are finished on first use, before any PrepareValues call below reads them.
        if (!params->IsReady())
            const_cast<GpuProgramParameters*>(params)->MakeReady();
        block.programs[i] = program;
        block.params[i] = params;
        // The active flag follows the program's own kind, not the slot it was passed in. Kinds
        // outside the array are ignored.
        const int kind = program->GetProgramKind();
        if (kind >= 0 && kind < kShaderTypeCount)
            active[kind] = true;
        // Kind 6 stands for more than one stage here: it switches on stages 1 and 2 in addition to
        // its own flag, if that flag exists in the array.
        if (kind == 6)
            active[1] = active[2] = true;
    }
    m_Current->shadersSet = true;

    // This record has a variable length, so it is written by hand instead of through Submit: the
    // id, the block, then a 32-bit size and that many bytes for each non-null program, in slot
    // order. A reader has to skip the null slots in the same way or it loses its place.
    if (m_Serializing)
    {
        const bool recording = m_RecordingDepth > 0;
        m_Writer.WriteId(kGfxCmdSetShadersMainThread);
        const GfxShaderStagesBlock* blockPointer = &block;
        m_Writer.BlockA8(blockPointer);
        for (int i = 0; i < kShaderTypeCount; ++i)
        {
            if (block.programs[i] == nullptr)
                continue;
            // The values start after the 4-byte size that is written next. With the write position
            // at 200, the size takes bytes 200 to 203 and the values begin at 204. Writing
            // anything more between this line and InlineBytes would shift the patch offsets.
            // Outside recording no patches are collected and the base is 0.
            const int base = recording ? int(m_Current->stream.GetWritePosition()) + 4 : 0;
            PrepareStageValues(*block.params[i], localProperties, globalProperties, base, recording);
            int32_t size = int32_t(m_Scratch.size());
            m_Writer.I32(size);
            const void* bytes = m_Scratch.data();
            m_Writer.InlineBytes(bytes, uint64_t(size));
        }
        m_Scratch.clear();
        return;
    }
    // Such a device does its own value preparation, so it gets the untouched stages and sheets.
    if (!m_Real->IsThreadable())
        return m_Real->SetShadersMainThread(stages, localProperties, globalProperties);
    // One buffer per stage is needed because all the pointers must stay valid together until the
    // device call below. The shared m_Scratch would be overwritten by the next stage.
    const uint8_t* values[kShaderTypeCount] = {};
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        m_StageValues[i].clear();
        if (block.programs[i] == nullptr)
            continue;
        // Required by PrepareValues but not read afterwards: reusability only concerns recording,
        // and this route isn't serialized.
        bool missing = false;
        const_cast<GpuProgramParameters*>(block.params[i])
            ->PrepareValues(localProperties, globalProperties, m_StageValues[i], 0, nullptr, &missing);
        values[i] = m_StageValues[i].data();
    }
    // Rebuilt from the block, so a program that came without parameters is left out.
    GpuProgramStages real;
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        real.programs[i] = block.programs[i];
        real.params[i] = block.params[i];
    }
    static_cast<GfxThreadableDevice*>(m_Real)->SetShadersThreadable(real, values);
}

// The bounds test comes first, so an invalid stage is reported as inactive instead of reading
// outside the array.
bool GfxDeviceClient::IsShaderActive(ShaderType stage) const
{
    return stage >= 0 && stage < kShaderTypeCount && m_Current->activeStages[stage];
}

// Overwrites the flags of the current context only. No command is sent and no program changes.
void GfxDeviceClient::SetCurrentActiveStages(const bool stages[kShaderTypeCount])
{
    for (int i = 0; i < kShaderTypeCount; ++i)
        m_Current->activeStages[i] = stages[i];
}

void GfxDeviceClient::DestroySubProgram(void* subProgram)
{
    // Replaying the list would destroy the same sub-program again, so a list containing this
    // command may run only once.
    if (m_Serializing)
        m_Current->notReusable = true;
    CLIENT_PASS_S(DestroySubProgram(subProgram), GfxCmdDestroySubProgram record; record.subProgram = subProgram;);
}

// Destroys at once if unthreaded or if this thread owns the real device. Otherwise the destruction
// is queued, so that it runs behind commands already in the stream that may still use the program.
void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (!m_Threaded || IsRealGfxDeviceThreadOwner())
        return m_Real->DestroyGpuProgram(program);
    GfxCmdDestroyGpuProgram record;
    record.program = program;
    Submit(record);
}

void GfxDeviceClient::RegisterConstantBuffer(int nameID, int size, void* data)
{
    CLIENT_PASS_S(RegisterConstantBuffer(nameID, size, data), GfxCmdRegisterConstantBuffer record;
                  record.nameID = nameID; record.size = size;);
}

// ---------------------------------------------------------------------------------------
// Buffers, geometry and batching: the wrappers' own paths

GfxBuffer* GfxDeviceClient::CreateIndexBuffer() { return m_Resources->CreateIndexBuffer(); }
// Buffer calls go to m_Resources, which picks the path itself from the flags and writer that
// UpdateWriter gave it. The client does no path test here, but m_Resources must have been created
// by an attach.
GfxBuffer* GfxDeviceClient::CreateVertexBuffer() { return m_Resources->CreateVertexBuffer(); }
void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, int modeWord, uint32_t size,
                                   const void* data, bool sourceStaysValid)
{
    m_Resources->UpdateBuffer(buffer, mode, modeWord, size, data, sourceStaysValid);
}
void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size)
{
    return m_Resources->BeginBufferWrite(buffer, offset, size);
}
void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten)
{
    m_Resources->EndBufferWrite(buffer, bytesWritten);
}
void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer) { m_Resources->DeleteBuffer(buffer); }
VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_Resources->GetVertexDeclaration(layout);
}
// The buffers and the declaration are the wrappers handed out by the methods above; unwrapping
// them is left to m_Resources.
void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                  const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                  const ShaderChannelBindings* bindings)
{
    m_Resources->DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
}

void GfxDeviceClient::ScheduleGeometryJobs(GeometryJobFunc jobFunction, GeometryJobInstruction* instructions,
                                           int count)
{
    if (!m_Threaded)
    {
        // The instructions refer to the client's buffer wrappers, so the real device is told so
        // for the length of this one call. The flag is taken back right after, since other direct
        // calls pass real objects.
        m_Real->SetGeometryJobBuffersAreWrappers(true);
        m_Real->ScheduleGeometryJobs(jobFunction, instructions, count);
        m_Real->SetGeometryJobBuffersAreWrappers(false);
        return;
    }
    // The record keeps the wrappers, and the function pointer is stored as a plain void pointer
    // that the reader has to cast back.
    GfxCmdScheduleGeometryJobs record;
    record.function = reinterpret_cast<void*>(jobFunction);
    record.count = count;
    record.instructions = instructions;
    Submit(record);
}

// The threaded path has to give the caller a usable chunk handle before any geometry exists, so
// the handle is reserved here. Unthreaded, the real device provides it.
void GfxDeviceClient::ScheduleDynamicVBOGeometryJobs(GeometryJobFunc jobFunction,
                                                     GeometryJobInstruction* instructions, int count,
                                                     GfxPrimitiveType topology, DynamicVBOChunkHandle* chunkOut)
{
    if (!m_Threaded)
        return m_Real->ScheduleDynamicVBOGeometryJobs(jobFunction, instructions, count, topology, chunkOut);
    // A caller that doesn't need the chunk may pass null. Otherwise the handle is stored before
    // the record is submitted, so the record's chunkOut refers to a handle that is already set.
    if (chunkOut != nullptr)
        *chunkOut = GetDynamicVBO().NewChunkHandle();
    GfxCmdScheduleDynamicVBOGeometryJobs record;
    record.function = reinterpret_cast<void*>(jobFunction);
    record.count = count;
    record.instructions = instructions;
    record.topology = topology;
    record.chunkOut = chunkOut;
    Submit(record);
}

// Ends one geometry fence. The fence is freed on the client first, so a second call with the same
// value stops at the validity test and sends nothing.
void GfxDeviceClient::CompleteGeometryJob(uint32_t fence)
{
    if (!m_FenceIDs.IsValid(fence))
        return;
    m_FenceIDs.Free(fence);
    if (!m_Threaded)
        return m_Real->CompleteGeometryJobIndex(HandleAllocator::GetIndex(fence));
    GfxCmdCompleteGeometryJob record;
    // Only the slot index is sent. It is taken from the fence value itself, so it can still be
    // read after the handle was freed.
    record.fenceIndex = HandleAllocator::GetIndex(fence);
    Submit(record);
}

void GfxDeviceClient::CompleteAllGeometryJobs()
{
    m_FenceIDs.FreeAll();
    // The qualified name turns off virtual dispatch: an unthreaded client runs the base class
    // version on the real device, not that device's own override.
    CLIENT_PASS_T(GfxDevice::CompleteAllGeometryJobs(), GfxCmdCompleteAllGeometryJobs record;);
}

void GfxDeviceClient::AddBatchStats(int triangles, int vertices, int draws)
{
    // Statistics calls follow m_Threaded, so in a threaded client they go through Submit whoever
    // owns the device at the moment.
    CLIENT_PASS_T(AddBatchStats(triangles, vertices, draws), GfxCmdAddBatchStats record;
                  record.triangles = triangles; record.vertices = vertices; record.draws = draws;);
}

// Starts a batch that is then filled by DynamicBatchMesh and closed by EndDynamicBatching. In
// threaded mode the answer is true as soon as the record is submitted, so it says nothing about
// the real device; only the unthreaded path returns that device's own result.
bool GfxDeviceClient::BeginDynamicBatching(const ShaderChannelBindings* bindings, uint32_t channelMask,
                                           uint32_t stride, VertexDeclaration* declaration, int vertexCount,
                                           int indexCount, GfxPrimitiveType topology)
{
    // The real device doesn't know the client's declaration wrapper, so it is unwrapped here. The
    // threaded record below keeps the wrapper instead.
    if (!m_Threaded)
        return m_Real->BeginDynamicBatching(bindings, channelMask, stride,
                                            declaration ? static_cast<ThreadedVertexDeclaration*>(declaration)->real
                                                        : nullptr,
                                            vertexCount, indexCount, topology);
    // Bindings are copied by value into the block, with a flag beside them, so that the reader can
    // tell null bindings from empty ones.
    GfxBeginDynamicBatchingBlock block = {};
    if (bindings != nullptr)
        block.bindings = *bindings;
    block.hasBindings = bindings != nullptr;
    block.channelMask = channelMask;
    block.stride = stride;
    block.declaration = static_cast<ThreadedVertexDeclaration*>(declaration);
    block.vertexCount = uint64_t(vertexCount);
    block.indexCount = uint64_t(indexCount);
    block.topology = topology;
    GfxCmdBeginDynamicBatching record;
    record.block = &block;
    Submit(record);
    return true;
}

void GfxDeviceClient::DynamicBatchMesh(const BatchRendererEntry& entry, const BatchVertexSource& source,
                                       uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                       uint32_t indexCount, uint32_t fillFlags)
{
    if (!m_Threaded)
        return m_Real->DynamicBatchMesh(entry, source, firstVertex, vertexCount, indices, indexCount, fillFlags);
    // Positional initialisation: the arguments must stay in the order in which
    // GfxDynamicBatchMeshBlock declares its fields.
    GfxDynamicBatchMeshBlock block = {entry, source, firstVertex, vertexCount, indices, indexCount, fillFlags};
    GfxCmdDynamicBatchMesh record;
    record.block = &block;
    Submit(record);
}

void GfxDeviceClient::EndDynamicBatching(TransformType type)
{
    // Threaded, the transform type is sent only now, after all the batch's meshes.
    CLIENT_PASS_T(EndDynamicBatching(type), GfxCmdEndDynamicBatching record; record.transformType = int32_t(type););
}

void GfxDeviceClient::AddDynamicBatchStats(int triangles, int vertices, int draws)
{
    CLIENT_PASS_T(AddDynamicBatchStats(triangles, vertices, draws), GfxCmdAddDynamicBatchStats record;
                  record.triangles = triangles; record.vertices = vertices; record.draws = draws;);
}

void GfxDeviceClient::AddSetPassCallStat() { CLIENT_PASS_T(AddSetPassCallStat(), GfxCmdAddSetPassCallStat record;); }

// The release travels behind commands submitted earlier to the same stream, so a queued draw that
// reads the mesh data is met before the data is let go. The texture and async argument releases
// below follow the same path.
void GfxDeviceClient::ReleaseSharedMeshData(ThreadSharedObject* data)
{
    CLIENT_PASS_T(ReleaseSharedMeshData(data), GfxCmdReleaseSharedMeshData record; record.data = data;);
}
void GfxDeviceClient::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    CLIENT_PASS_T(ReleaseSharedTextureData(data), GfxCmdReleaseSharedTextureData record; record.data = data;);
}
void GfxDeviceClient::ReleaseAsyncCommandArg(ThreadSharedObject* argument)
{
    CLIENT_PASS_T(ReleaseAsyncCommandArg(argument), GfxCmdReleaseAsyncCommandArg record; record.data = argument;);
}
// Pose buffers and GPU skinning are left to m_Resources in the same way as ordinary buffers.
void* GfxDeviceClient::CreateGPUSkinPoseBuffer() { return m_Resources->CreateGPUSkinPoseBuffer(); }
void GfxDeviceClient::DeleteGPUSkinPoseBuffer(void* poseBuffer) { m_Resources->DeleteGPUSkinPoseBuffer(poseBuffer); }
void GfxDeviceClient::UpdateSkinPoseBuffer(void* poseBuffer, const Matrix4x4f* bones, int boneCount)
{
    m_Resources->UpdateSkinPoseBuffer(poseBuffer, bones, boneCount);
}
void GfxDeviceClient::SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinStream, void* poseBuffer,
                                GfxBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                                bool flush)
{
    m_Resources->SkinOnGPU(source, skinStream, poseBuffer, destination, vertexCount, bonesPerVertex, channelMask,
                           flush);
}

// ---------------------------------------------------------------------------------------
// Render targets

void GfxDeviceClient::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // Clamps the count to the table: -1 becomes 0, and a value above kMaxSupportedRenderTargets
    // becomes that maximum.
    const int count = setup.colorCount < 0                            ? 0
                      : setup.colorCount > kMaxSupportedRenderTargets ? kMaxSupportedRenderTargets
                                                                      : setup.colorCount;
    // Runs over the whole table so that slots beyond the new count are cleared. Otherwise the
    // getters could return a surface from an earlier setup.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColor[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveDepth = setup.depth;
    m_ActiveColorCount = count;
    m_ActiveCubeFace = setup.cubemapFace;
    // The size check is skipped for a back buffer colour surface, whose wrapper may hold no size
    // of its own. A mismatch is only logged; the targets are still set.
    const RenderSurfaceBase* color = m_ActiveColor[0];
    if (color != nullptr && !color->backBuffer && m_ActiveDepth != nullptr &&
        (m_ActiveDepth->width != color->width || m_ActiveDepth->height != color->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    // The record refers to the client wrappers, as the real surfaces may not exist yet when this
    // runs.
    if (m_Serializing)
    {
        GfxCmdSetRenderTargets record;
        record.setup = &setup;
        Submit(record);
        return;
    }
    // The caller's setup is const and full of wrappers, so a copy is made and its surfaces are
    // replaced by real ones. A slot without a real surface falls back to the real device's back
    // buffer.
    GfxRenderTargetSetup real = setup;
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = ClientRenderSurface::RealOf(setup.color[i]);
        real.color[i] = surface ? surface : m_Real->GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = ClientRenderSurface::RealOf(setup.depth);
    real.depth = depth ? depth : m_Real->GetBackBufferDepthSurface();
    m_Real->SetRenderTargets(real);
}

// Returns the client wrapper, not the real surface, and null for an index outside the table.
RenderSurfaceBase* GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxSupportedRenderTargets ? m_ActiveColor[index] : nullptr;
}

// Returns 0 without a colour target. The wrapper's own width is used when it has one; a width of
// 0, as the constructor's zero fill gives the back buffer wrappers, makes it ask the linked real
// surface. The height getter below does the same.
int GfxDeviceClient::GetCurrentTargetWidth() const
{
    const RenderSurfaceBase* color = m_ActiveColor[0];
    if (color == nullptr)
        return 0;
    if (color->width != 0)
        return color->width;
    const RenderSurfaceBase* real = static_cast<const ClientRenderSurface*>(color)->real;
    return real ? real->width : 0;
}

int GfxDeviceClient::GetCurrentTargetHeight() const
{
    const RenderSurfaceBase* color = m_ActiveColor[0];
    if (color == nullptr)
        return 0;
    if (color->height != 0)
        return color->height;
    const RenderSurfaceBase* real = static_cast<const ClientRenderSurface*>(color)->real;
    return real ? real->height : 0;
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The record keeps the wrappers, while the direct path needs them unwrapped.
    if (m_Serializing)
    {
        GfxCmdSetBackBufferColorDepthSurface record;
        record.color = color;
        record.depth = depth;
        Submit(record);
    }
    else
        m_Real->SetBackBufferColorDepthSurface(ClientRenderSurface::RealOf(color), ClientRenderSurface::RealOf(depth));
    // The base class always gets the wrappers, whichever path was taken, so what it stores stays
    // in client terms.
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

// Goes through m_Resources once that exists. The fallback serves the constructor, which needs the
// two back buffer wrappers earlier.
RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool colorSurface)
{
    return m_Resources ? m_Resources->AllocRenderSurface(colorSurface) : [&] {
        ClientRenderSurface* s = static_cast<ClientRenderSurface*>(
            ORVEX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(ClientRenderSurface), 16));
        // The zero fill stands in for a constructor: `real` becomes null and the sizes 0, which is
        // what the target size getters test for.
        std::memset(static_cast<void*>(s), 0, sizeof(ClientRenderSurface));
        s->colorSurface = colorSurface;
        return static_cast<RenderSurfaceBase*>(s);
    }();
}
// Needs m_Resources. The two wrappers made by the constructor don't come back through here; the
// destructor frees them.
void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface) { m_Resources->DeallocRenderSurface(surface); }
bool GfxDeviceClient::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    return m_Resources->CreateColorRenderSurfacePlatform(surface, format);
}
bool GfxDeviceClient::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    return m_Resources->CreateDepthRenderSurfacePlatform(surface, depthFormat);
}
void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    m_Resources->DestroyRenderSurfacePlatform(surface);
}
void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    m_Resources->CopyRenderSurfaceDesc(destination, source);
}
void GfxDeviceClient::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    m_Resources->ResolveColorSurface(source, destination);
}
void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    m_Resources->ResolveDepthIntoTexture(color, depth);
}
void GfxDeviceClient::DiscardContents(RenderSurfaceBase* surface) { m_Resources->DiscardContents(surface); }
void GfxDeviceClient::SetRenderSurfaceHint(RenderSurfaceBase* surface, int mode, int value)
{
    m_Resources->SetRenderSurfaceHint(surface, mode, value);
}
// Answered at once by the real device, without a command, so a device must be attached even when
// the client is serializing.
bool GfxDeviceClient::IsRenderTargetConfigValid(int width, int height) const
{
    return m_Real->IsRenderTargetConfigValid(width, height);
}
void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y,
                                            int width, int height)
{
    m_Resources->GrabIntoRenderTexture(color, depth, x, y, width, height);
}
void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    m_Resources->SetRenderSurfaceName(surface, name);
}

// ---------------------------------------------------------------------------------------
// Textures

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, void* nativeTexture)
{
    if (!m_Serializing)
        return m_Real->RegisterNativeTexture(texture, nativeTexture);
    GfxRegisterNativeTextureBlock block = {};
    block.texture = uint32_t(texture.m_ID);
    // The native handle is stored as an integer: only its value is sent, and what it points to
    // isn't read here.
    block.nativeTexture = reinterpret_cast<uintptr_t>(nativeTexture);
    GfxCmdRegisterNativeTexture record;
    record.block = &block;
    Submit(record);
}

void GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    CLIENT_PASS_S(UnregisterNativeTexture(texture), GfxCmdUnregisterNativeTexture record;
                  record.texture = uint32_t(texture.m_ID););
}

// The threaded or recording path sends the pixel pointer and the layout numbers in one record. The
// upload is tied to the data of this call, so a list that contains it is not kept for replay.
void GfxDeviceClient::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data,
                                      uint32_t dataSize, int width, int height, int format, int mipCount,
                                      uint32_t uploadFlags, int usageMode, int colorSpace)
{
    if (!m_Threaded && !m_Serializing)
        return m_Real->UploadTexture2D(texture, dim, data, dataSize, width, height, format, mipCount, uploadFlags,
                                       usageMode, colorSpace);
    // FinishRecordingDisplayList reads this mark: it runs the recorded list once, deletes it and
    // returns false. The other uploads set it for the same reason.
    m_Current->notReusable = true;
    GfxCmdUploadTexture2D record;
    record.texture = uint32_t(texture.m_ID);
    record.dimension = dim;
    record.dataSize = int32_t(dataSize);
    record.width = width;
    record.height = height;
    record.format = format;
    record.mipCount = mipCount;
    record.uploadFlags = uploadFlags;
    record.usageMode = usageMode;
    record.colorSpace = colorSpace;
    record.data = data;
    Submit(record);
}

// Replaces a rectangle of one mip level; the path test and the reusability mark are those of
// UploadTexture2D.
void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, uint32_t dataSize, int mipLevel,
                                             int x, int y, int width, int height, int format, int colorSpace)
{
    if (!m_Threaded && !m_Serializing)
        return m_Real->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format,
                                              colorSpace);
    m_Current->notReusable = true;
    GfxCmdUploadTextureSubData2D record;
    record.texture = uint32_t(texture.m_ID);
    record.dataSize = int32_t(dataSize);
    record.mipLevel = mipLevel;
    record.x = x;
    record.y = y;
    record.width = width;
    record.height = height;
    record.format = format;
    record.colorSpace = colorSpace;
    record.data = data;
    Submit(record);
}

// Sends the size of one face next to the total, so the reader can step from face to face without
// working it out from the format.
void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, uint32_t dataSize,
                                        uint32_t faceDataSize, int size, int format, int mipCount,
                                        uint32_t uploadFlags, int colorSpace)
{
    if (!m_Threaded && !m_Serializing)
        return m_Real->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags,
                                         colorSpace);
    m_Current->notReusable = true;
    GfxCmdUploadTextureCube record;
    record.texture = uint32_t(texture.m_ID);
    record.dataSize = int32_t(dataSize);
    record.faceDataSize = int32_t(faceDataSize);
    record.size = size;
    record.format = format;
    record.mipCount = mipCount;
    record.uploadFlags = uploadFlags;
    record.colorSpace = colorSpace;
    record.data = data;
    Submit(record);
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, uint32_t dataSize, int width,
                                      int height, int depth, int format, int mipCount, uint32_t uploadFlags)
{
    if (!m_Threaded && !m_Serializing)
        return m_Real->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
    m_Current->notReusable = true;
    GfxCmdUploadTexture3D record;
    record.texture = uint32_t(texture.m_ID);
    record.dataSize = int32_t(dataSize);
    record.width = width;
    record.height = height;
    record.depth = depth;
    record.format = format;
    record.mipCount = mipCount;
    record.uploadFlags = uploadFlags;
    record.data = data;
    Submit(record);
}

// Queued when serializing, so the deletion stays behind earlier commands in the stream that use
// the texture.
void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    CLIENT_PASS_S(DeleteTexture(texture), GfxCmdDeleteTexture record; record.texture = uint32_t(texture.m_ID););
}

// The real tile size is known only to the device. The record carries the caller's pointer as well,
// so the array must stay alive until the command has run.
void GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                          int colorSpace, int32_t tileSize[2])
{
    if (!m_Serializing)
        return m_Real->CreateSparseTexture(texture, width, height, format, mipCount, colorSpace, tileSize);
    m_Current->notReusable = true;
    // Gives the caller defined numbers at once, a tile of 1 by 1, instead of leaving the array
    // unset while the command is queued.
    if (tileSize != nullptr)
        tileSize[0] = tileSize[1] = 1;
    GfxCreateSparseTextureBlock block = {uint32_t(texture.m_ID), width, height, format, mipCount, colorSpace,
                                         tileSize};
    GfxCmdCreateSparseTexture record;
    record.block = &block;
    Submit(record);
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                              int dataSize, int stride)
{
    if (!m_Serializing)
        return m_Real->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, stride);
    // Like the other uploads, a tile belongs to one call's data, so the list may not be replayed.
    m_Current->notReusable = true;
    GfxCmdUploadSparseTextureTile record;
    record.texture = uint32_t(texture.m_ID);
    record.tileX = tileX;
    record.tileY = tileY;
    record.mip = mip;
    record.dataSize = dataSize;
    record.stride = stride;
    record.data = data;
    Submit(record);
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (!m_Serializing)
        return m_Real->SetTextureName(texture, name);
    // The name is recorded by address, so Submit must be finished with the characters before the
    // caller's string goes away.
    GfxCmdSetTextureName record;
    record.texture = uint32_t(texture.m_ID);
    record.name = name;
    Submit(record);
}

// The direct path has to unwrap the buffer, while the record keeps the wrapper, whose real buffer
// may not have been created yet.
void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (!m_Serializing)
        return m_Real->SetBufferName(ThreadedBuffer::RealOf(buffer), name);
    GfxCmdSetBufferName record;
    record.object = buffer;
    record.name = name;
    Submit(record);
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (!m_Serializing)
        return m_Real->SetGpuProgramName(program, name);
    GfxCmdSetGpuProgramName record;
    record.object = program;
    record.name = name;
    Submit(record);
}

// ---------------------------------------------------------------------------------------
// Frames, presents, fences and ownership

bool GfxDeviceClient::PresentsAtFrameEnd() const { return m_Threaded || m_Real->PresentsAtFrameEnd(); }

// Starts a frame and holds this thread back if a present from before is still pending. That wait
// keeps the main thread from running ever further ahead of the render thread.
void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    if (m_Serializing)
    {
        // One wait is made however many presents came before, because Present asks for a signal
        // only on the first of them. Without a running worker thread there is nothing to wait for
        // and only the flag is cleared.
        if (m_PresentPending)
        {
            if (m_Worker != nullptr && m_Worker->IsRunningThreaded())
                m_Worker->WaitForSemaphore(GfxDeviceWorker::kSemaphorePresent);
            m_PresentPending = false;
        }
        GfxCmdBeginFrame record;
        Submit(record);
    }
    else
        m_Real->BeginFrame();
    // The key is read again each frame, so a change on the real device reaches the client at the
    // next BeginFrame.
    if (m_Real != nullptr)
        m_DeviceHashKey = m_Real->GetDeviceHashKey();
}

// Ignored unless a frame is open, so an extra call does not send a second end command.
void GfxDeviceClient::EndFrame()
{
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    CLIENT_PASS_S(EndFrame(), GfxCmdEndFrame record;);
}

// Direct, this picks the full or the platform-only present. Serialized, it queues one record and
// notes that BeginFrame has to wait for it.
void GfxDeviceClient::Present(bool full)
{
    if (!m_Serializing)
    {
        if (full)
            m_Real->PresentFrame();
        else
            m_Real->PresentFramePlatform();
        return;
    }
    // Read before the flag is set, because the old value decides about the signal.
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCount;
    GfxPresentHead head = {};
    // Only the first present since the last BeginFrame asks for a signal. Two presents in a row
    // send 1 and then 0, matching the single wait in BeginFrame; signalling twice would leave a
    // spare count that lets a later wait pass too early.
    head.signal = wasPending ? 0 : 1;
    head.fullPresent = full ? 1 : 0;
    head.presentCount = m_PresentCount;
    GfxCmdPresentFrame record;
    record.head = &head;
    Submit(record);
}

void GfxDeviceClient::ResetDynamicVBOFrame(uint16_t frame)
{
    CLIENT_PASS_T(ResetDynamicVBOFrame(frame), GfxCmdResetDynamicVBOFrame record; record.frame = frame;);
}

// Without a real device there is nothing that could be invalid, so the answer is true.
bool GfxDeviceClient::IsValidState() { return m_Real ? m_Real->IsValidState() : true; }

// Recovers a lost device: render textures are released, an open frame is closed, and the real
// device recovers while this thread owns it. The frame is opened again only if that worked, so
// after a failure the client is outside a frame.
bool GfxDeviceClient::HandleInvalidState()
{
    // The normal case leaves here, without the cost of taking ownership.
    if (IsValidState())
        return true;
    if (void (*release)() = GetGfxDeviceResourceHooks().releaseAllRenderTextures)
        release();
    // Remembered because EndFrame clears m_InsideFrame.
    const bool wasInFrame = m_InsideFrame;
    if (wasInFrame)
        EndFrame();
    // Taken after EndFrame, so the end of the frame still travels by the path the frame was using.
    AcquireThreadOwnership();
    const bool ok = m_Real->HandleInvalidState();
    ReleaseThreadOwnership();
    if (wasInFrame && ok)
    {
        BeginFrame();
        return true;
    }
    return ok;
}

// Goes to the globally registered real device and not to m_Real.
void GfxDeviceClient::ReservedStateHook(int argument) { GetRealGfxDevice().ReservedStateHook(argument); }

void GfxDeviceClient::FinishRendering() { CLIENT_PASS_S(FinishRendering(), GfxCmdFinishRendering record;); }

// Returns the number of the fence just submitted, counting up by one per call. Unthreaded clients
// have nothing to wait for and get 0.
uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    GfxCmdCPUFence record;
    Submit(record);
    return ++m_LastCPUFence;
}

// Predicts the next number without using it: after fence 7 this returns 8, and so does the next
// InsertCPUFence.
uint32_t GfxDeviceClient::GetNextCPUFence() { return m_Threaded ? m_LastCPUFence + 1 : 0; }

// Blocks until the worker has reached the fence. A number from GetNextCPUFence can be waited on
// only after the matching InsertCPUFence call.
void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    // The signed difference keeps the order correct when the counter wraps. With the last fence at
    // 3, fence 5 gives +2 and is refused as not yet inserted. With the last at 2, fence 0xFFFFFFFF
    // gives -3 and counts as an older one.
    if (int32_t(fence - m_LastCPUFence) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    if (m_Worker != nullptr && m_Worker->IsRunningThreaded())
        m_Worker->WaitOnCPUFence(fence);
}

// Takes the real device over to this thread, so that later calls can go straight to it. Calls
// nest, and each needs its own ReleaseThreadOwnership; only the outermost pair does any work.
void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    // Inner calls only count; the device already belongs to this thread.
    if (++m_OwnershipNesting != 1)
        return;
    // The render thread gives the device up (10117) before this thread takes it.
    GfxCmdReleaseThreadOwnership record;
    Submit(record);
    if (m_Real != nullptr)
        m_Real->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwner();
    // Turns off serializing except during recording, where commands must still go into the list.
    // This comes after the release command above, which had to be submitted while the client was
    // still serializing.
    m_Serializing = m_RecordingDepth > 0;
    UpdateWriter();
}

// Undoes AcquireThreadOwnership in the opposite order. A call without a matching acquire is
// ignored, which keeps the counter from going below 0.
void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded || m_OwnershipNesting <= 0)
        return;
    if (--m_OwnershipNesting != 0)
        return;
    // This thread lets go before the command below asks the render thread to take the device back;
    // the other order would have both claim it at once.
    if (m_Real != nullptr)
        m_Real->ReleaseThreadOwnership();
    // Serializing has to be on and the writer rebuilt before Submit, so that the acquire command
    // goes into the stream.
    m_Serializing = true;
    UpdateWriter();
    GfxCmdAcquireThreadOwnership record;
    Submit(record);
}

// ---------------------------------------------------------------------------------------
// Immediate mode

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    // One record per vertex, with the coordinates held in the record itself, so nothing of the
    // caller's needs to stay alive.
    CLIENT_PASS_S(ImmediateVertex(x, y, z), GfxCmdImmediateVertex record; record.x = x; record.y = y; record.z = z;);
}
void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    CLIENT_PASS_S(ImmediateNormal(x, y, z), GfxCmdImmediateNormal record; record.x = x; record.y = y; record.z = z;);
}
void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    CLIENT_PASS_S(ImmediateColor(r, g, b, a), GfxCmdImmediateColor record; record.r = r; record.g = g; record.b = b;
                  record.alpha = a;);
}
void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    CLIENT_PASS_S(ImmediateTexCoordAll(x, y, z), GfxCmdImmediateTexCoordAll record; record.x = x; record.y = y;
                  record.z = z;);
}
void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    CLIENT_PASS_S(ImmediateTexCoord(unit, x, y, z), GfxCmdImmediateTexCoord record; record.unit = unit;
                  record.x = x; record.y = y; record.z = z;);
}
// Opens an immediate-mode batch; the vertex and attribute calls follow it and ImmediateEnd closes
// it.
void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType type, const ShaderChannelBindings* bindings)
{
    if (!m_Serializing)
        return m_Real->ImmediateBegin(type, bindings);
    GfxImmediateBeginHead head = {};
    head.type = type;
    // Tells the reader whether bindings belong to the record, since null is allowed.
    head.hasBindings = bindings != nullptr;
    GfxCmdImmediateBegin record;
    record.head = &head;
    record.bindings = bindings;
    Submit(record);
}
void GfxDeviceClient::ImmediateEnd() { CLIENT_PASS_S(ImmediateEnd(), GfxCmdImmediateEnd record;); }

// ---------------------------------------------------------------------------------------
// Read-back: the result exists on the real device only

bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    // If this thread owns the device or there is no threading, the real device's result is
    // returned directly.
    if (!m_Serializing)
        return m_Real->CaptureScreenshot(left, bottom, width, height, rgba32);
    // The block points at this local and at the caller's pixel buffer, so the command has to be
    // complete before Submit returns. The value stays false if nothing writes it.
    bool result = false;
    GfxCaptureScreenshotBlock block = {left, bottom, width, height, rgba32, &result};
    GfxCmdCaptureScreenshot record;
    record.block = &block;
    Submit(record);
    // Orders the read of `result` after the work that filled it on the other thread.
    std::atomic_thread_fence(std::memory_order_acquire);
    return result;
}

bool GfxDeviceClient::ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX,
                                    int destY)
{
    if (!m_Serializing)
        return m_Real->ReadbackImage(image, left, bottom, width, height, destX, destY);
    // Same scheme as CaptureScreenshot: a local result, a block that points at it, and an acquire
    // fence before it is read.
    bool result = false;
    GfxReadbackImageBlock block = {&image, left, bottom, width, height, destX, destY, &result};
    GfxCmdReadbackImage record;
    record.block = &block;
    Submit(record);
    std::atomic_thread_fence(std::memory_order_acquire);
    return result;
}

void GfxDeviceClient::OnDeviceCreated(bool callingFromRenderThread)
{
    CLIENT_PASS_S(OnDeviceCreated(callingFromRenderThread), GfxCmdOnDeviceCreated record;
                  record.flag = callingFromRenderThread;);
}

// ---------------------------------------------------------------------------------------
// Statistics

void GfxDeviceClient::BeginFrameStats()
{
    // The client keeps its own counters next to those of the real device, so both sides are reset.
    m_Stats.ResetFrame();
    CLIENT_PASS_S(BeginFrameStats(), GfxCmdBeginFrameStats record;);
}

void GfxDeviceClient::BeginStatsTiming()
{
    m_Stats.BeginTiming(GetSecondsSinceStartup());
    // The writer's wait time is a running total, so its starting value is kept and EndStatsTiming
    // takes the difference.
    if (m_Serializing)
        m_WriterWaitAtTimingStart = m_Current->stream.GetWriterWaitTime();
    CLIENT_PASS_S(BeginStatsTiming(), GfxCmdBeginStatsTiming record;);
}

void GfxDeviceClient::EndStatsTiming()
{
    // Time spent waiting for ring space is not main-thread work.
    const double waited = m_Serializing ? m_Current->stream.GetWriterWaitTime() - m_WriterWaitAtTimingStart : 0.0;
    // Moves the end time back by the wait. If the total was 2.0 at the start and is 2.25 now, 0.25
    // seconds are taken off the measured span.
    m_Stats.EndTiming(GetSecondsSinceStartup() - waited);
    CLIENT_PASS_S(EndStatsTiming(), GfxCmdEndStatsTiming record;);
}

// There is one save slot, so a second save overwrites the first. RestoreStats copies the slot
// back, and both calls are passed on so the real device's figures follow.
void GfxDeviceClient::SaveStats()
{
    m_SavedStats.CopyFrameStatsFrom(m_Stats);
    CLIENT_PASS_S(SaveStats(), GfxCmdSaveStats record;);
}

void GfxDeviceClient::RestoreStats()
{
    m_Stats.CopyFrameStatsFrom(m_SavedStats);
    CLIENT_PASS_S(RestoreStats(), GfxCmdRestoreStats record;);
}

// Unthreaded, the real device's figures are copied at once. Threaded, the last figures the worker
// holds are taken and then a new request is queued, so the values seen here date from before that
// request.
void GfxDeviceClient::SynchronizeStats()
{
    if (!m_Threaded)
    {
        m_Stats.CopyFrameStatsFrom(m_Real->GetFrameStats());
        return;
    }
    if (m_Worker != nullptr)
        m_Worker->GetLastFrameStats(m_Stats);
    GfxCmdSynchronizeStats record;
    Submit(record);
}

// ---------------------------------------------------------------------------------------
// The rest

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    // Stored on the client too, before the path is chosen.
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    CLIENT_PASS_S(SetGlobalDepthBias(bias, slopeBias), GfxCmdSetGlobalDepthBias record; record.bias = bias;
                  record.slopeBias = slopeBias;);
}

// Does nothing while calls go direct or into a display list, since then there is nothing new in
// the ring to publish.
void GfxDeviceClient::FlushCommands()
{
    // Publishing wakes a render thread that waits on the ring; nothing new becomes visible.
    if (m_Serializing && m_RecordingDepth == 0)
        m_Contexts[0].stream.SubmitWrites();
}

// The format queries read the real device directly, without a command or a change of ownership, so
// they need an attached device.
int GfxDeviceClient::GetDefaultRTFormat() const { return m_Real->GetDefaultRTFormat(); }
int GfxDeviceClient::GetDefaultHDRRTFormat() const { return m_Real->GetDefaultHDRRTFormat(); }

void* GfxDeviceClient::GetNativeGfxDevice()
{
    // The handle is fetched while this thread owns the device, and ownership is handed back before
    // returning. A caller that wants to use the native device safely in threaded mode has to hold
    // ownership around that use itself.
    AcquireThreadOwnership();
    void* result = m_Real->GetNativeGfxDevice();
    ReleaseThreadOwnership();
    return result;
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    AcquireThreadOwnership();
    void* result = m_Real->GetNativeTexturePointer(texture);
    ReleaseThreadOwnership();
    return result;
}

// The callbacks run where the event is executed: on the calling thread when direct, otherwise when
// the record is played back.
void GfxDeviceClient::InvokeDeviceEventCallbacks(int eventType)
{
    CLIENT_PASS_S(InvokeDeviceEventCallbacks(eventType), GfxCmdInvokeDeviceEventCallbacks record;
                  record.eventType = eventType;);
}

void GfxDeviceClient::InvokeExternalCallback(GfxExternalCallback function, void* userData)
{
    // Only the address of userData is put into the record by this method, and the function may run
    // after this call has returned.
    CLIENT_PASS_S(InvokeExternalCallback(function, userData), GfxCmdInvokeExternalCallback record;
                  record.function = reinterpret_cast<void*>(function); record.userData = userData;);
}

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    // The data belongs to this one call, so a display list with it is run once and not kept.
    if (m_Serializing)
        m_Current->notReusable = true;
    CLIENT_PASS_S(SetComputeBufferData(id, data, size), GfxCmdSetComputeBufferData record;
                  record.id = uint32_t(id.m_ID); record.size = size; record.data = data;);
}

// There is no explicit wait here. The record carries the destination address, so that memory has
// to stay valid until the command has run.
void GfxDeviceClient::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    CLIENT_PASS_S(GetComputeBufferData(id, destination, size), GfxCmdGetComputeBufferData record;
                  record.id = uint32_t(id.m_ID); record.size = size; record.destination = destination;);
}

void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    CLIENT_PASS_S(CopyComputeBufferCount(source, destination, offset), GfxCmdCopyComputeBufferCount record;
                  record.source = uint32_t(source.m_ID); record.destination = uint32_t(destination.m_ID);
                  record.offset = offset;);
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // Remembers that something is bound, so that HasRandomWriteTargets can answer without asking
    // the device. The flag doesn't track single slots; ClearRandomWriteTargets resets it for all
    // of them.
    m_RandomWriteTargetsBound = true;
    CLIENT_PASS_S(SetRandomWriteTargetTexture(index, texture), GfxCmdSetRandomWriteTargetTexture record;
                  record.index = index; record.texture = texture.m_ID;);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    m_RandomWriteTargetsBound = true;
    CLIENT_PASS_S(SetRandomWriteTargetBuffer(index, buffer), GfxCmdSetRandomWriteTargetBuffer record;
                  record.index = index; record.buffer = buffer.m_ID;);
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTargetsBound = false;
    CLIENT_PASS_S(ClearRandomWriteTargets(), GfxCmdClearRandomWriteTargets record;);
}

// False on hardware without compute shaders, even if a target was set.
bool GfxDeviceClient::HasRandomWriteTargets() const
{
    return GetGraphicsCaps().hasComputeShaders && m_RandomWriteTargetsBound;
}

// m_Resources creates the program but doesn't own the stream context. It is therefore asked
// afterwards whether the creation rules out replay, and the mark is moved to the current context.
void* GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size)
{
    void* program = m_Resources->CreateComputeProgram(code, size);
    if (m_Resources->TakeNotReusable())
        m_Current->notReusable = true;
    return program;
}
// The program is taken by reference, so m_Resources can change the caller's pointer.
void GfxDeviceClient::DestroyComputeProgram(void*& program) { m_Resources->DestroyComputeProgram(program); }
void GfxDeviceClient::ResolveComputeProgramResources(void* program, ComputeShaderResources& resources, bool update)
{
    m_Resources->ResolveComputeProgramResources(program, resources, update);
}
void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** buffers)
{
    m_Resources->CreateComputeConstantBuffers(count, sizes, buffers);
}
void GfxDeviceClient::DestroyComputeConstantBuffers(int count, void** buffers)
{
    m_Resources->DestroyComputeConstantBuffers(count, buffers);
}
// Arrays are parallel, with one entry per buffer, and dirtyMask goes along unread; m_Resources
// decides what to send.
void GfxDeviceClient::UpdateComputeConstantBuffers(int count, void** buffers, uint32_t dirtyMask, const uint8_t* data,
                                                   const uint32_t* sizes, const uint32_t* offsets,
                                                   const int32_t* bindings)
{
    m_Resources->UpdateComputeConstantBuffers(count, buffers, dirtyMask, data, sizes, offsets, bindings);
}
void GfxDeviceClient::ReservedComputeHook(void* argument) { m_Resources->ReservedComputeHook(argument); }
void GfxDeviceClient::DispatchComputeProgram(void* program, int x, int y, int z)
{
    m_Resources->DispatchComputeProgram(program, x, y, z);
}

// The buffer is named by an id the caller already has, so nothing has to come back and the call
// needs no wait.
void GfxDeviceClient::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    CLIENT_PASS_S(CreateComputeBuffer(id, count, stride, flags), GfxCmdCreateComputeBuffer record;
                  record.id = uint32_t(id.m_ID); record.count = count; record.stride = stride; record.flags = flags;);
}

void GfxDeviceClient::DestroyComputeBuffer(ComputeBufferID id)
{
    CLIENT_PASS_S(DestroyComputeBuffer(id), GfxCmdDestroyComputeBuffer record; record.id = uint32_t(id.m_ID););
}

// Passes three lists with a count each; the counts go into the record so that a reader knows how
// far each pointer may be read.
void GfxDeviceClient::UpdateComputeResources(int textureCount, const GfxComputeTextureBinding* textures,
                                             int bufferCount, const GfxComputeBufferBinding* buffers,
                                             int randomWriteCount, const GfxComputeBufferBinding* randomWrites)
{
    CLIENT_PASS_S(UpdateComputeResources(textureCount, textures, bufferCount, buffers, randomWriteCount, randomWrites),
                  GfxCmdUpdateComputeResources record; record.textureCount = textureCount;
                  record.bufferCount = bufferCount; record.randomWriteCount = randomWriteCount;
                  record.textures = textures; record.buffers = buffers; record.randomWrites = randomWrites;);
}

void GfxDeviceClient::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    CLIENT_PASS_S(DrawNullGeometry(topology, vertexCount, instanceCount), GfxCmdDrawNullGeometry record;
                  record.topology = topology; record.vertexCount = vertexCount; record.instanceCount = instanceCount;);
}

// The vertex and instance numbers come from argsBuffer at argsOffset when the draw runs, so a
// queued draw uses what the buffer holds at that time.
void GfxDeviceClient::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer,
                                               uint32_t argsOffset)
{
    CLIENT_PASS_S(DrawNullGeometryIndirect(topology, argsBuffer, argsOffset), GfxCmdDrawNullGeometryIndirect record;
                  record.topology = topology; record.argsBuffer = argsBuffer.m_ID;
                  record.argsOffset = int32_t(argsOffset););
}

void GfxDeviceClient::EnableDrawBuffer(int buffer)
{
    CLIENT_PASS_S(EnableDrawBuffer(buffer), GfxCmdEnableDrawBuffer record; record.buffer = buffer;);
}
void GfxDeviceClient::ForwardVREventA(void* argument)
{
    CLIENT_PASS_S(ForwardVREventA(argument), GfxCmdForwardVREventA record; record.argument = argument;);
}
void GfxDeviceClient::ForwardVREventB(void* argument)
{
    CLIENT_PASS_S(ForwardVREventB(argument), GfxCmdForwardVREventB record; record.argument = argument;);
}
void GfxDeviceClient::ForwardVREventC(void* argument)
{
    CLIENT_PASS_S(ForwardVREventC(argument), GfxCmdForwardVREventC record; record.argument = argument;);
}

// Asks the real device directly, whatever path other calls are using.
int GfxDeviceClient::ReservedFlagQuery() { return m_Real->ReservedFlagQuery(); }

// Always returns 1; the real device's answer isn't looked at, and the serialized path couldn't
// know it yet.
int GfxDeviceClient::SetActiveDisplay(uint32_t displayIndex)
{
    if (!m_Serializing)
    {
        m_Real->SetActiveDisplay(displayIndex);
        return 1;
    }
    GfxCmdSetActiveDisplay record;
    record.display = int32_t(displayIndex);
    Submit(record);
    return 1;
}

void GfxDeviceClient::ProcessAsyncUploads(int timeSliceMS, int bufferSizeMB)
{
    CLIENT_PASS_S(ProcessAsyncUploads(timeSliceMS, bufferSizeMB), GfxCmdProcessAsyncUploads record;
                  record.timeSliceMS = timeSliceMS; record.bufferSizeMB = bufferSizeMB;);
}

void GfxDeviceClient::SyncAsyncUpload(void* upload, uint32_t fence, int bufferSizeMB)
{
    if (!m_Serializing)
        return m_Real->SyncAsyncUpload(upload, fence, bufferSizeMB);
    // Field order matters: the upload pointer comes first, then the fence. The buffer size travels
    // beside the block in the record.
    GfxSyncAsyncUploadBlock block = {upload, fence};
    GfxCmdSyncAsyncUpload record;
    record.block = &block;
    record.bufferSizeMB = bufferSizeMB;
    Submit(record);
}

// After the base class copy the client's render target cache is emptied. Until the next
// SetRenderTargets the active surface getter returns null and the target width and height are 0.
void GfxDeviceClient::CopyBuiltinShaderParams(const GfxDevice& other)
{
    GfxDevice::CopyBuiltinShaderParams(other);
    for (RenderSurfaceBase*& color : m_ActiveColor)
        color = nullptr;
    m_ActiveDepth = nullptr;
    m_ActiveColorCount = 0;
}

// The dynamic buffer object keeps to this client, so its work takes the client's paths and not a
// fixed one.
DynamicVBO* GfxDeviceClient::CreateDynamicVBO() { return ORVEX_NEW(ThreadedDynamicVBO, kMemGfxDevice)(*this); }

#undef CLIENT_PASS_S
#undef CLIENT_PASS_T

// ---------------------------------------------------------------------------------------
// Display-list recording

bool GfxDeviceClient::StartRecordingDisplayList()
{
    // Only one level is allowed, which matches the two contexts: index 0 for the ring and index 1
    // for the list.
    if (m_RecordingDepth >= 1)
    {
        ErrorString("Display lists cannot be recorded inside one another");
        return false;
    }
    ClientStreamContext& previous = *m_Current;
    ++m_RecordingDepth;
    m_Current = &m_Contexts[m_RecordingDepth];
    // The list starts with the stages that were active outside, so IsShaderActive answers the same
    // right after recording begins.
    for (int i = 0; i < kShaderTypeCount; ++i)
        m_Current->activeStages[i] = previous.activeStages[i];
    m_Current->shadersSet = false;
    m_Current->extraStencilBits = 0;
    // Also needed for an unthreaded client, which otherwise calls the real device and would leave
    // the list empty.
    m_Serializing = true;
    SetRecording(true);
    // Last, because it reads m_Current, m_RecordingDepth and m_Serializing, all of which changed
    // above.
    UpdateWriter();
    return true;
}

// Closes the list, returns to the previous stream and runs the list once, because its commands
// were only stored so far. True hands a replayable list to the caller. False with a null list
// means either that nothing was being recorded or that the work was done but can't be replayed.
bool GfxDeviceClient::FinishRecordingDisplayList(GfxDisplayList*& list, const ShaderPropertySheet* properties)
{
    list = nullptr;
    if (m_RecordingDepth == 0)
        return false;
    ClientStreamContext& context = *m_Current;
    GfxCmdEndDisplayList end;
    // Marks the end of the list for the reader, so it has to be written before the buffer and its
    // length are taken.
    m_Writer.Write(end);
    // Saved now, because the context is reset before the decision below.
    const bool notReusable = context.notReusable;
    // Built from the stream bytes and the patches in the context, so this must happen before both
    // are cleared.
    ThreadedDisplayList* recorded = ORVEX_NEW(ThreadedDisplayList, kMemGfxDevice)(
        context.stream.GetBuffer(), context.stream.GetWritePosition(), context, properties, *this);
    context.patches.clear();
    context.notReusable = false;
    context.shadersSet = false;
    context.extraStencilBits = 0;
    // Rewinds the stream so the next recording starts at position 0.
    context.stream.ResetPositions();
    --m_RecordingDepth;
    SetRecording(m_RecordingDepth > 0);
    // Back to the path from before: a threaded client serializes again unless this thread owns the
    // device. With m_OwnershipNesting at 1 and no recording left the result is false, and calls go
    // direct.
    m_Serializing = (m_Threaded && m_OwnershipNesting == 0) || m_RecordingDepth > 0;
    m_Current = &m_Contexts[m_RecordingDepth];
    UpdateWriter();
    // Must follow UpdateWriter, so that the list is played into the restored path and not into the
    // stream it was recorded in.
    recorded->Call(properties);
    // The call above has already had its effect, so the list can be dropped; the caller has to
    // record again the next time.
    if (notReusable)
    {
        recorded->ReleaseAndDelete();
        return false;
    }
    list = recorded;
    return true;
}

// ---------------------------------------------------------------------------------------
// The factory

GfxDevice* CreateGfxDeviceClient(GfxDeviceRenderer renderer, uint32_t flags)
{
    // Creates the client and attaches it according to the flags. Null is returned only if
    // attaching fails without kGfxCreateNoWorker.
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    PrintConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    GfxDeviceClient* client = NewGfxDevice<GfxDeviceClient>(threaded, flags);
    // Without a worker the attach only sets up the resources, and the client is returned without a
    // real device. The caller has to attach one before using calls that need it.
    if (flags & kGfxCreateNoWorker)
    {
        client->AttachRealDevice(renderer, false);
        return client;
    }
    if (!client->AttachRealDevice(renderer, (flags & kGfxCreateRealDeviceArgument) != 0))
    {
        // The client isn't usable without a successful attach, so it is destroyed here and the
        // caller has nothing to clean up.
        ORVEX_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    return client;
}
