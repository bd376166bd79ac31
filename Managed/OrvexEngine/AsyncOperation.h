#pragma once
// OrvexEngine.AsyncOperation: holds the address of its native operation in its first field.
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

void DeclareAsyncOperation(QuarnImage* image);
} // namespace OrvexEngine
