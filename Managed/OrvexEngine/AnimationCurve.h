#pragma once
// OrvexEngine.AnimationCurve: holds the address of its native record in its first field.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AnimationCurve : QuarnObject
{
    QuarnIntPtr m_Ptr; ///< the native record, null when none
};

void DeclareAnimationCurve(QuarnImage* image);
} // namespace OrvexEngine
