#pragma once
// The runtime of one audio mixer built from its constant: the kit channel groups of its
// groups, the effect units in their chains, the parameter values of the snapshots applied
// each frame, mute and solo, and the suspension of a silent tree. Everything it owns comes
// from the mixer's kinevo allocator. Main thread only; the units run on the kit's mixer thread.
#include <cstddef>
#include <cstdint>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

namespace kinevo
{
namespace memory
{
class Allocator;
}
} // namespace kinevo

struct AudioMixerGroupMemory
{
    FMOD::ChannelGroup* channelGroup;
    FMOD::DSP* vuFaderDSP;
    AudioMixerFaderRecord embeddedFader;
    AudioMixerFaderRecord vuFader;
    bool muted;
};

struct AudioMixerEffectMemory
{
    FMOD::DSP* dsp;
    FMOD::DSPConnection* wetConnection;
    FMOD::DSPConnection* dryConnection;
    AudioMixerSendLevels levels; ///< target = the effect's linear level; current = a send's ramp
    float* sideChainBuffer;
};

struct AudioMixerMemory
{
    /// A runtime for a constant of constantSize bytes, or null (the constant is checked
    /// first; a damaged one makes nothing and touches nothing of the kit).
    static AudioMixerMemory* Create(const AudioMixerConstant* constant, size_t constantSize, FMOD::System* system,
                                    kinevo::memory::Allocator& allocator, int startSnapshot, bool suspendEnabled);
    static void Update(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System* system,
                       float deltaTime, float suspendThreshold);
    static void Destroy(AudioMixerMemory* memory, const AudioMixerConstant& constant, FMOD::System* system,
                        kinevo::memory::Allocator& allocator);
    static void SetGroupMuted(const AudioMixerConstant& constant, AudioMixerMemory& memory, uint32_t group, bool muted);
    static void ApplyEffectBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory);
    /// The group with exactly these 16 bytes, or −1.
    static int FindGroupIndex(const AudioMixerConstant& constant, const AudioMixerGroupGUID& guid);
    /// "MuteGroup" for a muted group; null for an identifier not in the constant.
    static FMOD::ChannelGroup* GetGroupChannelGroup(const AudioMixerConstant& constant, AudioMixerMemory& memory,
                                                    const AudioMixerGroupGUID& guid);
    static void SetOutput(AudioMixerMemory& memory, FMOD::ChannelGroup* output);
    static void SetSuspended(AudioMixerMemory& memory, bool suspended);

    uint32_t groupCount;
    uint32_t effectCount;
    uint32_t parameterCount;
    uint32_t exposedCount;
    AudioMixerGroupMemory* groups;
    AudioMixerEffectMemory* effects;
    FMOD::ChannelGroup* muteGroup;
    float* sideChainPool;
    float* startValues;
    float* currentValues;
    float* lastAppliedValues;
    uint8_t* changed;
    float* customValues;
    float* exposedOverrides;
    float transitionProgress;
    float transitionTime;
    bool customBlend;
    uint32_t targetSnapshot;
    int sampleRate;
    const AudioMixerConstant* constant;
};

/// True when a channel plays in the group or any group below it.
bool IsAnyChannelPlaying(FMOD::ChannelGroup* group);
