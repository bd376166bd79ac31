#pragma once
// What changes from frame to frame while a controller plays: per state machine its states and
// transition progress, the layer weights and the parameter values (ControllerMemory, which
// also writes itself as one relocatable blob); the scratch reused every update
// (ControllerWorkspace); and the speed and goto requests handed in (ControllerInput).
#include <cstdint>

#include "Runtime/Animation/Kinevo/ControllerConstant.h"
#include "Runtime/Animation/Kinevo/ValueArray.h"

namespace kinevo
{
struct StateMachineWorkspace;
struct StateMachineOutput;

constexpr uint32_t kNoTransition = 0xFFFFFFFFu;

/// One state machine's current, next and exit state and its transition progress.
struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    uint32_t m_TransitionIndex = kNoTransition;
    uint32_t m_TransitionSourceStateIndex = kNoTransition;
    uint32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0;
    float m_NextStatePreviousTime = 0;
    float m_CurrentStateDuration = 0;
    float m_NextStateDuration = 0;
    float m_ExitStateDuration = 0;
    float m_CurrentStateSpeedModifier = 0;
    float m_NextStateSpeedModifier = 0;
    float m_ExitStateSpeedModifier = 0;
    float m_TransitionStartTime = 0;
    float m_TransitionTime = 0;
    float m_TransitionDuration = 0;
    float m_TransitionOffset = 0;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    /// Set when a transition completes, so the next evaluation promotes the next state's
    /// playables; never stored.
    bool m_TransitionCompleted = false;

    static const char* GetTypeString() { return "StateMachineMemory"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrArray(transfer, m_MotionSetAutoWeightArray, m_MotionSetCount, "m_MotionSetAutoWeightArray");
        transfer.Transfer(m_CurrentStateIndex, "m_CurrentStateIndex");
        transfer.Transfer(m_NextStateIndex, "m_NextStateIndex");
        transfer.Transfer(m_ExitStateIndex, "m_ExitStateIndex");
        transfer.Transfer(m_TransitionIndex, "m_TransitionIndex");
        transfer.Transfer(m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
        transfer.Transfer(m_TransitionType, "m_TransitionType");
        transfer.Transfer(m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
        transfer.Transfer(m_NextStatePreviousTime, "m_NextStatePreviousTime");
        transfer.Transfer(m_CurrentStateDuration, "m_CurrentStateDuration");
        transfer.Transfer(m_NextStateDuration, "m_NextStateDuration");
        transfer.Transfer(m_ExitStateDuration, "m_ExitStateDuration");
        transfer.Transfer(m_CurrentStateSpeedModifier, "m_CurrentStateSpeedModifier");
        transfer.Transfer(m_NextStateSpeedModifier, "m_NextStateSpeedModifier");
        transfer.Transfer(m_ExitStateSpeedModifier, "m_ExitStateSpeedModifier");
        transfer.Transfer(m_TransitionStartTime, "m_TransitionStartTime");
        transfer.Transfer(m_TransitionTime, "m_TransitionTime");
        transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(m_InInterruptedTransition, "m_InInterruptedTransition");
        transfer.Transfer(m_InTransition, "m_InTransition");
        transfer.Transfer(m_InDynamicTransition, "m_InDynamicTransition");
        transfer.Transfer(m_ActiveGotoState, "m_ActiveGotoState");
        transfer.Transfer(m_FixedTransition, "m_FixedTransition");
        transfer.Align();
    }
};
static_assert(sizeof(StateMachineMemory) == 96 && offsetof(StateMachineMemory, m_CurrentStateIndex) == 16 &&
                  offsetof(StateMachineMemory, m_CurrentStatePreviousTime) == 40 &&
                  offsetof(StateMachineMemory, m_InInterruptedTransition) == 88 &&
                  offsetof(StateMachineMemory, m_TransitionCompleted) == 93,
              "StateMachineMemory layout");

/// A play or cross-fade request of one layer; the state ID matches a state's full path,
/// path or name ID.
struct GotoStateRequest
{
    uint32_t m_StateID = 0;
    float m_NormalizedTime = 0;
    float m_TransitionDuration = 0;
    float m_TransitionTime = 0;
    float m_TimeOffset = 0;
    bool m_FixedDuration = false;
};
static_assert(sizeof(GotoStateRequest) == 24 && alignof(GotoStateRequest) == 4, "GotoStateRequest layout");

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    uint32_t m_FirstEval = 0;
    bool m_InPlayback = false;

    static const char* GetTypeString() { return "ControllerMemory"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrRecordArray(transfer, m_StateMachineMemory, m_StateMachineCount, "m_StateMachineMemory");
        TransferOffsetPtrArray(transfer, m_LayerWeights, m_LayerCount, "m_LayerWeights");
        TransferOffsetPtrRecord(transfer, m_Values, "m_Values");
        transfer.Transfer(m_FirstEval, "m_FirstEval");
        transfer.Transfer(m_InPlayback, "m_InPlayback");
        transfer.Align();
    }
};
static_assert(sizeof(ControllerMemory) == 48 && offsetof(ControllerMemory, m_LayerCount) == 16 &&
                  offsetof(ControllerMemory, m_Values) == 32 && offsetof(ControllerMemory, m_InPlayback) == 44,
              "ControllerMemory layout");

struct ControllerWorkspace
{
    StateMachineWorkspace** m_StateMachineWorkspace = nullptr;
    StateMachineOutput** m_StateMachineOutput = nullptr;
    /// One per bool or trigger parameter; a state machine sets one when it consumes a trigger.
    bool* m_TriggerResetFlags = nullptr;
    uint32_t m_StateMachineCount = 0;
    /// As many as the largest motion-set count of the state machines.
    float* m_MotionSetWeights = nullptr;
    bool m_IKOnFeet = false;
};

struct ControllerInput
{
    float m_Speed = 1;
    GotoStateRequest* m_GotoStateRequests = nullptr; ///< one per layer
};

/// Parameters at their defaults, layer weights at each layer's default weight, every state
/// machine in its default state.
ControllerMemory* CreateControllerMemory(const ControllerConstant& controller, memory::Allocator& allocator);
/// For memory made by CreateControllerMemory; a compacted blob is freed as one block.
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& controller, memory::Allocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator);
ControllerInput* CreateControllerInput(const ControllerConstant& controller, memory::Allocator& allocator);
void DestroyControllerInput(ControllerInput* input, memory::Allocator& allocator);

/// The controller constant's former field names; run once by the animator's class set-up.
void RegisterControllerConstantRenames();
} // namespace kinevo
