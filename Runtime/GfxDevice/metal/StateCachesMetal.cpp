/*
 * Turns engine render state into Metal pipeline, depth-stencil and sampler objects and caches them
 * by key. The three getters work alike: look the key up, and on a miss fill a descriptor, ask the
 * device for the object and store the result, null included. The small conversion functions
 * translate engine enumerations for those descriptors and answer a fixed fallback for values out
 * of range. The maps own the objects, so callers get borrowed pointers that last as long as the
 * cache entry.
 */
#include "Runtime/GfxDevice/metal/StateCachesMetal.h"

#include <algorithm>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"

namespace
{
// Shader slots 12 to 27 become vertex attributes 0 to 15.
constexpr int kFirstAttributeSlot = 12;
// Streams 0 to 3 carry mesh data; this extra one feeds attributes the mesh does not supply. Stream
// n is bound at buffer index n + 1, which leaves index 0 out of the vertex layouts.
constexpr int kDefaultStream = 4;
// One four-component float vector.
constexpr uint32_t kDefaultStreamStride = 16;

bool IsOpaque(const GfxBlendState& b)
{
    return b.srcBlend == kBlendOne && b.srcBlendAlpha == kBlendOne && b.dstBlend == kBlendZero &&
           b.dstBlendAlpha == kBlendZero && b.blendOp == kBlendOpAdd && b.blendOpAlpha == kBlendOpAdd;
}

// Reads four consecutive bytes of the state: compare function, then the pass, stencil-fail and
// depth-fail operations. `first` is 0 for the front face and 4 for the back, so those eight fields
// must stay adjacent and in this order. Both faces share the read and write masks.
void FillStencil(mtl::StencilDescriptor& d, const GfxStencilState& s, int first)
{
    const uint8_t* face = &s.stencilFuncFront + first;
    d.stencilCompareFunction = MetalCompareFunction(face[0]);
    d.depthStencilPassOperation = MetalStencilOperation(face[1]);
    d.stencilFailureOperation = MetalStencilOperation(face[2]);
    d.depthFailureOperation = MetalStencilOperation(face[3]);
    d.readMask = s.readMask;
    d.writeMask = s.writeMask;
}
} // namespace

uint32_t MetalBlendOperation(int op) { return op >= kBlendOpAdd && op <= kBlendOpMax ? uint32_t(op) : 0; }

uint32_t MetalBlendFactor(int factor)
{
    // Indexed by the engine's blend mode, so the entries must follow the order of that
    // enumeration.
    static const uint8_t kTable[kBlendModeCount] = {0, 1, 6, 2, 7, 4, 3, 8, 9, 10, 5};
    return factor >= 0 && factor < kBlendModeCount ? kTable[factor] : 0;
}

uint32_t MetalCompareFunction(int func)
{
    static const uint8_t kTable[kFuncCount] = {7, 0, 1, 2, 3, 4, 5, 6, 7};
    // An unknown function falls back to always passing, so geometry is not rejected by a bad
    // value.
    return func >= 0 && func < kFuncCount ? kTable[func] : mtl::CompareFunctionAlways;
}

uint32_t MetalStencilOperation(int op) { return op >= 0 && op < kStencilOpCount ? uint32_t(op) : 0; }

// Adds the component count to a base for each format: a float with 3 components gives 27 + 3 = 30.
// Combinations not handled here, such as a one-component half, give 0.
uint32_t MetalVertexFormat(int channelFormat, int dimension)
{
    switch (channelFormat)
    {
    case kChannelFormatFloat: return dimension >= 1 && dimension <= 4 ? 27u + uint32_t(dimension) : 0u;
    case kChannelFormatFloat16: return dimension >= 2 && dimension <= 4 ? 23u + uint32_t(dimension) : 0u;
    case kChannelFormatColor: return dimension == 4 ? 9u : 0u;
    case kChannelFormatByte: return dimension >= 2 && dimension <= 4 ? uint32_t(dimension) - 1u : 0u;
    default: return 0u;
    }
}

