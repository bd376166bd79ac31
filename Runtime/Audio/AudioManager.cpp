/*
 * Owns the kit's system object and runs the game's audio around it. InitSoundSystem creates the
 * system, opens the output and builds the channel groups; CloseSoundSystem takes this down, and
 * ResetSoundSystem does one after the other to apply a changed configuration. In a frame, Update
 * runs mixers, scheduled starts, listeners and then sources, so that sources measure from a
 * refreshed position, and only then updates the kit. Sources and listeners are linked through
 * nodes they hold themselves, so they have to be unlinked before they die. A null m_FMODSystem
 * means no audio, and the frame and pause passes return at once on it.
 */
#include "Runtime/Audio/AudioManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitError.h"
#include "Runtime/Audio/AudioKitHooks.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Audio/ScriptAudioBuffers.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Player/NativePluginRegistry.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerState.h"
#include "Runtime/Player/TimeManager.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(AudioManager, GlobalGameManager)
ORVEX_IMPLEMENT_SERIALIZE_WITH(AudioManager)

namespace
{
const char* const kAudioManagerFile = "Runtime/Audio/AudioManager";
AudioManager* g_AudioManager = nullptr;

/// The platform output's start-up record.
struct OutputStartupRecord
{
    int32_t sessionCategory;
    uint8_t forceToMainSpeaker;
    uint8_t mixWithOthers;
};

template <class T>
T Clamped(T value, T low, T high)
{
    return value < low ? low : value > high ? high : value;
}
} // namespace

float AudioInverseDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    // A missing time manager or a zero step yields 0, so a caller multiplying a distance by it
    // gets zero speed rather than infinity. A step of 0.02 s gives 50.
    const float delta = time ? time->GetDeltaTime() : 0.0f;
    return delta > 0 ? 1.0f / delta : 0.0f;
}

float ComputeSmoothingCoefficient(float fraction, float samples)
{
    // The result is the share of the remaining distance to cover per sample so that fraction is
    // covered after samples steps. For 0.75 over 2 samples, 1 - 0.25^(1/2) = 0.5: one step leaves
    // half, two leave a quarter. With no samples to spread over, 1 jumps straight to the target.
    if (samples <= 0)
        return 1.0f;
    return 1.0f - std::pow(1.0f - fraction, 1.0f / samples);
}

void CopyFramesToWidth(const float* in, int inChannels, float* out, int outChannels, unsigned int frames)
{
    if (inChannels == outChannels)
    {
        std::memcpy(out, in, sizeof(float) * size_t(frames) * size_t(inChannels));
        return;
    }
    // Channels are copied or dropped, not mixed. From 2 to 6 channels a frame keeps its 2 samples
    // and gets 4 zeros; from 6 to 2 the last 4 samples are dropped and the memset length is 0. The
    // buffers must not overlap, because memcpy is used.
    const int copied = std::min(inChannels, outChannels);
    for (unsigned int frame = 0; frame < frames; ++frame)
    {
        const float* from = in + size_t(frame) * size_t(inChannels);
        float* to = out + size_t(frame) * size_t(outChannels);
        std::memcpy(to, from, sizeof(float) * size_t(copied));
        std::memset(to + copied, 0, sizeof(float) * size_t(outChannels - copied));
    }
}

AudioManager* GetAudioManagerPtr()
{
    return static_cast<AudioManager*>(GetManagerPointerByIndex(ManagerContext::kAudioManager));
}

AudioManager& GetAudioManager()
{
    // Callers need a registered manager, since the pointer is dereferenced unchecked.
    // GetAudioManagerPtr suits code that may run without one.
    return *GetAudioManagerPtr();
}

AudioManager::AudioManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    Reset();
    // The static reload and device callbacks are not handed a manager and reach it through this
    // pointer. The destructor clears it only if it still points to the same object, so a newer
    // manager is not lost.
    g_AudioManager = this;
    GetRuntimeHooks().assembliesReloaded.Register(&ReallocateScriptBuffers);
}

AudioManager::~AudioManager()
{
    // The hook goes before the buffers do, so a reload cannot create them again through
    // GetScriptAudioBuffers during destruction.
    GetRuntimeHooks().assembliesReloaded.Unregister(&ReallocateScriptBuffers);
    DeleteScriptAudioBuffers();
    if (g_AudioManager == this)
        g_AudioManager = nullptr;
}

void AudioManager::ReallocateScriptBuffers()
{
    if (g_AudioManager)
        g_AudioManager->GetScriptAudioBuffers().Reallocate();
}

ScriptAudioBuffers& AudioManager::GetScriptAudioBuffers()
{
    // The first use may come from a kit thread.
    std::lock_guard<std::mutex> lock(m_ScriptBuffersCreation);
    if (!m_ScriptBuffers)
        m_ScriptBuffers = ORVEX_NEW(ScriptAudioBuffers, kMemAudio)();
    return *m_ScriptBuffers;
}

void AudioManager::DeleteScriptAudioBuffers()
{
    std::lock_guard<std::mutex> lock(m_ScriptBuffersCreation);
    if (m_ScriptBuffers)
        ORVEX_DELETE(m_ScriptBuffers, kMemAudio);
    m_ScriptBuffers = nullptr;
}

