#include "Runtime/Animation/Kinevo/ControllerConstant.h"

namespace kinevo
{
void ConvertOldBlendTreeNode(BlendTreeNodeConstant& node, SafeBinaryReader& transfer)
{
    // Version 2 data with a node-level threshold array keeps it unread: only version 1 moves.
    if (!transfer.IsVersion(1))
        return;
    memory::Allocator* allocator = transfer.GetBlobAllocator();
    if (node.m_Blend1dData.IsNull())
    {
        if (!allocator)
            return;
        node.m_Blend1dData.Set(NewBlobRecord<Blend1dDataConstant>(*allocator));
        if (node.m_Blend1dData.IsNull())
            return;
    }
    Blend1dDataConstant& data = *node.m_Blend1dData;
    TransferOffsetPtrArray(transfer, data.m_ChildThresholdArray, data.m_ChildCount, "m_ChildThresholdArray");
}

void ConvertOldState(StateConstant& state, SafeBinaryReader& transfer, bool storedIndexArray)
{
    if (transfer.IsVersionAtMost(1))
        state.m_CycleOffset = 0;
    if (!transfer.IsVersionAtMost(2))
        return;
    memory::Allocator* allocator = transfer.GetBlobAllocator();
    uint32_t leafCount = 0;
    OffsetPtr<LeafInfoConstant> leaves;
    TransferOffsetPtrArray(transfer, leaves, leafCount, "m_LeafInfoArray");

    for (uint32_t t = 0; t < state.m_BlendTreeConstantCount; ++t)
    {
        const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
        if (!tree)
            continue;
        for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
        {
            BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
            if (!node)
                continue;
            const uint32_t stored = node->m_ClipID;
            for (uint32_t l = 0; l < leafCount; ++l)
            {
                const LeafInfoConstant& leaf = leaves[l];
                for (uint32_t i = 0; i < leaf.m_Count; ++i)
                    if (leaf.m_IDArray[i] == stored)
                        node->m_ClipID = leaf.m_IndexOffset + i;
            }
        }
    }

    // Old data promises one index per leaf info and stores none: give each its blend tree,
    // or -1 where there is none, so that readers of the count find real elements.
    if (!storedIndexArray && allocator)
    {
        ResizeOffsetPtrArray(state.m_BlendTreeConstantIndexArray, state.m_BlendTreeConstantIndexCount, leafCount,
                             *allocator);
        for (uint32_t i = 0; i < state.m_BlendTreeConstantIndexCount; ++i)
            state.m_BlendTreeConstantIndexArray[i] = i < state.m_BlendTreeConstantCount ? int32_t(i) : -1;
    }
}
} // namespace kinevo
