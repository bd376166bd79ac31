/*
 * Points the GL vertex attributes at the buffers of one draw. SetupVertexAttributesGLES walks the
 * program's input slots, finds through the bindings which mesh channel feeds each, reads that
 * channel's stream, offset and format from the declaration, and lets GetVertexInputSlotGLES choose
 * the attribute location. A declaration holds just the layout, so creating or deleting one makes
 * no GL call.
 */
#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"

namespace
{
const int kReservedTexcoordSlot = 3;
const uint8_t kFormatPackedColor = 2;
const uint8_t kFormatUInt32 = 4;
} // namespace

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    VertexDeclarationGLES* declaration = ORVEX_NEW(VertexDeclarationGLES, kMemGfxDevice)();
    declaration->layout = layout;
    return declaration;
}

void VertexDeclarationCacheGLES::DeleteVertexDeclaration(VertexDeclaration* declaration)
{
    ORVEX_DELETE(static_cast<VertexDeclarationGLES*>(declaration), kMemGfxDevice);
}

VertexInputSlotGLES GetVertexInputSlotGLES(int slot)
{
    if (slot == 0 || slot == 2)
        return {slot, kGLESAttributeFloat};
    if (slot == 1)
        return {1, kGLESAttributeNormalized};
    if (slot == kReservedTexcoordSlot)
        return {-1, kGLESAttributeFloat};
    // Slot 3 has no location, so the slots after it move down by one to close the gap: slot 4 gets
    // location 3 and slot 11 gets 10.
    if (slot <= 11)
        return {slot - 1, kGLESAttributeFloat};
    return {slot - 12, kGLESAttributeNormalized};
}

void SetupVertexAttributesGLES(const ShaderChannelBindings& bindings, const VertexDeclaration& declaration,
                               const VertexStreamSource* streams, int baseVertex, int streamCount,
                               int defaultStreamVertexCount)
{
    ApiLayerGLES& api = *GetApiLayerGLES();
    const int limit = GetGraphicsCaps().gles.maxVertexAttributes;
    uint32_t used = 0;
    const uint32_t mask = bindings.targetMask;
    for (int slot = 0; slot < ShaderChannelBindings::kMaxInputSlots && (mask >> slot) != 0; ++slot)
    {
        if (!((mask >> slot) & 1))
            continue;
        const int channel = bindings.GetSlotChannel(slot);
        if (channel < 0 || channel >= kShaderChannelCount)
            continue;
        const ChannelInfo& info = declaration.layout.channels[channel];
        if (info.dimension == 0 || info.stream > streamCount)
            continue;
        const GfxBuffer* buffer;
        uint32_t stride;
        // Stream index streamCount is one past the caller's streams, so it must not index that
        // array; a scratch buffer takes its place and supplies its own stride.
        if (info.stream == streamCount)
        {
            if (defaultStreamVertexCount <= 0)
                continue;
            const int scratch = channel == kShaderChannelNormal || channel == kShaderChannelTangent ? 1 : 0;
            buffer = GetRealGfxDevice().GetScratchVertexBuffer(scratch, defaultStreamVertexCount, stride);
        }
        else
        {
            buffer = streams[info.stream].buffer;
            stride = streams[info.stream].stride;
        }
        if (!buffer)
            continue;
        if (slot == kReservedTexcoordSlot)
        {
            PrintConsole("Warning: unspecified texcoord bound\n");
            continue;
        }
        VertexInputSlotGLES input = GetVertexInputSlotGLES(slot);
        if (info.format == kFormatUInt32)
            input.kind = kGLESAttributeInteger;
        // A packed colour is set up with four components, whatever dimension the channel states.
        const int components = info.format == kFormatPackedColor ? 4 : info.dimension;
        // The base vertex is folded into the byte offset: offset 12, stride 32 and base vertex 100
        // give 3212. The product is made in 64 bits, so large meshes do not overflow an int.
        const uint64_t offset = uint64_t(info.offset) + uint64_t(int64_t(baseVertex) * stride);
        if (input.location < limit)
        {
            api.SetVertexAttribute(input.location, GetDrawBufferNameGLES(buffer), components, input.kind, int(stride),
                                   offset, info.format);
            used |= 1u << input.location;
        }
        else
            PrintConsole("Warning: Exceeds maximum vertex attributes.\n");
    }
    // Attribute state outlasts a draw, so locations this one did not set are turned off, or GL
    // would go on fetching from an earlier draw's buffers.
    for (int location = 1; location < limit; ++location)
        if (!((used >> location) & 1))
            api.DisableVertexAttribute(location);
}