void AudioManager::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_Requested = OutputConfiguration();
    m_SpatializerPlugin.clear();
    m_DisableAudio = false;
}

void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN fails both comparisons in Clamped and comes out unchanged, so the clamps alone do not
    // catch it. The self-comparisons below do, since NaN is the only float value not equal to
    // itself.
    m_Volume = Clamped(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = Clamped(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = Clamped(m_DopplerFactor, 0.0f, 10.0f);
    m_Requested.speakerMode = Clamped(m_Requested.speakerMode, 1, 7);
    m_Requested.sampleRate = Clamped(m_Requested.sampleRate, 0, 96000);
    m_Requested.dspBufferSize = Clamped(m_Requested.dspBufferSize, 0, 8192);
    m_Requested.virtualVoiceCount = Clamped(m_Requested.virtualVoiceCount, 1, 4095);
    m_Requested.realVoiceCount = Clamped(m_Requested.realVoiceCount, 1, 255);
    // NaN settings read from a file fall back to the defaults.
    if (!(m_Volume == m_Volume))
        m_Volume = 1.0f;
    if (!(m_RolloffScale == m_RolloffScale))
        m_RolloffScale = 1.0f;
    if (!(m_DopplerFactor == m_DopplerFactor))
        m_DopplerFactor = 1.0f;
}

void AudioManager::SetVolume(float volume)
{
    m_Volume = volume;
    CheckConsistency();
}

void AudioManager::SetRequestedConfiguration(const OutputConfiguration& configuration)
{
    // Only the request is stored and clamped here. The running output changes when AwakeAfterLoad
    // finds the request differing from m_AppliedRequest, or at the next ResetSoundSystem.
    m_Requested = configuration;
    CheckConsistency();
}

bool AudioManager::CheckResult(FMOD_RESULT result, const char* message)
{
    if (result == FMOD_OK)
        return true;
    m_LastErrorString = FMOD_ErrorString(result);
    m_LastErrorCode = result;
    ErrorString((std::string(message) + m_LastErrorString).c_str());
    return false;
}

// ---- set-up --------------------------------------------------------------------------------
bool AudioManager::InitSoundSystem()
{
    if (m_DisableAudio)
        return false;
    const EngineString level = GetFirstCommandLineValue("fmoddebuglevel");
    FMOD::setDebugLevel(level.empty() ? 0u : unsigned(std::strtoul(level.c_str(), nullptr, 10)));

    if (!m_FMODSystem)
    {
        // The kit takes memory callbacks only before a system exists, so they are set ahead of
        // createSystem. A reset skips this branch, because the closed system object is reused
        // together with its file hooks.
        FMOD::setMemoryCallbacks(nullptr, 0, &AudioKitAlloc, &AudioKitRealloc, &AudioKitFree, FMOD_MEMORY_ALL);
        if (!CheckResult(FMOD::createSystem(&m_FMODSystem), "FMOD failed to initialize ... "))
        {
            m_FMODSystem = nullptr;
            return false;
        }
        m_FMODSystem->setFileSystem(&AudioKitFileOpen, &AudioKitFileClose, &AudioKitFileRead, &AudioKitFileSeek,
                                    nullptr, nullptr, -1);
    }

    if (!InitOutput())
    {
        // A failed output switches audio off: m_DisableAudio makes later calls return at the first
        // test instead of trying the device again, until Reset clears it.
        CloseSoundSystem();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
        m_DisableAudio = true;
        return false;
    }
    FMOD::System* system = m_FMODSystem;
    CheckResult(system->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES), "FMOD failed to initialize ... ");
    if (!CheckResult(system->setCallback(&AudioManager::DeviceListChangedCallback),
                     "FMOD failed to setup system callbacks ... "))
        return false;
    if (!CheckResult(system->set3DRolloffCallback(&AudioManager::RolloffCallback),
                     "FMOD failed to setup channel callbacks ... "))
        return false;
    if (!CheckResult(system->getMasterChannelGroup(&m_ChannelGroup_FMODMaster),
                     "FMOD failed to setup channel groups ... "))
        return false;

    AudioHostClock& clock = GetAudioHostClock();
    int rate = 0;
    system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    clock.sampleRate = uint32_t(rate);
    clock.dspBufferLength = uint32_t(m_Requested.dspBufferSize);
    // The tick starts at the kit's current clock, before the master unit exists, because from then
    // on MasterDSPProcess only adds block lengths to it.
    clock.tick.store(GetDSPClock(), std::memory_order_relaxed);

    AudioEffectDefinition master;
    std::memset(&master, 0, sizeof(master));
    master.structSize = sizeof(AudioEffectDefinition);
    master.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    std::strncpy(master.name, "MasterDSP", sizeof(master.name) - 1);
    master.process = &AudioManager::MasterDSPProcess;
    m_MasterDSPEntry.Init(master, false);
    m_HasMasterDSPEntry = true;
    m_MasterDSP = m_MasterDSPEntry.CreateDSP(system, &clock, nullptr);
    if (m_MasterDSP)
        FMOD_CHECKED(kAudioManagerFile, m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));

    const char* const kGroups = "FMOD failed to setup channel groups ... ";
    // Builds two branches under the master: FX_IgnoreVol with FX_UseVol inside it, and
    // NoFX_IgnoreVol with NoFX_UseVol inside it. AwakeAfterLoad sets the game volume on the two
    // inner groups alone, so channels placed directly in an outer group are not scaled, while
    // filters on FX_IgnoreVol also receive the output of FX_UseVol. The chain stops at the first
    // failure.
    if (!CheckResult(system->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume), kGroups) ||
        !CheckResult(system->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVolume), kGroups) ||
        !CheckResult(system->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume), kGroups) ||
        !CheckResult(system->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume), kGroups) ||
        !CheckResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume), kGroups) ||
        !CheckResult(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume), kGroups) ||
        !CheckResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume), kGroups) ||
        !CheckResult(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume), kGroups))
        return false;

    RerouteReverbUnits();
    // What the output settled on stays (a speaker mode the driver lacks became its own);
    // changes are judged against the request.
    m_AppliedRequest = m_Requested;
    m_SoundManager = ORVEX_NEW(SoundManager, kMemAudio)(system);
    return true;
}

