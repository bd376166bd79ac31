/*
 * Creates kit sounds and moves their instances through three lists: loading, loaded and disposed.
 * A request either shares a loaded instance or makes a new one, which IntegrateFMODSound links
 * into the list for its state. Update has to run regularly: it polls the loading instances, starts
 * their waiting channels and then deletes the disposed instances whose loading has ended.
 * DisposeSound itself only queues, so an instance stays valid for the code that is still using it.
 * Clips changed at run time are kept on a separate list and restored when play mode ends.
 */
#include "Runtime/Audio/sound/SoundManager.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKitError.h"
#include "Runtime/Audio/AudioKitHooks.h"
#include "Runtime/Audio/sound/SoundManagerChecks.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
// Set by the constructor and cleared at the end of the destructor. Handles and instances reach the
// manager through it.
SoundManager* g_SoundManager = nullptr;
typedef List<SoundHandle::Instance>::Node InstanceNode;
} // namespace

SoundManager* GetSoundManager()
{
    return g_SoundManager;
}

SoundManager::SoundManager(FMOD::System* system) : m_System(system)
{
    AssertMainThread();
    g_SoundManager = this;
    GetRuntimeHooks().exitPlayMode.Register(&SoundManager::OnExitPlayModeStatic);
}

SoundManager::~SoundManager()
{
    AssertMainThread();
    GetRuntimeHooks().exitPlayMode.Unregister(&SoundManager::OnExitPlayModeStatic);
    const double start = SoundManagerWatchdogNow();
    // A loading instance cannot be deleted yet, so updates run until each one has moved to the
    // loaded or the disposed list.
    while (!m_Loading.empty())
    {
        SOUND_WATCHDOG(start);
        Update();
        m_System->update();
    }
    const double disposeStart = SoundManagerWatchdogNow();
    while (InstanceNode* node = m_Loaded.front())
    {
        SOUND_WATCHDOG(disposeStart);
        // Dispose finds the queue through GetSoundManager, so the global pointer must still be set
        // here; without it the front node would stay on the list and the loop would not end.
        node->GetData()->Dispose();
    }
    FlushDisposedSounds();
    m_AllChannels.clear();
    m_ModifiedClips.clear();
    // If another manager has been constructed since, the pointer is already its own and is left
    // alone.
    if (g_SoundManager == this)
        g_SoundManager = nullptr;
}

void SoundManager::OnExitPlayModeStatic()
{
    if (g_SoundManager)
        g_SoundManager->OnExitPlayMode();
}

void SoundManager::OnExitPlayMode()
{
    AssertMainThread();
    const double start = SoundManagerWatchdogNow();
    // Reloading or unloading takes the clip off the list.
    while (List<SampleClip>::Node* node = m_ModifiedClips.front())
    {
        SOUND_WATCHDOG(start);
        AudioClip* clip = static_cast<AudioClip*>(node->GetData());
        // Unlinking before the reload or unload lets the loop advance whatever those calls do with
        // the list.
        node->RemoveFromList();
        // A clip that does not preload but is loaded now is only unloaded; one that preloads, or
        // has no data loaded, is read again.
        if (clip->GetPreloadAudioData() || !clip->IsAudioDataLoaded())
            clip->ReloadFromDisk();
        else
            clip->UnloadAudioData();
    }
}

void SoundManager::RegisterModifiedClip(SampleClip& clip)
{
    AssertMainThread();
    m_ModifiedClips.push_back(clip.GetModifiedClipNode());
}

void SoundManager::UnloadDynamicClip(SampleClip& clip)
{
    AssertMainThread();
    // A clip without a live instance gives null, which DynamicUnload ignores; the clip is still
    // unlinked, so leaving play mode no longer restores it.
    DynamicUnload(clip.GetSoundHandle().Get());
    clip.GetModifiedClipNode().RemoveFromList();
}

// Null tells the loading code to play the opened sound itself, so a plain sound without sub-sounds
// is an ordinary case here and not an error.
FMOD::Sound* SoundManager::GetSubSound(FMOD::Sound* sound, int index)
{
    int count = 0;
    if (FMOD_CHECKED(kSoundManagerFile, sound->getNumSubSounds(&count)) != FMOD_OK || count < 1)
        return nullptr;
    FMOD::Sound* sub = nullptr;
    if (sound->getSubSound(index, &sub) != FMOD_OK)
        return nullptr;
    return sub;
}

