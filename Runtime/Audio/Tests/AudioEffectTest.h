#pragma once
// Effects on a kit of their own: a manual-output kit system for the units, an AudioManager
// whose registry the refreshes fill (loaded, it runs its own kit as the player does), and two
// in-process plug-ins in the engine's table.
#include <gtest/gtest.h>

#include <memory>

#include "Platform/AudioKit/AudioKitInternal.h"
#include "Platform/AudioKit/Tests/AudioKitTestSystem.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Tests/AudioTestKit.h"
#include "Runtime/Audio/Tests/TestEffectPlugins.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"

class AudioEffectTest : public AudioKitTestBase
{
protected:
    void SetUp() override
    {
        AudioKitTestBase::SetUp();
        CleanupObjectStatics();
        InitializeObjectStatics();
        RegisterClass_AudioManager();
        Object::BuildDerivationTable();
        m_Kit = std::make_unique<AudioKitTestSystem>();
        m_Plugins = std::make_unique<testplugins::Scope>();
    }
    void TearDown() override
    {
        // Registry units are units of the test's kit: they go first.
        SetManagerByIndex(ManagerContext::kAudioManager, nullptr);
        if (m_Manager)
            DeleteObject(m_Manager);
        m_Plugins.reset();
        m_Kit.reset();
        CleanupObjectStatics();
        InitializeObjectStatics();
        AudioKitTestBase::TearDown();
    }
    /// The manager whose registry the refreshes fill; loaded starts its own kit system.
    AudioManager& Manager(bool load = false)
    {
        m_Manager = static_cast<AudioManager*>(
            Object::Produce(ClassID(AudioManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        SetManagerByIndex(ManagerContext::kAudioManager, m_Manager);
        if (load)
            m_Manager->AwakeAfterLoad(0);
        return *m_Manager;
    }
    static audiokit::DSPImpl& Unit(FMOD::DSP* dsp) { return *static_cast<audiokit::DSPImpl*>(dsp); }
    static AudioEffectState& State(FMOD::DSP* dsp)
    {
        void* data = nullptr;
        dsp->getUserData(&data);
        return *static_cast<AudioEffectState*>(data);
    }
    /// The kit's read callback of the unit on one block of frames × channels.
    static FMOD_RESULT Read(FMOD::DSP* dsp, float* in, float* out, unsigned frames, int channels)
    {
        audiokit::DSPImpl& unit = Unit(dsp);
        return unit.desc.read(&unit.state, in, out, frames, channels, channels);
    }

    std::unique_ptr<AudioKitTestSystem> m_Kit;
    std::unique_ptr<testplugins::Scope> m_Plugins;
    AudioManager* m_Manager = nullptr;
};

