/*
 * Turns a clip's serialized settings and resource region into a playable sound and manages how
 * long that sound is held. Preloaded clips are prepared in AwakeAfterLoadThreaded, then
 * AwakeAfterLoad hands the result to the sound manager; other clips wait for LoadAudioData. Both
 * routes, and the late creation in CreateChannel, take their mode and flags from the same two
 * calculations. m_Sound is the handle in use, m_PreparedInstance the result between the two
 * loading steps, and m_AudioDataLoaded records a load requested explicitly.
 */
#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/AudioKitError.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Audio/AudioKitHooks.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Serialize/PersistentManager.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(SampleClip, NamedObject)
ORVEX_IMPLEMENT_SERIALIZE_WITH(SampleClip)
ORVEX_IMPLEMENT_OBJECT_CLASS(AudioClip, SampleClip)
ORVEX_IMPLEMENT_SERIALIZE_WITH(AudioClip)

namespace
{
const char* const kAudioClipFile = "Runtime/Audio/AudioClip";

// A missing manager counts as disabled audio, so callers need no separate null check.
bool AudioDisabled()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return !manager || manager->IsAudioDisabled();
}
} // namespace

// ---- SampleClip --------------------------------------------------------------------------
SampleClip::SampleClip(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

SampleClip::~SampleClip()
{
    // The node is a member of the clip, so it must leave its list before the clip's memory goes
    // away.
    m_ModifiedClipNode.RemoveFromList();
}

int SampleClip::GetLoadState() const
{
    if (AudioDisabled())
        return 0;
    return SoundHandleAPI::GetLoadState(m_Sound);
}

// Only records the values. CalculateFMODMode reads the channel count and length, so they affect a
// sound only if set before it is created.
void SampleClip::SetFormat(int channels, int frequency, int bitsPerSample, float seconds)
{
    m_Channels = channels;
    m_Frequency = frequency;
    m_BitsPerSample = bitsPerSample;
    m_Length = seconds;
}

// ---- AudioClip ---------------------------------------------------------------------------
AudioClip::AudioClip(MemLabelIdentifier label, ObjectCreationMode mode) : SampleClip(label, mode) {}

AudioClip::~AudioClip()
{
    // A prepared instance that never reached the main thread still owns its kit sound.
    if (m_PreparedInstance)
    {
        // Once AwakeAfterLoad has taken the instance the field is null and this block is skipped,
        // so the sound is not released twice.
        if (m_PreparedInstance->m_FSB)
            m_PreparedInstance->m_FSB->release();
        m_PreparedInstance->m_FSB = nullptr;
        ORVEX_DELETE(m_PreparedInstance, kMemAudio);
    }
}

FMOD_MODE AudioClip::CalculateFMODMode() const
{
    const bool hardware = m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8;
    FMOD_MODE mode = hardware ? (FMOD_3D | FMOD_HARDWARE | FMOD_LOOP_NORMAL) : (FMOD_3D | FMOD_SOFTWARE | FMOD_LOOP_NORMAL);
    // Tracker clips never get FMOD_NONBLOCKING; asking for background loading only logs the error,
    // and the load blocks.
    if (m_IsTrackerFormat)
    {
        mode |= FMOD_ACCURATETIME;
        if (m_LoadInBackground)
            ErrorString("At present background loading of tracked music files is not supported and will therefore "
                        "block the system. Consider changing the load type of the AudioClip such that it is loaded "
                        "when the scene is initialized.");
    }
    else if (m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;

    // Adjusts a local copy, leaving the serialized load type as it was set. With one or two
    // channels, a 0.3 second streaming clip is held compressed in memory instead, while one of
    // exactly 0.5 seconds still streams. With three or more channels, a compressed in-memory clip
    // is streamed unless its compression format is 0.
    int loadType = m_LoadType;
    if (m_Channels < 3)
    {
        if (m_LoadType == kStreaming && m_Length < 0.5f)
            loadType = kCompressedInMemory;
    }
    else if (m_LoadType == kCompressedInMemory && m_CompressionFormat != 0)
        loadType = kStreaming;

    if (loadType == kStreaming)
        mode |= FMOD_CREATESTREAM;
    else if (loadType == kCompressedInMemory)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else if (loadType == kDecompressOnLoad)
        mode |= FMOD_CREATESAMPLE;
    return mode;
}

uint32_t AudioClip::CalculateSoundFlags() const
{
    const FMOD_MODE mode = CalculateFMODMode();
    // Tests the computed mode because CalculateFMODMode may have changed the load type: a
    // six-channel clip set to compressed in memory with a non-zero format ends up streaming, and
    // so gets this flag.
    if ((mode & FMOD_CREATESTREAM) || (m_IsTrackerFormat && m_LoadType == kCompressedInMemory))
        return SoundHandle::kChannelOwnsSound;
    return 0;
}

SoundHandle AudioClip::CreateSoundFromResource()
{
    // A clip that is not preloaded yields an empty handle until LoadAudioData has set
    // m_AudioDataLoaded.
    if (AudioDisabled() || (!m_PreloadAudioData && !m_AudioDataLoaded) || m_Resource.m_Source.empty())
        return SoundHandle();
    SoundManager* manager = GetSoundManager();
    if (!manager)
        return SoundHandle();
    return manager->GetHandle(m_Resource, m_SubsoundIndex, CalculateFMODMode(), CalculateSoundFlags(), this, false);
}

bool AudioClip::ReloadSound()
{
    if (AudioDisabled())
        return false;
    // The old handle is released first, so a failed creation leaves the clip without a sound
    // rather than with the previous one.
    m_Sound.Release();
    m_Sound = CreateSoundFromResource();
    return m_Sound.IsValid();
}

bool AudioClip::IsSoundReady() const
{
    const SoundHandle::Instance* instance = m_Sound.Get();
    return instance && instance->m_LoadState == SoundHandle::kLoaded;
}

void AudioClip::AwakeAfterLoadThreaded()
{
    // An instance still waiting for the main step is kept; preparing another would overwrite the
    // only pointer to it.
    if (!m_PreloadAudioData || m_Resource.m_Source.empty() || m_PreparedInstance || AudioDisabled())
        return;
    SoundManager* manager = GetSoundManager();
    if (!manager)
        return;
    // The region comes from asset data: it must lie inside its file.
    if ((m_Resource.m_Size > 0 || m_Resource.m_Offset > 0) &&
        CheckAudioFileRegion(m_Resource.m_Source.c_str(), m_Resource.m_Offset, m_Resource.m_Size) == FMOD_ERR_FILE_BAD)
        return; // the main step then makes it on demand and reports the region
    // The result is stored in m_PreparedInstance, which the clip owns until AwakeAfterLoad passes
    // it on or the destructor frees it.
    manager->CreateFMODSound(m_Resource.m_Source.c_str(), CalculateFMODMode(), this, m_Resource.m_Size,
                             m_Resource.m_Offset, nullptr, &m_PreparedInstance);
}

void AudioClip::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Without bit 2 in the mode, the sound is rebuilt at once. With it, the prepared instance is
    // adopted; if there is none, m_Sound is left alone and CreateChannel can make the sound later.
    if (!(awakeMode & 2))
    {
        ReloadSound();
        return;
    }
    if (!m_PreparedInstance)
        return;
    SoundManager* manager = GetSoundManager();
    // Returning here leaves the instance in its field, so the destructor can still free it.
    if (!manager)
        return;
    SoundHandle::Instance* prepared = m_PreparedInstance;
    // Ownership passes to the manager, so the field is cleared before the call to keep the
    // destructor away from the instance.
    m_PreparedInstance = nullptr;
    m_Sound = manager->IntegrateFMODSound(prepared, m_Resource, CalculateSoundFlags(), m_SubsoundIndex,
                                          SoundHandle::kLoading);
}

void AudioClip::CleanupBeforeDestroy()
{
    m_Sound.Release();
    m_ModifiedClipNode.RemoveFromList();
    Super::CleanupBeforeDestroy();
}

bool AudioClip::LoadAudioData()
{
    if (AudioDisabled())
        return true;
    // False means there was nothing to do: the data was already requested or belongs to a
    // preloaded clip.
    if (m_AudioDataLoaded || m_PreloadAudioData)
        return false;
    // Must be set before the next call, because CreateSoundFromResource refuses a clip that is
    // neither preloaded nor marked as loaded. True is returned even if the handle comes back
    // empty.
    m_AudioDataLoaded = true;
    m_Sound = CreateSoundFromResource();
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(*this);
    return true;
}

bool AudioClip::UnloadAudioData()
{
    if (AudioDisabled())
        return true;
    if (m_PreloadAudioData)
    {
        ErrorStringObject("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().", this);
        return false;
    }
    if (!m_AudioDataLoaded)
        return false;
    const int state = SoundHandleAPI::GetLoadState(m_Sound);
    // An unfinished load only causes a warning; the unload still goes ahead.
    if (state != SoundHandle::kLoaded && state != SoundHandle::kFailed)
        WarningStringObject("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a "
                            "lot, some scripts may be doing too many dynamic load/unload operations which will "
                            "negatively affect performance.",
                            this);
    // With the flag cleared, CreateChannel cannot recreate the sound until LoadAudioData is called
    // again.
    m_AudioDataLoaded = false;
    if (SoundManager* manager = GetSoundManager())
        manager->UnloadDynamicClip(*this);
    m_Sound.Release();
    return true;
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (AudioDisabled())
        return SoundChannel();
    // Creates the sound on demand when loading left none. This may still give an empty handle, so
    // the channel is checked before use.
    if (!m_Sound.IsValid())
        m_Sound = CreateSoundFromResource();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // A start time of 0 sets no delay. Other values are split into two 32-bit halves for FMOD:
    // 4294967298 becomes high 1 and low 2. A failure is reported, but the channel is still
    // returned.
    if (channel.IsValid() && startTime != 0)
        ReportAudioKitError(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(startTime >> 32), unsigned(startTime)),
                            kAudioClipFile, __LINE__,
                            "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, Orvex_HiWord(startTime), "
                            "Orvex_LoWord(startTime))");
    return channel;
}