FMOD_RESULT SoundManager::CreateFMODSound(const char* name, FMOD_MODE mode, SampleClip* clip, uint64_t size,
                                          uint64_t offset, FMOD_CREATESOUNDEXINFO* exinfo,
                                          SoundHandle::Instance** out)
{
    if (!out)
        return FMOD_ERR_INVALID_PARAM;
    *out = nullptr;
    FMOD_CREATESOUNDEXINFO own;
    if (!exinfo)
    {
        // FMOD takes zeroed fields as defaults and needs cbsize to know the size of the record.
        std::memset(&own, 0, sizeof(own));
        own.cbsize = int(sizeof(own));
        own.length = unsigned(size);
        own.fileoffset = unsigned(offset);
        // The type is suggested only for blocking opens. There a wrong guess comes back from
        // createSound as FMOD_ERR_FORMAT and is retried below; a non-blocking open reports such
        // errors later, through getOpenState.
        if (!(mode & FMOD_NONBLOCKING))
            own.suggestedsoundtype = FMOD_SOUND_TYPE_BANK;
        exinfo = &own;
    }
    const bool nonBlocking = (mode & FMOD_NONBLOCKING) != 0;
    SoundHandle::Instance* instance = ORVEX_NEW(SoundHandle::Instance, kMemAudio)(
        mode, clip, nonBlocking ? SoundHandle::kLoading : SoundHandle::kLoadingSubSound);
    // The kit keeps this pointer into the instance, so the instance must outlive its kit sound. A
    // record passed in by the caller is modified too, here and by the retry.
    exinfo->userdata = &instance->m_UserData;

    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = m_System->createSound(name, mode, exinfo, &sound);
    // One retry without a suggested type, which leaves the kit to detect the format.
    if (result == FMOD_ERR_FORMAT && exinfo->suggestedsoundtype != FMOD_SOUND_TYPE_UNKNOWN)
    {
        exinfo->suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        result = m_System->createSound(name, mode, exinfo, &sound);
    }
    if (result != FMOD_OK)
    {
        ErrorString(FormatString("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", name ? name : "",
                                 FMOD_ErrorString(result))
                        .c_str());
        // No kit sound is attached yet, so the destructor has none to release; the flag lets it
        // skip the main-thread check.
        instance->m_RefusedWhenMade = true;
        ORVEX_DELETE(instance, kMemAudio);
        return result;
    }
    // The sound starts out in m_FSB until the caller knows whether a sub-sound of it is to play.
    // The instance is on no list yet, so the caller has to integrate or delete it.
    instance->m_FSB = sound;
    *out = instance;
    return FMOD_OK;
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode,
                                    uint32_t flags, SampleClip* clip, bool forceNew)
{
    AssertMainThread();
    if (!forceNew)
    {
        // Only loaded instances are searched, so a second identical request made while the first
        // is still loading gets its own instance. The kShareable flag of the existing instance
        // decides, not the flags passed in.
        for (InstanceNode* node = m_Loaded.front(); node; node = m_Loaded.NextOf(*node))
        {
            SoundHandle::Instance* other = node->GetData();
            if (other->m_Resource == resource && other->m_SubSoundIndex == subSoundIndex && other->m_Mode == mode &&
                (other->m_Flags & SoundHandle::kShareable))
                return SoundHandle(other);
        }
    }
    // The region comes from asset data: it must lie inside its file.
    if ((resource.m_Size > 0 || resource.m_Offset > 0) &&
        CheckAudioFileRegion(resource.m_Source.c_str(), resource.m_Offset, resource.m_Size) == FMOD_ERR_FILE_BAD)
    {
        // Only FMOD_ERR_FILE_BAD is refused here; other results of the check go on to the kit. A
        // resource with size 0 and offset 0 is not checked.
        ErrorString(FormatString("Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
                                 resource.m_Source.c_str(), FMOD_ErrorString(FMOD_ERR_FILE_BAD))
                        .c_str());
        return SoundHandle();
    }
    SoundHandle::Instance* instance = nullptr;
    if (CreateFMODSound(resource.m_Source.c_str(), mode, clip, resource.m_Size, resource.m_Offset, nullptr,
                        &instance) != FMOD_OK)
        return SoundHandle();
    instance->m_SubSoundIndex = subSoundIndex;
    int state = SoundHandle::kLoading;
    // A blocking open has finished by now, so the choice that UpdateLoadState makes later for
    // non-blocking sounds is made at once.
    if (!(mode & FMOD_NONBLOCKING))
    {
        if (FMOD::Sound* sub = GetSubSound(instance->m_FSB, subSoundIndex))
            instance->m_Sound = sub;
        else
        {
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
        }
        state = SoundHandle::kLoaded;
    }
    return IntegrateFMODSound(instance, resource, flags, subSoundIndex, state);
}

// Puts the instance on the list for its state and returns the first handle to it. If the caller
// drops that handle, a loaded instance goes from a count of 2 back to 1 and is queued for disposal
// at once; a loading one stays.
SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
                                             uint32_t flags, int subSoundIndex, int loadState)
{
    instance->m_Flags = flags;
    instance->m_SubSoundIndex = subSoundIndex;
    instance->m_LoadState = loadState;
    instance->m_Resource = resource;
    if (loadState == SoundHandle::kLoaded)
        m_Loaded.push_back(instance->m_Node);
    else
        m_Loading.push_back(instance->m_Node);
    return SoundHandle(instance);
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip*)
{
    AssertMainThread();
    if (!instance || (!instance->m_Sound && !instance->m_FSB))
        return SoundHandle();
    FMOD::Sound* sound = instance->m_Sound ? instance->m_Sound : instance->m_FSB;
    for (InstanceNode* node = m_Loaded.front(); node; node = m_Loaded.NextOf(*node))
    {
        SoundHandle::Instance* other = node->GetData();
        // The instance itself is skipped, as it may already be on the list; matching it would
        // delete the very instance being returned.
        if (other != instance && other->m_LoadState == SoundHandle::kLoaded && other->m_Sound == sound)
        {
            // The one already kept plays the same kit sound: the newcomer must not release it.
            instance->m_Sound = instance->m_FSB = nullptr;
            ORVEX_DELETE(instance, kMemAudio);
            return SoundHandle(other);
        }
    }
    // From here m_Sound is the owning pointer, and m_FSB is cleared so that the destructor
    // releases through m_Sound.
    instance->m_Sound = sound;
    instance->m_FSB = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoaded);
}

