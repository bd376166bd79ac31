// The state cache of the API layer: the setters that skip what the shadow already holds,
// the deletions that keep the shadow true, and the invalidation that rebuilds it.
#include <algorithm>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/ContextCacheGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"

namespace
{
// Shadow value for a binding whose GL state is not relied on. No real bind asks for this name, so
// the next bind differs from the shadow and reaches GL. The deletions also leave it in the
// caller's variable.
constexpr GLuint kUnknown = ~GLuint(0);

// Not owned here: PublishDeviceStateGLES only stores the pointer, so the state must outlive its
// publication or be replaced by null first.
DeviceStateGLES* g_DeviceState = nullptr;

// Rejects 0, which stands for GL's default object or no object, and the value left by an earlier
// deletion, so deleting the same variable twice does nothing the second time.
bool IsValidName(GLuint name)
{
    return name != 0 && name != kUnknown;
}

// Sets the device's program and input bits so that they are looked at again; without a published
// state there is nothing to mark and the call does nothing.
void MarkDeviceDirty()
{
    if (g_DeviceState)
        g_DeviceState->dirtyFlags |= kGLESDirtyProgramAndInputs;
}

// The shadow arrays have 32 entries, so a driver reporting 48 units is held to 32, while one
// reporting 16 gives 16. Loops over units use this bound to stay inside both the arrays and the
// driver's range.
int TextureUnitLimit()
{
    return std::min<int>(GetGraphicsCaps().maxTexUnits, kGLESMaxTextureUnits);
}
} // namespace

DeviceStateGLES* GetPublishedDeviceStateGLES()
{
    return g_DeviceState;
}

void PublishDeviceStateGLES(DeviceStateGLES* state)
{
    g_DeviceState = state;
}

void ApiLayerGLES::Enable(GLESCapability capability)
{
    // Each capability owns one bit of a 64-bit mask, so its index must stay below 64; index 5, for
    // example, gives the mask 32. The shift is done in 64 bits because a plain int would overflow
    // for high indices.
    const uint64_t bit = uint64_t(1) << capability;
    if (m_Caching && (m_EnabledCapabilities & bit))
        return;
    m_EnabledCapabilities |= bit;
    gl.glEnable(kGLESCapabilityEnum[capability]);
}

void ApiLayerGLES::Disable(GLESCapability capability)
{
    const uint64_t bit = uint64_t(1) << capability;
    if (m_Caching && !(m_EnabledCapabilities & bit))
        return;
    m_EnabledCapabilities &= ~bit;
    gl.glDisable(kGLESCapabilityEnum[capability]);
}

// A program that is already current needs neither a GL call nor dirty bits, only the patch flag
// refreshed. A real change goes through UseProgram and then marks the device, because inputs set
// for the old program may not suit the new one.
void ApiLayerGLES::SelectProgram(GLuint program, bool usesPatches, int patchVertices)
{
    if (m_Caching && m_CurrentProgram == program)
    {
        m_ProgramUsesPatches = usesPatches;
        return;
    }
    UseProgram(program, usesPatches);
    if (usesPatches && GetGraphicsCaps().gles.hasTessellation)
        SetPatchVertices(patchVertices);
    MarkDeviceDirty();
}

// Unlike most setters this one compares with the shadow even while caching is off. InvalidateState
// therefore has to write kUnknown into both entries before it binds, or its calls could be
// skipped.
void ApiLayerGLES::BindFramebuffer(int index, GLuint name)
{
    if (m_Framebuffers[index] == name)
        return;
    const GLenum target = m_Translate->framebufferTargets[index];
    // GL_FRAMEBUFFER sets the draw and read bindings together, so both shadow entries must change
    // with it. Binding 7 as the draw target then also makes the read entry 7.
    if (target == GL_FRAMEBUFFER)
        m_Framebuffers[0] = m_Framebuffers[1] = name;
    else
        m_Framebuffers[index] = name;
    gl.glBindFramebuffer(target, name);
}