bool AudioManager::InitOutput()
{
    FMOD::System* system = m_FMODSystem;
    int drivers = 0;
    if (!CheckResult(system->getNumDrivers(&drivers), "FMOD failed to get number of drivers ... "))
        return false;
    // Without a driver the silent output is chosen, so the rest of the set-up and the game's audio
    // logic run unchanged.
    if (drivers == 0 || m_DisableAudio)
        if (!CheckResult(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), "FMOD failed to initialize nosound device ... "))
            return false;

    int driver = 0;
    system->getDriver(&driver);
    if (!CheckResult(system->getDriverCaps(driver, &m_DriverCaps, nullptr, &m_DriverSpeakerMode),
                     "FMOD failed to get driver capabilities ... "))
        return false;

    m_Active = m_Requested;
    // The mode is lowered to the driver's when the requested number is larger: a request of 6 on a
    // driver with 3 gives 3, and a request of 2 stays 2. Matrix stereo is exempt and kept as
    // requested.
    if (m_DriverSpeakerMode < m_Requested.speakerMode && m_Requested.speakerMode != FMOD_SPEAKERMODE_MATRIXSTEREO)
        m_Active.speakerMode = m_DriverSpeakerMode;

    OutputStartupRecord startup{};
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const bool recording = settings && settings->prepareIOSForRecording;
    const bool overrideMusic = settings && settings->overrideIPodMusic;
    // Recording outranks the music override in the category, while mixWithOthers follows
    // overrideMusic alone: with both settings on, the record holds 4 and 0.
    startup.sessionCategory = recording ? 4 : overrideMusic ? 2 : 1;
    startup.forceToMainSpeaker = 0;
    startup.mixWithOthers = overrideMusic ? 0 : 1;

    // Speaker mode, buffer size, format and channel count have to be set before init, because the
    // kit fixes them when the output opens.
    FMOD_RESULT result = system->setSpeakerMode(FMOD_SPEAKERMODE(m_Active.speakerMode));
    if (result != FMOD_OK)
    {
        WarningString("FMOD could not set speaker mode to the one specified in the project settings. Falling back to "
                      "stereo.");
        result = system->setSpeakerMode(FMOD_SPEAKERMODE_STEREO);
        if (result == FMOD_OK)
            m_Active.speakerMode = FMOD_SPEAKERMODE_STEREO;
    }
    if (!CheckResult(result, "FMOD failed to set speaker mode ... "))
        return false;

    if (m_Requested.dspBufferSize != 0)
    {
        // The count is read back first because the kit sets length and count together and only the
        // length is configurable here. A setting of 0 leaves both as the kit has them.
        unsigned int length = 0;
        int count = 0;
        if (!CheckResult(system->getDSPBufferSize(&length, &count), "FMOD failed to get DSP Buffer size ... "))
            return false;
        if (!CheckResult(system->setDSPBufferSize(unsigned(m_Requested.dspBufferSize), count),
                         "FMOD failed to set DSP Buffer size ... "))
            return false;
    }

    int kitRate = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD_RESAMPLER resampler = FMOD_RESAMPLER_LINEAR;
    if (!CheckResult(system->getSoftwareFormat(&kitRate, &format, nullptr, nullptr, &resampler, nullptr),
                     "FMOD failed to get driver capabilities ... "))
        return false;
    // A rate of 0 means the kit's own. If the kit rejects the rate as an invalid parameter, its
    // own rate is tried instead; other errors go straight to CheckResult.
    const int rate = m_Active.sampleRate != 0 ? m_Active.sampleRate : kitRate;
    result = system->setSoftwareFormat(rate, format, 0, 8, resampler);
    if (result == FMOD_ERR_INVALID_PARAM)
        result = system->setSoftwareFormat(kitRate, format, 0, 8, resampler);
    if (!CheckResult(result, "FMOD failed to get driver capabilities ... "))
        return false;

    if (!CheckResult(system->setSoftwareChannels(m_Requested.realVoiceCount),
                     "FMOD failed to set software channel count ... "))
        return false;

    // The record lives on this stack frame and is passed to both attempts. If the device does not
    // open, the silent output is tried once with the same settings, so the set-up fails only when
    // both do.
    result = system->init(m_Requested.virtualVoiceCount, 0, &startup);
    if (result != FMOD_OK)
    {
        ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        result = system->init(m_Requested.virtualVoiceCount, 0, &startup);
    }
    return CheckResult(result, "FMOD failed to initialize ... ");
}

