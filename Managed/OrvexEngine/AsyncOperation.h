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

void DeclareAsyncOperation(QuarnImage* image);
} // namespace OrvexEngine
