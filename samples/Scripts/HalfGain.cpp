/*
 * Halves each sample of an audio block in place, so 0.8 and -0.4 become 0.4 and -0.2; a null block
 * is left alone.
 */
#include "samples/Scripts/HalfGain.h"

namespace
{
void HalfGain_OnAudioFilterRead(HalfGain*, QuarnArray* data, int32_t)
{
    if (!data)
        return;
    float* samples = data->Data<float>();
    for (int32_t i = 0; i < data->length; ++i)
        samples[i] *= 0.5f;
}
} // namespace

void DeclareHalfGain(QuarnImage* image)
{
    QuarnDeclareClass<HalfGain>(image, "", "HalfGain")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("OnAudioFilterRead", &HalfGain_OnAudioFilterRead, kQuarnMethodPrivate);
}