void AudioManager::RerouteReverbUnits()
{
    if (!m_FMODSystem || !m_ChannelGroup_FMODMaster)
        return;
    // The update makes the kit carry out pending connection changes, so that the graph read below
    // is current.
    m_FMODSystem->update();
    FMOD::DSP* head = nullptr;
    if (FMOD_CHECKED(kAudioManagerFile, m_ChannelGroup_FMODMaster->getDSPHead(&head)) != FMOD_OK || !head)
        return;
    // The walk goes one step up from the master's head to parent, and two steps down along first
    // inputs to target. Reverb units found among the parent's inputs are moved to target, so they
    // pass through the master group's chain and its head instead of joining the mix beside it.
    FMOD::DSP* parent = nullptr;
    head->getOutput(0, &parent, nullptr);
    FMOD::DSP* first = nullptr;
    FMOD::DSP* target = nullptr;
    if (head->getInput(0, &first, nullptr) == FMOD_OK && first)
        first->getInput(0, &target, nullptr);
    if (!parent || !target)
        return;
    int inputs = 0;
    FMOD_CHECKED(kAudioManagerFile, parent->getNumInputs(&inputs));
    // Runs from the last input down, because disconnecting one shifts those after it: with 3
    // inputs, removing index 2 leaves 1 and 0 in place.
    for (int i = inputs - 1; i >= 0; --i)
    {
        FMOD::DSP* dspToBeRerouted = nullptr;
        if (FMOD_CHECKED(kAudioManagerFile, parent->getInput(i, &dspToBeRerouted, nullptr)) != FMOD_OK || !dspToBeRerouted)
            continue;
        char name[32] = {};
        if (FMOD_CHECKED(kAudioManagerFile, dspToBeRerouted->getInfo(name, nullptr, nullptr, nullptr, nullptr)) != FMOD_OK)
            continue;
        if (std::strcmp(name, "SFX Reverb") != 0)
            continue;
        FMOD_CHECKED(kAudioManagerFile, dspToBeRerouted->disconnectAll(false, true));
        FMOD_CHECKED(kAudioManagerFile, target->addInput(dspToBeRerouted, NULL));
    }
}

void AudioManager::CloseSoundSystem()
{
    if (!m_FMODSystem)
        return;
    // Script filter units outlive the kit and keep their bypass across it; sources give their
    // kit groups back and clips their sounds, mixers their runtimes; reverb zones have no
    // class here.
    for (AudioMixer* mixer : m_Mixers)
        mixer->ReleaseRuntime();
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(MonoBehaviour), objects, false);
    for (Object* object : objects)
    {
        FMOD::DSP* dsp = static_cast<FMOD::DSP*>(static_cast<MonoBehaviour*>(object)->GetAudioFilterDSP());
        AudioCustomFilter* customFilter = GetCustomFilterOfDSP(dsp);
        if (!customFilter)
            continue;
        bool bypass = false;
        FMOD_CHECKED(kAudioManagerFile, dsp->getBypass(&bypass));
        customFilter->m_SavedBypassState = bypass ? 1 : 0;
    }
    objects.clear();
    Object::FindObjectsOfType(ClassID(AudioSource), objects, false);
    for (Object* object : objects)
        static_cast<AudioSource*>(object)->Cleanup();
    objects.clear();
    Object::FindObjectsOfType(ClassID(AudioClip), objects, false);
    for (Object* object : objects)
        static_cast<AudioClip*>(object)->GetSoundHandle().Release();
    for (FMOD::ChannelGroup** group : {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume,
                                       &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_UseVolume})
    {
        // These four groups were created by InitSoundSystem and are released here. The master
        // group belongs to the kit, so its pointer is only cleared below.
        if (*group)
            (*group)->release();
        *group = nullptr;
    }
    if (m_MasterDSP)
        m_MasterDSP->release();
    m_MasterDSP = nullptr;
    // The unit is released before the entry that describes it is destroyed, and the sound manager
    // goes before close because it was built on this system.
    if (m_HasMasterDSPEntry)
        m_MasterDSPEntry.Destroy();
    m_HasMasterDSPEntry = false;
    m_ChannelGroup_FMODMaster = nullptr;
    if (m_SoundManager)
        ORVEX_DELETE(m_SoundManager, kMemAudio);
    m_SoundManager = nullptr;
    // close() ends the output but leaves the system object usable: ResetSoundSystem initialises it
    // again, and callers that are finished with it call release() themselves.
    m_FMODSystem->close();
}

