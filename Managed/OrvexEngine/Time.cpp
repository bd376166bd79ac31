/*
 * Forwards each clock reading to the engine function of the same name. Every getter owns a static
 * slot that remembers its bound function between calls, and nothing is computed or cached from the
 * values themselves, so two reads are two engine calls.
 */
#include "Managed/OrvexEngine/Time.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
float Time_get_time()
{
    // The slot is static so that the binding outlives the call, and local because one slot serves
    // one name. Its template argument is the type the function is called through, so it must match
    // the engine's function.
    static InternalCallSlot<float (*)()> s_Get;
    return s_Get.Get("OrvexEngine.Time::get_time")();
}

float Time_get_timeSinceLevelLoad()
{
    static InternalCallSlot<float (*)()> s_Get;
    return s_Get.Get("OrvexEngine.Time::get_timeSinceLevelLoad")();
}

float Time_get_deltaTime()
{
    static InternalCallSlot<float (*)()> s_Get;
    return s_Get.Get("OrvexEngine.Time::get_deltaTime")();
}

float Time_get_unscaledTime()
{
    static InternalCallSlot<float (*)()> s_Get;
    return s_Get.Get("OrvexEngine.Time::get_unscaledTime")();
}

float Time_get_unscaledDeltaTime()
{
    static InternalCallSlot<float (*)()> s_Get;
    return s_Get.Get("OrvexEngine.Time::get_unscaledDeltaTime")();
}

float Time_get_timeScale()
{
    static InternalCallSlot<float (*)()> s_Get;
    return s_Get.Get("OrvexEngine.Time::get_timeScale")();
}

float Time_get_realtimeSinceStartup()
{
    static InternalCallSlot<float (*)()> s_Get;
    return s_Get.Get("OrvexEngine.Time::get_realtimeSinceStartup")();
}

void DeclareTime(QuarnImage* image)
{
    // The getters take no instance, hence StaticMethod throughout.
    QuarnDeclareClass<Time>(image, "OrvexEngine", "Time")
        .StaticMethod("get_time", &Time_get_time)
        .StaticMethod("get_timeSinceLevelLoad", &Time_get_timeSinceLevelLoad)
        .StaticMethod("get_deltaTime", &Time_get_deltaTime)
        .StaticMethod("get_unscaledTime", &Time_get_unscaledTime)
        .StaticMethod("get_unscaledDeltaTime", &Time_get_unscaledDeltaTime)
        .StaticMethod("get_timeScale", &Time_get_timeScale)
        .StaticMethod("get_realtimeSinceStartup", &Time_get_realtimeSinceStartup);
}
} // namespace OrvexEngine