float AudioClip::GetLength() const
{
    // Only a legacy clip measures its sound; none is made in this system.
    return m_Length;
}

void AudioClip::ReloadFromDisk()
{
    // The clip leaves the modified list before its state is read again from disk.
    m_ModifiedClipNode.RemoveFromList();
    GetPersistentManager().ReloadFromDisk(*this);
}

bool AudioClip::GetQueuedAudioData(void**, unsigned int)
{
    if (AudioDisabled())
        return false;
    ErrorString("Trying to call bool AudioClip::GetQueuedAudioData(void **, unsigned int) on non-legacy AudioClip!");
    return false;
}

// ---- formats -----------------------------------------------------------------------------
int GetFormatFromExtension(const std::string& extension)
{
    // Matching is exact: lower case and without the dot, so "OGG" and ".ogg" both give the unknown
    // type.
    if (extension == "ogg")
        return FMOD_SOUND_TYPE_OGGVORBIS;
    if (extension == "mp2" || extension == "mp3")
        return FMOD_SOUND_TYPE_MPEG;
    if (extension == "wav")
        return FMOD_SOUND_TYPE_WAV;
    if (extension == "it")
        return FMOD_SOUND_TYPE_IT;
    if (extension == "xm")
        return FMOD_SOUND_TYPE_XM;
    if (extension == "s3m")
        return FMOD_SOUND_TYPE_S3M;
    if (extension == "mod")
        return FMOD_SOUND_TYPE_MOD;
    return FMOD_SOUND_TYPE_UNKNOWN;
}

bool IsFormatSupported(const std::string& extension)
{
    const int type = GetFormatFromExtension(extension);
    // Ogg Vorbis is recognised yet reported as unsupported, so "mp3" gives true and "ogg" false.
    return type != FMOD_SOUND_TYPE_UNKNOWN && type != FMOD_SOUND_TYPE_OGGVORBIS;
}
