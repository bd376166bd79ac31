#pragma once
// OrvexEngine.Rendering.CommandBuffer: holds the address of its native record in its first field.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::Rendering
{
struct CommandBuffer : QuarnObject
{
    QuarnIntPtr m_Ptr; ///< the native record, null when none
};

void DeclareCommandBuffer(QuarnImage* image);
} // namespace OrvexEngine::Rendering