void AudioManager::ResetSoundSystem()
{
    if (!m_FMODSystem)
        return;
    CloseSoundSystem();
    InitSoundSystem();
    // Closing released the effects group, so the listeners have to hang their filters on the new
    // one.
    for (ListNode<Behaviour>* node = m_Listeners.front(); node; node = m_Listeners.NextOf(*node))
        static_cast<AudioListener*>(node->GetData())->ApplyFilters();
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(MonoBehaviour), objects, false);
    for (Object* object : objects)
    {
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(object);
        FMOD::DSP* dsp = static_cast<FMOD::DSP*>(behaviour.GetOrCreateAudioFilterDSP());
        if (!dsp)
            continue;
        // A custom filter gets back the bypass saved by CloseSoundSystem; other units have no
        // saved state and are bypassed when their behaviour is disabled.
        if (AudioCustomFilter* customFilter = GetCustomFilterOfDSP(dsp))
            FMOD_CHECKED(kAudioManagerFile, dsp->setBypass(customFilter->m_SavedBypassState));
        else
            FMOD_CHECKED(kAudioManagerFile, dsp->setBypass(!behaviour.GetEnabled()));
    }
    // m_DeviceWasChanged is left alone, so scripts are told false for a plain reset, and true only
    // if a device change is waiting too.
    m_ConfigurationChangePending = true;
    SendConfigurationChanged();
}

void AudioManager::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if (m_DisableAudio)
        return;
    if (!m_FMODSystem)
    {
        InitSoundSystem();
        m_ListenerPause = false;
        if (!m_FMODSystem)
            return;
    }
    else if (!(m_Requested == m_AppliedRequest))
    {
        // Reloaded settings restart the kit only if the request differs from the one last applied;
        // volume, Doppler and roll-off need no restart and are set below.
        ResetSoundSystem();
        if (!m_FMODSystem)
            return;
    }
    m_CurrentVolume = m_Volume;
    if (m_ChannelGroup_FX_UseVolume)
        m_ChannelGroup_FX_UseVolume->setVolume(m_CurrentVolume);
    if (m_ChannelGroup_NoFX_UseVolume)
        m_ChannelGroup_NoFX_UseVolume->setVolume(m_CurrentVolume);
    m_FMODSystem->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale);
}

