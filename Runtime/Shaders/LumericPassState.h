#pragma once
// A pass's render state: fixed-function values that may read material properties, up to six
// program slots, device state objects cached per property-value key, and the keyword sets
// whose variants failed on the device.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/LumericProgram.h"

class Shader;
class ShaderChannelBindings;
class ShaderPropertySheet;
struct ShaderPassContext;

namespace Lumeric
{
class Pass;

/// A render-state value: the literal when `propertyId` is -1, else the property's float.
struct ValuePair
{
    float value = 0;
    int32_t propertyId = -1;
};

enum BlendPair
{
    kBlendPairSrc = 0,
    kBlendPairDst,
    kBlendPairSrcAlpha,
    kBlendPairDstAlpha,
    kBlendPairOp,
    kBlendPairOpAlpha,
    kBlendPairWriteMask,
    kBlendPairAlphaToMask,
    kBlendPairCount
};
enum DepthPair
{
    kDepthPairWrite = 0,
    kDepthPairFunc,
    kDepthPairCount
};
enum RasterPair
{
    kRasterPairCull = 0,
    kRasterPairDepthBias,
    kRasterPairSlopeBias,
    kRasterPairCount
};
enum StencilPair
{
    kStencilPairReadMask = 0,
    kStencilPairWriteMask,
    kStencilPairBothFaces = 2, ///< then the front block at 6 and the back block at 10
    kStencilPairFront = 6,
    kStencilPairBack = 10,
    kStencilPairCount = 14
};

struct PassDeviceStates
{
    int32_t key;
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    const DeviceRasterState* raster;
    const DeviceStencilState* stencil;
};

class PassState;
/// The shader asset's side (Shader.cpp): the error shader's first pass and the two repair
/// queues.
const PassState* GetErrorShaderPassState();
void QueueShaderWithFailedVariants(Shader* shader);
void QueueShaderForErrorShader(Shader* shader);

/// What pass application calls on failure; the defaults are the shader asset's. Null
/// entries do nothing.
struct PassStateServices
{
    const PassState* (*getErrorShaderPassState)() = &GetErrorShaderPassState;
    void (*queueShaderWithFailedVariants)(Shader* shader) = &QueueShaderWithFailedVariants;
    void (*queueShaderForErrorShader)(Shader* shader) = &QueueShaderForErrorShader;
};
void SetPassStateServices(const PassStateServices& services);

class PassState
{
public:
    enum
    {
        kMaxFailureRetries = 10,
        kGLESProgramKind = 6,
    };

    PassState();
    ~PassState();
    PassState(const PassState&) = delete;
    PassState& operator=(const PassState&) = delete;

    /// A program with variants takes a reference and brings its failed keyword sets; one
    /// without makes the pass unsupported. Programs are made with new; the last release
    /// deletes them.
    void SetProgram(int slot, Program* program);
    void RemoveUnsupportedVariants();
    /// Collects the property IDs the values read; appends the new ones to `shaderStateIds`.
    void CollectPropertyIds(const ShaderPropertySheet* shaderDefaults, dynamic_array<int32_t>& shaderStateIds);
    /// The device states for the key, made from the values when the key is new.
    const PassDeviceStates& GetDeviceStates(int32_t key, const ShaderPropertySheet* sheet,
                                            const ShaderPropertySheet* globalSheet);
    bool IsSupported() const;
    bool HasShadowVariants() const;
    /// The variants for the context's keywords, retrying past device failures.
    void FindSubPrograms(Shader* shader, const Pass* pass, const ShaderPassContext& context,
                         SubProgram* outSubPrograms[kShaderTypeCount]);
    /// Binds programs and states; returns the vertex variant's channels, null without one.
    const ShaderChannelBindings* Apply(int32_t key, const ShaderPropertySheet* sheet, ShaderPassContext& context,
                                      Shader* shader, const Pass* pass);

    ValuePair blend[kBlendPairCount];
    ValuePair depth[kDepthPairCount];
    ValuePair raster[kRasterPairCount];
    ValuePair stencil[kStencilPairCount];
    ValuePair stencilRef;
    int32_t lightMode = 0;
    int32_t gpuProgramId = -1;

    Program* GetProgram(int slot) const { return m_Programs[slot]; }
    bool IsMarkedUnsupported() const { return m_Unsupported; }
    bool UsesUndeclaredProperties() const { return m_UsesUndeclaredProperties; }
    const dynamic_array<int32_t>& GetStatePropertyIds() const { return m_StatePropertyIds; }
    const dynamic_array<ShaderKeywordSet>& GetUnsupportedKeywordSets() const { return m_UnsupportedKeywordSets; }
    const dynamic_array<PassDeviceStates>& GetDeviceStateEntries() const { return m_DeviceStates; }

private:
    /// The last keywords' variants and what binding them takes, kept while the variant
    /// generation stands; only a lookup without failures or substitution is kept.
    struct VariantMemo
    {
        uint64_t generation = 0;
        ShaderKeywordSet keywords;
        SubProgram* subPrograms[kShaderTypeCount] = {};
        GpuProgramStages stages;
        const ShaderChannelBindings* channels = nullptr;
    };

    void MarkFailedEverywhere(const ShaderKeywordSet& requested, const ShaderKeywordSet& matched);
    /// FindSubPrograms; true when the answer came from the variant caches alone.
    bool LookUpSubPrograms(Shader* shader, const Pass* pass, const ShaderPassContext& context,
                           SubProgram* outSubPrograms[kShaderTypeCount]);
    /// Brings m_Memo up to date for the context's keywords.
    void FindSubProgramsMemo(Shader* shader, const Pass* pass, const ShaderPassContext& context);
    void RefreshVariantMemo(Shader* shader, const Pass* pass, const ShaderPassContext& context);
    /// The entry for this application's key, the state key prepared first when it must be.
    const PassDeviceStates& FindDeviceStates(int32_t key, const ShaderPropertySheet* sheet,
                                             const ShaderPropertySheet* globalSheet);
    const PassDeviceStates& SearchDeviceStates(int32_t key);
    /// The key for this application, with device states made for it when missing.
    int32_t PrepareStateKey(int32_t key, const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet);

    VariantMemo m_Memo;
    size_t m_LastDeviceStates = 0; ///< where the last key was found; entries are only appended
    dynamic_array<PassDeviceStates> m_DeviceStates;
    Program* m_Programs[kShaderTypeCount] = {};
    dynamic_array<ShaderKeywordSet> m_UnsupportedKeywordSets;
    uint8_t m_Unsupported = 0;
    dynamic_array<int32_t> m_StatePropertyIds;
    uint8_t m_UsesUndeclaredProperties = 0;
};

/// MurmurHash2 of the properties' float values in list order; 0 for no IDs.
uint32_t ComputeStateKey(const dynamic_array<int32_t>& ids, const ShaderPropertySheet* sheet,
                         const ShaderPropertySheet* globalSheet);
} // namespace Lumeric