// Where the context cannot bind each kind to its own target, every kind collapses into the one
// generic kind from the capabilities. Shadow index and GL target must both come from the result,
// otherwise they would describe different bindings.
GLESBufferKind ApiLayerGLES::ExactKind(GLESBufferKind kind) const
{
    const CapsGLES& caps = m_Caps->gles;
    return caps.hasTargetExactBufferBinding ? kind : GLESBufferKind(caps.genericBufferBindingKind);
}

void ApiLayerGLES::BindBuffer(GLuint name, GLESBufferKind kind)
{
    kind = ExactKind(kind);
    // The indexed kinds (uniform and after) have no shadow entry of their generic target.
    if (kind >= kGLESBufferKindCount)
    {
        // glBindBufferBase also changes the generic binding of its target, so a shadow kept here
        // would go stale with each indexed bind. These kinds are therefore sent to GL each time.
        gl.glBindBuffer(m_Translate->bufferTargets[kind], name);
        return;
    }
    if (m_Caching && m_Buffers[kind] == name)
        return;
    m_Buffers[kind] = name;
    gl.glBindBuffer(m_Translate->bufferTargets[kind], name);
}

// The GL call is made without consulting the shadow, so the target ends up empty even if its entry
// was kUnknown.
void ApiLayerGLES::UnbindBuffer(GLESBufferKind kind)
{
    kind = ExactKind(kind);
    if (kind < kGLESBufferKindCount)
        m_Buffers[kind] = 0;
    gl.glBindBuffer(m_Translate->bufferTargets[kind], 0);
}

// Shares its shadow entry with BindBuffer for the element-array kind, but only this path marks the
// device dirty. Code that changes the index buffer for drawing should come through here.
void ApiLayerGLES::BindIndexBuffer(GLuint name)
{
    if (m_Caching && m_Buffers[kGLESBufferElementArray] == name)
        return;
    m_Buffers[kGLESBufferElementArray] = name;
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    MarkDeviceDirty();
}

void ApiLayerGLES::BindDrawIndirectBuffer(GLuint name)
{
    if (m_Caching && m_Buffers[kGLESBufferDrawIndirect] == name)
        return;
    m_Buffers[kGLESBufferDrawIndirect] = name;
    gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, name);
}

// Common path of the four indexed binders. An index outside the shadow array is dropped without a
// GL call, which keeps the write below in bounds; a uniform index of 64 is already too high, for
// instance.
void ApiLayerGLES::BindIndexed(GLenum target, GLuint* shadow, int count, int index, GLuint name)
{
    if (index < 0 || index >= count || (m_Caching && shadow[index] == name))
        return;
    shadow[index] = name;
    gl.glBindBufferBase(target, GLuint(index), name);
}

void ApiLayerGLES::BindUniformBuffer(int index, GLuint name)
{
    BindIndexed(GL_UNIFORM_BUFFER, m_UniformBuffers, kGLESMaxUniformBufferBindings, index, name);
}

void ApiLayerGLES::BindTransformFeedbackBuffer(int index, GLuint name)
{
    BindIndexed(GL_TRANSFORM_FEEDBACK_BUFFER, m_TransformFeedbackBuffers, kGLESMaxTransformFeedbackBindings, index, name);
}

void ApiLayerGLES::BindStorageBuffer(int index, GLuint name)
{
    BindIndexed(GL_SHADER_STORAGE_BUFFER, m_StorageBuffers, kGLESMaxStorageBufferBindings, index, name);
}

void ApiLayerGLES::BindAtomicCounterBuffer(int index, GLuint name)
{
    BindIndexed(GL_ATOMIC_COUNTER_BUFFER, m_AtomicCounterBuffers, kGLESMaxAtomicCounterBindings, index, name);
}

void ApiLayerGLES::BindVertexArray(GLuint name)
{
    if (m_Caching && m_VertexArray == name)
        return;
    m_VertexArray = name;
    // The index-buffer binding belongs to the vertex array object: the new one has its own.
    m_Buffers[kGLESBufferElementArray] = kUnknown;
    gl.glBindVertexArray(name);
}

