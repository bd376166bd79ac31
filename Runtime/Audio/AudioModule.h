#pragma once
// The audio module: the one IAudio, through which the player loop, pause, quit, scene
// integration and script components reach audio. It has no state of its own.
#include "Runtime/Player/ModuleInterfaces.h"

class AudioModule : public IAudio
{
public:
    void SetListenerPause(bool paused) override;
    void SetPause(bool paused) override;
    void FixedUpdate() override;
    void Update() override;
    void StopMedia() override {}
    void UpdateMedia() override {}
    void SceneIntegrated() override {}
    void PauseMedia() override {}
    void ResumeMedia() override {}
    AudioClip* CreateAudioClipFromStream(void* stream, bool isStream, bool compressed, int soundType) override;
    bool IsFormatSupported(const char* extension) override;
    FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) override;
    AudioCustomFilter* CreateCustomFilter(MonoBehaviour* behaviour) override;
    void DestroyCustomFilter(AudioCustomFilter* filter) override;
    FMOD::DSP* GetCustomFilterDSPIfAny(AudioCustomFilter* filter) override;
    void SetBypass(FMOD::DSP* dsp, bool bypass) override;
    void ApplySettings(int mode) override;
};

void RegisterModule_Audio();
