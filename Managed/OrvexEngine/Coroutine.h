#pragma once
// OrvexEngine.Coroutine: a running coroutine: its first field points at the native record.
#include <cstdint>

#include "Managed/OrvexEngine/YieldInstruction.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Coroutine : YieldInstruction
{
    QuarnIntPtr m_Ptr; ///< the native record, null when none
};

void DeclareCoroutine(QuarnImage* image);
} // namespace OrvexEngine