// `colorCount` is not part of the key and matters only when the key is first built, so the formats
// in the key have to tell attachment setups apart.
mtl::RenderPipelineState* StateCachesMetal::GetPipelineState(mtl::Device* device, const PipelineStateKeyMetal& key,
                                                            int colorCount)
{
    const auto found = m_Pipelines.find(key);
    if (found != m_Pipelines.end())
        return found->second.Get();

    mtl::RenderPipelineDescriptor desc;
    desc.depthAttachmentPixelFormat = mtl::PixelFormat(key.formats[8]);
    desc.stencilAttachmentPixelFormat = mtl::PixelFormat(key.formats[9]);
    desc.sampleCount = key.sampleCount;
    for (int i = 0; i < std::clamp(colorCount, 0, 8); ++i)
    {
        mtl::RenderPipelineColorAttachmentDescriptor& a = desc.colorAttachments[i];
        a.pixelFormat = mtl::PixelFormat(key.formats[i]);
        // Without a blend state, or on an empty attachment, the descriptor's own defaults stand.
        if (!key.blend || key.formats[i] == 0)
            continue;
        const GfxBlendState& b = key.blend->sourceState;
        // A partial write mask turns blending on even for an opaque state, because the mask is
        // copied only past the check below. With an opaque state and a full mask the defaults
        // already do the job.
        a.blendingEnabled = !(IsOpaque(b) && b.renderTargetWriteMask == kColorWriteAll);
        if (!a.blendingEnabled)
            continue;
        a.rgbBlendOperation = MetalBlendOperation(b.blendOp);
        a.alphaBlendOperation = MetalBlendOperation(b.blendOpAlpha);
        a.sourceRGBBlendFactor = MetalBlendFactor(b.srcBlend);
        a.destinationRGBBlendFactor = MetalBlendFactor(b.dstBlend);
        a.sourceAlphaBlendFactor = MetalBlendFactor(b.srcBlendAlpha);
        a.destinationAlphaBlendFactor = MetalBlendFactor(b.dstBlendAlpha);
        a.writeMask = b.renderTargetWriteMask;
    }
    desc.vertexFunction = key.vertexProgram ? key.vertexProgram->Function() : nullptr;
    desc.fragmentFunction = key.fragmentProgram ? key.fragmentProgram->Function() : nullptr;
    if (key.fragmentProgram && !key.fragmentProgram->Name().empty())
        desc.label = key.fragmentProgram->Name();

    bool usedStreams[kDefaultStream + 1] = {};
    for (int slot = kFirstAttributeSlot; slot < 28; ++slot)
    {
        if (!(key.slotMask & (1u << slot)))
            continue;
        const int channel = key.slotChannels[slot];
        // Assumed until the mesh proves to have the channel: four floats at offset 0 of the
        // default stream. It stays in force when the slot's channel is out of range, there is no
        // declaration, or the declared dimension is 0.
        ChannelInfo info = {kDefaultStream, 0, kChannelFormatFloat, 4};
        if (channel >= 0 && channel < kShaderChannelCount && key.declaration &&
            key.declaration->layout.channels[channel].dimension != 0)
            info = key.declaration->layout.channels[channel];
        // Capping the stream keeps the index inside `usedStreams` and the layouts set up below.
        // Slot 14 reading stream 1, for example, becomes attribute 2 on buffer 2.
        const int stream = std::min<int>(info.stream, kDefaultStream);
        mtl::VertexAttributeDescriptor& attribute = desc.vertexDescriptor.attributes[slot - kFirstAttributeSlot];
        attribute.format = MetalVertexFormat(info.format, info.dimension);
        attribute.offset = info.offset;
        attribute.bufferIndex = uint32_t(stream + 1);
        usedStreams[stream] = true;
    }
    for (int stream = 0; stream < kDefaultStream; ++stream)
        if (usedStreams[stream] && key.strides[stream] != 0)
        {
            mtl::VertexBufferLayoutDescriptor& layout = desc.vertexDescriptor.layouts[stream + 1];
            layout.stride = key.strides[stream];
            layout.stepFunction = mtl::VertexStepFunctionPerVertex;
            layout.stepRate = 1;
        }
    if (usedStreams[kDefaultStream])
    {
        mtl::VertexBufferLayoutDescriptor& layout = desc.vertexDescriptor.layouts[kDefaultStream + 1];
        layout.stride = kDefaultStreamStride;
        // The constant step makes every vertex read the same 16 bytes; Metal requires a step rate
        // of 0 with it.
        layout.stepFunction = mtl::VertexStepFunctionConstant;
        layout.stepRate = 0;
    }

    mtl::Error* error = nullptr;
    mtl::Ref<mtl::RenderPipelineState> state =
        mtl::Ref<mtl::RenderPipelineState>::Adopt(device ? device->NewRenderPipelineStateWithDescriptor(desc, &error)
                                                         : nullptr);
    if (state)
        state->label = desc.label;
    if (error)
    {
        ErrorString(FormatString("Metal: Error creating pipeline state: %s\n%s\n", error->localizedDescription.c_str(),
                                 error->localizedFailureReason.c_str())
                        .c_str());
        error->Release();
    }
    // The returned pointer is borrowed from the map entry, whose address stays put as other
    // entries are added.
    return m_Pipelines.emplace(key, state).first->second.Get();
}

