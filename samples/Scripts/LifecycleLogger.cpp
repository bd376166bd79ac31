#include "samples/Scripts/LifecycleLogger.h"

#include "samples/Scripts/SampleScriptLog.h"

namespace
{
void LifecycleLogger_Awake(LifecycleLogger*)
{
    LogFromSampleScript("LifecycleLogger: Awake");
}
void LifecycleLogger_OnEnable(LifecycleLogger*)
{
    LogFromSampleScript("LifecycleLogger: OnEnable");
}
void LifecycleLogger_Start(LifecycleLogger*)
{
    LogFromSampleScript("LifecycleLogger: Start");
}
void LifecycleLogger_Update(LifecycleLogger*)
{
    LogFromSampleScript("LifecycleLogger: Update");
}
void LifecycleLogger_OnDisable(LifecycleLogger*)
{
    LogFromSampleScript("LifecycleLogger: OnDisable");
}
void LifecycleLogger_OnDestroy(LifecycleLogger*)
{
    LogFromSampleScript("LifecycleLogger: OnDestroy");
}
} // namespace

void DeclareLifecycleLogger(QuarnImage* image)
{
    QuarnDeclareClass<LifecycleLogger>(image, "", "LifecycleLogger")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("Awake", &LifecycleLogger_Awake, kQuarnMethodPrivate)
        .Method("OnEnable", &LifecycleLogger_OnEnable, kQuarnMethodPrivate)
        .Method("Start", &LifecycleLogger_Start, kQuarnMethodPrivate)
        .Method("Update", &LifecycleLogger_Update, kQuarnMethodPrivate)
        .Method("OnDisable", &LifecycleLogger_OnDisable, kQuarnMethodPrivate)
        .Method("OnDestroy", &LifecycleLogger_OnDestroy, kQuarnMethodPrivate);
}
