/*
 * Keeps the managed methods that audio calls into in one shared heap record. The first request
 * registers the look-up and forget callbacks and fills the record if it is still missing; later
 * look-ups refill the same record, and a forget deletes it until the next look-up or request.
 */
#include "Runtime/Audio/AudioScriptingClasses.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
constexpr const char* kEngineAssembly = "OrvexEngine.dll";
AudioScriptingClasses* s_Classes = nullptr;

void LookUpAudioScriptingClasses()
{
    if (!s_Classes)
        s_Classes = ORVEX_NEW(AudioScriptingClasses, kMemScriptManager)();
    s_Classes->pcmReaderCallback =
        RequireScriptingMethod(kEngineAssembly, "OrvexEngine", "AudioClip", "InvokePCMReaderCallback_Internal");
    s_Classes->pcmSetPositionCallback =
        RequireScriptingMethod(kEngineAssembly, "OrvexEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal");
    s_Classes->audioConfigurationChanged =
        RequireScriptingMethod(kEngineAssembly, "OrvexEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged");
}

void ForgetAudioScriptingClasses()
{
    if (s_Classes)
        ORVEX_DELETE(s_Classes, kMemScriptManager);
    s_Classes = nullptr;
}
} // namespace

const AudioScriptingClasses& GetAudioScriptingClasses()
{
    // The initialiser of a function-local static runs once, so the callbacks are registered a
    // single time however often this is called.
    static const bool s_Registered = [] {
        RegisterScriptingClassCallbacks(&LookUpAudioScriptingClasses, &ForgetAudioScriptingClasses);
        return true;
    }();
    (void)s_Registered;
    if (!s_Classes)
        LookUpAudioScriptingClasses();
    return *s_Classes;
}