void AudioManager::CleanupBeforeDestroy()
{
    m_Sources.clear();
    m_Listeners.clear();
    m_ScheduledSources.clear();
    // The registry's units are kit units: released while the kit still exists.
    DestroyEffectDefinitions();
    if (m_FMODSystem)
    {
        CloseSoundSystem();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    DeleteScriptAudioBuffers();
    Super::CleanupBeforeDestroy();
}

// ---- effect definitions ------------------------------------------------------------------
void AudioManager::DestroyEffectDefinitions()
{
    for (AudioEffectDefinitionEntry& entry : m_EffectDefinitions)
        entry.Destroy();
    m_EffectDefinitions.clear();
    m_EffectDefinitions.shrink_to_fit();
}

AudioEffectDefinitionEntry* AudioManager::RefreshEffectDefinitions(int& count)
{
    count = 0;
    if (m_DisableAudio)
        return nullptr;
    // Reserving ahead lets the table grow to 1024 entries without moving those already handed out
    // as pointers. The removal below can still move the last entry, so pointers should not be kept
    // across a refresh.
    if (m_EffectDefinitions.capacity() == 0)
        m_EffectDefinitions.reserve(1024);
    // Marks are cleared, set again for the names still published, and entries left unmarked at the
    // end are dropped.
    for (AudioEffectDefinitionEntry& entry : m_EffectDefinitions)
        entry.m_Seen = false;
    // The table holds in-process definitions only: nothing here loads a library.
    for (int plugin = 0; plugin < GetPluginCount(); ++plugin)
    {
        AudioEffectDefinition** definitions = nullptr;
        const int published = CallPluginAudioCallback(plugin, &definitions);
        if (published <= 0 || !definitions)
            continue;
        for (int i = 0; i < published; ++i)
        {
            const AudioEffectDefinition* definition = definitions[i];
            // A name that fills its whole array has no terminator, and the strcmp below would read
            // past it.
            if (!definition || ::strnlen(definition->name, sizeof(definition->name)) == sizeof(definition->name))
                continue;
            auto found = std::find_if(m_EffectDefinitions.begin(), m_EffectDefinitions.end(),
                                      [&](const AudioEffectDefinitionEntry& entry) {
                                          return std::strcmp(entry.GetDefinition()->name, definition->name) == 0;
                                      });
            // The first definition with a name wins; another one with that name only marks the
            // existing entry as seen.
            if (found != m_EffectDefinitions.end())
            {
                found->m_Seen = true;
                continue;
            }
            AudioEffectDefinitionEntry& entry = m_EffectDefinitions.emplace_back();
            entry.Init(*definition, true);
            entry.m_Seen = true;
        }
    }
    for (size_t i = 0; i < m_EffectDefinitions.size();)
    {
        if (m_EffectDefinitions[i].m_Seen)
        {
            ++i;
            continue;
        }
        // The last entry fills the gap and i stays put, because the moved entry has not been
        // checked yet. With A, B, C and B unseen, C moves to index 1 and is looked at next. The
        // table's order is therefore not stable.
        m_EffectDefinitions[i].Destroy();
        m_EffectDefinitions[i] = m_EffectDefinitions.back();
        m_EffectDefinitions.pop_back();
    }
    count = int(m_EffectDefinitions.size());
    return count ? m_EffectDefinitions.data() : nullptr;
}

AudioEffectDefinitionEntry* AudioManager::FindSpatializerDefinition()
{
    if (m_SpatializerPlugin.empty())
        return nullptr;
    std::vector<AudioEffectDefinitionEntry*> spatializers;
    GetSpatializerDefinitions(spatializers);
    for (AudioEffectDefinitionEntry* entry : spatializers)
        if (m_SpatializerPlugin == entry->GetDefinition()->name)
            return entry;
    return nullptr;
}

AudioEffectDefinitionEntry* GetAudioEffectDefinitions(int& count)
{
    count = 0;
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->RefreshEffectDefinitions(count) : nullptr;
}

void GetSpatializerDefinitions(std::vector<AudioEffectDefinitionEntry*>& definitions)
{
    int count = 0;
    AudioEffectDefinitionEntry* entries = GetAudioEffectDefinitions(count);
    for (int i = 0; i < count; ++i)
        if (entries[i].GetDefinition()->flags & kAudioEffectSpatializer)
            definitions.push_back(&entries[i]);
}

// ---- mixers ------------------------------------------------------------------------------
void AudioManager::AddMixer(AudioMixer& mixer)
{
    // A mixer is listed once however often it is added, so Update does not run it twice in a
    // frame.
    if (std::find(m_Mixers.begin(), m_Mixers.end(), &mixer) == m_Mixers.end())
        m_Mixers.push_back(&mixer);
}

void AudioManager::RemoveMixer(AudioMixer& mixer)
{
    m_Mixers.erase(std::remove(m_Mixers.begin(), m_Mixers.end(), &mixer), m_Mixers.end());
}

void AudioManager::ReapplyMixerRouting()
{
    for (ListNode<Behaviour>* node = m_Sources.front(); node; node = m_Sources.NextOf(*node))
        static_cast<AudioSource*>(node->GetData())->SetupGroups();
    for (AudioMixer* mixer : m_Mixers)
        mixer->UpdateOutputRouting();
}

// ---- the frame ---------------------------------------------------------------------------
uint64_t AudioManager::GetDSPClock() const
{
    if (!m_FMODSystem)
        return 0;
    unsigned int hi = 0, lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    // The kit gives the clock as two 32-bit halves: hi = 1 and lo = 5 give 4294967301. The cast
    // comes before the shift, since shifting a 32-bit value by 32 is undefined.
    return (uint64_t(hi) << 32) | lo;
}

void AudioManager::Update()
{
    if (!m_FMODSystem)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    const float delta = time ? time->GetDeltaTime() : 0.0f;
    // A copy is walked so that a mixer added or removed during an update does not invalidate the
    // iteration over m_Mixers.
    for (AudioMixer* mixer : std::vector<AudioMixer*>(m_Mixers))
        mixer->Update(delta);
    // Scheduled sources join m_Sources before the source loop, so they get their first update in
    // the same frame.
    StartScheduledSources();
    for (ListNode<Behaviour>* node = m_Listeners.front(); node;)
    {
        // The successor is read first, so an update may unlink the node it runs on.
        ListNode<Behaviour>* next = m_Listeners.NextOf(*node);
        node->GetData()->Update();
        node = next;
    }
    // The position is cached after the listeners have moved, stays valid through the kit's update
    // so that queries made there see the same value, and is dropped afterwards.
    CacheListenerPosition();
    // Each source's update is a walk of dependent loads, and so is the list: the loads are
    // started four sources ahead, each stage reading only what the one before fetched (the
    // list node four ahead, then a stage of the source's own prefetch per source nearer).
    // Only members of the list at that moment are read.
    for (ListNode<Behaviour>* node = m_Sources.front(); node;)
    {
        ListNode<Behaviour>* next = m_Sources.NextOf(*node);
        if (next)
        {
            if (ListNode<Behaviour>* second = m_Sources.NextOf(*next))
            {
                if (ListNode<Behaviour>* third = m_Sources.NextOf(*second))
                {
                    if (ListNode<Behaviour>* fourth = m_Sources.NextOf(*third))
                        __builtin_prefetch(fourth);
                    static_cast<const AudioSource*>(third->GetData())->PrefetchFrameLines();
                }
                static_cast<const AudioSource*>(second->GetData())->PrefetchFrameTargets();
            }
            static_cast<const AudioSource*>(next->GetData())->PrefetchFrameObjects();
        }
        node->GetData()->Update();
        node = next;
    }
    AudioHostClock& clock = GetAudioHostClock();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    clock.sampleRate = uint32_t(rate);
    // Replaces bits 0 and 1 and keeps the rest: flags of 0 become 1 while playing and 3 while the
    // player is paused.
    clock.flags = (clock.flags & ~3u) | 1u | (GetPlayerPause() != 0 ? 2u : 0u);
    m_FMODSystem->update();
    m_ListenerPositionCache.valid = false;
    if (m_ResetRequested)
    {
        // The device callback only sets this flag. The reset closes the system, so it waits until
        // the kit's update has returned. Clearing the flag first keeps a request made during the
        // reset for the next frame.
        m_ResetRequested = false;
        ResetSoundSystem();
    }
    SendConfigurationChanged();
}

void AudioManager::FixedUpdate()
{
    if (!m_FMODSystem)
        return;
    for (ListNode<Behaviour>* node = m_Listeners.front(); node; node = m_Listeners.NextOf(*node))
        node->GetData()->FixedUpdate();
    // Listeners in fixed mode have moved by now, so the sources below share one position; outside
    // the two passes it is read live.
    CacheListenerPosition();
    for (ListNode<Behaviour>* node = m_Sources.front(); node; node = m_Sources.NextOf(*node))
        node->GetData()->FixedUpdate();
    m_ListenerPositionCache.valid = false;
}

uint64_t AudioManager::ScheduledStartTick(double time, int rate, uint64_t pausedTicks, uint64_t clock)
{
    // A positive time is a point on the DSP clock in seconds, pushed back by the pauses so far: 2
    // s at 48000 with 4800 paused ticks gives 100800. Otherwise the time is a delay from now: -0.5
    // s at clock 100000 gives 24000 + 100000 = 124000.
    if (time > 0)
        return uint64_t(time * double(rate)) + pausedTicks;
    return uint64_t(-time * double(rate)) + clock;
}

void AudioManager::StartScheduledSources()
{
    if (!m_FMODSystem)
        return;
    // Read once for the whole pass, so sources scheduled with the same delay get the same start
    // tick.
    const uint64_t clock = GetDSPClock();
    while (ListNode<AudioScheduledStart>* node = m_ScheduledSources.front())
    {
        AudioScheduledStart& scheduled = *node->GetData();
        node->RemoveFromList();
        if (scheduled.startTime != 0)
        {
            int rate = 0;
            m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
            const uint64_t tick = ScheduledStartTick(scheduled.startTime, rate, m_PausedTicks, clock);
            if (SoundChannelInstance* channel = scheduled.channel.Get())
                channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(tick >> 32), unsigned(tick));
            scheduled.hasScheduledStartDelay = true;
        }
        if (scheduled.activeNode)
            m_Sources.push_back(*scheduled.activeNode);
        if (AudioSource* source = static_cast<AudioSource*>(scheduled.source))
        {
            source->UpdateChannels();
            source->UpdatePauseState();
        }
    }
}