// Works in two independent steps: the array is enabled if its bit is clear, then the pointer is
// sent only if the stored record differs. An array disabled and enabled again with the same data
// therefore costs one enable and no pointer call.
void ApiLayerGLES::SetVertexAttribute(int index, GLuint arrayBuffer, int componentCount, GLESAttributeKind kind,
                                      int stride, uint64_t pointer, int componentType)
{
    if (index < 0 || index >= kGLESMaxVertexAttributes)
        return;
    const uint32_t bit = 1u << index;
    if (!m_Caching || !(m_EnabledAttributes & bit))
    {
        gl.glEnableVertexAttribArray(GLuint(index));
        m_EnabledAttributes |= bit;
    }
    VertexAttributeRecordGLES record;
    record.pointer = pointer;
    record.stride = uint32_t(stride);
    record.arrayBuffer = arrayBuffer;
    // Kind takes the low two bits, the component count starts at bit 2 and the type at bit 8. A
    // normalized attribute with 3 components of type 2 gives 1 + 12 + 512 = 525, so one comparison
    // covers all three values.
    record.packed = uint32_t(kind) | uint32_t(componentCount) << 2 | uint32_t(componentType) << 8;
    VertexAttributeRecordGLES& stored = m_Attributes[index];
    if (m_Caching && stored.pointer == record.pointer && stored.stride == record.stride &&
        stored.arrayBuffer == record.arrayBuffer && stored.packed == record.packed)
        return;
    stored = record;
    // glVertexAttribPointer captures whatever buffer is bound to GL_ARRAY_BUFFER at the time of
    // the call, so the right one must be bound first.
    if (!m_Caching || m_Buffers[kGLESBufferArray] != arrayBuffer)
    {
        m_Buffers[kGLESBufferArray] = arrayBuffer;
        gl.glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
    }
    // A type index outside the five-entry range falls back to GL_FLOAT instead of reading past the
    // table.
    const GLenum type = componentType >= 0 && componentType < 5 ? m_Translate->vertexTypes[componentType] : GL_FLOAT;
    // With an array buffer bound, GL takes this value as a byte offset into it, not as an address.
    const void* data = reinterpret_cast<const void*>(uintptr_t(pointer));
    // The integer call delivers the values to the shader as integers. The other call converts to
    // float, and with normalization an unsigned byte of 255 arrives as 1.0.
    if (kind == kGLESAttributeInteger)
        gl.glVertexAttribIPointer(GLuint(index), componentCount, type, stride, data);
    else
        gl.glVertexAttribPointer(GLuint(index), componentCount, type, kind == kGLESAttributeNormalized ? GL_TRUE : GL_FALSE,
                                 stride, data);
}

// The stored record is kept, because GL also remembers the pointer of a disabled array.
void ApiLayerGLES::DisableVertexAttribute(int index)
{
    if (index < 0 || index >= kGLESMaxVertexAttributes)
        return;
    const uint32_t bit = 1u << index;
    if (m_Caching && !(m_EnabledAttributes & bit))
        return;
    m_EnabledAttributes &= ~bit;
    gl.glDisableVertexAttribArray(GLuint(index));
}

// The face to cull is set before culling is enabled. Turning culling off leaves the face alone,
// which is harmless because each later switch to front or back sets it again.
void ApiLayerGLES::SetCullMode(int mode)
{
    if (m_Caching && m_CullMode == uint32_t(mode))
        return;
    m_CullMode = uint32_t(mode);
    switch (mode)
    {
    case kCullOff: Disable(kGLESCapCullFace); break;
    case kCullFront:
        gl.glCullFace(GL_FRONT);
        Enable(kGLESCapCullFace);
        break;
    case kCullBack:
        gl.glCullFace(GL_BACK);
        Enable(kGLESCapCullFace);
        break;
    default: break;
    }
}

