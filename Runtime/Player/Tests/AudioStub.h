/*
 * Supplies a concrete audio module in which every override is empty or answers null or false. A
 * test derives from it and overrides just the calls it wants to observe.
 */
#pragma once
// An audio module that does nothing: the player tests override the slots they record.
#include "Runtime/Player/ModuleInterfaces.h"

class AudioStub : public IAudio
{
public:
    void SetListenerPause(bool) override {}
    void SetPause(bool) override {}
    void FixedUpdate() override {}
    void Update() override {}
    void StopMedia() override {}
    void UpdateMedia() override {}
    void SceneIntegrated() override {}
    void PauseMedia() override {}
    void ResumeMedia() override {}
    // Null stands for "no clip"; code under test that asks for a clip or a filter must cope with
    // that answer.
    AudioClip* CreateAudioClipFromStream(void*, bool, bool, int) override { return nullptr; }
    bool IsFormatSupported(const char*) override { return false; }
    FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter*) override { return nullptr; }
    AudioCustomFilter* CreateCustomFilter(MonoBehaviour*) override { return nullptr; }
    void DestroyCustomFilter(AudioCustomFilter*) override {}
    FMOD::DSP* GetCustomFilterDSPIfAny(AudioCustomFilter*) override { return nullptr; }
    void SetBypass(FMOD::DSP*, bool) override {}
    void ApplySettings(int) override {}
};
