/*
 * Declares the script-facing functions of an audio source, which take the source as their first
 * argument in place of a C++ member call.
 */
#pragma once
// OrvexEngine.AudioSource: plays clips on the native source.
#include <cstdint>

#include "Managed/OrvexEngine/AudioClip.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
// Adds no fields to Behaviour: volume, clip and the rest are asked of the native source at each
// call.
struct AudioSource : Behaviour
{
};

float AudioSource_get_volume(AudioSource* self);
void AudioSource_set_volume(AudioSource* self, float value);
void AudioSource_set_pitch(AudioSource* self, float value);
AudioClip* AudioSource_get_clip(AudioSource* self);
void AudioSource_set_clip(AudioSource* self, AudioClip* value);
// The delay reaches the native side unchanged, with no conversion of its unit.
void AudioSource_Play(AudioSource* self, uint64_t delay);
/// Play(0).
void AudioSource_Play(AudioSource* self);
bool AudioSource_get_isPlaying(AudioSource* self);
void AudioSource_PlayOneShot(AudioSource* self, AudioClip* clip, float volumeScale);
/// PlayOneShot(clip, 1).
void AudioSource_PlayOneShot(AudioSource* self, AudioClip* clip);
void AudioSource_set_loop(AudioSource* self, bool value);

void DeclareAudioSource(QuarnImage* image);
} // namespace OrvexEngine
