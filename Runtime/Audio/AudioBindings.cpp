/*
 * Forwards script calls on audio objects to their native counterparts. The object a call is made
 * on goes through ResolveScriptingWrapper, while a clip passed as an argument goes through the
 * more lenient ClipOf, which turns an absent or wrongly typed object into null. Little state lives
 * here: values pass straight to the source, apart from the checks on pitch and clips. The camera
 * hand-over at the end is independent of the rest and fills a record that its caller owns.
 */
#include "Runtime/Audio/AudioBindings.h"

#include <cmath>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
AudioSource* SourceOf(ScriptingObjectPtr self)
{
    return ResolveScriptingWrapper<AudioSource>(self);
}

/// The clip a wrapper holds; null for a null wrapper or one without a native clip.
AudioClip* ClipOf(ScriptingObjectPtr wrapper)
{
    Object* object = GetCachedPtrFromScriptingObject(wrapper);
    return object && object->IsDerivedFrom<AudioClip>() ? static_cast<AudioClip*>(object) : nullptr;
}

void WarnForSource(const char* message, ScriptingObjectPtr self)
{
    WarningStringObject(message, GetCachedPtrFromScriptingObject(self));
}
} // namespace

float AudioClip_Get_Custom_PropLength(ScriptingObjectPtr self)
{
    return ResolveScriptingWrapper<AudioClip>(self)->GetLength();
}

float AudioSource_Get_Custom_PropVolume(ScriptingObjectPtr self)
{
    return SourceOf(self)->GetVolume();
}

void AudioSource_Set_Custom_PropVolume(ScriptingObjectPtr self, float value)
{
    SourceOf(self)->SetVolume(value);
}

void AudioSource_Set_Custom_PropPitch(ScriptingObjectPtr self, float value)
{
    AudioSource* source = SourceOf(self);
    // A non-finite pitch is dropped with a warning, so the source keeps the pitch it had.
    if (std::isinf(value))
        WarnForSource("Attempt to set pitch to infinite value from script ignored!", self);
    else if (std::isnan(value))
        WarnForSource("Attempt to set pitch to NaN value from script ignored!", self);
    else
        source->SetPitch(value);
}

ScriptingObjectPtr AudioSource_Get_Custom_PropClip(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(SourceOf(self)->GetClip());
}

void AudioSource_Set_Custom_PropClip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    // Assigning null from script reaches SetClip as a null pointer, which is how a script clears
    // the clip.
    SourceOf(self)->SetClip(ClipOf(clip));
}

void AudioSource_CUSTOM_Play(ScriptingObjectPtr self, uint64_t delay)
{
    AudioSource* source = SourceOf(self);
    if (delay != 0)
        WarnForSource("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
                      self);
    // The old delay argument still works. Samples become seconds with the sign reversed: 22050 is
    // passed as -0.5, and 0 as negative zero, which compares equal to 0.
    source->Play(-(double(delay) / 44100.0));
}

bool AudioSource_Get_Custom_PropIsPlaying(ScriptingObjectPtr self)
{
    return SourceOf(self)->IsPlaying();
}

void AudioSource_CUSTOM_PlayOneShot(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale)
{
    // A missing clip is no error; the source is only resolved for a real one.
    AudioClip* native = ClipOf(clip);
    if (!native)
        return;
    SourceOf(self)->PlayOneShot(*native, volumeScale);
}

void AudioSource_Set_Custom_PropLoop(ScriptingObjectPtr self, bool value)
{
    SourceOf(self)->SetLoop(value);
}

void OrvexDidCaptureCameraFrame(void* nativeTexture, CameraCaptureTexture& record)
{
    record.nativeTexture = nativeTexture;
    // Marks the record as holding a fresh image, even when there is no device to register the
    // texture with.
    record.newFrame = true;
    // The device keeps every native texture as a 2-D one.
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->RegisterNativeTexture(record.textureID, nativeTexture);
}
