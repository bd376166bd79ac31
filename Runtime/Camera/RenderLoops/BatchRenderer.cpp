/*
 * Collects consecutive draws that share a channel set and renderer kind into one pending run, then
 * submits that run in a single call. Add and AddCustom pass through BeginDraw, which ends the run
 * when the state changes or a draw cannot batch; such a draw is issued at once. Flush picks the
 * single or batched path by the run's length and by whether its first instance came from a render
 * node. A run stays pending until a later draw or the caller flushes it, so it is drawn under the
 * device state of that moment.
 */
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"

#include <cmath>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/ObjectLightmaps.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// Every pass of this system's devices may batch: the channel record carries no flag that
// could forbid it.
bool PassAllowsBatching(const ShaderChannelBindings* channels) { return channels != nullptr; }
} // namespace

BatchRenderer::BatchRenderer(MemLabelIdentifier label)
    : ShaderPropertySheet(label), m_Instances(label), m_NodeIndices(label)
{
    m_Instances.reserve(kReservedInstances);
    m_NodeIndices.reserve(kReservedInstances);
}

void BatchRenderer::ApplyPendingProperties()
{
    // The upload must precede Clear, which empties the sheet so that the next draw does not send
    // the same values again.
    GetGfxDevice().SetShaderPropertiesCopied(*this);
    Clear(true);
}

void BatchRenderer::BeginDraw(const ShaderChannelBindings* channels, int kind, bool batchable)
{
    if (HasPendingProperties())
        ApplyPendingProperties();
    if (channels != m_CurrentChannels || kind != m_CurrentKind || !batchable)
    {
        // Must run before the two assignments, because Flush draws the old run with
        // m_CurrentChannels.
        Flush();
        m_CurrentChannels = channels;
        m_CurrentKind = kind;
    }
}

void BatchRenderer::Add(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex,
                        const ShaderChannelBindings* channels)
{
    // Null channels make a draw unbatchable, so whenever m_Instances is not empty
    // m_CurrentChannels is non-null and Flush may dereference it.
    const bool batchable = PassAllowsBatching(channels) && renderer.CanBatch();
    BeginDraw(channels, renderer.GetRendererType(), batchable);
    if (!batchable)
    {
        ApplyWorldMatrixAndType(node.worldMatrix, TransformType(node.transformType));
        if (channels)
            renderer.Render(subsetIndex, *channels);
        return;
    }
    m_Instances.push_back(BatchInstance{node.worldMatrix, &renderer, -1, subsetIndex, int32_t(node.transformType)});
}

void BatchRenderer::AddCustom(int nodeIndex, int subsetIndex, const ShaderChannelBindings* channels)
{
    // Returning before BeginDraw leaves both the waiting property values and the pending run
    // untouched.
    if (!m_RenderNodes)
        return;
    RenderNode& node = m_RenderNodes->GetNode(nodeIndex);
    const bool batchable = PassAllowsBatching(channels) && (node.flags & RenderNode::kCanBatch);
    BeginDraw(channels, node.rendererKind, batchable);
    if (!batchable)
    {
        if (channels)
            DrawNode(nodeIndex, subsetIndex, *channels);
        return;
    }
    m_Instances.push_back(
        BatchInstance{node.worldMatrix, node.renderer, nodeIndex, subsetIndex, int32_t(node.transformType)});
}

void BatchRenderer::RenderSingle(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex,
                                 const ShaderChannelBindings* channels)
{
    // Done even when there are no channels to draw with, so that values set for this draw do not
    // reach the next one.
    if (HasPendingProperties())
        ApplyPendingProperties();
    if (!channels)
        return;
    ApplyWorldMatrixAndType(node.worldMatrix, TransformType(node.transformType));
    renderer.Render(subsetIndex, *channels);
}

