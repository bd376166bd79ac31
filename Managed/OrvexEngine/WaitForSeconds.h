#pragma once
// OrvexEngine.WaitForSeconds
#include <cstdint>

#include "Managed/OrvexEngine/YieldInstruction.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct WaitForSeconds : YieldInstruction
{
    float m_Seconds; ///< the wait, read by the coroutine scheduler
};

void DeclareWaitForSeconds(QuarnImage* image);
} // namespace OrvexEngine