mtl::DepthStencilState* StateCachesMetal::GetDepthStencilState(mtl::Device* device, const DepthStencilKeyMetal& key)
{
    const auto found = m_DepthStencils.find(key);
    if (found != m_DepthStencils.end())
        return found->second.Get();
    mtl::DepthStencilDescriptor desc;
    // Stencil settings are taken over only when the key says a stencil is present; otherwise both
    // faces stay off.
    if (key.stencil && key.hasStencil)
    {
        const GfxStencilState& s = key.stencil->sourceState;
        // A compare function of 0 marks the face as unused, so each face is switched on
        // separately.
        desc.hasFrontFaceStencil = s.stencilFuncFront != 0;
        if (desc.hasFrontFaceStencil)
            FillStencil(desc.frontFaceStencil, s, 0);
        desc.hasBackFaceStencil = s.stencilFuncBack != 0;
        if (desc.hasBackFaceStencil)
            FillStencil(desc.backFaceStencil, s, 4);
    }
    if (key.depth)
    {
        desc.depthCompareFunction = MetalCompareFunction(key.depth->sourceState.depthFunc);
        // Writing needs both a depth buffer and a state that asks for it; the compare function is
        // set either way.
        desc.depthWriteEnabled = key.hasDepth && key.depth->sourceState.depthWrite;
    }
    // Every system this player runs on takes the faces as given: no swap under an inverted
    // projection.
    desc.label = FormatString("DepthState_#%i", int(m_DepthStencils.size())).c_str();
    mtl::Ref<mtl::DepthStencilState> state =
        mtl::Ref<mtl::DepthStencilState>::Adopt(device ? device->NewDepthStencilStateWithDescriptor(desc) : nullptr);
    if (state)
        state->label = desc.label;
    return m_DepthStencils.emplace(key, state).first->second.Get();
}

mtl::SamplerState* StateCachesMetal::GetSamplerState(mtl::Device* device, SamplerKeyMetal key)
{
    const auto found = m_Samplers.find(key);
    if (found != m_Samplers.end())
        return found->second.Get();
    mtl::SamplerDescriptor desc;
    desc.minFilter = desc.magFilter = key.filter == kSamplerFilterPoint ? 0 : 1;
    // Only trilinear blends between mip levels; point and bilinear take the nearest level.
    desc.mipFilter = key.filter == kSamplerFilterTrilinear ? 2 : 1;
    // Zero keeps the descriptor's default, and larger requests are capped, so 32 becomes 16.
    if (key.anisotropy != 0)
        desc.maxAnisotropy = std::min<uint32_t>(key.anisotropy, 16);
    desc.sAddressMode = desc.tAddressMode = desc.rAddressMode = key.wrap == kSamplerWrapClamp ? 0 : 2;
    desc.label = FormatString("Sampler_flt%i_wrap%i", int(key.filter), int(key.wrap)).c_str();
    mtl::Ref<mtl::SamplerState> sampler =
        mtl::Ref<mtl::SamplerState>::Adopt(device ? device->NewSamplerStateWithDescriptor(desc) : nullptr);
    if (sampler)
        sampler->label = desc.label;
    return m_Samplers.emplace(key, sampler).first->second.Get();
}
