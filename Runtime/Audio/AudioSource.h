#pragma once
// The component that plays an AudioClip at its GameObject's position. It owns two kit channel
// groups: the dry group its channels play into and the wet group that carries the filter
// units of its GameObject (the dry group hangs under the wet one unless effects are
// bypassed). One main channel (Play) and any number of one-shots (PlayOneShot); the 3-D
// attributes of every channel follow the Transform once per frame or per fixed step, and
// the kit's roll-off callback asks CalculateAttenuation. Main thread only, except
// CalculateAttenuation, which the kit's roll-off callback calls.
//
// Index: the class (settings, playing, routing, the 3-D update in AudioSourceSpatial.cpp);
// the transfer with its legacy conversions.
#include <cstdint>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/ListNode.h"
#include "Runtime/Objects/PPtr.h"

class AudioClip;

/// The engine source the source's kit-error reports name.
inline constexpr const char* kAudioSourceFile = "Runtime/Audio/AudioSource";

/// "OutputAudioMixerGroup": a reference to an audio mixer group, kept as its instance ID.
struct AudioMixerGroupReference
{
    int instanceID = 0;
    static const char* GetTypeString() { return "PPtr<AudioMixerGroup>"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPPtr(instanceID, transfer);
    }
};

class AudioSource : public AudioBehaviour
{
    ORVEX_DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour)

    enum RolloffMode : int
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };

    AudioSource(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioSource() override;

    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- playing ----
    /// 0: at the next audio update; −d: d seconds after it; > 0: absolute on the audio clock.
    void Play(double startTime = 0);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots);
    bool IsPlaying() const;
    void Pause();
    void OnChannelEnded(const SoundChannel& channel);
    void UpdatePauseState();
    void Cleanup();

    // ---- routing ----
    void CreateOutputGroups();
    void SetupGroups();
    void ApplyFilters();
    void ApplyParameters();
    FMOD::ChannelGroup* GetDryGroup() const { return m_dryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_wetGroup; }
    FMOD::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }

    // ---- the 3-D side ----
    /// Asks the memory for what this source's next per-frame update reads, without changing
    /// anything, in three steps a source apart: the source's own lines (its settings, the
    /// curves' records, the channel handle); what those point to (the curves' keys, the
    /// component list, the channel's shared record); then the Transform's position and the
    /// main channel. Each step reads only what the one before fetched, so the manager's walk
    /// asks them of the sources ahead and waits on none.
    void PrefetchFrameLines() const;
    void PrefetchFrameTargets() const;
    void PrefetchFrameObjects() const;
    void UpdateChannels();
    void Update3DAttributes(SoundChannelInstance& channel);
    void ApplySpatialBlendAndSpread(SoundChannelInstance& channel, float distance);
    void ApplyReverbZoneMix(SoundChannelInstance& channel, float distance);
    float CalculateAttenuation() const;
    /// The attenuation of the roll-off mode at a distance from the listener.
    float AttenuationAtDistance(float distance) const;
    /// From the first listener, 0 without one.
    float GetListenerDistance(const Vector3f& position) const;
    /// The room level in millibels of a reverb zone mix of 0 … 1.1.
    static int ReverbZoneMixToRoomLevel(float mix);
    /// The curve at normalised distance: the first key's value when MaxDistance is not
    /// positive or the curve has exactly one key.
    float EvaluateDistanceCurve(const AnimationCurve& curve, float distance) const;

    // ---- settings ----
    void SetClip(AudioClip* clip);
    AudioClip* GetClip() const;
    void SetVolume(float volume);
    float GetVolume() const { return m_Volume; }
    void SetPitch(float pitch);
    float GetPitch() const { return m_Pitch; }
    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }
    void SetDopplerLevel(float level);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetMinDistance(float distance);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMaxDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    void SetMute(bool mute);
    bool GetMute() const { return m_Mute; }
    void SetSpatialize(bool spatialize);
    bool GetSpatialize() const { return m_Spatialize; }
    void SetPan2D(float pan) { m_Pan2D = pan; }
    float GetPan2D() const { return m_Pan2D; }
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    int GetRolloffMode() const { return m_RolloffMode; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetBypassEffects(bool bypass) { m_BypassEffects = bypass; }
    void SetBypassListenerEffects(bool bypass) { m_BypassListenerEffects = bypass; }
    void SetBypassReverbZones(bool bypass) { m_BypassReverbZones = bypass; }
    bool GetBypassReverbZones() const { return m_BypassReverbZones; }
    AnimationCurve& GetRolloffCustomCurve() { return m_RolloffCustomCurve; }
    const AnimationCurve& GetRolloffCustomCurve() const { return m_RolloffCustomCurve; }
    AnimationCurve& GetPanLevelCustomCurve() { return m_PanLevelCustomCurve; }
    AnimationCurve& GetSpreadCustomCurve() { return m_SpreadCustomCurve; }
    AnimationCurve& GetReverbZoneMixCustomCurve() { return m_ReverbZoneMixCustomCurve; }
    int GetOutputMixerGroupInstanceID() const { return m_OutputAudioMixerGroup.instanceID; }

    // ---- run-time state ----
    const SoundChannel& GetChannel() const { return m_Channel; }
    size_t GetOneShotCount() const { return m_OneShots.size(); }
    /// The one-shot channels in start order.
    std::vector<SoundChannelInstance*> GetOneShotChannels() const;
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    bool NeedsLegacy3DConversion() const { return m_NeedsLegacy3DConversion; }
    bool HasScheduledStartDelay() const { return m_Scheduled.hasScheduledStartDelay; }
    bool IsScheduled() const { return m_Scheduled.node.IsInList(); }

    /// The version-1 roll-off as a curve over distance.
    void BuildLegacyRolloffCurve(float rolloffFactor, float minVolume, float maxVolume);

private:
    struct OneShot
    {
        ListNode<OneShot> node{this};
        AudioSource* source = nullptr;
        SoundChannel channel;
    };

    /// Calls function (channel) for every alive one-shot channel in start order, without a copy
    /// of the list (the 3-D update walks it every frame).
    template <class Function>
    void ForEachOneShotChannel(Function function) const
    {
        for (const ListNode<OneShot>* node = m_OneShots.front(); node;)
        {
            const ListNode<OneShot>* next = m_OneShots.NextOf(*node);
            if (SoundChannelInstance* channel = node->GetData()->channel.Get())
                function(*channel);
            node = next;
        }
    }
    /// The main channel, then every alive one-shot channel; function (channel, isOneShot).
    template <class Function>
    void ForEachChannel(Function function) const
    {
        if (SoundChannelInstance* channel = m_Channel.Get())
            function(*channel, false);
        ForEachOneShotChannel([&](SoundChannelInstance& channel) { function(channel, true); });
    }
    bool IsActiveAndEnabled() const;
    /// The enabled manager with the output groups made, or null (a disabled source warns).
    AudioManager* PrepareToPlay();
    /// Starts the first script filter's unit as the main channel, paused; false when none.
    bool PlayFilterAsSound(AudioManager& manager);
    void GetFilterDSPs(std::vector<FMOD::DSP*>& units, bool create);
    FMOD::ChannelGroup* GetTargetGroup() const;
    void ReleaseGroups();
    void ReleaseSpatializer();
    void ResolveVelocityUpdateMode();
    // With the manager already at hand: the per-frame update looks it up once.
    static float ListenerDistance(const Vector3f& position, const AudioManager* manager);
    float AttenuationAtDistance(float distance, const AudioManager* manager) const;
    template <class TransferFunction>
    void TransferLegacyVersion1(TransferFunction& transfer);
    void RescaleVersion2Curves();

    /// Walked by the manager's update, read by the 3-D update each frame: kept ahead of the
    /// settings and the curves, so that a frame's visit touches the object's first lines.
    ListNode<Behaviour> m_ActiveNode{this};
    SoundChannel m_Channel;
    List<OneShot> m_OneShots;
    int m_VelocityUpdateMode = 0;
    Vector3f m_LastPosition{0, 0, 0};
    /// The attenuation at the listener distance the 3-D update found in the manager's spatial
    /// pass m_AttenuationPass: the roll-off callback of the same pass answers it without walking
    /// to the Transform and the roll-off settings again.
    float m_PassAttenuation = 1.0f;
    uint32_t m_AttenuationPass = 0;

    // Serialized, in transfer order.
    AudioMixerGroupReference m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake;
    float m_Volume;
    float m_Pitch;
    bool m_Loop;
    bool m_Mute;
    bool m_Spatialize;
    int m_Priority;
    float m_DopplerLevel;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Pan2D;
    int m_RolloffMode;
    bool m_BypassEffects;
    bool m_BypassListenerEffects;
    bool m_BypassReverbZones;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;

    // The rest of the run-time state.
    FMOD::ChannelGroup* m_dryGroup = nullptr;
    FMOD::ChannelGroup* m_wetGroup = nullptr;
    FMOD::DSP* m_PlayingDSP = nullptr;
    FMOD::DSP* m_SpatializerDSP = nullptr;
    struct AudioSpatializerData* m_SpatializerData = nullptr; ///< owned by the spatializer unit
    bool m_Paused = true;
    uint64_t m_PauseStartDSPClock = 0;
    bool m_NeedsLegacy3DConversion = false;
    AudioScheduledStart m_Scheduled;
};

template <class TransferFunction>
void AudioSource::TransferLegacyVersion1(TransferFunction& transfer)
{
    float minVolume = 0, maxVolume = 1, rolloffFactor = 1;
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(minVolume, "m_MinVolume");
    transfer.Transfer(maxVolume, "m_MaxVolume");
    transfer.Transfer(rolloffFactor, "m_RolloffFactor");
    transfer.Transfer(m_Loop, "Loop");
    BuildLegacyRolloffCurve(rolloffFactor, minVolume, maxVolume);
    m_RolloffMode = kRolloffCustom;
}

template <class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    if (transfer.IsReading())
        m_NeedsLegacy3DConversion = !transfer.IsCurrentVersion();
    if (transfer.IsVersion(1))
    {
        TransferLegacyVersion1(transfer);
        return;
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", 0x800);
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    int rolloffMode = m_RolloffMode;
    transfer.Transfer(rolloffMode, "rolloffMode");
    m_RolloffMode = rolloffMode;
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if (transfer.IsVersion(2))
        RescaleVersion2Curves();
}

void RegisterClass_AudioSource();