// ---- components --------------------------------------------------------------------------
void AudioManager::AddAudioSource(ListNode<Behaviour>& source)
{
    m_Sources.push_back(source);
}

void AudioManager::RemoveAudioSource(ListNode<Behaviour>& source, AudioScheduledStart* scheduled)
{
    // A source waiting for its start sits in the scheduled list and has yet to join m_Sources, so
    // both links are cut.
    if (scheduled)
        scheduled->node.RemoveFromList();
    source.RemoveFromList();
}

void AudioManager::ScheduleSource(AudioScheduledStart& scheduled, double startTime)
{
    scheduled.startTime = startTime;
    m_ScheduledSources.push_back(scheduled.node);
}

void AudioManager::UnscheduleSource(AudioScheduledStart& scheduled)
{
    scheduled.node.RemoveFromList();
}

void AudioManager::AddAudioListener(AudioListener& listener)
{
    ListNode<Behaviour>& node = listener.GetListNode();
    // New listeners go to the front, where GetFirstListener looks for the one that sources measure
    // from. A node that already leads the list stays where it is.
    if (ListNode<Behaviour>* first = m_Listeners.front(); first && first != &node)
        node.InsertBefore(*first);
    else if (!first)
        m_Listeners.push_back(node);
    m_ListenerPositionCache.valid = false;
}

void AudioManager::RemoveAudioListener(AudioListener& listener)
{
    listener.GetListNode().RemoveFromList();
    m_ListenerPositionCache.valid = false;
}

AudioListener* AudioManager::GetFirstListener() const
{
    const ListNode<Behaviour>* node = m_Listeners.front();
    return node ? static_cast<AudioListener*>(node->GetData()) : nullptr;
}

void AudioManager::CacheListenerPosition()
{
    // Cleared first so that GetFirstListenerPosition reads the listener instead of returning the
    // old cache. The pass number skips 0 when it overflows, so 0 never names a cached pass.
    m_ListenerPositionCache.valid = false;
    m_ListenerPositionCache.hasListener = GetFirstListenerPosition(m_ListenerPositionCache.position);
    if (++m_ListenerPositionCache.pass == 0)
        m_ListenerPositionCache.pass = 1;
    m_ListenerPositionCache.valid = true;
}

bool AudioManager::GetFirstListenerPosition(Vector3f& position) const
{
    if (m_ListenerPositionCache.valid)
    {
        position = m_ListenerPositionCache.position;
        return m_ListenerPositionCache.hasListener;
    }
    const AudioListener* listener = GetFirstListener();
    if (!listener)
        return false;
    position = listener->GetLastPosition();
    return true;
}

int AudioManager::GetAutomaticUpdateMode(const GameObject& gameObject)
{
    // Starts at the object itself and climbs to the root, so a child of a Rigidbody also updates
    // with the physics steps. Without one on the way up, frame updates are used.
    for (const Transform* transform = gameObject.GetTransformPtr(); transform; transform = transform->GetParent())
    {
        const GameObject* owner = transform->GetGameObjectPtr();
        if (owner && owner->FindComponentOfExactClass(ClassID(Rigidbody)))
            return kVelocityUpdateFixed;
    }
    return kVelocityUpdateDynamic;
}

void AudioManager::UpdateListener(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up,
                                  const FMOD_VECTOR& forward)
{
    if (!m_FMODSystem)
        return;
    m_FMODSystem->set3DListenerAttributes(0, &position, &velocity, &forward, &up);
}

