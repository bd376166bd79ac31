/*
 * Gives scripts a clip's length through an internal call, and gives the audio module two entry
 * points that pass a sample array or a new position to the clip's stored callback. Both callbacks
 * live in fields of the clip, so they are separate for each clip.
 */
#include "Managed/OrvexEngine/AudioClip.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
float AudioClip_get_length(AudioClip* self)
{
    static InternalCallSlot<float (*)(AudioClip*)> s_Call;
    return s_Call.Get("OrvexEngine.AudioClip::get_length()")(self);
}

void AudioClip_InvokePCMReaderCallback_Internal(AudioClip* self, QuarnArray* data)
{
    // The array itself is passed on, so samples the callback writes land in the caller's data.
    FireEngineCallback(self->m_PCMReaderCallback, data);
}

void AudioClip_InvokePCMSetPositionCallback_Internal(AudioClip* self, int32_t position)
{
    FireEngineCallback(self->m_PCMSetPositionCallback, position);
}

void DeclareAudioClip(QuarnImage* image)
{
    QuarnClassBuilder clip = QuarnDeclareClass<AudioClip>(image, "OrvexEngine", "AudioClip");
    clip.Parent(QuarnClassOf<Object>).Flags(kQuarnTypePublic | kQuarnTypeSealed);
    // Both callback types are declared against the clip's builder before the fields that hold them
    // are registered.
    DeclareEngineCallback<PCMReaderCallbackTag, QuarnArray*>(image, clip, "OrvexEngine", "PCMReaderCallback");
    DeclareEngineCallback<PCMSetPositionCallbackTag, int32_t>(image, clip, "OrvexEngine", "PCMSetPositionCallback");
    clip.Field("m_PCMReaderCallback", &AudioClip::m_PCMReaderCallback, kQuarnFieldPrivate)
        .Field("m_PCMSetPositionCallback", &AudioClip::m_PCMSetPositionCallback, kQuarnFieldPrivate)
        .Method("get_length", &AudioClip_get_length)
        .Method("InvokePCMReaderCallback_Internal", &AudioClip_InvokePCMReaderCallback_Internal, kQuarnMethodPrivate)
        .Method("InvokePCMSetPositionCallback_Internal", &AudioClip_InvokePCMSetPositionCallback_Internal,
                kQuarnMethodPrivate);
}
} // namespace OrvexEngine