void ApiLayerGLES::SetWireframe(bool wireframe)
{
    if (!GetGraphicsCaps().gles.hasPolygonMode || (m_Caching && m_Wireframe == uint32_t(wireframe)))
        return;
    m_Wireframe = wireframe;
    // GL has a separate polygon-offset switch for line mode, so it follows the wireframe flag; the
    // fill switch alone would not offset the lines.
    if (wireframe)
        Enable(kGLESCapPolygonOffsetLine);
    else
        Disable(kGLESCapPolygonOffsetLine);
    gl.glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
}

void ApiLayerGLES::SetPatchVertices(int count)
{
    if (m_Caching && m_PatchVertices == uint32_t(count))
        return;
    m_PatchVertices = uint32_t(count);
    gl.glPatchParameteri(GL_PATCH_VERTICES, count);
}

// States are compared by address, not by content, so one must not be edited in place after it has
// been set: the same pointer with the same reference sends nothing. A null state is ignored. The
// check does not look at m_Caching, which is why InvalidateState resets the stored pointer.
void ApiLayerGLES::SetStencilState(const DeviceStencilState* state, int reference)
{
    if (!state || (m_StencilState == state && m_StencilReference == uint32_t(reference)))
        return;
    m_StencilState = state;
    m_StencilReference = uint32_t(reference);
    const GfxStencilState& s = state->sourceState;
    if (s.stencilEnable)
        Enable(kGLESCapStencilTest);
    else
        Disable(kGLESCapStencilTest);
    // Values beyond the tables turn into GL_KEEP or GL_ALWAYS, the neutral choices, so the tables
    // are not read out of range.
    auto op = [](uint8_t value) { return value < kStencilOpCount ? kGLESStencilOp[value] : GL_KEEP; };
    auto func = [](uint8_t value) { return value < kFuncCount ? kGLESCompareFunction[value] : GL_ALWAYS; };
    // Front and back have their own functions and operations but share the reference, the read
    // mask and the write mask.
    gl.glStencilFuncSeparate(GL_FRONT, func(s.stencilFuncFront), reference, s.readMask);
    gl.glStencilOpSeparate(GL_FRONT, op(s.stencilFailOpFront), op(s.stencilZFailOpFront), op(s.stencilPassOpFront));
    gl.glStencilFuncSeparate(GL_BACK, func(s.stencilFuncBack), reference, s.readMask);
    gl.glStencilOpSeparate(GL_BACK, op(s.stencilFailOpBack), op(s.stencilZFailOpBack), op(s.stencilPassOpBack));
    gl.glStencilMask(s.writeMask);
}

void ApiLayerGLES::SetActiveTextureUnit(int unit)
{
    if (m_Caching && m_ActiveTextureUnit == uint32_t(unit))
        return;
    m_ActiveTextureUnit = uint32_t(unit);
    gl.glActiveTexture(GLenum(GL_TEXTURE0 + unit));
}

// The bounds check also covers an active unit of kUnknown. The dimension is stored beside the name
// because DeleteTexture later needs it to unbind from the right target.
void ApiLayerGLES::BindTexture(GLuint name, int dimension)
{
    const uint32_t unit = m_ActiveTextureUnit;
    if (unit >= kGLESMaxTextureUnits || (m_Caching && m_Textures[unit] == name))
        return;
    m_Textures[unit] = name;
    m_TextureDimensions[unit] = uint32_t(dimension);
    gl.glBindTexture(m_Translate->TextureTarget(dimension), name);
}

// The unit must be selected first, since BindTexture reads the active unit for both the shadow
// entry and the GL call.
void ApiLayerGLES::BindTextureOnUnit(int unit, GLuint name, int dimension)
{
    SetActiveTextureUnit(unit);
    BindTexture(name, dimension);
}