// ---- pause -------------------------------------------------------------------------------
void AudioManager::SetPause(bool paused)
{
    if (m_PlayerPause == paused)
        return;
    m_PlayerPause = paused;
    UpdatePauseState();
}

void AudioManager::SetListenerPause(bool paused)
{
    if (m_ListenerPause == paused)
        return;
    m_ListenerPause = paused;
    UpdatePauseState();
}

bool AudioManager::ShouldPause(bool ignoreListenerPause) const
{
    // ignoreListenerPause exempts a source from the listener's pause only; the player's pause
    // holds regardless.
    return m_PlayerPause || (m_ListenerPause && !ignoreListenerPause);
}

void AudioManager::UpdatePauseState()
{
    if (!m_FMODSystem)
        return;
    const uint64_t clock = GetDSPClock();
    const bool paused = m_PlayerPause || m_ListenerPause;
    // A start tick of 0 means no pause is running, so a second reason to pause does not move the
    // start. Paused at 1000 and resumed at 5000, m_PausedTicks grows by 4000, which
    // ScheduledStartTick adds to absolute start times.
    if (paused && m_PauseStartTick == 0)
        m_PauseStartTick = clock;
    else if (!paused && m_PauseStartTick != 0)
    {
        m_PausedTicks += clock - m_PauseStartTick;
        m_PauseStartTick = 0;
    }
    for (ListNode<Behaviour>* node = m_Sources.front(); node;)
    {
        ListNode<Behaviour>* next = m_Sources.NextOf(*node);
        static_cast<AudioSource*>(node->GetData())->UpdatePauseState();
        node = next;
    }
}

// ---- notifications -----------------------------------------------------------------------
FMOD_RESULT AudioManager::DeviceListChangedCallback(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void*, void*)
{
    if (type != FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
        return FMOD_OK;
    int drivers = 0;
    FMOD_RESULT result = system->getNumDrivers(&drivers);
    if (result != FMOD_OK || drivers < 1)
        return result;
    result = system->setDriver(0);
    if (result != FMOD_OK)
    {
        WarningString(FormatString("Default audio device was changed, but the audio system failed to initialize it "
                                   "(%s). Attempting to reset sound system.",
                                   FMOD_ErrorString(result))
                          .c_str());
        if (g_AudioManager)
            g_AudioManager->m_ResetRequested = true;
        return result;
    }
    if (g_AudioManager)
        g_AudioManager->RequestConfigurationChanged(true);
    return result;
}

void AudioManager::RequestConfigurationChanged(bool deviceChanged)
{
    m_ConfigurationChangePending = true;
    // Sticky until sent: a later request with false does not hide a device change that is still
    // waiting.
    m_DeviceWasChanged = m_DeviceWasChanged || deviceChanged;
}

void AudioManager::SendConfigurationChanged()
{
    if (!m_ConfigurationChangePending)
        return;
    // Both flags are taken before script code runs, because the handler may change the
    // configuration and raise them again.
    m_ConfigurationChangePending = false;
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_DeviceWasChanged = false;
    // A handler that resets the audio comes back here. Depths 0 and 1 invoke the script; a third
    // nested call finds depth 2, logs the error and drops the notification, which ends the chain.
    if (m_ConfigurationRecursionDepth < 2)
    {
        ++m_ConfigurationRecursionDepth;
        // Without a managed runtime there is nobody to tell.
        if (GetScriptingDomain())
        {
            ScriptingInvocation invocation(GetAudioScriptingClasses().audioConfigurationChanged);
            invocation.arguments.AddBoolean(deviceWasChanged);
            invocation.InvokeChecked();
        }
        --m_ConfigurationRecursionDepth;
    }
    else
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                    "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                    "AudioSettings.SetConfiguration in response to device changes.");
}

float AudioManager::RolloffCallback(FMOD::Channel* channel, float)
{
    void* userData = nullptr;
    if (!channel || channel->getUserData(&userData) != FMOD_OK)
        return 1.0f;
    const SoundChannelInstance* instance = SoundUserDataGeneric::OwnerOf<SoundChannelInstance>(userData);
    if (!instance)
        return 1.0f;
    float attenuation = 1.0f;
    // An attenuation the instance already holds for this pass is reused; otherwise the source
    // computes it.
    if (const AudioManager* manager = GetAudioManagerPtr())
        if (instance->GetPassAttenuation(manager->GetSpatialPass(), attenuation))
            return attenuation;
    const AudioSource* source = instance->GetOwner();
    return source ? source->CalculateAttenuation() : 1.0f;
}

int AudioManager::MasterDSPProcess(AudioEffectState* state, float* in, float* out, unsigned int length,
                                   int inChannels, int outChannels)
{
    AudioHostClock& clock = state && state->hostClock ? *state->hostClock : GetAudioHostClock();
    // Advanced before the buffer checks, so time runs on even for a block without usable buffers.
    // Relaxed order is enough for a plain sample count that publishes no other data.
    clock.tick.fetch_add(length, std::memory_order_relaxed);
    if (!in || !out || inChannels < 0 || outChannels <= 0)
        return 0;
    CopyFramesToWidth(in, inChannels, out, outChannels, length);
    return 0;
}
