/*
 * Runs the playback life of a source: it starts, stops, pauses and routes a main channel and
 * overlapping one-shots. A play call makes the output groups, obtains a channel, attaches filters
 * and settings, and then hands the source to the manager. Setters that reach the kit store their
 * value and push it to the live channels, which lets ApplyParameters replay the stored settings
 * onto a new channel. A channel reports its end through OnChannelEnded, which drops the handle or
 * one-shot record; Stop is written around that callback.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitError.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Objects/Transform.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(AudioSource, AudioBehaviour)
ORVEX_IMPLEMENT_SERIALIZE_WITH(AudioSource)

namespace
{
// Turns the curve into a constant: one key at time 0. The caches are reset because the keys were
// edited directly.
void SetSingleKey(AnimationCurve& curve, float value)
{
    curve.GetKeysForWriting().clear();
    curve.AddKey(Keyframe(0.0f, value));
    curve.ResetCaches();
}

// A curve with exactly one key serves as a plain value, so only that case is clamped; with high at
// 1.1, a key of 1.4 becomes 1.1. Curves with several keys are left as they are.
void ClampSingleKey(AnimationCurve& curve, float high)
{
    if (curve.GetKeyCount() != 1)
        return;
    Keyframe& key = curve.GetKeysForWriting()[0];
    key.value = std::clamp(key.value, 0.0f, high);
    curve.ResetCaches();
}

// Folds "no manager" and "audio disabled" into one null result, so that callers test a single
// pointer.
AudioManager* EnabledAudioManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager && !manager->IsAudioDisabled() ? manager : nullptr;
}
} // namespace

AudioSource::AudioSource(MemLabelIdentifier label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_PlayOnAwake(true), m_Volume(1.0f), m_Pitch(1.0f), m_Loop(false), m_Mute(false),
      m_Spatialize(false), m_Priority(128), m_DopplerLevel(1.0f), m_MinDistance(1.0f), m_MaxDistance(500.0f),
      m_Pan2D(0.0f), m_RolloffMode(kRolloffLogarithmic), m_BypassEffects(false), m_BypassListenerEffects(false),
      m_BypassReverbZones(false)
{
    // The roll-off curve stays empty here; CheckConsistency gives it its default keys.
    SetSingleKey(m_PanLevelCustomCurve, 1.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f);
    SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
    // The schedule record points back into this object, so the source has to stay at its address
    // while the manager holds the record.
    m_Scheduled.source = this;
    m_Scheduled.activeNode = &m_ActiveNode;
}

AudioSource::~AudioSource()
{
    // Destroyed without leaving its manager first: its groups are still in the kit's tree
    // (closing the kit takes them from every source).
    if (m_dryGroup || m_wetGroup)
        Cleanup();
    // Channels that outlive the source must not report their end to it.
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->SetOwner(nullptr);
    // Dropped after the owner is cleared, so that letting go of the handle cannot call back into a
    // half-destroyed source.
    m_Channel = SoundChannel();
    // The loop always takes the front record and relies on the record's destruction to unlink its
    // node.
    while (ListNode<OneShot>* node = m_OneShots.front())
    {
        OneShot* record = node->GetData();
        if (SoundChannelInstance* channel = record->channel.Get())
            channel->SetOwner(nullptr);
        ORVEX_DELETE(record, kMemAudio);
    }
}

bool AudioSource::IsActiveAndEnabled() const
{
    return GetEnabled() && IsGameObjectActive();
}

AudioClip* AudioSource::GetClip() const
{
    return m_AudioClip;
}

// ---- life ----------------------------------------------------------------------------------
void AudioSource::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Priority = 128;
    m_Loop = m_Mute = m_Spatialize = false;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_Pan2D = 0.0f;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_PlayOnAwake = true;
    // Emptied here and filled again by CheckConsistency below. The pan level therefore ends at 0
    // after a reset, while the constructor starts it at 1.
    for (AnimationCurve* curve :
         {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve, &m_ReverbZoneMixCustomCurve})
    {
        curve->GetKeysForWriting().clear();
        curve->ResetCaches();
    }
    CheckConsistency();
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN settings read from a file fall back to the defaults: no clamp below turns them away.
    for (auto [field, fallback] : {std::pair{&m_Volume, 1.0f}, {&m_Pitch, 1.0f}, {&m_DopplerLevel, 1.0f},
                                   {&m_MinDistance, 1.0f}, {&m_MaxDistance, 500.0f}})
        if (!(*field == *field))
            *field = fallback;
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // The margin keeps the maximum above zero: with both distances at 0 it becomes 1e-6.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance + 1e-6f);

    // The default falls in a line from full volume at the source to silence at time 1, which is
    // MaxDistance, since the curve's time is normalised distance.
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        m_RolloffCustomCurve.AddKey(Keyframe(0.0f, 1.0f));
        m_RolloffCustomCurve.AddKey(Keyframe(1.0f, 0.0f));
    }
    if (m_PanLevelCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_PanLevelCustomCurve, 0.0f);
    if (m_SpreadCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_SpreadCustomCurve, 0.0f);
    if (m_ReverbZoneMixCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
    // These clamps run after the defaults are filled in, so each single-key curve leaves here in
    // range. The reverb zone mix may go up to 1.1, the others to 1.
    ClampSingleKey(m_RolloffCustomCurve, 1.0f);
    ClampSingleKey(m_PanLevelCustomCurve, 1.0f);
    ClampSingleKey(m_SpreadCustomCurve, 1.0f);
    ClampSingleKey(m_ReverbZoneMixCustomCurve, 1.1f);

    // Data older than version 4 kept the 2-D choice on the clip.
    if (m_NeedsLegacy3DConversion && m_PanLevelCustomCurve.GetKeyCount() == 1)
        if (AudioClip* clip = GetClip(); clip && !clip->GetLegacy3D())
        {
            // Only a single-key pan level is overwritten, so a drawn curve survives. A clip that
            // is not 3-D gives pan level 0, and the first reverb mix key goes to 0 with it.
            m_PanLevelCustomCurve.GetKeysForWriting()[0].value = 0.0f;
            m_PanLevelCustomCurve.ResetCaches();
            if (m_ReverbZoneMixCustomCurve.GetKeyCount() > 0)
            {
                m_ReverbZoneMixCustomCurve.GetKeysForWriting()[0].value = 0.0f;
                m_ReverbZoneMixCustomCurve.ResetCaches();
            }
        }
}

void AudioSource::AwakeAfterLoad(int awakeMode)
{
    if (IsActiveAndEnabled())
    {
        ApplyParameters();
        // Takes the object's present place as the last known one, so that movement is not measured
        // from an outdated position.
        if (awakeMode & (1 | 4 | 8))
            m_LastPosition = GetGameObject().GetTransform().GetPosition();
    }
    Super::AwakeAfterLoad(awakeMode);
}

// The :: matters: it asks whether the player is running, whereas the member IsPlaying would ask
// about this source. Start time 0 means the next audio update.
void AudioSource::AddToManager()
{
    if (m_PlayOnAwake && ::IsPlaying())
        Play(0);
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
    Cleanup();
}

// Also called on its own by the destructor, hence the Stop that repeats the one in
// RemoveFromManager. Channels end before the groups they play into are released, and the
// spatializer unit goes before the dry group it hangs on.
void AudioSource::Cleanup()
{
    Stop(true);
    ReleaseSpatializer();
    ReleaseGroups();
    if (GameObject* gameObject = GetGameObjectPtr())
        ForgetFilterOwner(*gameObject, this);
}

void AudioSource::ReleaseSpatializer()
{
    // The unit owns this data, so the pointer is dropped before the unit is released.
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP)
        FMOD_CHECKED(kAudioSourceFile, m_SpatializerDSP->release());
    m_SpatializerDSP = nullptr;
}

// The dry group goes first because it normally hangs under the wet one. Both pointers are cleared
// even when a release reports an error, so later calls see no group and can make new ones.
void AudioSource::ReleaseGroups()
{
    if (m_dryGroup)
        FMOD_CHECKED(kAudioSourceFile, m_dryGroup->release());
    if (m_wetGroup)
        FMOD_CHECKED(kAudioSourceFile, m_wetGroup->release());
    m_dryGroup = nullptr;
    m_wetGroup = nullptr;
}

// ---- playing ---------------------------------------------------------------------------------
AudioManager* AudioSource::PrepareToPlay()
{
    AudioManager* manager = EnabledAudioManager();
    if (!manager)
        return nullptr;
    // Missing or disabled audio returns silently above; only a disabled source is worth a warning
    // to the user.
    if (!IsActiveAndEnabled())
    {
        WarningStringObject("Can not play a disabled audio source", this);
        return nullptr;
    }
    // Made before any channel exists, so that a new channel has a group to be routed into. Groups
    // that already exist are kept.
    CreateOutputGroups();
    return manager;
}

// Either resumes or restarts. A main channel that is paused and not waiting for a scheduled start
// goes on from where it stood, and startTime is then ignored; in the other cases the old channel
// is stopped and a new one is scheduled from the first sample.
void AudioSource::Play(double startTime)
{
    AudioManager* manager = PrepareToPlay();
    if (!manager)
        return;
    AudioClip* clip = GetClip();
    if (clip && !clip->IsSoundReady())
        clip->LoadAudioData();

    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->setChannelGroup(m_dryGroup);
        // A channel still waiting for its start may be paused merely because it has not begun, so
        // a scheduled source is restarted rather than resumed.
        if (channel->GetPaused() && !IsScheduled())
        {
            ApplyParameters();
            m_Paused = false;
            UpdatePauseState();
            return;
        }
        // One-shots play on through a restart of the main channel. Stop also empties m_Channel,
        // which leads into the creation below.
        Stop(false);
    }
    if (!m_Channel.IsValid())
    {
        if (!clip)
        {
            // Without a clip the source plays its first script filter as its sound.
            if (!PlayFilterAsSound(*manager))
                return;
        }
        else
        {
            SoundChannel channel = clip->CreateChannel(true, 0);
            if (!channel.IsValid())
                return;
            m_Channel = channel;
            // Without an owner the end of the channel would not come back to OnChannelEnded and
            // the handle would stay behind.
            channel->SetOwner(this);
        }
    }
    SoundChannelInstance* channel = m_Channel.Get();
    channel->setChannelGroup(m_dryGroup);
    // Filters and settings are in place before the manager is given the source, so the first
    // audible samples already pass through them.
    ApplyFilters();
    ApplyParameters();
    m_Paused = false;
    channel->SetPositionPCM(0);
    // The schedule record needs the new handle before the manager sees it, since Stop or an
    // earlier end may have left an old or empty one there.
    m_Scheduled.channel = m_Channel;
    manager->ScheduleSource(m_Scheduled, startTime);
}

bool AudioSource::PlayFilterAsSound(AudioManager& manager)
{
    std::vector<FMOD::DSP*> units;
    GetFilterDSPs(units, true);
    if (units.empty())
        return false;
    // Only the first unit counts, even if a later one is a script filter: a different effect in
    // front makes the call fail with the warning below.
    FMOD::DSP* dsp = units.front();
    AudioCustomFilter* filter = GetCustomFilterOfDSP(dsp);
    if (!filter)
    {
        WarningString(("Only custom filters can be played. Please add a custom filter or an audioclip to the "
                       "audiosource (" + std::string(GetGameObject().GetName()) + ").")
                          .c_str());
        return false;
    }
    // A unit serves either a listener or a source; one already taken by a listener is refused.
    if (filter->m_Listener)
    {
        WarningStringObject(kFilterBothAttachedWarning, this);
        return false;
    }
    filter->m_PlayingSource = this;
    // Remembered so that ApplyFilters skips this unit; otherwise it would be pulled out of its
    // channel and added to the wet group as an effect.
    m_PlayingDSP = dsp;
    // Detached from any chain it is still in, because it is about to become the sound source of a
    // channel.
    FMOD_CHECKED(kAudioSourceFile, dsp->remove());
    FMOD::Channel* kitChannel = nullptr;
    const FMOD_RESULT result = manager.GetFMODSystem()->playDSP(FMOD_CHANNEL_FREE, dsp, true, &kitChannel);
    // Running out of channels can happen in normal play and is only a warning; other failures are
    // logged as errors with the kit's own text.
    if (result == FMOD_ERR_CHANNEL_ALLOC)
    {
        WarningString("Ran out of virtual channels. Sound will not be played.");
        return false;
    }
    if (result != FMOD_OK || !kitChannel)
    {
        ErrorString(FormatString("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)).c_str());
        return false;
    }
    kitChannel->setMode(0x52);
    // There is no clip to take a sample rate from, so the channel runs at the mixer's output rate.
    int rate = 0;
    manager.GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    kitChannel->setFrequency(float(rate));
    // The empty sound handle marks a channel with no clip sound behind it; the kit channel is
    // attached by hand instead.
    SoundChannel channel = SoundChannel::Create(SoundHandle(), true);
    channel->SetFMODChannel(kitChannel);
    m_Channel = channel;
    channel->SetOwner(this);
    return true;
}

// Each call gets its own record and channel, so one-shots overlap each other and the main channel.
// They skip the scheduler: the source joins the manager's active list at once and the channel is
// released by UpdatePauseState.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = PrepareToPlay();
    if (!manager)
        return;
    if (!clip.IsSoundReady())
        clip.LoadAudioData();
    OneShot* record = ORVEX_NEW(OneShot, kMemAudio)();
    record->source = this;
    record->channel = clip.CreateChannel(true, 0);
    SoundChannelInstance* channel = record->channel.Get();
    // Deleted before it is linked, so a failed start leaves no trace in the list.
    if (!channel)
    {
        ORVEX_DELETE(record, kMemAudio);
        return;
    }
    channel->SetOneShot(true);
    channel->SetOneShotVolumeScale(volumeScale);
    channel->UpdateVolume();
    // One-shots do not loop even on a looping source; SetLoop keeps to the same rule when
    // ApplyParameters runs.
    channel->SetLoop(false);
    channel->SetOwner(this);
    ApplyFilters();
    if (m_dryGroup)
        channel->setChannelGroup(m_dryGroup);
    // The channel is placed at the source with zero velocity before it is released, so it does not
    // start from another position or with a false Doppler shift.
    const Vector3f position = GetGameObject().GetTransform().GetPosition();
    const FMOD_VECTOR where{position.x, position.y, position.z}, still{0, 0, 0};
    channel->set3DAttributes(&where, &still);
    // Has to be linked before ApplyParameters, which finds one-shot channels by walking this list;
    // an unlinked record would miss volume, pitch and the rest.
    m_OneShots.push_back(record->node);
    ApplyParameters();
    Update3DAttributes(*channel);
    manager->AddAudioSource(m_ActiveNode);
    m_Paused = false;
    UpdatePauseState();
}

// Stops the main channel, and the one-shots too if asked. Filter units and the place in the
// manager's lists are given up only once no one-shot is left, so Stop(false) with one-shots
// sounding keeps them filtered and updated.
void AudioSource::Stop(bool stopOneShots)
{
    m_Scheduled.hasScheduledStartDelay = false;
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->Stop(); // its end comes back through OnChannelEnded
    m_Channel = SoundChannel();
    if (stopOneShots)
    {
        // Stopping a channel calls back into OnChannelEnded, which deletes records from the very
        // list being walked. The handles are therefore copied first, each channel once, and
        // stopped from the copy.
        std::vector<SoundChannel> channels;
        for (ListNode<OneShot>* node = m_OneShots.front(); node; node = m_OneShots.NextOf(*node))
        {
            const SoundChannel& channel = node->GetData()->channel;
            if (std::none_of(channels.begin(), channels.end(),
                             [&](const SoundChannel& c) { return c.Get() == channel.Get(); }))
                channels.push_back(channel);
        }
        for (SoundChannel& channel : channels)
            if (SoundChannelInstance* instance = channel.Get())
                instance->Stop();
        // Records whose channel had already gone are dropped with them.
        for (ListNode<OneShot>* node = m_OneShots.front(); node;)
        {
            // Read before the delete, which takes the node with it.
            ListNode<OneShot>* next = m_OneShots.NextOf(*node);
            if (!node->GetData()->channel.IsValid())
                ORVEX_DELETE(node->GetData(), kMemAudio);
            node = next;
        }
    }
    m_PlayingDSP = nullptr;
    if (!m_OneShots.empty())
        return;
    std::vector<FMOD::DSP*> units;
    // Called with create off: stopping should not build units that were never used.
    GetFilterDSPs(units, false);
    for (FMOD::DSP* dsp : units)
    {
        const AudioCustomFilter* filter = GetCustomFilterOfDSP(dsp);
        // A unit held by a listener stays in the listener's chain.
        if (!filter || !filter->m_Listener)
            FMOD_CHECKED(kAudioSourceFile, dsp->remove());
    }
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioSource(m_ActiveNode, &m_Scheduled);
    else
    {
        // With no manager to do it, the nodes are unlinked here, so that no list keeps pointing at
        // this source.
        m_Scheduled.node.RemoveFromList();
        m_ActiveNode.RemoveFromList();
    }
}

// Acts on the main channel alone; one-shots are not touched. A later Play finds the channel paused
// and resumes it.
void AudioSource::Pause()
{
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->SetPaused(true);
        channel->UpdatePauseState();
    }
}

// Called when a channel finishes or is stopped. The main channel is compared first and ends the
// search; otherwise the matching one-shot record is deleted. An already empty handle never matches
// the main channel, but it clears out one-shot records whose channels are gone.
void AudioSource::OnChannelEnded(const SoundChannel& ended)
{
    SoundChannelInstance* instance = ended.Get();
    if (instance && instance == m_Channel.Get())
    {
        m_Channel = SoundChannel();
        m_Scheduled.hasScheduledStartDelay = false;
        // The schedule record is emptied and withdrawn as well, so the manager does not try to
        // start a channel that has ended.
        m_Scheduled.channel = SoundChannel();
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->UnscheduleSource(m_Scheduled);
        else
            m_Scheduled.node.RemoveFromList();
        return;
    }
    for (ListNode<OneShot>* node = m_OneShots.front(); node;)
    {
        ListNode<OneShot>* next = m_OneShots.NextOf(*node);
        if (node->GetData()->channel.Get() == instance)
            ORVEX_DELETE(node->GetData(), kMemAudio);
        node = next;
    }
}

// A pending start or a live one-shot record counts as playing unless the source is paused. For the
// main channel of an unpaused source, a successful query is enough, because OnChannelEnded removes
// the handle at its end; only a paused source looks at the kit's playing and paused states.
bool AudioSource::IsPlaying() const
{
    if (IsScheduled() && !m_Paused)
        return true;
    if (!m_OneShots.empty() && !m_Paused)
        return true;
    SoundChannelInstance* channel = m_Channel.Get();
    if (!channel)
        return false;
    bool playing = false;
    if (channel->isPlaying(&playing) != FMOD_OK)
        return false;
    if (!m_Paused)
        return true;
    if (!playing)
        return false;
    bool paused = false;
    if (FMOD::Channel* kit = channel->GetFMODChannel())
        kit->getPaused(&paused);
    return !paused;
}

std::vector<SoundChannelInstance*> AudioSource::GetOneShotChannels() const
{
    std::vector<SoundChannelInstance*> channels;
    for (const ListNode<OneShot>* node = m_OneShots.front(); node; node = m_OneShots.NextOf(*node))
        if (SoundChannelInstance* channel = node->GetData()->channel.Get())
            channels.push_back(channel);
    return channels;
}

// Brings the channels in line with the manager's pause and the source's own m_Paused, either of
// which holds them. After a manager pause, a start that was still pending is moved back by the
// length of the pause.
void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return;
    const bool paused = manager->ShouldPause(false);
    // Zero means "no pause running". The clock is stored only on the first call of a pause, so
    // repeated calls do not shorten the measured time.
    if (paused && m_PauseStartDSPClock == 0)
        m_PauseStartDSPClock = manager->GetDSPClock();
    else if (!paused && m_PauseStartDSPClock != 0)
    {
        SoundChannelInstance* main = m_Channel.Get();
        if (m_Scheduled.hasScheduledStartDelay && main)
        {
            unsigned int high = 0, low = 0;
            main->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &high, &low);
            // The kit splits the 64-bit clock into two 32-bit halves. For example, a start set for
            // 100000, with a pause from 48000 to 72000, moves to 124000, so the wait that was left
            // is kept.
            const uint64_t delay = ((uint64_t(high) << 32) | low) + (manager->GetDSPClock() - m_PauseStartDSPClock);
            main->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(delay >> 32), unsigned(delay));
        }
        m_PauseStartDSPClock = 0;
    }
    const bool channelPaused = paused || m_Paused;
    ForEachOneShotChannel([&](SoundChannelInstance& channel) {
        channel.SetPaused(channelPaused);
        channel.UpdatePauseState();
    });
    if (SoundChannelInstance* main = m_Channel.Get())
    {
        main->SetPaused(channelPaused);
        main->UpdatePauseState();
    }
}

// ---- routing ---------------------------------------------------------------------------------
void AudioSource::GetFilterDSPs(std::vector<FMOD::DSP*>& units, bool create)
{
    // Cleared first, so a source without a GameObject yields an empty list and not the caller's
    // old content.
    units.clear();
    if (GameObject* gameObject = GetGameObjectPtr())
        CollectFilterDSPs(*gameObject, units, create);
}

// Can be called again at any time: it makes only what is missing, brings the spatializer in line
// with m_Spatialize and then reconnects the groups. PrepareToPlay uses it before each start, and
// SetSpatialize when the setting changes.
void AudioSource::CreateOutputGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager || !manager->GetFMODSystem())
        return;
    // A failed creation leaves null, which the other methods test for, and the next call tries
    // again.
    if (!m_dryGroup &&
        FMOD_CHECKED(kAudioSourceFile,
                     GetAudioManager().GetFMODSystem()->createChannelGroup("ASrcDryGroup", &m_dryGroup)) != FMOD_OK)
        m_dryGroup = nullptr;
    if (!m_wetGroup &&
        FMOD_CHECKED(kAudioSourceFile,
                     GetAudioManager().GetFMODSystem()->createChannelGroup("ASrcWetGroup", &m_wetGroup)) != FMOD_OK)
        m_wetGroup = nullptr;
    if (!m_Spatialize)
        ReleaseSpatializer();
    else if (!m_SpatializerDSP)
    {
        if (AudioEffectDefinitionEntry* spatializer = manager->FindSpatializerDefinition())
        {
            void* data = nullptr;
            m_SpatializerDSP = spatializer->CreateDSP(manager->GetFMODSystem(), nullptr, nullptr, &data);
            m_SpatializerData = static_cast<AudioSpatializerData*>(data);
            // On the dry group, the spatializer works on the source's own sound before it reaches
            // the filters on the wet group.
            if (m_SpatializerDSP && m_dryGroup)
                m_dryGroup->addDSP(m_SpatializerDSP, nullptr);
        }
        else
            WarningString("Failed to initialize spatializer. No plugin has been selected. Please check that the "
                          "project audio settings and the plugin importer settings have been set up correctly.");
    }
    SetupGroups();
    UpdateChannels();
}

FMOD::ChannelGroup* AudioSource::GetTargetGroup() const
{
    // A mixer group would give its own kit group; no mixer group class is registered, so the
    // reference never resolves to one.
    AudioManager& manager = GetAudioManager();
    return m_BypassListenerEffects ? manager.GetChannelGroup_NoFX_UseVolume() : manager.GetChannelGroup_FX_UseVolume();
}

// Normally the path is channels, dry group, wet group, target group. With effects bypassed the dry
// group goes straight to the target, which leaves the wet group and its filter units out of the
// path. A group is moved only when its parent differs, since this runs on every ApplyParameters.
void AudioSource::SetupGroups()
{
    if (!m_dryGroup || !m_wetGroup || !GetAudioManagerPtr())
        return;
    FMOD::ChannelGroup* newParentGroup = GetTargetGroup();
    if (!newParentGroup)
        return;
    FMOD::ChannelGroup* parentGroup = nullptr;
    if (m_BypassEffects)
    {
        FMOD_CHECKED(kAudioSourceFile, m_dryGroup->getParentGroup(&parentGroup));
        if (parentGroup != newParentGroup)
            FMOD_CHECKED(kAudioSourceFile, newParentGroup->addGroup(m_dryGroup));
        return;
    }
    FMOD_CHECKED(kAudioSourceFile, m_dryGroup->getParentGroup(&parentGroup));
    if (parentGroup != m_wetGroup)
        FMOD_CHECKED(kAudioSourceFile, m_wetGroup->addGroup(m_dryGroup));
    FMOD_CHECKED(kAudioSourceFile, m_wetGroup->getParentGroup(&parentGroup));
    if (parentGroup != newParentGroup)
        FMOD_CHECKED(kAudioSourceFile, newParentGroup->addGroup(m_wetGroup));
}

// Puts the GameObject's filter units, made if needed, onto the wet group. The unit that is itself
// being played as the sound is skipped.
void AudioSource::ApplyFilters()
{
    if (!m_wetGroup)
        return;
    std::vector<FMOD::DSP*> units;
    GetFilterDSPs(units, true);
    for (FMOD::DSP* dsp : units)
    {
        if (dsp == m_PlayingDSP)
            continue;
        // A unit a listener took first stays with it.
        if (AudioCustomFilter* filter = GetCustomFilterOfDSP(dsp))
        {
            if (filter->m_Listener)
            {
                WarningStringObject(kFilterBothAttachedWarning, this);
                continue;
            }
            filter->m_PlayingSource = this;
        }
        // The unit may still sit in a chain from an earlier call, so it is removed before it is
        // added; going through all of them rebuilds the chain in list order.
        FMOD_CHECKED(kAudioSourceFile, dsp->remove());
        FMOD_CHECKED(kAudioSourceFile, m_wetGroup->addDSP(dsp, 0));
    }
}

// Replays the stored settings through their setters, which clamp them again and reach the channels
// alive now. The minimum distance goes before the maximum, because SetMaxDistance raises its value
// to at least the minimum.
void AudioSource::ApplyParameters()
{
    SetupGroups();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    // SetPan2D stores its value unchecked; the range is enforced here, before UpdateChannels runs.
    m_Pan2D = std::clamp(m_Pan2D, -1.0f, 1.0f);
    UpdateChannels();
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    SetSpatialize(m_Spatialize);
}

// ---- settings --------------------------------------------------------------------------------
void AudioSource::SetClip(AudioClip* clip)
{
    const int id = clip ? clip->GetInstanceID() : 0;
    if (id == m_AudioClip.GetInstanceID())
        return;
    Stop(true);
    m_AudioClip = PPtr<AudioClip>(clip);
}

// Only the source's share of the volume is set; a one-shot keeps its own scale, and UpdateVolume
// then works out the result.
void AudioSource::SetVolume(float volume)
{
    m_Volume = std::clamp(volume, 0.0f, 1.0f);
    ForEachChannel([&](SoundChannelInstance& channel, bool) {
        channel.SetSourceVolume(m_Volume);
        channel.UpdateVolume();
    });
}

// A refused value leaves the previous pitch in force. Accepted values are stored as given; the
// range of -3 to 3 is applied in CheckConsistency.
void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        WarningStringObject("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", this);
        return;
    }
    if (std::isnan(pitch))
    {
        WarningStringObject("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", this);
        return;
    }
    if (AudioClip* clip = GetClip(); clip && pitch < 0 && clip->GetCompressionFormat() != 0 && clip->GetLoadType() != 0)
    {
        WarningStringObject("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
                            "supported for AudioClips which are stored in an uncompressed format or will be "
                            "decompressed at load time.",
                            this);
        return;
    }
    m_Pitch = pitch;
    ForEachChannel([&](SoundChannelInstance& channel, bool) {
        channel.SetPitch(m_Pitch);
        channel.UpdatePitch();
    });
}

// In FMOD 0 is the most important and 256 the least, the first to lose its voice when channels run
// short.
void AudioSource::SetPriority(int priority)
{
    m_Priority = std::clamp(priority, 0, 256);
    ForEachChannel([&](SoundChannelInstance& channel, bool) { channel.setPriority(m_Priority); });
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = std::clamp(level, 0.0f, 5.0f);
    ForEachChannel([&](SoundChannelInstance& channel, bool) { channel.set3DDopplerLevel(m_DopplerLevel); });
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = std::max(distance, 0.0f);
    ForEachChannel([&](SoundChannelInstance& channel, bool) {
        channel.set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
    });
}

// The kit takes both distances in one call, so either setter pushes the pair. A maximum of 5 with
// a minimum of 10 is stored as 10.
void AudioSource::SetMaxDistance(float distance)
{
    m_MaxDistance = std::max(distance, m_MinDistance);
    ForEachChannel([&](SoundChannelInstance& channel, bool) {
        channel.set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
    });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    ForEachChannel([&](SoundChannelInstance& channel, bool oneShot) { channel.SetLoop(!oneShot && m_Loop); });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachChannel([&](SoundChannelInstance& channel, bool) { channel.setMute(m_Mute); });
}

void AudioSource::SetSpatialize(bool spatialize)
{
    m_Spatialize = spatialize;
    // Rebuilds only when the wanted state and the existing unit disagree. Without a dry group
    // nothing is done yet; the next play call creates groups and spatializer together.
    if (m_Spatialize != (m_SpatializerDSP != nullptr) && m_dryGroup)
        CreateOutputGroups();
}

// ---- legacy conversions ----------------------------------------------------------------------
void AudioSource::BuildLegacyRolloffCurve(float rolloffFactor, float minVolume, float maxVolume)
{
    const float volume = m_Volume;
    auto gain = [&](float x) {
        const float denominator = (x - 1.0f) * rolloffFactor + 1.0f;
        // Close to the source the denominator can reach zero or below, as at distance 0 with
        // factor 1; the plain volume is used there.
        float g = denominator > 0 ? volume / denominator : volume;
        g = std::min(g, maxVolume);
        // Applied last, so the minimum wins if the two limits cross.
        return std::max(g, minVolume);
    };
    AnimationCurve& curve = m_RolloffCustomCurve;
    curve.GetKeysForWriting().clear();
    curve.AddKey(Keyframe(0.0f, gain(0.0f)));
    // Bounded: a hostile MaxDistance cannot make the doubling run long (it stops at infinity).
    for (float x = 0.1f; x < m_MaxDistance && std::isfinite(x); x *= 2.0f)
    {
        // The slopes are measured separately on each side over a tenth of the distance, so a bend
        // where a limit sets in is not smoothed away.
        const float step = x / 10.0f;
        Keyframe key(x, gain(x));
        key.inSlope = (gain(x) - gain(x - step)) / step;
        key.outSlope = (gain(x + step) - gain(x)) / step;
        curve.AddKey(key);
    }
    if (std::isfinite(m_MaxDistance))
        curve.AddKey(Keyframe(m_MaxDistance, gain(m_MaxDistance)));
    curve.ResetCaches();
}

// Version 2 stored curve times as distances, while the curves are now read at normalised distance.
// With MaxDistance 500, a key at 250 moves to 0.5.
void AudioSource::RescaleVersion2Curves()
{
    // Written as a negation so that NaN is turned away too; the curves then keep their times.
    if (!(m_MaxDistance > 0) || !std::isfinite(m_MaxDistance))
        return;
    const float factor = 1.0f / m_MaxDistance;
    for (AnimationCurve* curve : {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve})
    {
        curve->ScaleTime(factor);
        curve->ResetCaches();
    }
}
