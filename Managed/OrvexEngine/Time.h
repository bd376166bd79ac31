#pragma once
// OrvexEngine.Time: the frame, fixed-step and real-time clocks; every member static.
#include "Platform/Quarn/QuarnRegistration.h"
#include "Platform/Quarn/QuarnTypes.h"

namespace OrvexEngine
{
struct Time : QuarnObject
{
};

// Members whose bodies are internal calls, bound by name on first use.
float Time_get_time();
float Time_get_timeSinceLevelLoad();
float Time_get_deltaTime();
float Time_get_unscaledTime();
float Time_get_unscaledDeltaTime();
float Time_get_timeScale();
float Time_get_realtimeSinceStartup();

void DeclareTime(QuarnImage* image);
} // namespace OrvexEngine
