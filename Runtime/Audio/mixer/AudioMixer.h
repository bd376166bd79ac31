#pragma once
// What a mixer asset does with its runtime: make it on first use, update it each frame, route
// its master group to its output, answer a source's group and wake the chain of mixers a
// source plays into. No mixer asset class exists in this engine (none can be loaded), so this
// owner is created in code with its constant; the AudioManager updates those registered.
#include <cstddef>
#include <string>

#include "Runtime/Animation/Kinevo/KinevoMemory.h"
#include "Runtime/Audio/mixer/AudioMixerMemory.h"

class AudioMixer
{
public:
    /// constant must stay alive and unchanged while the mixer has a runtime.
    AudioMixer(std::string name, const void* constant, size_t constantSize);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    void SetStartSnapshot(int index) { m_StartSnapshot = index; }
    void SetSuspension(bool enabled, float thresholdDecibels)
    {
        m_SuspendEnabled = enabled;
        m_SuspendThresholdDecibels = thresholdDecibels;
    }
    /// The group of another mixer this one's master group plays into (null: the device).
    void SetOutputGroup(AudioMixer* mixer, const AudioMixerGroupGUID& group)
    {
        m_OutputMixer = mixer;
        m_OutputGroup = group;
    }

    /// The runtime exists afterwards, or false (audio disabled, or a constant that could not
    /// be made into one; a damaged constant is refused once and never read again).
    bool EnsureInitialized();
    void Update(float deltaTime);
    void UpdateOutputRouting();
    /// The kit group a source plays into, or null (the source then uses the manager's).
    FMOD::ChannelGroup* GetGroupChannelGroup(const AudioMixerGroupGUID& group);
    /// Wakes this mixer and every mixer its output leads to.
    void WakeChain();
    /// Mute and solo of the constant: with any group soloed, only soloed subtrees sound.
    void ApplyMuteSolo();
    void ReleaseRuntime();

    const std::string& GetName() const { return m_Name; }
    AudioMixerMemory* GetRuntime() const { return m_Runtime; }
    const AudioMixerConstant* GetConstant() const { return static_cast<const AudioMixerConstant*>(m_Constant); }

private:
    void ReportNotInitialized();

    std::string m_Name;
    const void* m_Constant;
    size_t m_ConstantSize;
    kinevo::memory::KinevoAllocator m_Allocator{kMemAudio};
    AudioMixerMemory* m_Runtime = nullptr;
    int m_StartSnapshot = 0;
    bool m_SuspendEnabled = false;
    float m_SuspendThresholdDecibels = -80.0f;
    AudioMixer* m_OutputMixer = nullptr;
    AudioMixerGroupGUID m_OutputGroup{};
    bool m_Refused = false;
    bool m_Reported = false;
};