void BatchRenderer::RenderCustom(int nodeIndex, int subsetIndex, const ShaderChannelBindings* channels)
{
    if (!m_RenderNodes)
        return;
    if (HasPendingProperties())
        ApplyPendingProperties();
    if (channels)
        DrawNode(nodeIndex, subsetIndex, *channels);
}

// Needs m_RenderNodes to be set. The node's own singleDraw callback wins over its renderer; a node
// with neither only changes the world matrix.
void BatchRenderer::DrawNode(int nodeIndex, int subsetIndex, const ShaderChannelBindings& channels)
{
    RenderNode& node = m_RenderNodes->GetNode(nodeIndex);
    ApplyWorldMatrixAndType(node.worldMatrix, node.transformType);
    if (node.singleDraw)
        node.singleDraw(*m_RenderNodes, nodeIndex, channels, subsetIndex);
    else if (node.renderer)
        node.renderer->Render(subsetIndex, channels);
}

void BatchRenderer::Flush()
{
    if (m_Instances.empty())
        return;
    const BatchInstance& first = m_Instances[0];
    if (m_Instances.size() == 1)
    {
        if (first.nodeIndex < 0)
        {
            ApplyWorldMatrixAndType(first.worldMatrix, TransformType(first.transformType));
            first.renderer->Render(first.subsetIndex, *m_CurrentChannels);
        }
        else
        {
            // The queue bound when this draw was added must still be bound here, since DrawNode
            // reads it unchecked.
            DrawNode(first.nodeIndex, first.subsetIndex, *m_CurrentChannels);
        }
    }
    else
    {
        const BatchDescription batch{m_Instances.data(), int(m_Instances.size()), m_DynamicBatching};
        RenderNode* node = first.nodeIndex >= 0 && m_RenderNodes ? &m_RenderNodes->GetNode(first.nodeIndex) : nullptr;
        if (node && (node->batchDraw || node->renderer))
        {
            dynamic_array<int>& indices = m_NodeIndices;
            indices.resize_uninitialized(0);
            for (const BatchInstance& instance : m_Instances)
                indices.push_back(instance.nodeIndex);
            // Nodes without a batched-draw callback (sprites, lines) are drawn by their renderer.
            if (node->batchDraw)
                node->batchDraw(*m_RenderNodes, indices.data(), int(indices.size()), *m_CurrentChannels);
            else
                node->renderer->RenderMultiple(*m_RenderNodes, indices.data(), int(indices.size()), *m_CurrentChannels);
        }
        else
        {
            first.renderer->RenderBatch(&batch, batch.count, m_CurrentChannels);
        }
    }
    // Emptied only after drawing, because both first and batch point into this array.
    m_Instances.resize_uninitialized(0);
}

void SetLODFade(GfxDevice& device, ShaderPassContext& context, float fade)
{
    device.SetLODFade(std::fabs(fade));
    constexpr uint64_t kPercentage = uint64_t(1) << 29, kCrossFade = uint64_t(1) << 30;
    // Clearing both bits first means at most one is ever set: 0.25 sets bit 30, -0.25 sets bit 29,
    // and 0 leaves neither.
    uint64_t word = context.keywords.GetWord(0) & ~(kPercentage | kCrossFade);
    if (fade > 0.0f)
        word |= kCrossFade;
    else if (fade < 0.0f)
        word |= kPercentage;
    context.keywords.SetWord(0, word);
}

int BuiltinVectorIndex(const char* name)
{
    // Nothing checks that the name is a built-in one; another name would yield an unrelated slot.
    return int(uint32_t(FastPropertyName(name).index) & kBuiltinIndexMask);
}

void SetWorldTransformSign(GfxDevice& device, bool oddNegativeScale)
{
    static const int s_Index = BuiltinVectorIndex("orvex_WorldTransformParams");
    // Only w is written; x, y and z keep their values.
    device.GetBuiltinParamValues().GetWritableVectorParam(s_Index).w = oddNegativeScale ? -1.0f : 1.0f;
}
