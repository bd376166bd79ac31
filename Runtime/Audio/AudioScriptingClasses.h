#pragma once
// The managed methods and class the audio module calls into, looked up once the managed
// assemblies are loaded and again after every reload.
#include "Runtime/Mono/ScriptingTypes.h"

struct AudioScriptingClasses
{
    ScriptingMethodPtr pcmReaderCallback;      ///< AudioClip.InvokePCMReaderCallback_Internal
    ScriptingMethodPtr pcmSetPositionCallback; ///< AudioClip.InvokePCMSetPositionCallback_Internal
    ScriptingMethodPtr audioConfigurationChanged; ///< static AudioSettings.InvokeOnAudioConfigurationChanged(bool)
};

/// Built on first use when asked before the first assembly load.
const AudioScriptingClasses& GetAudioScriptingClasses();
