#pragma once
// OrvexEngine.AudioSettings: the handler the audio module calls when the output device's
// configuration changed.
#include <cstdint>

#include "Managed/OrvexEngine/EngineCallback.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AudioSettings : QuarnObject
{
};

struct AudioConfigurationChangeHandlerTag;
/// AudioSettings.AudioConfigurationChangeHandler (device was changed).
using AudioConfigurationChangeHandler = EngineCallback<AudioConfigurationChangeHandlerTag, bool>;

struct AudioSettingsStatics
{
    AudioConfigurationChangeHandler* OnAudioConfigurationChanged;
};
AudioSettingsStatics* AudioSettings_Statics();

void AudioSettings_InvokeOnAudioConfigurationChanged(bool deviceWasChanged);

void DeclareAudioSettings(QuarnImage* image);
} // namespace OrvexEngine
