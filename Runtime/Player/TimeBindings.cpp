/*
 * Gives script properties the time manager's values as plain floats. Each getter looks the manager
 * up again on every call, so none of them holds a pointer that could outlive it.
 */
#include "Runtime/Player/InputBindings.h"
#include "Runtime/Player/TimeManager.h"

// Without a time manager (no managers loaded yet) the clocks read 0 and the scale 1.
float Time_Get_Custom_PropTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    // Narrowing to float costs precision as time grows: from 262144 seconds on, neighbouring
    // floats are 1/32 of a second apart.
    return time ? float(time->GetCurTime()) : 0.0f;
}

float Time_Get_Custom_PropTimeSinceLevelLoad()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
}

float Time_Get_Custom_PropDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetDeltaTime() : 0.0f;
}

float Time_Get_Custom_PropUnscaledTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? float(time->GetUnscaledTime()) : 0.0f;
}

float Time_Get_Custom_PropUnscaledDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? float(time->GetUnscaledDeltaTime()) : 0.0f;
}

float Time_Get_Custom_PropTimeScale()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetTimeScale() : 1.0f;
}

float Time_Get_Custom_PropRealtimeSinceStartup()
{
    const TimeManager* time = GetTimeManagerPtr();
    // Reads the clock at the moment of the call, so it moves within a frame, while the unscaled
    // time stays at the last update's value.
    return time ? float(time->GetRealtimeSinceStartup()) : 0.0f;
}