void ApiLayerGLES::BindSampler(int unit, GLuint sampler)
{
    if (unit < 0 || unit >= kGLESMaxTextureUnits || (m_Caching && m_Samplers[unit] == sampler))
        return;
    m_Samplers[unit] = sampler;
    gl.glBindSampler(GLuint(unit), sampler);
}

// ---------------------------------------------------------------------------------------
// Deletion

void ApiLayerGLES::DeleteFramebuffer(GLuint& name, GLuint fallback)
{
    if (!IsValidName(name))
        return;
    // Falling back to the framebuffer being deleted would bind a dying name, so 0 is used instead.
    const GLuint replacement = fallback == name ? 0 : fallback;
    // On a context with a single target, the first rebind already updates both entries, so the
    // second pass finds no match and issues nothing.
    for (int index = 0; index < 2; ++index)
        if (m_Framebuffers[index] == name)
            BindFramebuffer(index, replacement);
    gl.glDeleteFramebuffers(1, &name);
    name = kUnknown;
}

// The flag says whether the context has this target at all; without it the GL call would name an
// unsupported enum.
void ApiLayerGLES::UnbindEverywhere(GLuint name, GLESBufferKind kind, bool exists)
{
    if (!exists || m_Buffers[kind] != name)
        return;
    m_Buffers[kind] = 0;
    gl.glBindBuffer(m_Translate->bufferTargets[kind], 0);
}

// GL drops a deleted buffer from the current context's bindings and may hand out its name again. A
// shadow still holding the old name would then make the bind of the new buffer look redundant and
// skip it, so each matching entry is cleared first.
void ApiLayerGLES::DeleteBuffer(GLuint& name)
{
    if (!IsValidName(name))
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const CapsGLES& g = caps.gles;
    UnbindEverywhere(name, kGLESBufferArray, true);
    UnbindEverywhere(name, kGLESBufferElementArray, true);
    UnbindEverywhere(name, kGLESBufferQuery, g.hasQueryBuffer);
    UnbindEverywhere(name, kGLESBufferParameter, g.hasParameterBuffer);
    UnbindEverywhere(name, kGLESBufferCopyRead, g.hasCopyBuffer);
    UnbindEverywhere(name, kGLESBufferCopyWrite, g.hasCopyBuffer);
    UnbindEverywhere(name, kGLESBufferDispatchIndirect, caps.hasComputeShaders);
    UnbindEverywhere(name, kGLESBufferDrawIndirect, g.hasDrawIndirect);
    struct Indexed
    {
        GLenum target;
        GLuint* shadow;
        int count;
    };
    const Indexed indexed[] = {
        {GL_UNIFORM_BUFFER, m_UniformBuffers, kGLESMaxUniformBufferBindings},
        {GL_TRANSFORM_FEEDBACK_BUFFER, m_TransformFeedbackBuffers, kGLESMaxTransformFeedbackBindings},
        {GL_SHADER_STORAGE_BUFFER, m_StorageBuffers, kGLESMaxStorageBufferBindings},
        {GL_ATOMIC_COUNTER_BUFFER, m_AtomicCounterBuffers, kGLESMaxAtomicCounterBindings},
    };
    // A buffer may sit at several indices and on several targets at once, so the search does not
    // stop at the first match.
    for (const Indexed& binding : indexed)
        for (int i = 0; i < binding.count; ++i)
            if (binding.shadow[i] == name)
            {
                binding.shadow[i] = 0;
                gl.glBindBufferBase(binding.target, GLuint(i), 0);
            }
    gl.glDeleteBuffers(1, &name);
    name = kUnknown;
}

