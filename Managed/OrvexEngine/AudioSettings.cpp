#include "Managed/OrvexEngine/AudioSettings.h"

namespace OrvexEngine
{
namespace
{
void AudioSettings_InvokeOnAudioConfigurationChanged(bool) {}
} // namespace

void DeclareAudioSettings(QuarnImage* image)
{
    QuarnDeclareClass<AudioSettings>(image, "OrvexEngine", "AudioSettings")
        .StaticMethod("InvokeOnAudioConfigurationChanged", &AudioSettings_InvokeOnAudioConfigurationChanged);
}
} // namespace OrvexEngine