FMOD_RESULT SoundManager::CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                              SoundHandle& out, uint32_t flags, SampleClip* clip)
{
    AssertMainThread();
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT result = CreateFMODSound(name, mode, clip, 0, 0, exinfo, &instance);
    if (result != FMOD_OK)
    {
        out.Release();
        return result;
    }
    // No sub-sound is looked up: the sound made from the record is what plays.
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    out = IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoaded);
    return FMOD_OK;
}

// Only queues, because callers such as a handle's destructor or Dispose are still running on the
// instance; Update deletes it later. The m_Disposed flag makes repeated calls harmless, and
// pushing m_Node moves the instance off its former list.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    AssertMainThread();
    if (!instance || instance->m_Disposed)
        return;
    m_Disposed.push_back(instance->m_Node);
    instance->m_Disposed = true;
}

void SoundManager::DynamicUnload(SoundHandle::Instance* instance)
{
    AssertMainThread();
    if (!instance)
        return;
    const double start = SoundManagerWatchdogNow();
    // With the ring A, B, C and A passed in, B is disposed and leaves A, C, then C leaves A alone,
    // which ends the loop; A itself goes last.
    while (instance->m_NextDuplicate != instance)
    {
        SOUND_WATCHDOG(start);
        instance->m_NextDuplicate->Dispose(); // leaves the ring
    }
    instance->Dispose();
}

void SoundManager::UpdateChannels()
{
    AssertMainThread();
    // The next link is read after Update returns, so a channel must not be deleted or unlinked
    // from within its own Update.
    for (List<SoundChannelInstance>::Node* node = m_AllChannels.front(); node; node = m_AllChannels.NextOf(*node))
        node->GetData()->Update();
}

void SoundManager::Update()
{
    AssertMainThread();
    UpdateChannels();
    Statistics statistics;
    const double start = SoundManagerWatchdogNow();
    for (InstanceNode* node = m_Loading.front(); node;)
    {
        SOUND_WATCHDOG(start);
        // Read before the instance is handled, since its node may move to the loaded or the
        // disposed list below.
        InstanceNode* next = m_Loading.NextOf(*node);
        SoundHandle::Instance* instance = node->GetData();
        ++instance->m_UpdateCount;
        ++statistics.processed;
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandle::kLoaded)
        {
            const bool allStopped = instance->StartWaitingChannels();
            // Deleting a stopped channel may have dropped the last handle and queued the instance
            // already; pushing it onto the loaded list would then take it out of the disposal
            // queue.
            if (!instance->m_Disposed)
            {
                if (allStopped)
                    instance->Dispose();
                else
                    m_Loaded.push_back(instance->m_Node);
            }
        }
        else if (instance->m_LoadState == SoundHandle::kFailed)
            instance->Dispose();
        node = next;
    }

    // An instance disposed while loading stays queued, and keeps loading, until it ends.
    const double sweepStart = SoundManagerWatchdogNow();
    // Runs after the loading pass, so a sound that failed or lost its waiting channels above is
    // deleted in this same call.
    for (InstanceNode* node = m_Disposed.front(); node;)
    {
        SOUND_WATCHDOG(sweepStart);
        // Read first, because the node is part of the instance deleted below.
        InstanceNode* next = m_Disposed.NextOf(*node);
        SoundHandle::Instance* instance = node->GetData();
        if (!instance->HasFinishedLoading())
            instance->UpdateLoadState();
        if (instance->HasFinishedLoading())
        {
            ORVEX_DELETE(instance, kMemAudio);
            ++statistics.destroyed;
        }
        else
            ++statistics.stillLoading;
        node = next;
    }
    // Counted after both passes, so the figure includes sounds that finished loading in this call.
    statistics.loaded = uint32_t(m_Loaded.size());
    m_Statistics = statistics;
}

void SoundManager::FlushDisposedSounds()
{
    AssertMainThread();
    const double start = SoundManagerWatchdogNow();
    // Sounds that have finished loading go in the first pass. Those still opening need more, so
    // the kit is updated as well to let them proceed.
    while (!m_Disposed.empty())
    {
        SOUND_WATCHDOG(start);
        Update();
        m_System->update();
        // The pause gives asynchronous loading time to advance and is skipped once the queue is
        // empty.
        if (!m_Disposed.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
