#pragma once
// Metal's immutable pipeline, depth-stencil and sampler objects, each built once per distinct
// key and kept until the device goes. Keys compare bytewise: they are zero-filled before their
// fields are set so padding never tells two equal keys apart. State-object pointers stand in
// for their contents, which is sound because the device's state maps never move or free them.
#include <cstdint>
#include <cstring>
#include <map>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GpuProgramMetal;
struct VertexDeclaration;

struct PipelineStateKeyMetal
{
    const GpuProgramMetal* vertexProgram;
    const GpuProgramMetal* fragmentProgram;
    const VertexDeclaration* declaration;
    const DeviceBlendState* blend;
    uint32_t slotMask;
    uint32_t sourceMask;
    int8_t slotChannels[28];
    uint8_t strides[4];
    uint64_t formats[10]; ///< colour 0 to 7, depth, stencil
    uint32_t sampleCount;
    uint8_t depthWrite;
    uint8_t hasStencil;
    uint8_t defaultStream;

    PipelineStateKeyMetal() { std::memset(this, 0, sizeof(*this)); }
};

struct DepthStencilKeyMetal
{
    const DeviceDepthState* depth;
    const DeviceStencilState* stencil;
    uint8_t invertProjection;
    uint8_t hasDepth;
    uint8_t hasStencil;

    DepthStencilKeyMetal() { std::memset(this, 0, sizeof(*this)); }
};

enum : uint8_t
{
    kSamplerFilterPoint = 0,
    kSamplerFilterBilinear = 1,
    kSamplerFilterTrilinear = 2,
    kSamplerWrapRepeat = 0,
    kSamplerWrapClamp = 1,
    kSamplerFlagHasMips = 1,
};

struct SamplerKeyMetal
{
    uint8_t filter = kSamplerFilterPoint;
    uint8_t wrap = kSamplerWrapRepeat;
    uint8_t anisotropy = 0; ///< 0: not set
    uint8_t flags = 0;      ///< takes part in the key, not in the sampler
};
static_assert(sizeof(SamplerKeyMetal) == 4);

template <typename T>
struct BytewiseLess
{
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
};

// Engine values to Metal's.
uint32_t MetalBlendOperation(int op);
uint32_t MetalBlendFactor(int factor);
uint32_t MetalCompareFunction(int func);
uint32_t MetalStencilOperation(int op);
uint32_t MetalVertexFormat(int channelFormat, int dimension);

class StateCachesMetal
{
public:
    StateCachesMetal() = default;
    StateCachesMetal(const StateCachesMetal&) = delete;
    StateCachesMetal& operator=(const StateCachesMetal&) = delete;

    /// Nil when the combination failed to build; a failure is logged once and never retried.
    /// `colorCount` is the number of colour attachments of the current setup.
    mtl::RenderPipelineState* GetPipelineState(mtl::Device* device, const PipelineStateKeyMetal& key, int colorCount);
    mtl::DepthStencilState* GetDepthStencilState(mtl::Device* device, const DepthStencilKeyMetal& key);
    mtl::SamplerState* GetSamplerState(mtl::Device* device, SamplerKeyMetal key);

    size_t PipelineCount() const { return m_Pipelines.size(); }
    size_t DepthStencilCount() const { return m_DepthStencils.size(); }
    size_t SamplerCount() const { return m_Samplers.size(); }

private:
    std::map<PipelineStateKeyMetal, mtl::Ref<mtl::RenderPipelineState>, BytewiseLess<PipelineStateKeyMetal>>
        m_Pipelines;
    std::map<DepthStencilKeyMetal, mtl::Ref<mtl::DepthStencilState>, BytewiseLess<DepthStencilKeyMetal>>
        m_DepthStencils;
    std::map<SamplerKeyMetal, mtl::Ref<mtl::SamplerState>, BytewiseLess<SamplerKeyMetal>> m_Samplers;
};
