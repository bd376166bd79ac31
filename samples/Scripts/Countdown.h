#pragma once
// Countdown: a script whose Tick coroutine is an enumerator written as the compiler writes
// one, a state machine class nested in the script: each MoveNext resumes at its state.
#include <cstdint>

#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace samples
{
struct Countdown : OrvexEngine::MonoBehaviour
{
    int32_t from;
    int32_t ticks; ///< how many steps the coroutines ran
};

/// "<Tick>c__Iterator0": yields from, from - 1, ..., 1 (boxed), then ends.
struct CountdownIterator : QuarnObject
{
    QuarnObject* current;
    Countdown* owner;
    int32_t state; ///< 0 before the start, 1 inside the loop, -1 finished or disposed
    int32_t remaining;
};
} // namespace samples

void DeclareCountdown(QuarnImage* image);
