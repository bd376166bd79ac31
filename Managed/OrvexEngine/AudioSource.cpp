/*
 * Lets scripts control a native audio source: volume, pitch, clip, looping and playback go
 * straight to internal calls, with no state kept on the managed side. A macro table pairs each
 * call's name with its signature and is expanded into accessors that return the function to call.
 * The shorter Play and PlayOneShot forms fill in a default and go through the longer ones, so each
 * kind of playback reaches the native side at a single place.
 */
#include "Managed/OrvexEngine/AudioSource.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
// slot, name, signature
#define ORVEX_AUDIO_SOURCE_INTERNAL_CALLS(X)                                                                 \
    X(GetVolume, "OrvexEngine.AudioSource::get_volume()", float (*)(AudioSource*))                           \
    X(SetVolume, "OrvexEngine.AudioSource::set_volume(System.Single)", void (*)(AudioSource*, float))        \
    X(SetPitch, "OrvexEngine.AudioSource::set_pitch(System.Single)", void (*)(AudioSource*, float))          \
    X(GetClip, "OrvexEngine.AudioSource::get_clip()", AudioClip* (*)(AudioSource*))                          \
    X(SetClip, "OrvexEngine.AudioSource::set_clip(OrvexEngine.AudioClip)", void (*)(AudioSource*, AudioClip*)) \
    X(PlayCall, "OrvexEngine.AudioSource::Play(System.UInt64)", void (*)(AudioSource*, uint64_t))            \
    X(GetIsPlaying, "OrvexEngine.AudioSource::get_isPlaying()", bool (*)(AudioSource*))                      \
    X(PlayOneShotCall, "OrvexEngine.AudioSource::PlayOneShot(OrvexEngine.AudioClip,System.Single)",         \
      void (*)(AudioSource*, AudioClip*, float))                                                             \
    X(SetLoop, "OrvexEngine.AudioSource::set_loop(System.Boolean)", void (*)(AudioSource*, bool))

// Makes one accessor for each row, used as GetVolume()(self): the first call yields the native
// function, the second runs it. A row's signature must fit its name, since the compiler cannot
// check the pointer against the native function.
ORVEX_AUDIO_SOURCE_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void Play0(AudioSource* self) { AudioSource_Play(self); }
// These wrappers have distinct names because the address of an overloaded AudioSource_Play or
// AudioSource_PlayOneShot does not tell a template which overload is meant.
void Play1(AudioSource* self, uint64_t delay) { AudioSource_Play(self, delay); }
void PlayOneShot1(AudioSource* self, AudioClip* clip) { AudioSource_PlayOneShot(self, clip); }
void PlayOneShot2(AudioSource* self, AudioClip* clip, float volumeScale)
{
    AudioSource_PlayOneShot(self, clip, volumeScale);
}
} // namespace

float AudioSource_get_volume(AudioSource* self) { return GetVolume()(self); }
// The value is passed on as given; no range is applied on this side.
void AudioSource_set_volume(AudioSource* self, float value) { SetVolume()(self, value); }
void AudioSource_set_pitch(AudioSource* self, float value) { SetPitch()(self, value); }
AudioClip* AudioSource_get_clip(AudioSource* self) { return GetClip()(self); }
void AudioSource_set_clip(AudioSource* self, AudioClip* value) { SetClip()(self, value); }
void AudioSource_Play(AudioSource* self, uint64_t delay) { PlayCall()(self, delay); }
// The literal 0 selects the uint64_t overload by its second argument, so this does not call
// itself.
void AudioSource_Play(AudioSource* self) { AudioSource_Play(self, 0); }
bool AudioSource_get_isPlaying(AudioSource* self) { return GetIsPlaying()(self); }
void AudioSource_PlayOneShot(AudioSource* self, AudioClip* clip, float volumeScale)
{
    PlayOneShotCall()(self, clip, volumeScale);
}
void AudioSource_PlayOneShot(AudioSource* self, AudioClip* clip) { AudioSource_PlayOneShot(self, clip, 1.0f); }
void AudioSource_set_loop(AudioSource* self, bool value) { SetLoop()(self, value); }

void DeclareAudioSource(QuarnImage* image)
{
    // Both overloads of Play, and of PlayOneShot, are registered under one managed name and differ
    // by their parameters.
    QuarnDeclareClass<AudioSource>(image, "OrvexEngine", "AudioSource")
        .Parent(QuarnClassOf<Behaviour>)
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Method("get_volume", &AudioSource_get_volume)
        .Method("set_volume", &AudioSource_set_volume)
        .Method("set_pitch", &AudioSource_set_pitch)
        .Method("get_clip", &AudioSource_get_clip)
        .Method("set_clip", &AudioSource_set_clip)
        .Method("Play", &Play1)
        .Method("Play", &Play0)
        .Method("get_isPlaying", &AudioSource_get_isPlaying)
        .Method("PlayOneShot", &PlayOneShot2)
        .Method("PlayOneShot", &PlayOneShot1)
        .Method("set_loop", &AudioSource_set_loop);
}
} // namespace OrvexEngine