void ApiLayerGLES::DeleteTexture(GLuint& name)
{
    if (!IsValidName(name))
        return;
    // Unbinding has to switch units, so the active one is remembered. With the texture on units 2
    // and 5 and unit 0 active, the loop selects 2, then 5, and the code after it returns to 0.
    const uint32_t previous = m_ActiveTextureUnit;
    const int limit = TextureUnitLimit();
    for (int unit = 0; unit < limit; ++unit)
        if (m_Textures[unit] == name)
        {
            SetActiveTextureUnit(unit);
            m_Textures[unit] = 0;
            gl.glBindTexture(m_Translate->TextureTarget(int(m_TextureDimensions[unit])), 0);
        }
    // If only the active unit held the texture, nothing has moved and the extra call is saved.
    if (!m_Caching || m_ActiveTextureUnit != previous)
    {
        m_ActiveTextureUnit = previous;
        gl.glActiveTexture(GLenum(GL_TEXTURE0 + previous));
    }
    gl.glDeleteTextures(1, &name);
    name = kUnknown;
}

void ApiLayerGLES::DeleteSampler(GLuint& sampler)
{
    if (!IsValidName(sampler))
        return;
    gl.glDeleteSamplers(1, &sampler);
    sampler = kUnknown;
}

void ApiLayerGLES::DeleteVertexArray(GLuint& name)
{
    if (!IsValidName(name))
        return;
    // GL itself returns to vertex array 0 when the bound one is deleted, so only the shadow needs
    // the change.
    if (m_VertexArray == name)
        m_VertexArray = 0;
    gl.glDeleteVertexArrays(1, &name);
    name = 0;
}

bool ApiLayerGLES::CheckFramebufferStatus() const
{
    return gl.glCheckFramebufferStatus(m_Translate->framebufferTargets[kGLESDrawFramebuffer]) == GL_FRAMEBUFFER_COMPLETE;
}

// Borrows the draw binding for the query and puts it back from the shadow. When the framebuffer
// asked about is already bound, both BindFramebuffer calls return early and only the check reaches
// GL.
bool ApiLayerGLES::CheckFramebufferStatus(GLuint framebuffer)
{
    const GLuint previous = m_Framebuffers[kGLESDrawFramebuffer];
    BindFramebuffer(kGLESDrawFramebuffer, framebuffer);
    const bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    BindFramebuffer(kGLESDrawFramebuffer, previous);
    return complete;
}

// ---------------------------------------------------------------------------------------
// Invalidation

