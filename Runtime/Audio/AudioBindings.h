#pragma once
// The internal calls of the managed AudioClip and AudioSource, and the shell's hand-over of
// a captured camera frame.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Mono/ScriptingTypes.h"

// ---- OrvexEngine.AudioClip ----
float AudioClip_Get_Custom_PropLength(ScriptingObjectPtr self);
// ---- OrvexEngine.AudioSource ----
float AudioSource_Get_Custom_PropVolume(ScriptingObjectPtr self);
void AudioSource_Set_Custom_PropVolume(ScriptingObjectPtr self, float value);
void AudioSource_Set_Custom_PropPitch(ScriptingObjectPtr self, float value);
ScriptingObjectPtr AudioSource_Get_Custom_PropClip(ScriptingObjectPtr self);
void AudioSource_Set_Custom_PropClip(ScriptingObjectPtr self, ScriptingObjectPtr clip);
/// The delay counts samples at 44100 Hz.
void AudioSource_CUSTOM_Play(ScriptingObjectPtr self, uint64_t delay);
bool AudioSource_Get_Custom_PropIsPlaying(ScriptingObjectPtr self);
void AudioSource_CUSTOM_PlayOneShot(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale);
void AudioSource_Set_Custom_PropLoop(ScriptingObjectPtr self, bool value);

/// The engine's record of the camera capture texture.
struct CameraCaptureTexture
{
    TextureID textureID;
    void* nativeTexture = nullptr;
    bool newFrame = false;
};
/// Called by the shell's camera capture for every captured frame.
void OrvexDidCaptureCameraFrame(void* nativeTexture, CameraCaptureTexture& record);
