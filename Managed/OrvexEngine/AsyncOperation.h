#pragma once
// OrvexEngine.AsyncOperation: holds the address of its native operation in its first field
// and one reference to it, dropped by its finaliser.
#include <cstdint>

#include "Managed/OrvexEngine/YieldInstruction.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AsyncOperation : YieldInstruction
{
    QuarnIntPtr m_Ptr; ///< the native record, null when none
};

// Members whose bodies are internal calls, bound by name on first use.
bool AsyncOperation_get_isDone(AsyncOperation* self);
float AsyncOperation_get_progress(AsyncOperation* self);
int32_t AsyncOperation_get_priority(AsyncOperation* self);
/// A negative priority is logged and taken as 0, before the operation is looked at.
void AsyncOperation_set_priority(AsyncOperation* self, int32_t value);
bool AsyncOperation_get_allowSceneActivation(AsyncOperation* self);
void AsyncOperation_set_allowSceneActivation(AsyncOperation* self, bool value);

void DeclareAsyncOperation(QuarnImage* image);
} // namespace OrvexEngine