void ApiLayerGLES::InvalidateState(ContextCacheGLES& contexts)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const CapsGLES& g = caps.gles;

    // 1-2. Capabilities.
    m_Caching = false;
    // Caching is off from here to the last step, so the capability setters below issue their calls
    // even where the cleared mask already agrees.
    m_EnabledCapabilities = 0;
    Disable(kGLESCapDepthTest);
    Disable(kGLESCapBlend);
    Disable(kGLESCapStencilTest);
    Disable(kGLESCapPolygonOffsetFill);
    Disable(kGLESCapScissorTest);
    if (g.hasSRGBWriteControl)
        Disable(kGLESCapFramebufferSRGB);
    Enable(kGLESCapDither);
    if (g.hasSeamlessCubemap)
        Enable(kGLESCapTextureCubeMapSeamless);

    // 3. Fixed-function state.
    gl.glDepthFunc(GL_NEVER);
    // GL clears obey the write masks, so a depth clear after this point needs depth writes
    // switched on first.
    gl.glDepthMask(GL_FALSE);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        gl.glStencilFuncSeparate(face, GL_ALWAYS, 0, 0xFF);
        gl.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    gl.glStencilMask(0xFF);
    // No real state matches null, so the next SetStencilState sends everything.
    m_StencilState = nullptr;
    m_StencilReference = 0;

    // 4. Rasterisation.
    SetCullMode(kCullBack);
    gl.glFrontFace(GL_CW);
    if (g.hasPolygonMode)
        SetWireframe(false);

    // 5. Samplers.
    const int units = TextureUnitLimit();
    // Units beyond the limit, and all units without sampler objects, keep kUnknown; the loop below
    // sets the others to 0 together with GL.
    std::fill(std::begin(m_Samplers), std::end(m_Samplers), kUnknown);
    if (g.hasSamplerObjects)
        for (int unit = 0; unit < units; ++unit)
        {
            m_Samplers[unit] = 0;
            gl.glBindSampler(GLuint(unit), 0);
        }

    // 6. Buffers.
    std::fill(std::begin(m_Buffers), std::end(m_Buffers), kUnknown);
    // GL now holds 0 while the shadow says kUnknown, so the first bind through a shadowed setter
    // is issued whatever name it asks for.
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (g.hasQueryBuffer)
        gl.glBindBuffer(GL_QUERY_BUFFER, 0);
    if (g.hasParameterBuffer)
        gl.glBindBuffer(GL_PARAMETER_BUFFER, 0);
    if (g.hasDrawIndirect)
        gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    if (g.hasCopyBuffer)
    {
        gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    auto resetIndexed = [&](GLenum target, GLuint* shadow, int limit, int capacity) {
        // The driver's count is cut to the shadow's size: 72 reported uniform bindings are treated
        // as 64. A count of 0 leaves the loop empty.
        limit = std::min(limit, capacity);
        for (int i = 0; i < limit; ++i)
        {
            shadow[i] = kUnknown;
            gl.glBindBufferBase(target, GLuint(i), 0);
        }
    };
    if (g.hasUniformBuffer)
        resetIndexed(GL_UNIFORM_BUFFER, m_UniformBuffers, g.maxUniformBufferBindings, kGLESMaxUniformBufferBindings);
    // Makes the next SetPatchVertices call reach GL whatever count it passes.
    m_PatchVertices = kUnknown;
    resetIndexed(GL_TRANSFORM_FEEDBACK_BUFFER, m_TransformFeedbackBuffers, g.transformFeedbackBuffers,
                 kGLESMaxTransformFeedbackBindings);
    if (caps.hasComputeShaders)
    {
        resetIndexed(GL_SHADER_STORAGE_BUFFER, m_StorageBuffers, g.maxStorageBufferBindings, kGLESMaxStorageBufferBindings);
        resetIndexed(GL_ATOMIC_COUNTER_BUFFER, m_AtomicCounterBuffers, g.maxAtomicCounterBufferBindings,
                     kGLESMaxAtomicCounterBindings);
        gl.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }

    // 7. Program.
    m_CurrentProgram = 0;
    m_ProgramUsesPatches = false;
    gl.glUseProgram(0);

    // 8. Textures, ending on unit 0.
    m_ActiveTextureUnit = kUnknown;
    // Counting down makes unit 0 the last one selected, so it stays active without another call;
    // with 16 units the order runs from 15 to 0.
    for (int unit = units - 1; unit >= 0; --unit)
    {
        m_Textures[unit] = 0;
        BindTextureOnUnit(unit, 0, kTexDim2D);
    }

    // 9. Pixel transfer.
    if (IsGfxLevelES3(g.featureLevel))
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Alignment 1 means rows follow each other without padding. A row of 5 RGB pixels with one
    // byte per channel takes 15 bytes, where GL's default alignment of 4 would round it to 16.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // 10. Framebuffers.
    m_Framebuffers[0] = m_Framebuffers[1] = kUnknown;
    // Without a registered context the draw binding goes to framebuffer 0.
    const ContextDataGLES* context = contexts.Current();
    BindFramebuffer(kGLESDrawFramebuffer, context ? context->defaultFramebuffer : 0);
    BindFramebuffer(kGLESReadFramebuffer, 0);

    // 11. The context's vertex array object.
    m_ContextVertexArray = contexts.ContextVertexArray(*this);
    if (g.hasVertexArrayObject)
    {
        m_VertexArray = kUnknown;
        BindVertexArray(m_ContextVertexArray);
    }

    // 12. Attribute arrays.
    const int attributes = std::min<int>(g.maxVertexAttributes, kGLESMaxVertexAttributes);
    // Enabled arrays are part of the vertex array object, so this has to follow the bind above to
    // act on the context's own object. Caching is still off, so the disable is issued for each
    // index.
    for (int i = 0; i < attributes; ++i)
        if (!m_Caching || (m_EnabledAttributes >> i) & 1)
            gl.glDisableVertexAttribArray(GLuint(i));
    m_EnabledAttributes = 0;
    for (VertexAttributeRecordGLES& record : m_Attributes)
        record = VertexAttributeRecordGLES();

    // From here on the setters trust the shadow again, so any step that resets state belongs
    // before this line.
    m_Caching = true;
}

