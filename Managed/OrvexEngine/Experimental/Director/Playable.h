#pragma once
// OrvexEngine.Experimental.Director.Playable: holds the address of its native record in its first field.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::Experimental::Director
{
struct Playable : QuarnObject
{
    QuarnIntPtr m_Ptr; ///< the native record, null when none
};

void DeclarePlayable(QuarnImage* image);
} // namespace OrvexEngine::Experimental::Director
