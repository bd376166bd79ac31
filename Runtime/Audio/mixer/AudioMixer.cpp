/*
 * Owns one mixer's runtime and drives it through AudioMixerMemory. The runtime is built lazily:
 * updating, routing, group lookup and waking all pass through EnsureInitialized, and a failed
 * build is remembered so it is not tried again. Those calls do nothing while audio is disabled or
 * has no sound system. Mixers can play into one another through m_OutputMixer, a pointer that is
 * not owned and must stay valid while it is set.
 */
#include "Runtime/Audio/mixer/AudioMixer.h"

#include <utility>
#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
bool MixerAudioEnabled()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager && !manager->IsAudioDisabled() && manager->GetFMODSystem();
}
} // namespace

AudioMixer::AudioMixer(std::string name, const void* constant, size_t constantSize)
    : m_Name(std::move(name)), m_Constant(constant), m_ConstantSize(constantSize)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddMixer(*this);
}

AudioMixer::~AudioMixer()
{
    ReleaseRuntime();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveMixer(*this);
}

void AudioMixer::ReportNotInitialized()
{
    // A damaged constant would say so every frame otherwise.
    if (m_Reported)
        return;
    m_Reported = true;
    ErrorString("Mixer is not initialized");
}

bool AudioMixer::EnsureInitialized()
{
    // Tested before m_Runtime, so an existing runtime also counts as unavailable while audio is
    // disabled.
    if (!MixerAudioEnabled())
        return false;
    if (m_Runtime)
        return true;
    if (m_Refused || !m_Constant)
        return false;
    m_Runtime = AudioMixerMemory::Create(GetConstant(), m_ConstantSize, GetAudioManager().GetFMODSystem(), m_Allocator,
                                         m_StartSnapshot, m_SuspendEnabled);
    if (!m_Runtime)
    {
        m_Refused = true;
        return false;
    }
    ApplyMuteSolo();
    AudioMixerMemory::ApplyEffectBypass(*GetConstant(), *m_Runtime);
    return true;
}

void AudioMixer::Update(float deltaTime)
{
    if (!EnsureInitialized())
    {
        if (MixerAudioEnabled())
            ReportNotInitialized();
        return;
    }
    // A tenth of the decibels gives a power ratio, the squared scale on which the fader detects
    // its level: the default -80 dB becomes about 1e-8. Zero is passed when suspension is off.
    const float threshold = m_SuspendEnabled ? MixerFastPow10(m_SuspendThresholdDecibels * 0.1f) : 0.0f;
    AudioMixerMemory::Update(*GetConstant(), *m_Runtime, GetAudioManager().GetFMODSystem(), deltaTime, threshold);
}

void AudioMixer::UpdateOutputRouting()
{
    if (!MixerAudioEnabled())
        return;
    if (!EnsureInitialized())
    {
        ReportNotInitialized();
        return;
    }
    FMOD::ChannelGroup* target = GetAudioManager().GetChannelGroup_FX_UseVolume();
    if (m_OutputMixer)
    {
        // Initialises the other mixer if needed. A null answer keeps the manager's group as target
        // and logs on each call, unlike ReportNotInitialized, which speaks once.
        FMOD::ChannelGroup* group = m_OutputMixer->GetGroupChannelGroup(m_OutputGroup);
        if (group)
            target = group;
        else
            ErrorString(FormatString("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.",
                                     m_Name.c_str()).c_str());
    }
    AudioMixerMemory::SetOutput(*m_Runtime, target);
}

FMOD::ChannelGroup* AudioMixer::GetGroupChannelGroup(const AudioMixerGroupGUID& group)
{
    if (!MixerAudioEnabled())
        return nullptr;
    if (!EnsureInitialized())
    {
        ReportNotInitialized();
        return nullptr;
    }
    return AudioMixerMemory::GetGroupChannelGroup(*GetConstant(), *m_Runtime, group);
}

void AudioMixer::WakeChain()
{
    // Bounded by the mixers there are: outputs that lead round in a loop stop there.
    std::vector<const AudioMixer*> woken;
    // For A playing into B and B into A, both are woken and the second visit to A ends the walk. A
    // mixer that cannot be initialised also ends it, so the ones behind it are not woken.
    for (AudioMixer* mixer = this; mixer && MixerAudioEnabled(); mixer = mixer->m_OutputMixer)
    {
        for (const AudioMixer* seen : woken)
            if (seen == mixer)
                return;
        woken.push_back(mixer);
        if (!mixer->EnsureInitialized())
        {
            mixer->ReportNotInitialized();
            return;
        }
        AudioMixerMemory::SetSuspended(*mixer->m_Runtime, false);
    }
}

void AudioMixer::ApplyMuteSolo()
{
    if (!m_Runtime)
        return;
    const AudioMixerConstant& c = *GetConstant();
    const AudioMixerGroupConstant* groups = ResolveMixerOffset<AudioMixerGroupConstant>(c.groups);
    bool anySolo = false;
    for (uint32_t g = 0; g < c.groupCount; ++g)
        anySolo = anySolo || groups[g].solo;
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        // The constant's parent chains end at group 0 (it was checked).
        bool soloed = false, muted = false;
        for (int32_t at = int32_t(g); at >= 0; at = groups[at].parentIndex)
        {
            soloed = soloed || groups[at].solo;
            muted = muted || groups[at].mute;
        }
        // Any solo in the mixer overrides the mute flags. With solo on group 1 alone, its child 2
        // inherits the solo and is not muted, while a sibling outside that subtree is muted even
        // if its own mute is off.
        AudioMixerMemory::SetGroupMuted(c, *m_Runtime, g, anySolo ? !soloed : muted);
    }
    if (MixerAudioEnabled())
        GetAudioManager().ReapplyMixerRouting();
}

void AudioMixer::ReleaseRuntime()
{
    if (!m_Runtime)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    // The manager may already be gone, hence the null system. Clearing m_Runtime turns a second
    // release into a no-op and lets EnsureInitialized build again; m_Refused is not reset.
    AudioMixerMemory::Destroy(m_Runtime, *GetConstant(), manager ? manager->GetFMODSystem() : nullptr, m_Allocator);
    m_Runtime = nullptr;
}