// ---------------------------------------------------------------------------------------
// Contexts

ContextCacheGLES::~ContextCacheGLES()
{
    // Frees the records without any GL call, so it needs no current context. Destroy is the path
    // that also deletes the GL objects.
    for (auto& entry : m_Contexts)
        ORVEX_DELETE(entry.second, kMemGfxDevice);
}

// Selects the record of a context, creating it on first sight, and then resets the GL state. The
// calls act on whatever context the driver has current, so the platform switch must already have
// happened.
void ContextCacheGLES::MakeContextCurrent(ApiLayerGLES& api, const void* context)
{
    if (reinterpret_cast<uintptr_t>(context) == kMainContextKey)
    {
        // The main-context key is a marker, not a map key: it resolves to the first context
        // registered. With no contexts yet, the selection stays as it is.
        if (!m_Contexts.empty())
        {
            m_CurrentKey = m_MainKey;
            m_Current = m_Main;
        }
    }
    else if (context != m_CurrentKey || !m_Current)
    {
        auto it = m_Contexts.find(context);
        if (it == m_Contexts.end())
        {
            ContextDataGLES* data = ORVEX_NEW(ContextDataGLES, kMemGfxDevice)();
            if (GetGraphicsCaps().gles.hasVertexArrayObject)
                api.gl.glGenVertexArrays(1, &data->vertexArray);
            // The first context seen becomes the main one and remains so until Destroy.
            if (m_Contexts.empty())
            {
                m_MainKey = context;
                m_Main = data;
            }
            it = m_Contexts.emplace(context, data).first;
        }
        m_CurrentKey = context;
        m_Current = it->second;
    }
    // Runs even if the same context was selected before, since its GL state may have been changed
    // outside this layer.
    api.InvalidateState(*this);
}

// Supplies the object InvalidateState binds as the context's own. If the driver does not recognise
// the stored name, a new one is generated and kept in the record; with no current context the
// answer is 0.
GLuint ContextCacheGLES::ContextVertexArray(ApiLayerGLES& api)
{
    if (!m_Current)
        return 0;
    if (GetGraphicsCaps().gles.hasVertexArrayObject && !api.gl.glIsVertexArray(m_Current->vertexArray))
        api.gl.glGenVertexArrays(1, &m_Current->vertexArray);
    return m_Current->vertexArray;
}

void ContextCacheGLES::OnContextLost(ApiLayerGLES& api)
{
    for (auto& entry : m_Contexts)
    {
        // The cached framebuffer names died with the context, so the cache is told to forget them.
        if (entry.second->framebufferCache)
            entry.second->framebufferCache->ForgetObjects();
        if (GetGraphicsCaps().gles.hasVertexArrayObject)
            api.BindVertexArray(entry.second->vertexArray);
    }
    // The records and the main entry stay in place. Clearing the current one makes the next switch
    // to a real context look its record up again instead of assuming it is selected.
    m_CurrentKey = nullptr;
    m_Current = nullptr;
}

// Needs a usable GL context because it deletes vertex arrays, and so must run before the
// destructor if those are to be released.
void ContextCacheGLES::Destroy(ApiLayerGLES& api)
{
    for (auto& entry : m_Contexts)
    {
        if (GetGraphicsCaps().gles.hasVertexArrayObject)
            api.DeleteVertexArray(entry.second->vertexArray);
        ORVEX_DELETE(entry.second, kMemGfxDevice);
    }
    // Emptying the map keeps the destructor from freeing the same records again.
    m_Contexts.clear();
    m_CurrentKey = m_MainKey = nullptr;
    m_Current = m_Main = nullptr;
}
