#pragma once
// One playing voice of the kit as the engine keeps it. Parameters set before the kit channel
// exists wait in the ParameterBuffer and are applied in a fixed order when it is attached;
// afterwards they go straight to the kit. The kit's end callback deletes the instance and
// every SoundChannel (a weak pointer) then reads null. Main thread only.
#include <cstdint>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Audio/sound/SoundUserData.h"
#include "Runtime/Core/Utilities/WeakPtrSharedData.h"

class AudioSource;

class SoundChannelSharedDefs
{
public:
    virtual ~SoundChannelSharedDefs() = default;
};

class SoundChannelInstance : public SoundChannelSharedDefs
{
public:
    SoundChannelInstance(const SoundHandle& handle, bool paused);
    ~SoundChannelInstance() override;

    struct ParameterBuffer
    {
        enum Bit : uint32_t
        {
            kPosition = 1u << 0,
            kVelocity = 1u << 1,
            kConeOrientation = 1u << 2,
            kConeSettings = 1u << 3,
            kDopplerLevel = 1u << 4,
            kMinMaxDistance = 1u << 5,
            kPanLevel = 1u << 6,
            kSpread = 1u << 7,
            kCallback = 1u << 8,
            kChannelGroup = 1u << 9,
            kPan = 1u << 10,
            kPositionPCM = 1u << 11,
            kPositionMS = 1u << 12,
            kPriority = 1u << 13,
            kReverb = 1u << 14,
            kMute = 1u << 15,
            kLoop = 1u << 16,
            kDelayStart = 1u << 17, ///< then END and PAUSE: one bit per delay type
            kSomethingPending = 1u << 31,
        };
        uint32_t pending = 0;    ///< one bit per parameter (Bit), read first by the per-frame pass
        uint32_t delayGiven = 0; ///< delay types once handed to the kit, one bit each
        FMOD_VECTOR position{}, velocity{}, coneOrientation{};
        float insideConeAngle = 0, outsideConeAngle = 0, outsideVolume = 0;
        float dopplerLevel = 0, minDistance = 0, maxDistance = 0, panLevel = 0, spread = 0;
        FMOD_CHANNEL_CALLBACK callback = nullptr;
        FMOD::ChannelGroup* group = nullptr;
        uint32_t delayhi[4] = {}, delaylo[4] = {};
        float pan = 0;
        uint32_t positionPCM = 0, positionMS = 0;
        int priority = 0;
        FMOD_REVERB_CHANNELPROPERTIES reverb{};
        bool mute = false, loop = false;

        void Mark(uint32_t bits) { pending |= bits | kSomethingPending; }
        /// The pending values in their fixed order; failures reported, the walk goes on.
        void Apply(FMOD::Channel* channel);
    };

    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE type, unsigned int high, unsigned int low);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT SetPositionPCM(unsigned int samples);
    FMOD_RESULT SetLoop(bool loop);

    /// Always the buffered words.
    FMOD_RESULT getDelay(FMOD_DELAYTYPE type, unsigned int* high, unsigned int* low);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT isPlaying(bool* playing);

    void SetFMODChannel(FMOD::Channel* channel);
    void ApplyBufferedParameters();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void Stop();
    /// Per frame: retries pending positions.
    void Update();

    void SetSourceVolume(float volume) { m_SourceVolume = volume; }
    void SetPitch(float pitch) { m_Pitch = pitch; }
    void SetPaused(bool paused) { m_Paused = paused; }
    /// A one-shot's volume is further scaled by its own factor.
    void SetOneShot(bool oneShot) { m_Flags = uint8_t(oneShot ? (m_Flags | 1u) : (m_Flags & ~1u)); }
    bool IsOneShot() const { return (m_Flags & 1u) != 0; }
    void SetOneShotVolumeScale(float scale) { m_OneShotVolumeScale = scale; }
    /// The source told when this channel ends; null when none.
    void SetOwner(AudioSource* owner) { m_Owner = owner; }
    AudioSource* GetOwner() const { return m_Owner; }
    /// The owner's attenuation as its 3-D update of the manager's spatial pass (never 0) found it.
    void SetPassAttenuation(uint32_t pass, float attenuation)
    {
        m_AttenuationPass = pass;
        m_PassAttenuation = attenuation;
    }
    /// The attenuation kept for the pass, or false when it was found in another pass.
    bool GetPassAttenuation(uint32_t pass, float& attenuation) const
    {
        if (pass == 0 || pass != m_AttenuationPass)
            return false;
        attenuation = m_PassAttenuation;
        return true;
    }
    bool GetPaused() const { return m_Paused; }
    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    bool IsWaiting() const { return m_WaitingNode.IsInList(); }
    bool WasStoppedBeforeStart() const { return m_StoppedBeforeStart; }
    const SoundHandle& GetHandle() const { return m_Handle; }
    WeakPtrSharedData* GetWeakData() const { return m_WeakData; }
    const ParameterBuffer& GetBuffer() const { return m_Buffer; }

    static FMOD_RESULT FMODChannelCallback(FMOD::Channel* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1,
                                           void* data2);

private:
    void DetachFromOwner();

    // What every frame touches comes first, with the roll-off callback's record and the
    // attenuation kept for the pass (one or two cache lines for both); the buffer after them.
    FMOD::Channel* m_FMODChannel = nullptr;
    float m_SourceVolume = 1.0f;
    float m_OneShotVolumeScale = 1.0f;
    float m_Pitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    float m_VolumeFactors[2] = {1.0f, 1.0f};
    bool m_Paused;
    bool m_StoppedBeforeStart = false;
    uint8_t m_Flags = 0; ///< bit 0: a one-shot channel
    SoundUserDataGeneric m_UserData;
    AudioSource* m_Owner = nullptr;
    float m_PassAttenuation = 1.0f;
    uint32_t m_AttenuationPass = 0;
    ParameterBuffer m_Buffer;
    SoundHandle m_Handle;
    WeakPtrSharedData* m_WeakData;

public:
    ListNode<SoundChannelInstance> m_InstanceNode{this}; ///< the sound instance's channel list
    ListNode<SoundChannelInstance> m_WaitingNode{this};  ///< its waiting-channel list
    ListNode<SoundChannelInstance> m_ManagerNode{this};  ///< the manager's all-channels list
};

/// A weak pointer to a SoundChannelInstance.
class SoundChannel
{
public:
    SoundChannel() = default;
    explicit SoundChannel(SoundChannelInstance* instance);
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();

    static SoundChannel Create(const SoundHandle& handle, bool paused);
    /// Asserts the main thread.
    SoundChannelInstance* operator->() const;
    SoundChannelInstance* Get() const
    {
        return m_Data ? static_cast<SoundChannelInstance*>(m_Data->GetTarget()) : nullptr;
    }
    bool IsValid() const { return Get() != nullptr; }
    /// Asks the memory for the shared record Get reads; reads nothing itself.
    void Prefetch() const { __builtin_prefetch(m_Data); }

private:
    WeakPtrSharedData* m_Data = nullptr;
};

template <>
inline const char* SoundUserDataGeneric::GetUserDataString<SoundChannelInstance>()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
}
