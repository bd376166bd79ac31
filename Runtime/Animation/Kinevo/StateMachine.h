#pragma once
// The per-state-machine runtime records that the controller creates with its memory and
// workspace: the state machine's memory, its output to the controller playable and its
// workspace of blend-tree scratch, one entry per motion set.
#include <cstdint>

#include "Runtime/Animation/Kinevo/BlendTree.h"
#include "Runtime/Animation/Kinevo/ControllerMemory.h"

class Playable;

namespace kinevo
{
/// Behaviour-message mask meaning no message.
constexpr int32_t kNoStateMessage = 128;

struct StateMachineOutput
{
    bool m_IKOnFeet = false;
    int32_t m_CurrentStateMessages = kNoStateMessage;
    int32_t m_NextStateMessages = kNoStateMessage;
    /// One two-input mixer per motion set (current state, next state); set by the controller
    /// playable.
    Playable** m_MotionSetPlayables = nullptr;
    bool m_Interrupted = false;
};

/// Per motion set a blend-tree input, output and workspace.
struct MotionSetWorkspace
{
    BlendTreeInput** m_BlendTreeInputs = nullptr;
    BlendTreeOutput** m_BlendTreeOutputs = nullptr;
    BlendTreeWorkspace** m_BlendTreeWorkspaces = nullptr;
    uint32_t m_MotionSetCount = 0;
};

struct StateMachineWorkspace
{
    MotionSetWorkspace* m_MotionSetWorkspace = nullptr;
    const ValueArrayConstant* m_Values = nullptr; ///< set by the controller playable
    bool* m_TriggerResetFlags = nullptr;          ///< the controller workspace's, set by the playable
};

/// The largest node count of the blend trees of all states over all motion sets; 0 without trees.
uint32_t GetLargestBlendTreeNodeCount(const StateMachineConstant& stateMachine);

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& stateMachine, memory::Allocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator);
/// Blend-tree outputs hold leafCapacity leaves, workspaces the state machine's largest tree.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& stateMachine, uint32_t leafCapacity,
                                                   memory::Allocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator);
/// The count is not used: the output has no arrays of its own.
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& stateMachine, uint32_t count,
                                             memory::Allocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator);
} // namespace kinevo
