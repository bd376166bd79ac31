#include "Runtime/Animation/Kinevo/BlendTree.h"

#include "Runtime/Animation/Kinevo/ControllerConstant.h"

namespace kinevo
{
BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator)
{
    return NewBlobRecord<BlendTreeInput>(allocator);
}

void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator)
{
    FreeBlobPiece(input, allocator);
}

BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, memory::Allocator& allocator)
{
    BlendTreeOutput* output = NewBlobRecord<BlendTreeOutput>(allocator);
    if (!output)
        return nullptr;
    output->m_Leaves = NewBlobArray<BlendTreeLeaf>(leafCapacity, allocator);
    output->m_LeafCapacity = output->m_Leaves ? leafCapacity : 0;
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator)
{
    if (!output)
        return;
    FreeBlobPiece(output->m_Leaves, allocator);
    allocator.Deallocate(output);
}

BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, memory::Allocator& allocator)
{
    BlendTreeWorkspace* workspace = NewBlobRecord<BlendTreeWorkspace>(allocator);
    if (!workspace || nodeCount == 0)
        return workspace;
    workspace->m_NodeWeights = NewBlobArray<float>(nodeCount, allocator);
    workspace->m_ChildWeights = NewBlobArray<float>(nodeCount, allocator);
    workspace->m_NeighborIndices = NewBlobArray<int32_t>(nodeCount, allocator);
    workspace->m_ChildVectors =
        static_cast<Vector2f*>(allocator.Allocate(size_t(nodeCount) * sizeof(Vector2f), alignof(Vector2f)));
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator)
{
    if (!workspace)
        return;
    FreeBlobPiece(workspace->m_NodeWeights, allocator);
    FreeBlobPiece(workspace->m_ChildWeights, allocator);
    FreeBlobPiece(workspace->m_NeighborIndices, allocator);
    FreeBlobPiece(workspace->m_ChildVectors, allocator);
    allocator.Deallocate(workspace);
}

const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexCount)
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
    if (index < 0 || uint32_t(index) >= state.m_BlendTreeConstantCount)
        return nullptr;
    return state.m_BlendTreeConstantArray[size_t(index)].Get();
}
} // namespace kinevo
