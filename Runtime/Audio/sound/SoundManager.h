#pragma once
// Owns every kit sound the engine creates and the bookkeeping of the channels that play
// them: shares or duplicates instances as their flags ask, follows asynchronous loading,
// starts channels requested before their sound was ready, and destroys instances through a
// disposal queue once nothing refers to them. Main thread only.
#include <cstdint>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Objects/ListNode.h"

class SoundManager
{
public:
    struct Statistics
    {
        uint32_t processed = 0;     ///< loading instances looked at by the last update
        uint32_t loaded = 0;        ///< size of the loaded list
        uint32_t destroyed = 0;
        uint32_t stillLoading = 0;  ///< disposed instances that had not finished loading
    };

    explicit SoundManager(FMOD::System* system);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    SoundHandle GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t flags,
                          SampleClip* clip, bool forceNew);
    /// A sound from the caller's record (memory, user callbacks); on failure the handle is
    /// emptied and the kit's code returned.
    FMOD_RESULT CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                    SoundHandle& out, uint32_t flags, SampleClip* clip);
    /// Adopts an instance whose kit sound was created elsewhere.
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip* clip);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags,
                                   int subSoundIndex, int loadState);

    void DisposeSound(SoundHandle::Instance* instance);
    /// Disposes the instance and every other member of its duplicate ring.
    void DynamicUnload(SoundHandle::Instance* instance);

    void Update();
    void UpdateChannels();
    /// Returns when the disposal queue is empty.
    void FlushDisposedSounds();

    FMOD::System* GetSystem() const { return m_System; }
    const Statistics& GetStatistics() const { return m_Statistics; }
    size_t GetLoadingCount() const { return m_Loading.size(); }
    size_t GetLoadedCount() const { return m_Loaded.size(); }
    size_t GetDisposedCount() const { return m_Disposed.size(); }
    size_t GetChannelCount() const { return m_AllChannels.size(); }

    static void OnExitPlayModeStatic();
    /// Every clip on the modified-clip list returns to its stored state.
    void OnExitPlayMode();
    /// Links a clip whose data was loaded at run time into the modified-clip list.
    void RegisterModifiedClip(SampleClip& clip);
    /// Disposes the clip's instance and its duplicates, then unlinks the clip.
    void UnloadDynamicClip(SampleClip& clip);
    size_t GetModifiedClipCount() const { return m_ModifiedClips.size(); }

    // ---- for the instances and channels ----
    void LinkChannel(SoundChannelInstance& channel) { m_AllChannels.push_back(channel.m_ManagerNode); }
    /// The kit sound for a resource or a record; null with the kit's code on failure.
    FMOD_RESULT CreateFMODSound(const char* name, FMOD_MODE mode, SampleClip* clip, uint64_t size, uint64_t offset,
                                FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle::Instance** out);
    /// Sub-sound index of a bank, or null.
    FMOD::Sound* GetSubSound(FMOD::Sound* sound, int index);

private:
    FMOD::System* m_System;
    List<SoundChannelInstance> m_AllChannels;
    List<SoundHandle::Instance> m_Loading;
    List<SoundHandle::Instance> m_Loaded;
    List<SoundHandle::Instance> m_Disposed;
    List<SampleClip> m_ModifiedClips;
    Statistics m_Statistics;
};

/// The manager of the running kit; null before the kit is set up.
SoundManager* GetSoundManager();
