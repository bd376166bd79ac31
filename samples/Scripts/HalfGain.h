#pragma once
// HalfGain: an audio filter that halves every sample of the block it is handed.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct HalfGain : OrvexEngine::MonoBehaviour
{
};

void DeclareHalfGain(QuarnImage* image);
