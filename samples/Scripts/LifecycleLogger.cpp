/*
 * Writes one fixed message for each life-cycle callback the script receives. The callbacks keep no
 * state and ignore their object, so the order of the lines is the order of the calls, and lines
 * from several loggers can't be told apart. The declare function readies the messages and ties
 * each callback to its name.
 */
#include "samples/Scripts/LifecycleLogger.h"

#include "samples/Scripts/SampleScriptLog.h"

namespace
{
QuarnStringLiteral s_Awake("LifecycleLogger: Awake");
QuarnStringLiteral s_OnEnable("LifecycleLogger: OnEnable");
QuarnStringLiteral s_Start("LifecycleLogger: Start");
QuarnStringLiteral s_Update("LifecycleLogger: Update");
QuarnStringLiteral s_OnDisable("LifecycleLogger: OnDisable");
QuarnStringLiteral s_OnDestroy("LifecycleLogger: OnDestroy");

void LifecycleLogger_Awake(LifecycleLogger*)
{
    LogFromSampleScript(s_Awake.Get());
}
void LifecycleLogger_OnEnable(LifecycleLogger*)
{
    LogFromSampleScript(s_OnEnable.Get());
}
void LifecycleLogger_Start(LifecycleLogger*)
{
    LogFromSampleScript(s_Start.Get());
}
// Logs at every update, so a long run adds a line for each one.
void LifecycleLogger_Update(LifecycleLogger*)
{
    LogFromSampleScript(s_Update.Get());
}
void LifecycleLogger_OnDisable(LifecycleLogger*)
{
    LogFromSampleScript(s_OnDisable.Get());
}
void LifecycleLogger_OnDestroy(LifecycleLogger*)
{
    LogFromSampleScript(s_OnDestroy.Get());
}
} // namespace

void DeclareLifecycleLogger(QuarnImage* image)
{
    // Each message literal is declared before the class whose methods read it; a new message has
    // to join this list as well.
    for (QuarnStringLiteral* literal : {&s_Awake, &s_OnEnable, &s_Start, &s_Update, &s_OnDisable, &s_OnDestroy})
        literal->Declare();
    QuarnDeclareClass<LifecycleLogger>(image, "", "LifecycleLogger")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("Awake", &LifecycleLogger_Awake, kQuarnMethodPrivate)
        .Method("OnEnable", &LifecycleLogger_OnEnable, kQuarnMethodPrivate)
        .Method("Start", &LifecycleLogger_Start, kQuarnMethodPrivate)
        .Method("Update", &LifecycleLogger_Update, kQuarnMethodPrivate)
        .Method("OnDisable", &LifecycleLogger_OnDisable, kQuarnMethodPrivate)
        .Method("OnDestroy", &LifecycleLogger_OnDestroy, kQuarnMethodPrivate);
}
