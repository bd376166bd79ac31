/*
 * Carries the engine's drawing out on Metal. State setters mostly record a value and mark it
 * dirty; a draw opens a render pass if none is open and sends what has changed. The command
 * buffer, encoder, pass state and current targets sit in one process-wide record, shared by the
 * device's methods and the free functions at the end. StartFrame counts the frame and selects the
 * back buffer, changing targets or presenting ends an open pass, and MetalTakeFrameCommandBuffer
 * then gives the command buffer away. Read-backs commit in mid-frame and wait, after which a new
 * command buffer is needed.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/Host/HostScreen.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/FrameStats.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
/// The process-wide Metal state the frame functions share with the device.
struct MetalGlobals
{
    // Set by the constructor and cleared by the destructor; the free functions do nothing with the
    // device while it is null.
    GfxDeviceMetal* device = nullptr;
    // Asked for again on each MetalEnsureCommandBuffer call, so it may change or become null
    // between calls.
    mtl::CommandQueue* queue = nullptr; ///< the shell's, not retained
    // Null after a read-back or after the frame's buffer was taken, until MetalEnsureCommandBuffer
    // makes another.
    mtl::Ref<mtl::CommandBuffer> commandBuffer;
    // Made by BeginRenderPass. It must be ended before it is dropped, and before a blit encoder is
    // opened on the same command buffer.
    mtl::Ref<mtl::RenderCommandEncoder> encoder;
    // Pending means that the targets are chosen but no encoder exists, so a clear can still become
    // the pass's load action.
    int passState = 2; ///< 0 pending, 1 open, 2 ended
    // Describes the open pass or the one to be opened next. The surfaces are borrowed, not owned.
    GfxRenderTargetSetup setup = {};
    // Already in Metal's top-down coordinates; the rectangle as the engine gave it stays in
    // m_Viewport.
    RectInt viewport;
    RectInt scissor;
    const mtl::Class* classes[14] = {};
};
MetalGlobals g_Metal;

// Runs parallel to MetalGlobals::classes. kRenderPassDescriptorClass is an index into it, so the
// order must not change without that constant.
const char* const kClassNames[14] = {
    "MTLDepthStencilDescriptor",
    "MTLStencilDescriptor",
    "MTLRenderPipelineDescriptor",
    "MTLRenderPipelineColorAttachmentDescriptor",
    "MTLRenderPassDescriptor",
    "MTLRenderPassAttachmentDescriptor",
    "MTLRenderPassColorAttachmentDescriptor",
    "MTLRenderPassDepthAttachmentDescriptor",
    "MTLRenderPassStencilAttachmentDescriptor",
    "MTLSamplerDescriptor",
    "MTLVertexDescriptor",
    "MTLVertexAttributeDescriptor",
    "MTLVertexBufferLayoutDescriptor",
    "MTLTextureDescriptor",
};
constexpr int kRenderPassDescriptorClass = 4;

// Mesh streams take buffer slots 1 to 4, so 5 is the first slot behind them.
constexpr int kDefaultStreamIndex = 5;
// 4 MiB for vertices; the index ring's 65,536 bytes hold 32,768 indices of 16 bits.
constexpr uint32_t kDynamicVertexRingBytes = 0x400000;
constexpr uint32_t kDynamicIndexRingBytes = 0x10000;

const RenderSurfaceMetal* AsMetal(const RenderSurfaceBase* s) { return static_cast<const RenderSurfaceMetal*>(s); }

// Finds the descriptor classes by name in the shell's Metal bundle. Without a bundle the entries
// become null, and BeginRenderPass then opens no pass.
void LookUpClasses()
{
    const auto getBundle = GetOrvexShellFunctions().getMetalBundle;
    const mtl::Bundle* bundle = getBundle ? static_cast<mtl::Bundle*>(getBundle()) : nullptr;
    for (int i = 0; i < 14; ++i)
        g_Metal.classes[i] = bundle ? bundle->ClassNamed(kClassNames[i]) : nullptr;
}

mtl::PrimitiveType MetalPrimitive(GfxPrimitiveType t)
{
    switch (t)
    {
    case kPrimitiveTriangleStrip: return mtl::PrimitiveTypeTriangleStrip;
    case kPrimitiveLines: return mtl::PrimitiveTypeLine;
    case kPrimitiveLineStrip: return mtl::PrimitiveTypeLineStrip;
    case kPrimitivePoints: return mtl::PrimitiveTypePoint;
    default: return mtl::PrimitiveTypeTriangle; // quads are drawn as indexed triangles
    }
}

// Turns an index or vertex count into primitives for the statistics. Strips are clamped at zero,
// since a triangle strip of one vertex would otherwise count as -1.
int PrimitiveCount(GfxPrimitiveType t, int count)
{
    switch (t)
    {
    case kPrimitiveTriangles: return count / 3;
    case kPrimitiveTriangleStrip: return std::max(0, count - 2);
    // Dividing first drops an incomplete quad: 10 vertices give 10 / 4 * 2 = 4 triangles, not 5.
    case kPrimitiveQuads: return count / 4 * 2;
    case kPrimitiveLines: return count / 2;
    case kPrimitiveLineStrip: return std::max(0, count - 1);
    default: return count;
    }
}

// Zeroes the record without releasing the textures it may point at, so it is fit only for a record
// that holds none yet, as in the constructor.
void ResetBackBufferRecord(RenderSurfaceMetal& r, bool color)
{
    std::memset(static_cast<void*>(&r), 0, sizeof(r));
    r.samples = 1;
    r.dim = 2;
    r.backBuffer = 1;
    r.colorSurface = color ? 1 : 0;
}

void CountUpload(GfxDeviceStats& stats, GfxBufferTarget target, uint32_t bytes)
{
    GfxDeviceStats::DeviceCounters& c = stats.GetDevice();
    if (target == kGfxBufferTargetIndex)
    {
        ++c.indexBufferUploads;
        c.indexBufferUploadBytes += int32_t(bytes);
    }
    else
    {
        ++c.vertexBufferUploads;
        c.vertexBufferUploadBytes += int32_t(bytes);
    }
}

} // namespace

// ---- Creation ------------------------------------------------------------------------------

GfxDevice* CreateGfxDeviceMetal()
{
    const OrvexShellFunctions& shell = GetOrvexShellFunctions();
    if (shell.initMainScreenRendering)
        shell.initMainScreenRendering();
    const HostScreen* screen = HostScreen::GetMainScreen();
    const HostRect bounds = screen->GetBounds();
    // The bounds are in points: 375 by 667 at a scale of 2 is logged as 750x1334.
    PrintConsole("Init: screen size %ux%u\n", unsigned(bounds.size.width * screen->GetScale()),
                 unsigned(bounds.size.height * screen->GetScale()));
    mtl::Device* device = shell.getMetalDevice ? static_cast<mtl::Device*>(shell.getMetalDevice()) : nullptr;
    // Returns before the shared caps are touched, so the caller has to be ready for null.
    if (!device)
        return nullptr;
    FillGraphicsCapsMetal(GetGraphicsCaps());
    return NewGfxDevice<GfxDeviceMetal>(device);
}

VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    // Allocated under the same memory label that DeleteVertexDeclaration frees it with; the two
    // must be changed together.
    VertexDeclarationMetal* d = ORVEX_NEW(VertexDeclarationMetal, kMemGfxDevice)();
    d->layout = layout;
    return d;
}

void VertexDeclarationCacheMetal::DeleteVertexDeclaration(VertexDeclaration* declaration)
{
    ORVEX_DELETE(static_cast<VertexDeclarationMetal*>(declaration), kMemGfxDevice);
}

// Takes the device and leaves a target set that names the back buffer records, which have no
// textures until surfaces are supplied. The constants get their device before a buffer is asked of
// them, and g_Metal.device is set here so that the free functions can reach this object.
GfxDeviceMetal::GfxDeviceMetal(mtl::Device* device) : m_Device(device)
{
    m_Constants.SetDevice(device);
    m_Constants.Empty();
    LookUpClasses();
    g_Metal.device = this;
    ResetBackBufferRecord(m_BackColor, true);
    ResetBackBufferRecord(m_BackDepth, false);
    m_BackBufferColor = &m_BackColor;
    m_BackBufferDepth = &m_BackDepth;
    m_Constants.NextBuffer();
    InvalidateState();
    BeginFrameStats();
    SetRenderer(kGfxRendererMetal);
    SetGpuProgramConstructor(kGpuProgramFamilyMetal, &CreateGpuProgramMetal);
    SetThreadable(true);
    SetDeviceIntSetting(-1);
    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0.0f;
    m_InvertCulling = false;
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Sixteen bytes holding (1, 1, 1, 1), read by shader inputs for which the mesh has no data.
    m_DefaultStream = mtl::Ref<mtl::Buffer>::Adopt(NewMetalBuffer(device, ones, sizeof(ones)));
    g_Metal.setup = {};
    g_Metal.setup.color[0] = &m_BackColor;
    g_Metal.setup.depth = &m_BackDepth;
    g_Metal.setup.colorCount = 1;
    // -1 stands for no cube face; BeginRenderPass clamps it to slice 0.
    g_Metal.setup.cubemapFace = -1;
    g_Metal.passState = 2;
}

// Lets go of the encoder and command buffer first, then of what the device made. The dynamic
// vertex buffer was built with a reference to this device, so it goes while the members are still
// alive.
GfxDeviceMetal::~GfxDeviceMetal()
{
    g_Metal.encoder.Reset();
    g_Metal.commandBuffer.Reset();
    g_Metal.passState = 2;
    DeleteDynamicVBO();
    DestroyImmediateAndScratchBuffers();
    m_VertexDeclarations.Clear();
    m_Constants.Empty();
    DeleteAllTextures();
    for (RenderSurfaceMetal* r : {&m_BackColor, &m_BackDepth})
    {
        AssignTexture(r->texture, nullptr);
        AssignTexture(r->secondTexture, nullptr);
    }
    // The base must not free the records it points at: they are members.
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    // Another device may have registered itself since; its pointer must not be wiped.
    if (g_Metal.device == this)
        g_Metal.device = nullptr;
}

// ---- State -----------------------------------------------------------------------------------

void GfxDeviceMetal::InvalidateState()
{
    // Makes the next draw send everything again. A new encoder inherits no bindings, so values
    // remembered from the last one would suppress calls that are needed.
    m_RasterDirty = m_DepthStencilDirty = m_RebindTextures = m_PipelineDirty = true;
    // Offset -1 differs from the 0 that an empty stream asks for at base vertex 0, so even a null
    // buffer is sent once.
    for (StreamBinding& s : m_Streams)
        s = {nullptr, -1};
    // Differs from a real reference value, so setting the same stencil state again still counts as
    // a change.
    m_StencilRef = -1;
    m_Pipeline = nullptr;
}

void GfxDeviceMetal::SetInvertProjectionMatrix(bool enable)
{
    if (enable == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    // Bit 4 marks the projection, 1 the world and 2 the view matrix.
    m_MatrixDirty |= 4;
    // The flag takes part in the front-face winding and in the depth-stencil key, so both must be
    // worked out again.
    m_RasterDirty = m_DepthStencilDirty = true;
}

// Equal descriptions return the same object, because emplace leaves an existing entry alone. The
// setters rely on this when they compare pointers only, and the container must keep its elements
// in place as it grows.
DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& s)
{
    return &m_BlendStates.emplace(s, DeviceBlendState{s}).first->second;
}
DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& s)
{
    return &m_DepthStates.emplace(s, DeviceDepthState{s}).first->second;
}
DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& s)
{
    return &m_StencilStates.emplace(s, DeviceStencilState{s}).first->second;
}
DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& s)
{
    return &m_RasterStates.emplace(s, DeviceRasterState{s}).first->second;
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    if (state != m_Raster)
    {
        m_Raster = state;
        m_RasterDirty = true;
    }
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    if (state != m_Depth)
    {
        m_Depth = state;
        m_DepthStencilDirty = true;
        m_PipelineDirty = true; // its depth write is part of the key
    }
}

// A new reference value alone is a change too. It is not part of the depth-stencil key but is sent
// to the encoder by ApplyDepthStencil.
void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state != m_Stencil || stencilRef != m_StencilRef)
    {
        m_Stencil = state;
        m_StencilRef = stencilRef;
        m_DepthStencilDirty = true;
    }
}

void GfxDeviceMetal::SetInvertCulling(bool invert)
{
    if (invert != m_InvertCulling)
    {
        m_InvertCulling = invert;
        m_RasterDirty = true;
    }
}

void GfxDeviceMetal::SetForceCullMode(CullMode mode)
{
    if (mode != m_ForcedCullMode)
    {
        m_ForcedCullMode = mode;
        m_RasterDirty = true;
    }
}

void GfxDeviceMetal::SetWireframe(bool wire)
{
    if (wire != m_Wireframe)
    {
        m_Wireframe = wire;
        m_RasterDirty = true;
    }
}

// A mirrored object turns its triangles round, so ApplyRasterState has to choose the winding anew.
void GfxDeviceMetal::SetOddNegativeScale(bool odd)
{
    if (odd != m_OddNegativeScale)
    {
        m_OddNegativeScale = odd;
        m_RasterDirty = true;
    }
}

// Adds to the bias of whatever raster state is current, and marks the raster state dirty without
// comparing values.
void GfxDeviceMetal::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    m_RasterDirty = true;
}

// ---- Matrices --------------------------------------------------------------------------------

void GfxDeviceMetal::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    m_MatrixDirty |= 1;
}

void GfxDeviceMetal::SetViewMatrix(const Matrix4x4f& matrix)
{
    // 3 covers both the world and the view bit, since the world matrix is reset below as well.
    m_MatrixDirty |= 3;
    BuiltinShaderParamValues& values = GetBuiltinParamValues();
    values.SetMatrixParam(kShaderMatView, matrix);
    // Uses the device projection as it stands now. SetProjectionMatrix does not refresh this
    // product, so the projection has to be set before the view.
    values.SetMatrixParam(kShaderMatViewProj, m_DeviceProjection * matrix);
    // Any earlier world matrix is lost here, so SetWorldMatrix belongs after this call.
    m_World.SetIdentity();
}

void GfxDeviceMetal::GetViewMatrix(Matrix4x4f& out) const { out = GetBuiltinParamValues().GetMatrixParam(kShaderMatView); }

// Keeps the matrix twice: as the engine gave it, and converted to the device's clip space and
// flip. Draws use the converted one.
void GfxDeviceMetal::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_DeviceProjection = matrix;
    CalculateDeviceProjectionMatrix(m_DeviceProjection, GetGraphicsCaps().usesOpenGLClipSpace,
                                    m_InvertProjectionMatrix);
    m_MatrixDirty |= 4;
}

const Matrix4x4f& GfxDeviceMetal::WorldView() const
{
    // Only the world and view bits count: a new projection leaves the product valid. It is made at
    // the first request after a change and then reused.
    if (m_MatrixDirty & 3)
    {
        m_WorldView = GetBuiltinParamValues().GetMatrixParam(kShaderMatView) * m_World;
        // Leaves bit 4 as it is.
        m_MatrixDirty &= ~3u;
    }
    return m_WorldView;
}

void GfxDeviceMetal::GetWorldViewMatrix(Matrix4x4f& out) const { out = WorldView(); }

// ---- Viewport and scissor --------------------------------------------------------------------

RectInt GfxDeviceMetal::FullTargetRect() const
{
    const RenderSurfaceBase* c = g_Metal.setup.color[0];
    if (!c)
        return {};
    // Shifting an int by 32 or more is undefined, hence the clamp. A target of 1024 by 512 at mip
    // 2 gives 256 by 128.
    const int mip = std::clamp(g_Metal.setup.mipLevel, 0, 31);
    return {0, 0, c->width >> mip, c->height >> mip};
}

// The engine counts y from the bottom and Metal from the top. Only the back buffer is turned over;
// other targets pass through unchanged. On a surface 1000 high, y = 100 with height 200 becomes y
// = 1000 - 100 - 200 = 700.
RectInt GfxDeviceMetal::FlipForBackBuffer(const RectInt& rect) const
{
    const RenderSurfaceBase* c = g_Metal.setup.color[0];
    if (!c || !c->backBuffer)
        return rect;
    RectInt r = rect;
    // Done in 64 bits so that extreme rectangles do not overflow. The value is negative when the
    // rectangle reaches above the top edge.
    const int64_t top = int64_t(c->height) - rect.y - rect.height;
    r.y = int32_t(std::max<int64_t>(0, top));
    // What lies below the surface's bottom edge is cut off.
    const int64_t span = int64_t(c->height) - r.y;
    // At a height of 1000, y = 900 with height 200 gives top = -100, so 100 rows remain from y =
    // 0. With y = -50 and height 200 the rectangle starts at 850, and 150 rows remain.
    r.height = int32_t(std::max<int64_t>(0, std::min<int64_t>(rect.height + std::min<int64_t>(0, top), span)));
    return r;
}

void GfxDeviceMetal::SendViewportAndScissor()
{
    mtl::RenderCommandEncoder* e = g_Metal.encoder.Get();
    if (!e)
        return;
    const RectInt& v = g_Metal.viewport;
    e->SetViewport(v.x, v.y, v.width, v.height, 0.0, 1.0);
    SendScissor();
}

void GfxDeviceMetal::SendScissor()
{
    mtl::RenderCommandEncoder* e = g_Metal.encoder.Get();
    if (!e)
        return;
    const RectInt& s = g_Metal.scissor;
    // The encoder takes unsigned values: a negative one would wrap to a huge number, so it is
    // raised to 0 first.
    e->SetScissorRect(uint32_t(std::max(0, s.x)), uint32_t(std::max(0, s.y)), uint32_t(std::max(0, s.width)),
                      uint32_t(std::max(0, s.height)));
}

void GfxDeviceMetal::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    g_Metal.viewport = FlipForBackBuffer(rect);
    // Outside an open pass the stored rectangle is enough, because BeginRenderPass sends it with
    // the new encoder.
    if (g_Metal.passState == 1)
    {
        const RectInt& v = g_Metal.viewport;
        g_Metal.encoder->SetViewport(v.x, v.y, v.width, v.height, 0.0, 1.0);
    }
}

void GfxDeviceMetal::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    g_Metal.scissor = FlipForBackBuffer(rect);
    if (g_Metal.passState == 1)
        SendScissor();
}

// Metal has no switch for the scissor test, so turning it off means a rectangle as large as the
// target. m_Scissor keeps the engine's last rectangle.
void GfxDeviceMetal::DisableScissor()
{
    g_Metal.scissor = FullTargetRect();
    if (g_Metal.passState == 1)
        SendScissor();
}

// ---- Passes ----------------------------------------------------------------------------------

void GfxDeviceMetal::EndRenderPass()
{
    // A pending setup is left untouched by this return; only ending an open pass puts the back
    // buffer back.
    if (g_Metal.passState != 1)
        return;
    g_Metal.encoder->EndEncoding();
    g_Metal.encoder.Reset();
    const RenderSurfaceMetal* c0 = AsMetal(g_Metal.setup.color[0]);
    // Mips are made for the first colour target alone, and only after the render encoder has
    // ended, since a blit encoder cannot be open beside it.
    if (c0 && c0->texture && (c0->flags & kSurfaceGenerateMips) && (c0->flags & kSurfaceHasMips) &&
        g_Metal.commandBuffer)
    {
        mtl::Ref<mtl::BlitCommandEncoder> blit(g_Metal.commandBuffer->NewBlitCommandEncoder());
        blit->GenerateMipmaps(c0->texture);
        blit->EndEncoding();
    }
    g_Metal.passState = 2;
    // The targets fall back to the back buffer. A caller that wants to go on with the old ones has
    // to save the setup first, as Clear does.
    g_Metal.setup.color[0] = &m_BackColor;
    g_Metal.setup.depth = &m_BackDepth;
    g_Metal.setup.mipLevel = 0;
    g_Metal.viewport = g_Metal.scissor = {0, 0, m_BackColor.width, m_BackColor.height};
}

// Opens an encoder on the targets in g_Metal.setup. Clearing is a load action in Metal, so clear
// values can be given only here, at the start of a pass. Without a command buffer or descriptor
// class it returns with no encoder made, and callers have to test for that.
void GfxDeviceMetal::BeginRenderPass(uint32_t clearFlags, const float clearColor[4], uint32_t clearStencil,
                                     float clearDepth)
{
    MetalEnsureCommandBuffer();
    if (!g_Metal.commandBuffer)
        return;
    const mtl::Class* cls = g_Metal.classes[kRenderPassDescriptorClass];
    mtl::Ref<mtl::RenderPassDescriptor> pass =
        mtl::Ref<mtl::RenderPassDescriptor>::Adopt(cls ? static_cast<mtl::RenderPassDescriptor*>(cls->alloc()) : nullptr);
    if (!pass)
        return; // no descriptor class: nothing can be encoded
    const GfxRenderTargetSetup& s = g_Metal.setup;
    // Cube faces 0 to 5 are slices of the texture; -1, no face, becomes slice 0.
    const uint32_t slice = uint32_t(std::clamp(s.cubemapFace, 0, 5));
    const int colorCount = std::clamp(s.colorCount, 0, int(kMaxSupportedRenderTargets));
    for (int i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceMetal* c = AsMetal(s.color[i]);
        // A gap leaves its slot empty: the target at index 2 stays attachment 2 even when index 1
        // has no texture.
        if (!c || !c->texture)
            continue;
        mtl::RenderPassColorAttachmentDescriptor& a = pass->colorAttachments[i];
        a.texture = c->texture;
        a.slice = slice;
        a.level = uint32_t(std::max(0, s.mipLevel));
        a.clearColor = {clearColor[0], clearColor[1], clearColor[2], clearColor[3]};
        // A requested clear wins over the setup's load action. Of the stored values only 2 drops
        // the old contents; the others load them.
        a.loadAction = (clearFlags & kGfxClearColor) ? mtl::LoadActionClear
                       : s.colorLoadAction[i] == 2   ? mtl::LoadActionDontCare
                                                     : mtl::LoadActionLoad;
        if (s.colorStoreAction[i] == 1)
            a.storeAction = mtl::StoreActionDontCare;
        else if (c->samples < 2)
            a.storeAction = mtl::StoreActionStore;
        else
        {
            a.storeAction = mtl::StoreActionMultisampleResolve;
            // On a multisampled colour surface the second texture receives the resolved image. On
            // a depth surface the same field holds the stencil texture.
            a.resolveTexture = c->secondTexture;
        }
    }
    const RenderSurfaceMetal* d = AsMetal(s.depth);
    // Shared by depth and stencil, which follow the same load and store rules. It reads d without
    // a test, so it may be called only where d is known to be set.
    auto depthActions = [&](mtl::RenderPassAttachmentDescriptor& a, uint32_t clearBit) {
        a.slice = slice;
        a.loadAction = (clearFlags & clearBit) ? mtl::LoadActionClear
                       : s.depthLoadAction == 2 ? mtl::LoadActionDontCare
                                                : mtl::LoadActionLoad;
        // Multisampled depth and stencil are discarded at the end of the pass, whatever the setup
        // asks for.
        a.storeAction = (s.depthStoreAction == 1 || d->samples >= 2) ? mtl::StoreActionDontCare : mtl::StoreActionStore;
    };
    if (d && d->texture)
    {
        pass->depthAttachment.texture = d->texture;
        pass->depthAttachment.clearDepth = clearDepth;
        depthActions(pass->depthAttachment, kGfxClearDepth);
    }
    if (d && d->secondTexture)
    {
        pass->stencilAttachment.texture = d->secondTexture;
        pass->stencilAttachment.clearStencil = clearStencil;
        depthActions(pass->stencilAttachment, kGfxClearStencil);
    }
    g_Metal.encoder = mtl::Ref<mtl::RenderCommandEncoder>(g_Metal.commandBuffer->RenderCommandEncoderWithDescriptor(*pass));
    // A new encoder starts with no pipeline or depth-stencil state of its own, and the
    // targets' formats in the pipeline key may have changed with the pass.
    m_Pipeline = nullptr;
    m_PipelineDirty = true;
    m_DepthStencilDirty = true;
    g_Metal.passState = 1;
    // A new encoder has default rectangles, so those set while no pass was open are sent now.
    SendViewportAndScissor();
}

void GfxDeviceMetal::EnsureRenderPass()
{
    if (g_Metal.passState == 1)
        return;
    const float black[4] = {0, 0, 0, 0};
    // With no clear flags the black colour, depth and stencil values go unused, and the setup's
    // own load actions decide.
    BeginRenderPass(0, black, 0, 1.0f);
}

// An open pass cannot be cleared by a load action, so it is ended and a new one opened on the same
// targets. A pending pass is simply opened with the clear built in, which saves a pass.
void GfxDeviceMetal::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    if (g_Metal.passState != 0)
    {
        // EndRenderPass switches the setup to the back buffer, so the current targets are copied
        // out first and put back afterwards.
        const GfxRenderTargetSetup saved = g_Metal.setup;
        InvalidateState();
        EndRenderPass();
        g_Metal.setup = saved;
        g_Metal.passState = 0;
        // Viewport and scissor go back to the whole target; a caller that needs a smaller area has
        // to set it again after the clear.
        g_Metal.viewport = g_Metal.scissor = FullTargetRect();
    }
    const float c[4] = {color.r, color.g, color.b, color.a};
    BeginRenderPass(clearFlags, c, stencil, depth);
}

void GfxDeviceMetal::ApplyRenderTargetSetup(const GfxRenderTargetSetup& setup)
{
    // Must come before the new setup is stored: ending the pass reads the old targets for their
    // mips and then overwrites the setup.
    EndRenderPass();
    g_Metal.setup = setup;
    g_Metal.passState = 0;
    g_Metal.viewport = g_Metal.scissor = FullTargetRect();
}

void GfxDeviceMetal::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // Setting the same targets again returns early and leaves the open pass running, which avoids
    // a needless store and load of the attachments.
    const GfxRenderTargetSetup& cur = g_Metal.setup;
    // The load and store bytes take no part: they only matter when a pass opens.
    const bool same = std::memcmp(cur.color, setup.color, sizeof(cur.color)) == 0 && cur.depth == setup.depth &&
                      cur.colorCount == setup.colorCount && cur.mipLevel == setup.mipLevel &&
                      cur.cubemapFace == setup.cubemapFace && cur.flags == setup.flags;
    if (same)
        return;
    ++m_Stats.GetDevice().renderTargetSwitches;
    // The bindings remembered for the old encoder mean nothing to the next one.
    InvalidateState();
    ApplyRenderTargetSetup(setup);
}

RenderSurfaceBase* GfxDeviceMetal::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxSupportedRenderTargets ? g_Metal.setup.color[index] : nullptr;
}
RenderSurfaceBase* GfxDeviceMetal::GetActiveRenderDepthSurface() const { return g_Metal.setup.depth; }
int GfxDeviceMetal::GetActiveRenderTargetCount() const { return g_Metal.setup.colorCount; }

void GfxDeviceMetal::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (!destination || !source || destination == source)
        return;
    RenderSurfaceMetal* d = static_cast<RenderSurfaceMetal*>(destination);
    const RenderSurfaceMetal* s = AsMetal(source);
    // The destination's own textures are held across the base copy, so that AssignTexture replaces
    // the pointers this surface really holds.
    mtl::Texture* texture = d->texture;
    mtl::Texture* second = d->secondTexture;
    static_cast<RenderSurfaceBase&>(*d) = *source;
    d->texture = texture;
    d->secondTexture = second;
    AssignTexture(d->texture, s->texture);
    AssignTexture(d->secondTexture, s->secondTexture);
}

void GfxDeviceMetal::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* s = static_cast<RenderSurfaceMetal*>(surface);
    // An ID of 0 means that no engine texture is tied to the surface.
    if (s->textureID.m_ID != 0)
        DeleteTexture(s->textureID);
    AssignTexture(s->texture, nullptr);
    AssignTexture(s->secondTexture, nullptr);
}

// ---- Programs --------------------------------------------------------------------------------

bool GfxDeviceMetal::IsShaderActive(ShaderType stage) const
{
    return stage > 0 && stage < kShaderTypeCount && m_Programs[stage] != nullptr;
}

void GfxDeviceMetal::DestroyGpuProgram(GpuProgram* program)
{
    GfxDevice::DestroyGpuProgram(program);
    // The program may already be freed at this point, so its pointer is compared but not followed.
    // Clearing the stage bit keeps BeforeDrawCall from reading the parameters that were just set
    // to null.
    for (int s = 1; s < kShaderTypeCount; ++s)
        if (m_Programs[s] == program)
        {
            m_Programs[s] = nullptr;
            m_Params[s] = nullptr;
            m_PipelineDirty = true;
            m_ConstantStages &= ~(1u << s);
        }
}

void GfxDeviceMetal::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // Kind 2 marks a GpuProgramMetal; the cast is valid for no other kind.
    if (program && program->GetSecondKind() == 2)
        static_cast<GpuProgramMetal*>(program)->SetName(name);
}

// Selects the programs and lays out one constant block for all stages. The order is fixed: begin
// the block, reserve room for each stage that takes constants, close the layout, then write
// values.
void GfxDeviceMetal::SetShadersThreadable(const GpuProgramStages& stages, const uint8_t* const* paramBuffers)
{
    EnsureRenderPass();
    m_Constants.BeginBlock();
    m_ConstantStages = 0;
    m_PipelineDirty = true;
    // Stages are numbered from 1, so entry 0 is skipped here as in the other stage loops.
    for (int s = 1; s < kShaderTypeCount; ++s)
    {
        m_Programs[s] = stages.programs[s];
        m_Params[s] = stages.params[s];
        if (m_Programs[s] && m_Params[s] && !m_Params[s]->GetConstantBuffers().empty())
        {
            // Room is made for the first constant buffer of the stage. WriteBuiltinMatrices checks
            // its writes against this same size.
            m_Constants.ReserveStage(s, uint32_t(std::max(0, m_Params[s]->GetConstantBuffers()[0].size)));
            m_ConstantStages |= 1u << s;
        }
    }
    m_Constants.CloseLayout();
    // A null paramBuffers selects the programs without writing values; a null entry does the same
    // for its stage.
    for (int s = 1; s < kShaderTypeCount && paramBuffers; ++s)
        if (m_Programs[s] && m_Params[s] && paramBuffers[s])
            m_Programs[s]->ApplyGpuProgram(*m_Params[s], paramBuffers[s]);
}

// Applies a property sheet to the programs chosen by SetShadersThreadable, which therefore has to
// run first.
void GfxDeviceMetal::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    for (int s = 1; s < kShaderTypeCount; ++s)
        if (m_Programs[s] && m_Params[s])
        {
            // Each stage starts from an empty buffer, so values of the stage before cannot leak
            // into it.
            buffer.resize_uninitialized(0);
            const_cast<GpuProgramParameters*>(m_Params[s])->ApplyValues(properties, buffer);
            m_Programs[s]->ApplyGpuProgram(*m_Params[s], buffer.data());
        }
}

void GfxDeviceMetal::BeforeDrawCall()
{
    EnsureRenderPass();
    mtl::RenderCommandEncoder* e = g_Metal.encoder.Get();
    // Visits the set bits from the lowest up: stages & (stages - 1) drops the lowest, so 0b0110
    // yields stage 1 and then stage 2. The loop ends at zero, for which __builtin_ctz is
    // undefined.
    for (uint32_t stages = m_ConstantStages; stages; stages &= stages - 1)
    {
        const int s = __builtin_ctz(stages);
        // World-view is made when a program reads it: a draw without one needs no product.
        WriteBuiltinMatrices(s, WorldView());
        m_Constants.BindStage(s, e);
    }
    // Comes after the loop, when the matrices of the stages are written and bound.
    m_Constants.CommitBlock();
}

void GfxDeviceMetal::WriteBuiltinMatrices(int stage, const Matrix4x4f& worldView)
{
    // A null block is caught by the loop condition, and nothing is written.
    uint8_t* block = m_Constants.StagePointer(stage);
    const GpuProgramParameters& params = *m_Params[stage];
    const int reserved = params.GetConstantBuffers()[0].size;
    for (int m = 0; m < kBuiltinPerDrawMatrixCount && block; ++m)
    {
        // With 256 bytes reserved, a matrix at 192 just fits, as 192 + 64 = 256; one at 200 is
        // left out. A negative location is skipped as well.
        const BuiltinMatrixParamSlot& slot = params.GetPerDrawMatrixSlot(m);
        // A matrix must lie inside the stage's reserved constants.
        if (slot.location < 0 || slot.location + int(sizeof(Matrix4x4f)) > reserved)
            continue;
        Matrix4x4f value;
        switch (m)
        {
        // The device projection already holds the clip-space conversion and the flip, so shaders
        // need not know of either.
        case kShaderMatMVP: value = m_DeviceProjection * worldView; break;
        case kShaderMatMV: value = worldView; break;
        case kShaderMatObject2World: value = m_World; break;
        case kShaderMatWorld2Object: InvertAffineMatrix4x4(m_World, value); break;
        case kShaderMatTransMV: value = worldView; value.TransposeInPlace(); break;
        // What remains is the inverse transpose of world-view, the matrix that keeps normals
        // perpendicular under uneven scaling.
        default:
            InvertAffineMatrix4x4(worldView, value);
            value.TransposeInPlace();
            break;
        }
        std::memcpy(block + slot.location, value.m_Data, sizeof(Matrix4x4f));
    }
}

// ---- Buffers ---------------------------------------------------------------------------------

GfxBuffer* GfxDeviceMetal::CreateIndexBuffer()
{
    GfxBuffer* b = ORVEX_NEW(BufferMetal, kMemGfxDevice)(kGfxBufferTargetIndex);
    // Paired with UnregisterBuffer in DeleteBuffer, through which the buffer has to be freed.
    RegisterBuffer(b);
    return b;
}

GfxBuffer* GfxDeviceMetal::CreateVertexBuffer()
{
    GfxBuffer* b = ORVEX_NEW(BufferMetal, kMemGfxDevice)(kGfxBufferTargetVertex);
    RegisterBuffer(b);
    return b;
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, int modeWord, uint32_t size,
                                  const void* data, bool)
{
    if (!buffer)
        return;
    static_cast<BufferMetal*>(buffer)->Update(m_Device.Get(), mode, modeWord, size, data);
    // A null data pointer brings no bytes with it, so it does not count as an upload.
    if (data)
        CountUpload(m_Stats, buffer->GetTarget(), size);
}

void* GfxDeviceMetal::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size)
{
    if (!buffer)
        return nullptr;
    CountUpload(m_Stats, buffer->GetTarget(), buffer->GetBufferSize());
    return static_cast<BufferMetal*>(buffer)->BeginWrite(offset, size,
                                                         MetalFrameCounter().load(std::memory_order_relaxed));
}

void GfxDeviceMetal::EndBufferWrite(GfxBuffer* buffer, uint32_t)
{
    if (buffer)
        static_cast<BufferMetal*>(buffer)->EndWrite();
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (!buffer)
        return;
    UnregisterBuffer(buffer);
    ORVEX_DELETE(static_cast<BufferMetal*>(buffer), kMemGfxDevice);
}

void GfxDeviceMetal::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer && name)
        if (mtl::Buffer* b = static_cast<BufferMetal*>(buffer)->Current())
            b->label = name;
}

DynamicVBO* GfxDeviceMetal::CreateDynamicVBO()
{
    return ORVEX_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, GenericDynamicVBO::kModeSharedBuffers,
                                                       kDynamicVertexRingBytes, kDynamicIndexRingBytes);
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_VertexDeclarations.GetVertexDeclaration(layout);
}

// ---- Drawing ---------------------------------------------------------------------------------

void GfxDeviceMetal::ApplyRasterState(mtl::RenderCommandEncoder* e)
{
    // Without a raster state the dirty flag stays set, so the state is sent once there is one.
    if (!m_RasterDirty || !m_Raster || !e)
        return;
    m_RasterDirty = false;
    const GfxRasterState& r = m_Raster->sourceState;
    // A forced cull mode replaces the state's own; kCullUnknown means that none is forced.
    const int cull = m_ForcedCullMode != kCullUnknown ? int(m_ForcedCullMode) : r.cullMode;
    e->SetCullMode(cull == kCullFront ? mtl::CullModeFront : cull == kCullBack ? mtl::CullModeBack : mtl::CullModeNone);
    // Each of the three flags turns the winding over. With all three false the result is
    // clockwise: (false == false) == false is false. Inverting the projection alone makes it
    // counter-clockwise, and an odd negative scale on top turns it back.
    const bool ccw = cull != kCullOff && ((m_OddNegativeScale == m_InvertCulling) == m_InvertProjectionMatrix);
    e->SetFrontFacingWinding(ccw ? mtl::WindingCounterClockwise : mtl::WindingClockwise);
    e->SetDepthBias(float(r.depthBias) + m_GlobalDepthBias, r.slopeScaledDepthBias + m_GlobalSlopeDepthBias, 0.0f);
    e->SetTriangleFillMode(m_Wireframe ? mtl::TriangleFillModeLines : mtl::TriangleFillModeFill);
}

// Gathers what Metal fixes into a pipeline object: programs, vertex layout, blending, target
// formats and sample count. State left out of this key must be set on the encoder instead, or two
// draws that differ in it would share one pipeline.
PipelineStateKeyMetal GfxDeviceMetal::MakePipelineKey(const VertexStreamSource* streams, int streamCount,
                                                      const VertexDeclaration* declaration,
                                                      const ShaderChannelBindings* bindings, bool defaultStream) const
{
    PipelineStateKeyMetal key;
    const auto asMetal = [](GpuProgram* p) {
        // A program of another kind becomes null in the key, since the cast would not hold for it.
        return p && p->GetSecondKind() == 2 ? static_cast<const GpuProgramMetal*>(p) : nullptr;
    };
    key.vertexProgram = asMetal(m_Programs[kShaderVertex]);
    key.fragmentProgram = asMetal(m_Programs[kShaderFragment]);
    key.declaration = declaration;
    key.blend = m_Blend;
    if (bindings)
    {
        key.slotMask = bindings->targetMask;
        key.sourceMask = bindings->sourceMask;
        std::memcpy(key.slotChannels, bindings->slots, sizeof(key.slotChannels));
    }
    // Strides are kept in one byte, here and in PipelineDrawInputs, so they have to stay below
    // 256.
    for (int k = 0; k < streamCount; ++k)
        key.strides[k] = uint8_t(streams[k].stride);
    const GfxRenderTargetSetup& s = g_Metal.setup;
    const int colorCount = std::clamp(s.colorCount, 0, int(kMaxSupportedRenderTargets));
    for (int i = 0; i < colorCount; ++i)
        if (const RenderSurfaceMetal* c = AsMetal(s.color[i]); c && c->texture)
            key.formats[i] = c->texture->GetPixelFormat();
    const RenderSurfaceMetal* d = AsMetal(s.depth);
    const bool hasDepth = d && d->texture;
    // Colour formats start at slot 0; depth has slot 8 and stencil slot 9, so the groups cannot
    // collide.
    if (hasDepth)
        key.formats[8] = d->texture->GetPixelFormat();
    if (d && d->secondTexture)
        key.formats[9] = d->secondTexture->GetPixelFormat();
    const RenderSurfaceMetal* c0 = colorCount > 0 ? AsMetal(s.color[0]) : nullptr;
    key.sampleCount = c0 && c0->texture ? c0->texture->SampleCount() : 1;
    // Without a depth texture the write flag is forced to 0, so draws that differ in nothing else
    // share a pipeline.
    key.depthWrite = hasDepth && m_Depth ? m_Depth->sourceState.depthWrite : 0;
    key.hasStencil = d && d->secondTexture ? 1 : 0;
    key.defaultStream = defaultStream ? 1 : 0;
    return key;
}

// Compares just the arguments of the draw. Changes of device state are reported by
// m_PipelineDirty, and DrawBuffers needs both answers to reuse a pipeline.
bool GfxDeviceMetal::SamePipelineInputs(const VertexStreamSource* streams, int streamCount,
                                        const VertexDeclaration* declaration,
                                        const ShaderChannelBindings* bindings) const
{
    // Read field by field from where they lie: a copy made for one comparison would be read
    // back wider than it was written, which stalls.
    const PipelineDrawInputs& last = m_PipelineInputs;
    if (declaration != last.declaration || streamCount != last.streamCount || (bindings != nullptr) != last.hasBindings)
        return false;
    for (int k = 0; k < streamCount; ++k)
        if (uint8_t(streams[k].stride) != last.strides[k])
            return false;
    // If bindings is null here, the last draw had none either: hasBindings was compared above.
    return !bindings || (bindings->targetMask == last.bindings.targetMask &&
                         bindings->sourceMask == last.bindings.sourceMask &&
                         std::memcmp(bindings->slots, last.bindings.slots, sizeof(last.bindings.slots)) == 0);
}

void GfxDeviceMetal::ApplyDepthStencil(mtl::RenderCommandEncoder* e)
{
    if (!m_DepthStencilDirty)
        return;
    m_DepthStencilDirty = false;
    const RenderSurfaceMetal* d = AsMetal(g_Metal.setup.depth);
    DepthStencilKeyMetal key;
    key.depth = m_Depth;
    key.stencil = m_Stencil;
    key.invertProjection = m_InvertProjectionMatrix ? 1 : 0;
    key.hasDepth = d && d->texture ? 1 : 0;
    key.hasStencil = d && d->secondTexture ? 1 : 0;
    mtl::DepthStencilState* state = m_Caches.GetDepthStencilState(m_Device.Get(), key);
    // Without a depth texture no state object is set, but the stencil reference below is sent all
    // the same.
    if (key.hasDepth)
        e->SetDepthStencilState(state);
    // The -1 that InvalidateState leaves behind becomes 0.
    e->SetStencilReferenceValue(uint32_t(std::max(0, m_StencilRef)));
}

// Finds the pipeline for a draw and notes the arguments it was found for, so that
// SamePipelineInputs can spare the next draw the work. The result goes to m_KeyedPipeline;
// m_Pipeline is what the encoder currently has set.
void GfxDeviceMetal::LookUpDrawPipeline(const VertexStreamSource* streams, int streamCount,
                                        const VertexDeclaration* declaration, const ShaderChannelBindings* bindings)
{
    // An input slot the shader reads that maps to no channel, or to one the mesh lacks,
    // reads the default stream's (1, 1, 1, 1).
    bool defaultStream = false;
    // The low twelve bits are not looked at: a mask of 0x3005 leaves 0x3000, so slots 12 and 13
    // are checked. One input without data settles the question and ends the loop.
    if (bindings)
        for (uint32_t inputs = bindings->targetMask & ~0xFFFu; inputs && !defaultStream; inputs &= inputs - 1)
        {
            const int slot = __builtin_ctz(inputs);
            // Slots come in rising order, so the rest would lie beyond the table too.
            if (slot >= ShaderChannelBindings::kMaxInputSlots)
                break;
            const int channel = bindings->slots[slot];
            // The range tests come first because the channel indexes the declaration. A dimension
            // of 0 means that the mesh has no such channel.
            if (channel < 0 || channel >= kShaderChannelCount || declaration->layout.channels[channel].dimension == 0)
                defaultStream = true;
        }
    const PipelineStateKeyMetal key = MakePipelineKey(streams, streamCount, declaration, bindings, defaultStream);
    m_KeyedPipeline = m_Caches.GetPipelineState(m_Device.Get(), key, g_Metal.setup.colorCount);
    PipelineDrawInputs& inputs = m_PipelineInputs;
    // Starts from a blank record, so strides of a former draw with more streams do not linger.
    inputs = PipelineDrawInputs();
    inputs.declaration = declaration;
    inputs.streamCount = streamCount;
    for (int k = 0; k < streamCount; ++k)
        inputs.strides[k] = uint8_t(streams[k].stride);
    inputs.hasBindings = bindings != nullptr;
    if (bindings)
        inputs.bindings = *bindings;
    inputs.defaultStream = defaultStream;
    m_PipelineDirty = false;
}

// Draws several ranges with one set of streams, bindings and state; a null index buffer selects
// plain vertex draws. State goes out first, then the vertex buffers and the draw of each range.
void GfxDeviceMetal::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                 const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 const ShaderChannelBindings* bindings)
{
    if (!declaration || rangeCount <= 0)
        return;
    // Streams beyond the fourth are dropped; the fifth would land on the default stream's buffer
    // slot.
    streamCount = std::clamp(streamCount, 0, 4);
    // Must precede the pipeline lookup, since opening a pass marks the pipeline dirty and the key
    // reads the formats of the pass's targets.
    EnsureRenderPass();
    // Whether the default stream is bound follows from the declaration and the bindings, as
    // the pipeline does: both are made again only when those or the device's state changed.
    if (m_PipelineDirty || !SamePipelineInputs(streams, streamCount, declaration, bindings)) [[unlikely]]
        LookUpDrawPipeline(streams, streamCount, declaration, bindings);
    // Valid after a fresh lookup and after a match alike, because the record then describes this
    // draw.
    const bool defaultStream = m_PipelineInputs.defaultStream;
    mtl::RenderPipelineState* pipeline = m_KeyedPipeline;
    // The pass is open: without stages that take constants, nothing else is to be done.
    if (m_ConstantStages != 0 || m_Constants.BlockSize() != 0)
        GfxDeviceMetal::BeforeDrawCall();
    mtl::RenderCommandEncoder* e = g_Metal.encoder.Get();
    if (!e)
        return;
    // Neighbouring draws often share a pipeline, so it is set again only when it differs from the
    // encoder's.
    if (pipeline != m_Pipeline)
    {
        e->SetRenderPipelineState(pipeline);
        m_Pipeline = pipeline;
    }
    if (m_DepthStencilDirty)
        ApplyDepthStencil(e);
    if (m_RasterDirty)
        ApplyRasterState(e);
    BufferMetal* indices = static_cast<BufferMetal*>(indexBuffer);
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        // Ranges with the same base vertex as the one before need no new vertex buffer offsets.
        if (i == 0 || range.baseVertex != ranges[i - 1].baseVertex)
            for (int k = 0; k < streamCount; ++k)
            {
                mtl::Buffer* b = streams[k].buffer ? static_cast<BufferMetal*>(streams[k].buffer)->Current() : nullptr;
                // The base vertex is applied as a byte offset into each stream: 100 vertices of 32
                // bytes move the start by 3200 bytes, while the indices stay as they are. The
                // 64-bit product cannot overflow.
                const int64_t offset = int64_t(range.baseVertex) * streams[k].stride;
                if (b != m_Streams[k].buffer || offset != m_Streams[k].offset)
                {
                    // Stream k sits in buffer slot k + 1, which must agree with the vertex layout
                    // of the pipeline.
                    e->SetVertexBuffer(b, size_t(offset), uint32_t(k + 1));
                    m_Streams[k] = {b, offset};
                }
            }
        if (defaultStream)
            e->SetVertexBuffer(m_DefaultStream.Get(), 0, kDefaultStreamIndex);
        int count;
        if (indices)
        {
            // The start is given in bytes, not in indices: the 300th 16-bit index is at byte 600.
            e->DrawIndexedPrimitives(MetalPrimitive(range.topology), range.indexCount, mtl::IndexTypeUInt16,
                                     indices->Current(), range.firstIndexByte);
            count = int(range.indexCount);
        }
        else
        {
            e->DrawPrimitives(MetalPrimitive(range.topology), range.firstVertex, range.vertexCount);
            count = int(range.vertexCount);
        }
        // One batch per call, whatever the number of ranges.
        m_Stats.AddDrawCall(i == 0 ? 1 : 0, PrimitiveCount(range.topology, count), int(range.vertexCount));
    }
}

// ---- Read-backs ------------------------------------------------------------------------------

namespace
{
// Names the CPU layout that the raw bytes of a texture are read as. BGRA8, linear or sRGB, is
// served by the default case.
TextureFormat ReadbackFormat(mtl::PixelFormat f)
{
    switch (f)
    {
    case mtl::PixelFormatRGBA8Unorm:
    case mtl::PixelFormatRGBA8Unorm_sRGB: return kTexFormatRGBA32;
    case mtl::PixelFormatRGBA16Float: return kTexFormatRGBAHalf;
    case mtl::PixelFormatRGBA32Float: return kTexFormatRGBAFloat;
    default: return kTexFormatBGRA32;
    }
}
} // namespace

// Copies a rectangle, with y counted from the bottom, out of a surface. It commits what was
// encoded so far and waits for the GPU, so it stalls the frame. Afterwards there is no command
// buffer or encoder; the callers make a new command buffer. Rows come out top first, so callers
// that want the bottom row first flip the image.
bool GfxDeviceMetal::ReadSurfacePixelsMetal(RenderSurfaceBase* surface, int x, int y, int width, int height,
                                            ImageBuffer& out)
{
    const RenderSurfaceMetal* s = AsMetal(surface);
    // The second texture of a multisampled colour surface holds the resolved pixels, so it is
    // preferred.
    mtl::Texture* texture = s ? (s->secondTexture ? s->secondTexture : s->texture) : nullptr;
    // The sums are made in 64 bits, so a huge width cannot wrap round and pass the test. A
    // rectangle that sticks out is refused, not clipped.
    if (!texture || width <= 0 || height <= 0 || x < 0 || y < 0 || uint64_t(x) + uint64_t(width) > texture->Width() ||
        uint64_t(y) + uint64_t(height) > texture->Height())
        return false;
    // What was drawn must stay for the passes after the read.
    GfxRenderTargetSetup& setup = g_Metal.setup;
    // The pass is cut in two here, and its second half must load what the first half stored; an
    // action of 2 would throw it away.
    std::fill(std::begin(setup.colorLoadAction), std::end(setup.colorLoadAction), uint8_t(0));
    setup.depthLoadAction = 0;
    for (int i = 0; i < std::clamp(setup.colorCount, 0, int(kMaxSupportedRenderTargets)); ++i)
        if (setup.color[i])
            setup.color[i]->loadAction = 0;
    if (setup.depth)
        setup.depth->loadAction = 0;
    if (g_Metal.encoder)
    {
        g_Metal.encoder->EndEncoding();
        g_Metal.encoder.Reset();
    }
    // The targets are kept, so the next draw or clear opens a new pass on them.
    g_Metal.passState = 0;
    if (g_Metal.commandBuffer)
    {
        g_Metal.commandBuffer->Commit();
        // GetBytes reads the texture's memory directly and does not wait for the GPU, so the work
        // must be complete first.
        g_Metal.commandBuffer->WaitUntilCompleted();
        g_Metal.commandBuffer.Reset();
    }
    const TextureFormat format = ReadbackFormat(texture->GetPixelFormat());
    out.Init(width, height, format);
    // The region is given from the top: in a texture 1000 high, y = 100 with height 200 starts at
    // row 700.
    texture->GetBytes(out.GetImageData(), size_t(out.GetRowBytes()),
                      mtl::Region::Make2D(uint32_t(x), texture->Height() - uint32_t(y) - uint32_t(height),
                                          uint32_t(width), uint32_t(height)),
                      0);
    return true;
}

// Writes the back buffer's pixels as RGBA, bottom row first, into memory of the caller, which must
// hold width * height * 4 bytes.
bool GfxDeviceMetal::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    ImageBuffer pixels;
    if (!rgba32 || !ReadSurfacePixelsMetal(&m_BackColor, left, bottom, width, height, pixels))
        return false;
    pixels.FlipImageY();
    // The view wraps the caller's memory with rows of width * 4 bytes, and the blit converts from
    // the texture's format.
    BlitImage(ImageView(width, height, width * 4, kTexFormatRGBA32, rgba32), pixels, kBlitCopy);
    MetalEnsureCommandBuffer();
    return true;
}

bool GfxDeviceMetal::ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX,
                                   int destY)
{
    ImageBuffer pixels;
    if (!ReadSurfacePixelsMetal(&m_BackColor, left, bottom, width, height, pixels))
        return false;
    pixels.FlipImageY();
    BlitImageRegion(image, destX, destY, pixels);
    // The read-back used up the command buffer, and the frame still has drawing to record.
    MetalEnsureCommandBuffer();
    // The encoder that held the remembered bindings is gone.
    InvalidateState();
    return true;
}

namespace
{
/// The CPU format of a texture the device can write converted pixels into; None otherwise.
TextureFormat CpuFormatOf(mtl::PixelFormat f)
{
    switch (f)
    {
    case mtl::PixelFormatRGBA8Unorm:
    case mtl::PixelFormatRGBA8Unorm_sRGB: return kTexFormatRGBA32;
    case mtl::PixelFormatBGRA8Unorm:
    case mtl::PixelFormatBGRA8Unorm_sRGB: return kTexFormatBGRA32;
    case mtl::PixelFormatRGBA16Float: return kTexFormatRGBAHalf;
    case mtl::PixelFormatRGBA32Float: return kTexFormatRGBAFloat;
    case mtl::PixelFormatR16Float: return kTexFormatRHalf;
    case mtl::PixelFormatRG16Float: return kTexFormatRGHalf;
    case mtl::PixelFormatR32Float: return kTexFormatRFloat;
    case mtl::PixelFormatRG32Float: return kTexFormatRGFloat;
    case mtl::PixelFormatA8Unorm: return kTexFormatAlpha8;
    case mtl::PixelFormatB5G6R5Unorm: return kTexFormatRGB565;
    default: return kTexFormatNone;
    }
}
} // namespace

// Copies part of the back buffer into a render texture. Equal pixel formats are copied on the GPU
// within the same command buffer; otherwise the pixels take the slower way through the CPU, with a
// wait. An encoder must be open, or nothing is copied.
void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase*, int x, int y, int width,
                                           int height)
{
    const RenderSurfaceMetal* rt = AsMetal(color);
    mtl::Texture* destination = rt ? rt->texture : nullptr;
    mtl::Texture* back = m_BackColor.secondTexture ? m_BackColor.secondTexture : m_BackColor.texture;
    if (!g_Metal.encoder || !destination || !back || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        uint64_t(x) + uint64_t(width) > back->Width() || uint64_t(y) + uint64_t(height) > back->Height())
        return;
    if (back->GetPixelFormat() == destination->GetPixelFormat())
    {
        GfxRenderTargetSetup& setup = g_Metal.setup;
        // The interrupted pass has to load its contents when it opens again after the copy.
        std::fill(std::begin(setup.colorLoadAction), std::end(setup.colorLoadAction), uint8_t(0));
        setup.depthLoadAction = 0;
        // A blit encoder cannot be opened while the render encoder is still encoding.
        g_Metal.encoder->EndEncoding();
        g_Metal.encoder.Reset();
        mtl::Ref<mtl::BlitCommandEncoder> blit(g_Metal.commandBuffer->NewBlitCommandEncoder());
        // (x, y) counts from the bottom, as the read-back of the other path does.
        const uint32_t top = back->Height() - uint32_t(y) - uint32_t(height);
        blit->CopyFromTexture(back, 0, 0, mtl::Region::Make2D(uint32_t(x), top, uint32_t(width), uint32_t(height)),
                              destination, 0, 0, 0, 0);
        blit->EndEncoding();
    }
    else
    {
        // Converted on the CPU into the render texture's own format; one the device cannot
        // write is left as it is rather than filled with bytes of another layout.
        const TextureFormat target = CpuFormatOf(destination->GetPixelFormat());
        ImageBuffer pixels;
        if (target == kTexFormatNone || !ReadSurfacePixelsMetal(&m_BackColor, x, y, width, height, pixels))
            return;
        ImageBuffer converted(width, height, target);
        BlitImage(converted, pixels, kBlitCopy);
        // The upload may not reach past the destination. The row size stays that of the full
        // image, so copying 1024 pixels into a width of 512 takes the left half of each row.
        const uint32_t w = std::min<uint32_t>(uint32_t(width), destination->Width());
        const uint32_t h = std::min<uint32_t>(uint32_t(height), destination->Height());
        destination->ReplaceRegion(mtl::Region::Make2D(0, 0, w, h), 0, 0, converted.GetImageData(),
                                   size_t(converted.GetRowBytes()), size_t(converted.GetRowBytes()) * h);
        MetalEnsureCommandBuffer();
    }
    // Both ways end the open encoder but keep the targets, so drawing goes on with them in a new
    // pass.
    g_Metal.passState = 0;
    InvalidateState();
}

// ---- Frames ----------------------------------------------------------------------------------

void GfxDeviceMetal::StartFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Counted before anything else in the frame, since buffer writes and the completion handler
    // refer to this number.
    MetalFrameCounter().fetch_add(1, std::memory_order_seq_cst);
    MetalEnsureCommandBuffer();
    SetBackBufferColorDepthSurface(color, depth);
    m_BackColor.loadAction = m_BackDepth.loadAction = 1;
    // Zeroed load actions mean that the first pass loads the back buffer unless it opens with a
    // clear.
    GfxRenderTargetSetup setup = {};
    setup.color[0] = &m_BackColor;
    setup.depth = &m_BackDepth;
    setup.colorCount = 1;
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
    setup.flags = 0;
    ApplyRenderTargetSetup(setup);
    m_Constants.StartFrame();
}

void GfxDeviceMetal::BeginFrame()
{
    const uint32_t frame = MetalFrameCounter().load(std::memory_order_relaxed);
    // The shell's frame start runs once per frame number, even when BeginFrame is called again
    // within the same frame.
    if (int64_t(frame) != m_RefreshedFrame)
    {
        if (const auto start = GetOrvexShellFunctions().displayStartFrameRendering)
            start();
        m_RefreshedFrame = frame;
    }
    SetInsideFrame(true);
    MetalEnsureCommandBuffer();
}

void GfxDeviceMetal::PresentFramePlatform()
{
    // The encoder must be closed before the callback, as a command buffer cannot be committed with
    // one open.
    EndRenderPass();
    const OrvexFrameStats stats = MakeOrvexFrameStats(GetPlayerFrameTimings(), m_Stats);
    // The statistics are a local object, so the callback may not keep the pointer.
    if (const auto present = GetOrvexShellFunctions().presentCallback)
        present(&stats);
    InvalidateState();
}

// ---- Frame functions -------------------------------------------------------------------------

void MetalStartFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (g_Metal.device)
        g_Metal.device->StartFrame(color, depth);
}

// Can be called at any time: an existing command buffer is kept. With no queue the buffer stays
// null, and BeginRenderPass then opens nothing.
void MetalEnsureCommandBuffer()
{
    const auto getQueue = GetOrvexShellFunctions().getMainDisplayCommandQueueMTL;
    g_Metal.queue = getQueue ? static_cast<mtl::CommandQueue*>(getQueue()) : nullptr;
    if (!g_Metal.commandBuffer && g_Metal.queue)
    {
        g_Metal.commandBuffer = mtl::Ref<mtl::CommandBuffer>::Adopt(g_Metal.queue->NewCommandBuffer());
        if (g_Metal.commandBuffer)
            g_Metal.commandBuffer->label = "commandBuffer";
    }
}

// Ends the frame's constants and hands the command buffer to the caller, who owns one reference
// and has to commit it. The completion handler is added here because Metal accepts none after the
// commit. Buffers committed by a read-back carry no such handler, so the frame counts as completed
// only with its last buffer.
mtl::CommandBuffer* MetalTakeFrameCommandBuffer()
{
    if (g_Metal.device)
        g_Metal.device->ConstantRing().EndFrame();
    mtl::CommandBuffer* buffer = g_Metal.commandBuffer.Get();
    if (!buffer)
        return nullptr;
    // Taken before the reset below, which might otherwise drop the last reference.
    buffer->Retain();
    g_Metal.commandBuffer.Reset();
    // Read now and captured by value: by the time the handler runs, the counter may have moved on
    // to a later frame.
    const uint32_t frame = MetalFrameCounter().load(std::memory_order_seq_cst);
    // Runs on the completion thread; the ring reads the number on the device's thread.
    buffer->AddCompletedHandler(
        [frame](mtl::CommandBuffer*) { MetalCompletedFrame().store(frame, std::memory_order_release); });
    return buffer;
}

void MetalSetBackBuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (g_Metal.device)
        g_Metal.device->SetBackBufferColorDepthSurface(color, depth);
}

void MetalApplyRenderTargetSetup(const GfxRenderTargetSetup& setup)
{
    if (g_Metal.device)
        g_Metal.device->ApplyRenderTargetSetup(setup);
}

void MetalEnsureRenderPass()
{
    if (g_Metal.device)
        g_Metal.device->EnsureRenderPass();
}

void MetalEndRenderPass()
{
    if (g_Metal.device)
        g_Metal.device->EndRenderPass();
}

// Returns a borrowed pointer, which may be null; the caller must not release it.
extern "C" void* OrvexCurrentMTLCommandBuffer()
{
    return g_Metal.commandBuffer.Get();
}

// Null while no pass is open. The pointer is borrowed and goes stale as soon as the pass ends.
mtl::RenderCommandEncoder* MetalCurrentRenderEncoder()
{
    return g_Metal.encoder.Get();
}
