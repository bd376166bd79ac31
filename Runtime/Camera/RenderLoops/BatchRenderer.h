#pragma once
// The batch renderer every loop and pass draws through: consecutive draws under the same
// applied pass and renderer kind are collected and drawn in one call by renderers that can
// batch; the per-object shader values the loop sets between draws wait in its property
// sheet until the next draw. Also the two per-draw device setters the loops share: the LOD
// fade with its keywords, and the sign of the world transform.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class BaseRenderer;
class GfxDevice;
class RenderNodeQueue;
class ShaderChannelBindings;
struct ShaderPassContext;
struct VisibleNode;

/// One pending draw.
struct BatchInstance
{
    Matrix4x4f worldMatrix;
    BaseRenderer* renderer;
    int32_t nodeIndex; ///< -1 for a draw added from a renderer directly
    int32_t subsetIndex;
    int32_t transformType;
};

/// What `BaseRenderer::RenderBatch` receives as its batch.
struct BatchDescription
{
    const BatchInstance* instances;
    int count;
    bool dynamicBatching;
};

class BatchRenderer : public ShaderPropertySheet
{
public:
    static constexpr int kReservedInstances = 128;

    explicit BatchRenderer(MemLabelIdentifier label = kMemTempAlloc);
    ~BatchRenderer() override = default;

    void Add(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex, const ShaderChannelBindings* channels);
    /// Nothing without bound render nodes.
    void AddCustom(int nodeIndex, int subsetIndex, const ShaderChannelBindings* channels);
    /// Draws at once, never batched.
    void RenderSingle(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex,
                      const ShaderChannelBindings* channels);
    void RenderCustom(int nodeIndex, int subsetIndex, const ShaderChannelBindings* channels);
    /// Draws the pending instances; the current channels and kind stay.
    void Flush();
    /// The sheet's values to the device; the sheet is emptied.
    void ApplyPendingProperties();
    bool HasPendingProperties() const { return GetPropertyCount() > 0; }
    bool HasPendingInstances() const { return !m_Instances.empty(); }

    void SetRenderNodes(RenderNodeQueue* queue) { m_RenderNodes = queue; }
    const ShaderChannelBindings* GetCurrentChannels() const { return m_CurrentChannels; }
    int GetCurrentKind() const { return m_CurrentKind; }

private:
    /// Flushes on a change of channels or kind, or for a draw that cannot batch.
    void BeginDraw(const ShaderChannelBindings* channels, int kind, bool batchable);
    void DrawNode(int nodeIndex, int subsetIndex, const ShaderChannelBindings& channels);

    dynamic_array<BatchInstance> m_Instances;
    dynamic_array<int> m_NodeIndices; ///< a batched run's node indices, reused from flush to flush
    const ShaderChannelBindings* m_CurrentChannels = nullptr;
    int32_t m_CurrentKind = 0;
    bool m_DynamicBatching = true;
    RenderNodeQueue* m_RenderNodes = nullptr;
};

/// |fade| to the device; keyword bits 29 ("LOD_FADE_PERCENTAGE", fade < 0) and 30
/// ("LOD_FADE_CROSSFADE", fade > 0) of the context's first keyword word.
void SetLODFade(GfxDevice& device, ShaderPassContext& context, float fade);
/// The slot of a built-in vector in the device's value block, by its name.
int BuiltinVectorIndex(const char* name);
/// w of "orvex_WorldTransformParams": -1 for odd negative scale, else 1.
void SetWorldTransformSign(GfxDevice& device, bool oddNegativeScale);
