/*
 * Implements the core of the OpenGL device: start-up and teardown, render state, matrices,
 * viewport, scissor and clears. Render-state descriptors are interned, so two equal descriptors
 * share one object and a pointer comparison tells whether state changed. The Set methods choose
 * the object that really applies, taking account of missing surfaces, global bias or forced
 * culling; the Apply methods compare it with the one recorded in m_State and send GL the
 * differences. That record has to match the context, so InvalidateState must run after outside
 * code has touched GL. Framebuffer work goes to the current context's cache, which OnDeviceCreated
 * has to set up first.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <algorithm>
#include <cstring>

#include "Platform/GL/GLContext.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Platform/iOS/PresentGlueGLES.h"
#include "Runtime/Platform/iOS/RenderSurfaceEntryPoints.h"

namespace
{
// All bits set, so it differs from zero, the GL name for no texture. A unit holding it counts as
// unknown rather than empty.
constexpr GLuint kUnknownTextureName = ~GLuint(0);

// The maps own their state objects, so the values are deleted before the entries are dropped.
// Pointers handed out by the Create methods dangle afterwards.
template <typename Map>
void DeleteStates(Map& map)
{
    for (auto& entry : map)
        ORVEX_DELETE(entry.second, kMemGfxDevice);
    map.clear();
}

// Under the add equation, source times one plus destination times zero is the source itself, so
// these factors for colour and alpha mean a plain overwrite and blending can stay disabled.
bool BlendingOff(const DeviceBlendStateGLES& s)
{
    return s.srcFactor == GL_ONE && s.dstFactor == GL_ZERO && s.srcFactorAlpha == GL_ONE && s.dstFactorAlpha == GL_ZERO;
}

// A null surface answers false, so an absent attachment is not treated as one without storage.
bool HasNoStorage(const GLESRenderSurface* surface)
{
    return surface && (surface->flags & kSurfaceCreateNoPlatformObject) != 0;
}
} // namespace

// Integer division drops an incomplete last primitive: 8 triangle indices give 2. Strips share
// vertices, so 5 indices give 3 triangles or 4 lines.
int PrimitiveCountGLES(GfxPrimitiveType topology, int count)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return count / 3;
    case kPrimitiveTriangleStrip: return count - 2;
    // Quads count as two triangles each. Dividing first discards a partial quad: 7 indices give 7
    // / 4 * 2 = 2, where multiplying first would give 3.
    case kPrimitiveQuads: return count / 4 * 2;
    case kPrimitiveLines: return count / 2;
    case kPrimitiveLineStrip: return count - 1;
    case kPrimitivePoints: return count;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------------------
// Construction, initialisation, destruction

GfxDeviceGLES::GfxDeviceGLES() = default;

// The order of the steps matters: the context comes first, the API layer is initialised before
// OnDeviceCreated hands it to the framebuffer cache, and the default states exist before
// ResetDeviceState records them. False is returned only when no context can be made, before
// anything is published or allocated.
bool GfxDeviceGLES::Init(int level)
{
    // 1. The shell's context; without one there is no device.
    if (!InitMainGLESContext(level == kGfxLevelES2 ? 2 : 3))
        return false;
    // 2-3.
    PublishDeviceStateGLES(&m_State);
    SetGpuProgramConstructor(kGpuProgramFamilyGLSL, &CreateGlslGpuProgramGLES);
    SetRenderer(level == kGfxLevelES2 ? kGfxRendererOpenGLES20
                : IsGfxLevelES(level) ? kGfxRendererOpenGLES3x
                                      : kGfxRendererOpenGLCore);
    // 4-5.
    m_Contexts = ORVEX_NEW(ContextCacheGLES, kMemGfxDevice)();
    PublishContextCacheGLES(m_Contexts);
    m_Api.Init(level);
    m_Level = level;
    m_State.api = &m_Api;
    m_State.device = this;
    // 6.
    OnDeviceCreated(true);
    const CapsGLES& caps = GetGraphicsCaps().gles;
    // 7.
    if (caps.hasDebugOutput && m_Api.gl.glDebugMessageInsert)
    {
        static const char kText[] = "OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n";
        // The length leaves out the terminating null. The notification severity belongs to
        // KHR_debug, so the older debug extension gets the low severity instead.
        m_Api.gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0,
                                      caps.hasDebugKHR ? GL_DEBUG_SEVERITY_NOTIFICATION : GL_DEBUG_SEVERITY_LOW,
                                      GLsizei(sizeof(kText) - 1), kText);
    }
    // 8.
    PrintConsole("OPENGL LOG: Creating OpenGL%s%d.%d graphics device\n", IsGfxLevelES(level) ? " ES " : " ",
                 caps.majorVersion, caps.minorVersion);
    // 9.
    GfxDepthState noDepth;
    // Neither tests nor writes depth. SetDepthState falls back to this object when the depth
    // surface has no storage, and blits draw with it.
    noDepth.depthWrite = 0;
    noDepth.depthFunc = kFuncDisabled;
    m_State.defaultDepthState = static_cast<DeviceDepthStateGLES*>(CreateDepthState(noDepth));
    GfxBlendState noColor;
    // The shared state for drawing without colour output. SetBlendState swaps it in for any state
    // whose write mask is zero.
    noColor.renderTargetWriteMask = 0;
    m_State.defaultBlendState = static_cast<DeviceBlendStateGLES*>(CreateBlendState(noColor));
    ResetDeviceState(true);
    std::fill(std::begin(m_State.randomWriteTextures), std::end(m_State.randomWriteTextures), 0);
    std::fill(std::begin(m_State.randomWriteBuffers), std::end(m_State.randomWriteBuffers), 0);
    // Minus one means that no random-write slot is in use, since zero is a valid index.
    m_State.randomWriteMaxIndex = -1;
    std::fill(std::begin(m_State.textures.samplers), std::end(m_State.textures.samplers), 0u);
    // 10-11.
    InvalidateState();
    SetThreadable(true);
    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0.0f;
    // Tells the destructor that the GL-side objects exist. After a failed Init it stays false and
    // that part of the teardown is skipped.
    m_Initialised = true;
    return true;
}

// GL objects can only be deleted with a context current, so the context is acquired first. The GL
// objects go before the context cache, and the interned states go last because they are plain
// memory and need no context.
GfxDeviceGLES::~GfxDeviceGLES()
{
    AcquireGLESContext();
    DestroyImmediateAndScratchBuffers();
    DeleteDynamicVBO();
    if (m_Initialised)
    {
        ClearTransformFeedbackPrograms(m_Api);
        m_ConstantBuffers.Clear();
        ReleaseComputeBuffers();
        DataBufferPoolGLES::Destroy();
        m_VertexDeclarations.Clear();
        // Zero and the unknown marker are not sampler names, so neither is passed on for deletion.
        if (GetGraphicsCaps().gles.hasSamplerObjects)
            for (GLuint& sampler : m_State.textures.samplers)
                if (sampler != 0 && sampler != kUnknownTextureName)
                    m_Api.DeleteSampler(sampler);
        ReleaseGLESBlitState(m_Api);
    }
    if (m_Contexts)
    {
        // Framebuffer objects belong to a single context, so each context record has its own
        // cache. The caches are deleted here, before the records that point to them are destroyed.
        m_Contexts->ForEach([](ContextDataGLES& data) {
            if (data.framebufferCache)
                ORVEX_DELETE(data.framebufferCache, kMemGfxDevice);
            data.framebufferCache = nullptr;
        });
        m_Contexts->Destroy(m_Api);
        // The published pointer is cleared only if it is still this device's, so a cache published
        // by another device stays in place. The device state below is treated the same way.
        if (GetPublishedContextCacheGLES() == m_Contexts)
            PublishContextCacheGLES(nullptr);
        ORVEX_DELETE(m_Contexts, kMemGfxDevice);
        m_Contexts = nullptr;
    }
    // The back-buffer records belonged to the framebuffer caches.
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    DeleteStates(m_BlendStates);
    DeleteStates(m_DepthStates);
    DeleteStates(m_StencilStates);
    DeleteStates(m_RasterStates);
    if (GetPublishedDeviceStateGLES() == &m_State)
        PublishDeviceStateGLES(nullptr);
}

void GfxDeviceGLES::OnDeviceCreated(bool callingFromRenderThread)
{
    const void* key = GLContext::GetCurrent();
    // Without a current platform context the device's own address serves as the key, so the
    // context record still has a unique, non-null key.
    m_Contexts->MakeContextCurrent(m_Api, key ? key : static_cast<const void*>(this));
    ContextDataGLES& data = *m_Contexts->Current();
    // The framebuffer cache is made on the first visit to a context. Later calls for the same
    // context reuse it and only reset it and work off its deferred deletions.
    if (!data.framebufferCache)
    {
        data.framebufferCache = ORVEX_NEW(FramebufferCacheGLES, kMemGfxDevice)(m_Api);
        data.framebufferCache->InitBackBuffer(data.defaultFramebuffer, nullptr, nullptr);
    }
    FramebufferCacheGLES& cache = *data.framebufferCache;
    cache.ResetForFrame();
    cache.ProcessDeferredDeletions();
    // Fetched again on each call, because the back-buffer records belong to the cache of whichever
    // context is now current.
    m_BackBufferColor = cache.BackBufferColor();
    m_BackBufferDepth = cache.BackBufferDepth();
}

// There is no null check: OnDeviceCreated must have run for the current context, or there is no
// cache to return.
FramebufferCacheGLES& GfxDeviceGLES::Framebuffers() const
{
    return *m_Contexts->Current()->framebufferCache;
}

size_t GfxDeviceGLES::StateObjectCount() const
{
    return m_BlendStates.size() + m_DepthStates.size() + m_StencilStates.size() + m_RasterStates.size();
}

// ---------------------------------------------------------------------------------------
// State reset

void GfxDeviceGLES::ResetDeviceState(bool invalidateApi)
{
    TextureUnitsGLES& units = m_State.textures;
    // The unknown marker makes each unit's recorded binding differ from an empty one, so nothing
    // is assumed about what GL has bound.
    for (TextureUnitsGLES::Unit& unit : units.units)
        unit = {kUnknownTextureName, 0, kGLESNoSamplerKind};
    units.unitsInUse = 0;
    units.activeUnit = -1;
    m_State.program = nullptr;
    m_State.programParams = nullptr;
    m_State.matrixSlots = nullptr;
    m_State.programStages = 0;
    // Draws pass a stencil reference that SetStencilState compares with this one; minus one makes
    // the next non-negative reference count as a change.
    m_State.stencilReference = -1;
    m_State.oddNegativeScale = false;
    m_State.sRGBWriteRequested = false;
    // Neither 0 nor 1, so the next UpdateSRGBWrite cannot take the wanted value as already
    // applied.
    m_State.sRGBWriteApplied = -1;
    if (invalidateApi)
        m_Api.InvalidateState(*m_Contexts);
    // These assignments only record the states; no GL call is made for them here. Later Apply
    // calls send differences relative to these objects, so the record must agree with what the API
    // layer's reset leaves in GL.
    m_State.depthState = m_State.defaultDepthState;
    m_State.blendState = static_cast<DeviceBlendStateGLES*>(CreateBlendState(GfxBlendState()));
    m_State.stencilState = static_cast<DeviceStencilStateGLES*>(CreateStencilState(GfxStencilState()));
    m_State.rasterState = static_cast<DeviceRasterStateGLES*>(CreateRasterState(GfxRasterState()));
    m_RequestedRasterState = m_State.rasterState;
    m_State.scissorEnabled = false;
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_State.dirtyFlags = kGLESDirtyProgramAndInputs;
    ResetDeviceState(true);
    // Has to follow ResetDeviceState, which clears the odd-scale flag that the winding depends on.
    // The invert-culling setting is not reset and still counts.
    ApplyFrontFace();
    Framebuffers().ResetForFrame();
}

void GfxDeviceGLES::BeforeExternalCallback()
{
    Framebuffers().ApplyLoadActions();
}

void GfxDeviceGLES::AfterExternalCallback()
{
    // Outside code may have changed any GL state, so every recorded value is dropped rather than
    // compared with.
    InvalidateState();
}

int GfxDeviceGLES::GetAPILevel() const
{
    return GetGraphicsCaps().gles.featureLevel;
}

// With non-coherent advanced blending, overlapping primitives read stale destination colours
// unless a barrier separates them. Coherent hardware orders them itself, so the call is left out
// there, as it is when the entry point is null.
void GfxDeviceGLES::BlendBarrier()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasBlendAdvanced && !caps.hasBlendAdvancedCoherent && m_Api.gl.glBlendBarrier)
        m_Api.gl.glBlendBarrier();
}

// ---------------------------------------------------------------------------------------
// State objects

namespace
{
// One object per descriptor, made by `make` on first sight and kept until the device goes.
template <typename Map, typename Desc, typename Make>
auto* Intern(Map& map, const Desc& desc, Make make)
{
    auto it = map.find(desc);
    if (it == map.end())
        it = map.emplace(desc, make()).first;
    // The map keeps the pointer, so the caller must not delete it. Equal descriptors get the same
    // address, which is what the pointer comparisons in the Apply methods rely on.
    return it->second;
}
} // namespace

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& desc)
{
    return Intern(m_BlendStates, desc,
                  [&] { return ORVEX_NEW(DeviceBlendStateGLES, kMemGfxDevice)(MakeBlendStateGLES(desc)); });
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& desc)
{
    return Intern(m_DepthStates, desc, [&] {
        auto* state = ORVEX_NEW(DeviceDepthStateGLES, kMemGfxDevice)();
        state->sourceState = desc;
        state->depthWrite = desc.depthWrite;
        state->compare = desc.depthFunc;
        // The range check keeps a compare value outside the table from being used as an index;
        // such a value compares as always.
        state->glCompare = uint16_t(desc.depthFunc < kFuncCount ? kGLESCompareFunction[desc.depthFunc] : GL_ALWAYS);
        return state;
    });
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& desc)
{
    return Intern(m_StencilStates, desc,
                  [&] { return ORVEX_NEW(DeviceStencilStateGLES, kMemGfxDevice)(MakeStencilStateGLES(desc)); });
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& desc)
{
    return Intern(m_RasterStates, desc, [&] {
        auto* state = ORVEX_NEW(DeviceRasterStateGLES, kMemGfxDevice)();
        state->sourceState = desc;
        return state;
    });
}

// Copies the descriptor and interns the copy, so the state passed in is left unchanged and asking
// again for the same mask returns the same object.
const DeviceBlendStateGLES* GfxDeviceGLES::BlendVariant(const DeviceBlendStateGLES* state, uint32_t writeMask)
{
    GfxBlendState desc = state->sourceState;
    desc.renderTargetWriteMask = writeMask;
    return static_cast<DeviceBlendStateGLES*>(CreateBlendState(desc));
}

// ---------------------------------------------------------------------------------------
// Render state

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    const auto* blend = static_cast<const DeviceBlendStateGLES*>(state);
    if (!blend)
        return;
    const FramebufferSetupGLES& active = Framebuffers().Setup(kGLESActiveSetup);
    // A colour surface without storage must not be written, so the mask is forced to zero while
    // the blend factors stay as requested.
    if (active.colorCount > 0 && HasNoStorage(active.color[0]))
        blend = BlendVariant(blend, 0);
    else if (blend->sourceState.renderTargetWriteMask == 0)
        blend = m_State.defaultBlendState;
    ApplyBlendState(blend);
}

// Sends only what differs from the recorded state. With no recorded state, the colour mask is sent
// and blending is taken to be off.
void GfxDeviceGLES::ApplyBlendState(const DeviceBlendStateGLES* state)
{
    const DeviceBlendStateGLES* old = m_State.blendState;
    if (state == old)
        return;
    m_State.blendState = state;
    GLESEntryPoints& gl = m_Api.gl;
    const uint32_t mask = state->sourceState.renderTargetWriteMask;
    if (!old || old->sourceState.renderTargetWriteMask != mask)
        gl.glColorMask((mask & kColorWriteR) ? GL_TRUE : GL_FALSE, (mask & kColorWriteG) ? GL_TRUE : GL_FALSE,
                       (mask & kColorWriteB) ? GL_TRUE : GL_FALSE, (mask & kColorWriteA) ? GL_TRUE : GL_FALSE);
    const bool oldOn = old && !BlendingOff(*old);
    if (BlendingOff(*state))
    {
        // Factors and equation are not sent while blending is off, so GL may keep older ones. The
        // branch that enables blending again therefore sends the factors without comparing.
        if (oldOn)
            m_Api.Disable(kGLESCapBlend);
        return;
    }
    if (!oldOn)
    {
        m_Api.Enable(kGLESCapBlend);
        gl.glBlendFuncSeparate(state->srcFactor, state->dstFactor, state->srcFactorAlpha, state->dstFactorAlpha);
    }
    else if (state->srcFactor != old->srcFactor || state->dstFactor != old->dstFactor ||
             state->srcFactorAlpha != old->srcFactorAlpha || state->dstFactorAlpha != old->dstFactorAlpha)
        gl.glBlendFuncSeparate(state->srcFactor, state->dstFactor, state->srcFactorAlpha, state->dstFactorAlpha);
    // The comparison with the old operations holds only if blending was already on. If it was just
    // enabled, the old state's equation may never have reached GL, so it is sent even when equal.
    if (oldOn && state->colorOp == old->colorOp && state->alphaOp == old->alphaOp)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Advanced equations are accepted only by glBlendEquation, which sets colour and alpha
    // together. An equation the hardware lacks is not sent, and GL keeps the previous one.
    if (state->blendClass & 2)
    {
        if (caps.hasBlendAdvanced)
            gl.glBlendEquation(state->colorOp);
    }
    else if (!(state->blendClass & 1) || caps.hasBlendMinMax)
        gl.glBlendEquationSeparate(state->colorOp, state->alphaOp);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    const auto* depth = static_cast<const DeviceDepthStateGLES*>(state);
    if (!depth)
        return;
    // A depth surface without storage cannot be tested or written, so the state that does neither
    // replaces the requested one.
    if (HasNoStorage(Framebuffers().Setup(kGLESActiveSetup).depth))
        depth = m_State.defaultDepthState;
    ApplyDepthState(depth);
}

void GfxDeviceGLES::ApplyDepthState(const DeviceDepthStateGLES* state)
{
    const DeviceDepthStateGLES* old = m_State.depthState;
    if (state == old)
        return;
    m_State.depthState = state;
    if (!old || old->compare != state->compare)
    {
        if (state->compare == kFuncDisabled)
            m_Api.Disable(kGLESCapDepthTest);
        else
        {
            // Going from one compare function to another, such as less to equal, only changes the
            // function. The test is enabled only when it was off or nothing was recorded.
            if (!old || old->compare == kFuncDisabled)
                m_Api.Enable(kGLESCapDepthTest);
            m_Api.gl.glDepthFunc(state->glCompare);
        }
    }
    if (!old || old->depthWrite != state->depthWrite)
        m_Api.gl.glDepthMask(state->depthWrite ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const auto* stencil = static_cast<const DeviceStencilStateGLES*>(state);
    // The reference is not part of the interned object, so both must match before the call can be
    // skipped.
    if (!stencil || (stencil == m_State.stencilState && stencilRef == m_State.stencilReference))
        return;
    m_State.stencilState = stencil;
    m_State.stencilReference = stencilRef;
    m_Api.SetStencilState(stencil, stencilRef);
}

const DeviceRasterStateGLES* GfxDeviceGLES::RasterVariant(const GfxRasterState& desc)
{
    return static_cast<DeviceRasterStateGLES*>(CreateRasterState(desc));
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    const auto* raster = static_cast<const DeviceRasterStateGLES*>(state);
    if (!raster)
        return;
    // Kept before any variant is derived, so that a change of the forced cull mode can start again
    // from the caller's state.
    m_RequestedRasterState = raster;
    GfxRasterState desc = raster->sourceState;
    if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f)
    {
        // The constant bias is an integer, so the global one loses its fraction: a state bias of 2
        // with a global bias of 1.5 gives 3. The slope bias is a float and is added whole.
        desc.depthBias += int32_t(m_GlobalDepthBias);
        desc.slopeScaledDepthBias += m_GlobalSlopeDepthBias;
        raster = RasterVariant(desc);
    }
    if (m_ForcedCullMode != kCullUnknown)
    {
        // Uses the same working copy, so a forced cull mode is combined with the global bias added
        // above instead of replacing it.
        desc.cullMode = m_ForcedCullMode;
        raster = RasterVariant(desc);
    }
    ApplyRasterState(raster);
}

void GfxDeviceGLES::ApplyRasterState(const DeviceRasterStateGLES* state)
{
    const DeviceRasterStateGLES* old = m_State.rasterState;
    if (state == old)
        return;
    m_State.rasterState = state;
    const GfxRasterState& n = state->sourceState;
    if (!old || old->sourceState.cullMode != n.cullMode)
        m_Api.SetCullMode(n.cullMode);
    if (!old || old->sourceState.depthBias != n.depthBias ||
        old->sourceState.slopeScaledDepthBias != n.slopeScaledDepthBias)
    {
        // GL takes the slope factor first and the constant units second. The offset is enabled
        // when either is non-zero, so a slope bias alone is enough.
        m_Api.gl.glPolygonOffset(n.slopeScaledDepthBias, float(n.depthBias));
        if (n.depthBias != 0 || n.slopeScaledDepthBias != 0.0f)
            m_Api.Enable(kGLESCapPolygonOffsetFill);
        else
            m_Api.Disable(kGLESCapPolygonOffsetFill);
    }
}

// Uses the Apply methods for blend, depth and raster, which bypasses the substitutions in the Set
// methods. Global bias and forced culling therefore do not affect a blit, and the caller's
// requested raster state is not overwritten.
void GfxDeviceGLES::SetStatesForBlit()
{
    ApplyBlendState(static_cast<DeviceBlendStateGLES*>(CreateBlendState(GfxBlendState())));
    ApplyDepthState(m_State.defaultDepthState);
    SetStencilState(CreateStencilState(GfxStencilState()), m_State.stencilReference);
    GfxRasterState noCulling;
    noCulling.cullMode = kCullOff;
    ApplyRasterState(RasterVariant(noCulling));
}

void GfxDeviceGLES::SetForceCullMode(CullMode mode)
{
    if (mode == m_ForcedCullMode)
        return;
    m_ForcedCullMode = mode;
    // The state as the caller set it: the one applied already carries the bias and cull variants.
    SetRasterState(m_RequestedRasterState);
}

void GfxDeviceGLES::ApplyFrontFace()
{
    // Each flag flips the winding, and two flips cancel out: both false or both true give
    // clockwise, exactly one true gives counter-clockwise.
    m_Api.gl.glFrontFace(m_InvertCulling == m_State.oddNegativeScale ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetInvertCulling(bool invert)
{
    if (invert == m_InvertCulling)
        return;
    m_InvertCulling = invert;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetOddNegativeScale(bool odd)
{
    if (odd == m_State.oddNegativeScale)
        return;
    m_State.oddNegativeScale = odd;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_State.sRGBWriteRequested = enable;
    UpdateSRGBWrite();
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Reports the request only where the hardware can switch sRGB writing; elsewhere the answer is
    // false even after a request to enable it.
    return caps.hasSRGBReadWrite && caps.gles.hasSRGBWriteControl && m_State.sRGBWriteRequested;
}

void GfxDeviceGLES::UpdateSRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasSRGBReadWrite)
        return;
    const int32_t wanted = m_State.sRGBWriteRequested ? 1 : 0;
    if (wanted == m_State.sRGBWriteApplied)
        return;
    if (caps.gles.hasSRGBWriteControl)
    {
        if (wanted)
            m_Api.Enable(kGLESCapFramebufferSRGB);
        else
            m_Api.Disable(kGLESCapFramebufferSRGB);
    }
    // Recorded even when there is no switch to flip, so later calls with the same request return
    // early.
    m_State.sRGBWriteApplied = wanted;
}

// A GL clear obeys the write masks, so a masked channel, depth or stencil bit would keep its old
// contents. The variants stay recorded as current, and the next Set call restores whatever
// differs.
void GfxDeviceGLES::EnableWritesForClear(uint32_t clearFlags)
{
    // Only the mask differs from the current state, so at most one glColorMask call follows,
    // whether blending is on or off.
    if (clearFlags & kGfxClearColor)
        ApplyBlendState(BlendVariant(m_State.blendState, kColorWriteAll));
    if (clearFlags & kGfxClearDepth)
    {
        GfxDepthState desc = m_State.depthState->sourceState;
        // The compare function is kept, as a clear ignores the depth test and needs only the write
        // flag.
        desc.depthWrite = 1;
        ApplyDepthState(static_cast<DeviceDepthStateGLES*>(CreateDepthState(desc)));
    }
    if (clearFlags & kGfxClearStencil)
    {
        GfxStencilState desc = m_State.stencilState->sourceState;
        desc.writeMask = 0xFF;
        GetRealGfxDevice().SetStencilState(CreateStencilState(desc), m_State.stencilReference);
    }
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    // Must come before the clear, which would otherwise run with the masks of the last draw.
    EnableWritesForClear(clearFlags);
    Framebuffers().Clear(clearFlags, color, depth, int(stencil));
}

void GfxDeviceGLES::ClearBoundTarget(bool color, bool depth, bool stencil, const ColorRGBAf& value, float depthValue,
                                     int stencilValue)
{
    const uint32_t flags = (color ? kGfxClearColor : 0u) | (depth ? kGfxClearDepth : 0u) |
                           (stencil ? kGfxClearStencil : 0u);
    EnableWritesForClear(flags);
    GLbitfield mask = 0;
    if (color)
        mask |= GL_COLOR_BUFFER_BIT | (GetGraphicsCaps().gles.hasCoverageSample ? 0x8000u : 0u);
    if (depth)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (stencil)
        mask |= GL_STENCIL_BUFFER_BIT;
    m_Api.Clear(mask, value, depthValue, stencilValue);
}

// ---------------------------------------------------------------------------------------
// Matrices, viewport and scissor

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_State.world = matrix;
    m_State.dirtyFlags |= kGLESDirtyWorld;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_State.dirtyFlags |= kGLESDirtyWorld | kGLESDirtyView;
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    // Uses the projection held at this moment, so the projection has to be set before the view for
    // the product to match both.
    m_BuiltinParamValues.SetMatrixParam(kShaderMatViewProj, m_State.projection * matrix);
    // A new view starts with an identity world matrix, so callers set the world matrix after the
    // view, not before.
    m_State.world.SetIdentity();
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_State.projection = matrix;
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, matrix);
    m_State.dirtyFlags |= kGLESDirtyProjection;
}

void GfxDeviceGLES::GetViewMatrix(Matrix4x4f& out) const
{
    out = m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

void GfxDeviceGLES::GetWorldViewMatrix(Matrix4x4f& out) const
{
    // Computed, not cached: the dirty bits must survive until the next draw uploads the
    // matrices they stand for.
    if (m_State.dirtyFlags & (kGLESDirtyWorld | kGLESDirtyView))
        out = m_BuiltinParamValues.GetMatrixParam(kShaderMatView) * m_State.world;
    else
        out = m_State.worldView;
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_State.viewport = rect;
    Framebuffers().SetViewport({rect.x, rect.y, rect.width, rect.height});
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    // The test is enabled only on the first rectangle after it was off; later rectangles just
    // replace the stored one.
    if (!m_State.scissorEnabled)
        m_Api.Enable(kGLESCapScissorTest);
    m_State.scissorEnabled = true;
    m_State.scissor = rect;
    Framebuffers().SetScissor({rect.x, rect.y, rect.width, rect.height});
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_State.scissorEnabled)
        return;
    m_Api.Disable(kGLESCapScissorTest);
    // The rectangle itself is kept, so GetScissorRect still returns the last one after scissoring
    // is turned off.
    m_State.scissorEnabled = false;
}

uint32_t GfxDeviceGLES::GetFramebufferCacheWord()
{
    return Framebuffers().ActiveFramebuffer();
}

void GfxDeviceGLES::SetLineSmooth(bool enable)
{
    if (!IsGfxLevelCore(m_Level))
        return;
    if (enable)
        m_Api.Enable(kGLESCapLineSmooth);
    else
        m_Api.Disable(kGLESCapLineSmooth);
}
