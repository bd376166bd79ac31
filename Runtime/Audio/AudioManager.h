#pragma once
// The global game manager of audio (class 11, manager slot 3): the audio settings, the kit's
// system object with its fixed tree of channel groups under the master group and the master
// DSP, the SoundManager, the lists of live audio components it updates, the pause state with
// its paused-time account of the DSP clock, and the registered effect definitions.
// Main thread only; the master DSP runs on the kit's mixer thread (see AudioHostClock).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/ListNode.h"

class AudioListener;
class AudioMixer;
class ScriptAudioBuffers;
class SoundManager;

/// A source's place on the scheduled-start list: the time and the channel to start.
struct AudioScheduledStart
{
    ListNode<AudioScheduledStart> node{this};
    Behaviour* source = nullptr;      ///< moved to the active-source list once started
    ListNode<Behaviour>* activeNode = nullptr;
    SoundChannel channel;
    double startTime = 0;             ///< > 0 absolute on the audio clock, < 0 a delay from now
    bool hasScheduledStartDelay = false;
};

class AudioManager : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager)

    /// The five settings whose change rebuilds the kit.
    struct OutputConfiguration
    {
        int speakerMode = FMOD_SPEAKERMODE_STEREO;
        int sampleRate = 0;
        int dspBufferSize = 0;
        int virtualVoiceCount = 512;
        int realVoiceCount = 32;
        bool operator==(const OutputConfiguration&) const = default;
    };

    AudioManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioManager() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- the kit ----
    bool InitSoundSystem();
    bool InitOutput();
    void CloseSoundSystem();
    void ResetSoundSystem();
    void RerouteReverbUnits();
    /// true for 0; else the last error becomes the kit's text and code, message + text is
    /// logged, and false.
    bool CheckResult(FMOD_RESULT result, const char* message);

    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    FMOD::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    /// High word × 2^32 + low word; 0 without a system.
    uint64_t GetDSPClock() const;

    // ---- the frame ----
    void Update();
    void FixedUpdate();
    void StartScheduledSources();
    /// The start tick of a scheduled time t at rate r: t × r plus the paused ticks for t > 0,
    /// (−t) × r plus the clock for t < 0.
    static uint64_t ScheduledStartTick(double time, int rate, uint64_t pausedTicks, uint64_t clock);

    // ---- components ----
    void AddAudioSource(ListNode<Behaviour>& source);
    void RemoveAudioSource(ListNode<Behaviour>& source, AudioScheduledStart* scheduled);
    void ScheduleSource(AudioScheduledStart& scheduled, double startTime);
    void UnscheduleSource(AudioScheduledStart& scheduled);
    /// Links it at the front: the most recently enabled listener is the one sources hear by.
    void AddAudioListener(AudioListener& listener);
    void RemoveAudioListener(AudioListener& listener);
    AudioListener* GetFirstListener() const;
    /// The first listener's position at its last update; false without a listener.
    bool GetFirstListenerPosition(Vector3f& position) const;
    /// Non-zero, and new for each update, while that listener position is held: what a source
    /// works out from it meanwhile holds until the update ends. 0 outside an update.
    uint32_t GetSpatialPass() const { return m_ListenerPositionCache.valid ? m_ListenerPositionCache.pass : 0; }
    enum VelocityUpdateMode : int
    {
        kVelocityUpdateFixed = 1,   ///< the object or an ancestor has a Rigidbody
        kVelocityUpdateDynamic = 2,
    };
    static int GetAutomaticUpdateMode(const GameObject& gameObject);
    void UpdateListener(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up,
                        const FMOD_VECTOR& forward);

    // ---- pause ----
    void SetPause(bool paused);
    void SetListenerPause(bool paused);
    bool ShouldPause(bool ignoreListenerPause) const;
    uint64_t GetPausedTicks() const { return m_PausedTicks; }
    uint64_t GetPauseStartTick() const { return m_PauseStartTick; }

    // ---- notifications ----
    static FMOD_RESULT DeviceListChangedCallback(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void* data1,
                                                 void* data2);
    static float RolloffCallback(FMOD::Channel* channel, float distance);
    static int MasterDSPProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels,
                                int outChannels);
    /// Calls AudioSettings.InvokeOnAudioConfigurationChanged when a change is pending.
    void SendConfigurationChanged();
    void RequestConfigurationChanged(bool deviceChanged);

    // ---- script filters and script clips ----
    /// Made on first use; remade after every load of the managed assemblies.
    ScriptAudioBuffers& GetScriptAudioBuffers();

    // ---- settings ----
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetCurrentVolume() const { return m_CurrentVolume; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    const OutputConfiguration& GetRequestedConfiguration() const { return m_Requested; }
    const OutputConfiguration& GetActiveConfiguration() const { return m_Active; }
    void SetRequestedConfiguration(const OutputConfiguration& configuration);
    const std::string& GetLastErrorString() const { return m_LastErrorString; }
    FMOD_RESULT GetLastErrorCode() const { return m_LastErrorCode; }
    const std::string& GetSpatializerPlugin() const { return m_SpatializerPlugin; }
    void SetSpatializerPlugin(const std::string& name) { m_SpatializerPlugin = name; }
    float GetRolloffScale() const { return m_RolloffScale; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    void SetDisableAudio(bool disabled) { m_DisableAudio = disabled; }

    // ---- effect definitions ----
    /// Refreshes the registry from the native plug-in table (see GetAudioEffectDefinitions).
    AudioEffectDefinitionEntry* RefreshEffectDefinitions(int& count);
    /// The registered spatializer named by "m_SpatializerPlugin", or null.
    AudioEffectDefinitionEntry* FindSpatializerDefinition();

    // ---- mixers ----
    /// The mixers updated each frame (before anything else of the update) and released
    /// with the kit.
    void AddMixer(AudioMixer& mixer);
    void RemoveMixer(AudioMixer& mixer);
    /// The output routing of every active source and every mixer, again.
    void ReapplyMixerRouting();

private:
    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    OutputConfiguration m_Requested;
    std::string m_SpatializerPlugin;
    bool m_DisableAudio;

    float m_CurrentVolume = 1.0f;
    bool m_ListenerPause = false;
    bool m_PlayerPause = false;
    List<Behaviour> m_Sources;
    List<Behaviour> m_Listeners;
    struct ListenerPositionCache
    {
        bool valid = false;
        bool hasListener = false;
        Vector3f position;
        uint32_t pass = 0;
    } m_ListenerPositionCache;
    void CacheListenerPosition();
    List<AudioScheduledStart> m_ScheduledSources;
    FMOD::System* m_FMODSystem = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVolume = nullptr;
    FMOD::DSP* m_MasterDSP = nullptr;
    AudioEffectDefinitionEntry m_MasterDSPEntry;
    bool m_HasMasterDSPEntry = false;
    FMOD_CAPS m_DriverCaps = 0;
    FMOD_SPEAKERMODE m_DriverSpeakerMode = FMOD_SPEAKERMODE_STEREO;
    OutputConfiguration m_Active;
    OutputConfiguration m_AppliedRequest; ///< the request the kit was last set up for
    std::string m_LastErrorString;
    FMOD_RESULT m_LastErrorCode = FMOD_OK;
    uint64_t m_PauseStartTick = 0;
    uint64_t m_PausedTicks = 0;
    SoundManager* m_SoundManager = nullptr;
    bool m_ConfigurationChangePending = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetRequested = false;
    int m_ConfigurationRecursionDepth = 0;
    std::vector<AudioEffectDefinitionEntry> m_EffectDefinitions;
    void DestroyEffectDefinitions();
    std::vector<AudioMixer*> m_Mixers;

    ScriptAudioBuffers* m_ScriptBuffers = nullptr;
    std::mutex m_ScriptBuffersCreation;
    static void ReallocateScriptBuffers();
    void DeleteScriptAudioBuffers();

    void UpdatePauseState();
};

template <class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume", 0x800);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_Requested.speakerMode, "Default Speaker Mode");
    transfer.Transfer(m_Requested.sampleRate, "m_SampleRate");
    transfer.Transfer(m_Requested.dspBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_Requested.virtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_Requested.realVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Align();
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Align();
}

/// The time manager's current 1 / delta time; 0 without one or for a zero delta.
float AudioInverseDeltaTime();

/// 1 − (1 − fraction)^(1 / samples); 1 when samples ≤ 0.
float ComputeSmoothingCoefficient(float fraction, float samples);

/// Frames of inChannels samples copied as frames of outChannels: never more channels per frame
/// than either side has, further output channels silent.
void CopyFramesToWidth(const float* in, int inChannels, float* out, int outChannels, unsigned int frames);

/// The manager in slot 3, or null.
AudioManager* GetAudioManagerPtr();
AudioManager& GetAudioManager();

void RegisterClass_AudioManager();
