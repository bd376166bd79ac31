/*
 * Passes a change of the audio configuration from the native side to one handler kept in the
 * class's statics, so it is shared by the whole program and needs no object.
 */
#include "Managed/OrvexEngine/AudioSettings.h"

namespace OrvexEngine
{
AudioSettingsStatics* AudioSettings_Statics()
{
    return ReadyStatics<AudioSettingsStatics, AudioSettings>();
}

void AudioSettings_InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    // The handler is fetched anew at each call, so a replacement takes effect from the next
    // change.
    FireEngineCallback(AudioSettings_Statics()->OnAudioConfigurationChanged, deviceWasChanged);
}

void DeclareAudioSettings(QuarnImage* image)
{
    QuarnClassBuilder settings = QuarnDeclareClass<AudioSettings>(image, "OrvexEngine", "AudioSettings");
    DeclareEngineCallback<AudioConfigurationChangeHandlerTag, bool>(image, settings, "OrvexEngine",
                                                                    "AudioConfigurationChangeHandler");
    settings.StaticField("OnAudioConfigurationChanged", &AudioSettingsStatics::OnAudioConfigurationChanged)
        .StaticMethod("InvokeOnAudioConfigurationChanged", &AudioSettings_InvokeOnAudioConfigurationChanged,
                      kQuarnMethodAssembly);
}
} // namespace OrvexEngine
