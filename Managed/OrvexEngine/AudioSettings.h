#pragma once
// OrvexEngine.AudioSettings
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AudioSettings : QuarnObject
{
};

void DeclareAudioSettings(QuarnImage* image);
} // namespace OrvexEngine
