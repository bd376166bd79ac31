#pragma once
// SampleLogger: a script that reports its first frame and every update in the log.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct SampleLogger : OrvexEngine::MonoBehaviour
{
};

void DeclareSampleLogger(QuarnImage* image);
