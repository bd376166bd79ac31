/*
 * Builds and frees the three records that a playing controller works with, sizing their arrays
 * from a ControllerConstant. Each create function makes the outer record first, returns null when
 * that fails, and then hangs arrays and per-state-machine records from it. Each destroy function
 * accepts null, frees what hangs from the record and then the record itself, so it has to be given
 * the allocator used for creation. The state machine counts kept in the records, not those of the
 * constant, drive the loops over per-state-machine entries.
 */
#include "Runtime/Animation/Kinevo/ControllerMemory.h"

#include "Runtime/Animation/Kinevo/StateMachine.h"
#include "Runtime/Serialize/FieldRenameTable.h"

namespace kinevo
{
namespace
{
// The bound is tested before the array is read, so an index at or past the count gives null, and
// callers skip that state machine.
const StateMachineConstant* StateMachineAt(const ControllerConstant& controller, uint32_t i)
{
    return i < controller.m_StateMachineCount ? controller.m_StateMachineArray[i].Get() : nullptr;
}

// Adds one for each bool or trigger entry, since a true comparison counts as 1: a table of float,
// bool, trigger gives 2. The pointer is tested in the loop condition, so a null table gives 0.
uint32_t CountBoolParameters(const ValueArrayConstant* values)
{
    uint32_t count = 0;
    for (uint32_t i = 0; values && i < values->m_ValueArrayCount; ++i)
        count += values->m_ValueArray[i].m_Type == kBoolType || values->m_ValueArray[i].m_Type == kTriggerType;
    return count;
}
} // namespace

ControllerMemory* CreateControllerMemory(const ControllerConstant& controller, memory::Allocator& allocator)
{
    ControllerMemory* memory = NewBlobRecord<ControllerMemory>(allocator);
    if (!memory)
        return nullptr;
    ResizeOffsetPtrArray(memory->m_StateMachineMemory, memory->m_StateMachineCount, controller.m_StateMachineCount,
                         allocator);
    ResizeOffsetPtrArray(memory->m_LayerWeights, memory->m_LayerCount, controller.m_LayerCount, allocator);

    // A controller without a parameter table has no parameters.
    const ValueArrayConstant empty;
    // The value array is shaped by the parameter table first, because CopyValueArray needs a
    // destination to write the defaults into.
    memory->m_Values.Set(CreateValueArray(controller.m_Values.IsNull() ? empty : *controller.m_Values, allocator));
    if (ValueArray* values = memory->m_Values.Get(); values && !controller.m_DefaultValues.IsNull())
        CopyValueArray(*controller.m_DefaultValues, *values);

    for (uint32_t i = 0; i < memory->m_LayerCount; ++i)
    {
        const LayerConstant* layer = controller.m_LayerArray[i].Get();
        // A layer with no constant gets weight 0 instead of a default weight.
        memory->m_LayerWeights[i] = layer ? layer->m_DefaultWeight : 0.0f;
    }
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
        if (const StateMachineConstant* stateMachine = StateMachineAt(controller, i))
            memory->m_StateMachineMemory[i].Set(CreateStateMachineMemory(*stateMachine, allocator));
    return memory;
}

void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator)
{
    if (!memory)
        return;
    // The counts and pointers used here live inside the record, which is why it is deallocated
    // last. The state machine memories go before the array that points to them for the same
    // reason.
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
        DestroyStateMachineMemory(memory->m_StateMachineMemory[i].Get(), allocator);
    DestroyValueArray(memory->m_Values.Get(), allocator);
    FreeBlobPiece(memory->m_LayerWeights.Get(), allocator);
    FreeBlobPiece(memory->m_StateMachineMemory.Get(), allocator);
    allocator.Deallocate(memory);
}

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& controller, memory::Allocator& allocator)
{
    ControllerWorkspace* workspace = NewBlobRecord<ControllerWorkspace>(allocator);
    if (!workspace)
        return nullptr;
    const uint32_t count = controller.m_StateMachineCount;
    workspace->m_StateMachineWorkspace = NewBlobArray<StateMachineWorkspace*>(count, allocator);
    workspace->m_StateMachineOutput = NewBlobArray<StateMachineOutput*>(count, allocator);
    // The count stays 0 unless both pointer arrays exist, so neither the loop below nor the one in
    // DestroyControllerWorkspace indexes a null array.
    if (workspace->m_StateMachineWorkspace && workspace->m_StateMachineOutput)
        workspace->m_StateMachineCount = count;

    // One weight buffer serves the whole workspace, so it takes the largest motion-set count:
    // state machines with 2, 5 and 3 sets give 5 floats.
    uint32_t motionSets = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (const StateMachineConstant* stateMachine = StateMachineAt(controller, i))
            motionSets = stateMachine->m_MotionSetCount > motionSets ? stateMachine->m_MotionSetCount : motionSets;
    workspace->m_MotionSetWeights = NewBlobArray<float>(motionSets, allocator);

    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        const StateMachineConstant* stateMachine = StateMachineAt(controller, i);
        if (!stateMachine)
            continue;
        // Output and workspace are both created from this one node count, so the two agree on the
        // largest blend tree of the state machine.
        const uint32_t nodes = GetLargestBlendTreeNodeCount(*stateMachine);
        workspace->m_StateMachineOutput[i] = CreateStateMachineOutput(*stateMachine, nodes, allocator);
        workspace->m_StateMachineWorkspace[i] = CreateStateMachineWorkspace(*stateMachine, nodes, allocator);
    }
    workspace->m_TriggerResetFlags =
        NewBlobArray<bool>(CountBoolParameters(controller.m_Values.Get()), allocator);
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator)
{
    if (!workspace)
        return;
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        DestroyStateMachineOutput(workspace->m_StateMachineOutput[i], allocator);
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspace[i], allocator);
    }
    FreeBlobPiece(workspace->m_MotionSetWeights, allocator);
    FreeBlobPiece(workspace->m_TriggerResetFlags, allocator);
    FreeBlobPiece(workspace->m_StateMachineOutput, allocator);
    FreeBlobPiece(workspace->m_StateMachineWorkspace, allocator);
    allocator.Deallocate(workspace);
}

ControllerInput* CreateControllerInput(const ControllerConstant& controller, memory::Allocator& allocator)
{
    ControllerInput* input = NewBlobRecord<ControllerInput>(allocator);
    if (input)
        input->m_GotoStateRequests = NewBlobArray<GotoStateRequest>(controller.m_LayerCount, allocator);
    return input;
}

void DestroyControllerInput(ControllerInput* input, memory::Allocator& allocator)
{
    if (!input)
        return;
    FreeBlobPiece(input->m_GotoStateRequests, allocator);
    allocator.Deallocate(input);
}

void RegisterControllerConstantRenames()
{
    // The count and the array are renamed as a pair, since the array's length comes from the
    // count.
    RegisterFieldRename("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterFieldRename("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
}
} // namespace kinevo
