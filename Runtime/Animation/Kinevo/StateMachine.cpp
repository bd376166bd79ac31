#include "Runtime/Animation/Kinevo/StateMachine.h"

namespace kinevo
{
uint32_t GetLargestBlendTreeNodeCount(const StateMachineConstant& stateMachine)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < stateMachine.m_StateConstantCount; ++s)
    {
        const StateConstant* state = stateMachine.m_StateConstantArray[s].Get();
        if (!state)
            continue;
        for (uint32_t k = 0; k < stateMachine.m_MotionSetCount; ++k)
            if (const BlendTreeConstant* tree = GetStateBlendTree(*state, k))
                largest = tree->m_NodeCount > largest ? tree->m_NodeCount : largest;
    }
    return largest;
}

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& stateMachine, memory::Allocator& allocator)
{
    StateMachineMemory* memory = NewBlobRecord<StateMachineMemory>(allocator);
    if (!memory)
        return nullptr;
    ResizeOffsetPtrArray(memory->m_MotionSetAutoWeightArray, memory->m_MotionSetCount, stateMachine.m_MotionSetCount,
                         allocator);
    memory->m_CurrentStateIndex = stateMachine.m_DefaultState;
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator)
{
    if (!memory)
        return;
    FreeBlobPiece(memory->m_MotionSetAutoWeightArray.Get(), allocator);
    allocator.Deallocate(memory);
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& stateMachine, uint32_t leafCapacity,
                                                   memory::Allocator& allocator)
{
    StateMachineWorkspace* workspace = NewBlobRecord<StateMachineWorkspace>(allocator);
    if (!workspace)
        return nullptr;
    MotionSetWorkspace* sets = NewBlobRecord<MotionSetWorkspace>(allocator);
    workspace->m_MotionSetWorkspace = sets;
    if (!sets)
        return workspace;
    const uint32_t count = stateMachine.m_MotionSetCount;
    const uint32_t nodes = GetLargestBlendTreeNodeCount(stateMachine);
    sets->m_BlendTreeInputs = NewBlobArray<BlendTreeInput*>(count, allocator);
    sets->m_BlendTreeOutputs = NewBlobArray<BlendTreeOutput*>(count, allocator);
    sets->m_BlendTreeWorkspaces = NewBlobArray<BlendTreeWorkspace*>(count, allocator);
    if (!sets->m_BlendTreeInputs || !sets->m_BlendTreeOutputs || !sets->m_BlendTreeWorkspaces)
        return workspace;
    sets->m_MotionSetCount = count;
    for (uint32_t k = 0; k < count; ++k)
    {
        sets->m_BlendTreeInputs[k] = CreateBlendTreeInput(allocator);
        sets->m_BlendTreeOutputs[k] = CreateBlendTreeOutput(leafCapacity, allocator);
        sets->m_BlendTreeWorkspaces[k] = CreateBlendTreeWorkspace(nodes, allocator);
    }
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator)
{
    if (!workspace)
        return;
    if (MotionSetWorkspace* sets = workspace->m_MotionSetWorkspace)
    {
        for (uint32_t k = 0; k < sets->m_MotionSetCount; ++k)
        {
            DestroyBlendTreeInput(sets->m_BlendTreeInputs[k], allocator);
            DestroyBlendTreeOutput(sets->m_BlendTreeOutputs[k], allocator);
            DestroyBlendTreeWorkspace(sets->m_BlendTreeWorkspaces[k], allocator);
        }
        FreeBlobPiece(sets->m_BlendTreeInputs, allocator);
        FreeBlobPiece(sets->m_BlendTreeOutputs, allocator);
        FreeBlobPiece(sets->m_BlendTreeWorkspaces, allocator);
        allocator.Deallocate(sets);
    }
    allocator.Deallocate(workspace);
}

StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant&, uint32_t, memory::Allocator& allocator)
{
    return NewBlobRecord<StateMachineOutput>(allocator);
}

void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator)
{
    FreeBlobPiece(output, allocator);
}
} // namespace kinevo
