#pragma once
// One frame of a state machine: which state plays, when a transition starts, how far it has
// come, which transitions may interrupt it, how goto requests enter and when it completes.
#include "Runtime/Animation/Kinevo/StateMachine.h"

namespace kinevo
{
/// Stored constants are not trusted: a machine without states only clears its auto weights,
/// state indices outside the machine count as its first state.
void EvaluateStateMachine(const StateMachineConstant& stateMachine, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace);
} // namespace kinevo
