#pragma once
// OrvexEngine.FloatLimits: the engine API's float-limit statics, set by their class
// constructor; Mathf reads them for its Epsilon.
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct FloatLimits : QuarnObject
{
};

struct FloatLimitsStatics
{
    volatile float FloatMinNormal;   ///< bit pattern 0x00800000
    volatile float FloatMinDenormal; ///< bit pattern 0x00000001
    volatile bool IsFlushToZeroEnabled;
};

/// The statics after the class constructor has run.
FloatLimitsStatics* FloatLimits_Statics();

void DeclareFloatLimits(QuarnImage* image);
} // namespace OrvexEngine
