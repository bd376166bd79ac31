/*
 * Counts references to kit sounds, follows their asynchronous opening and starts channels on them.
 * A handle points at a small shared block rather than at the instance, so it turns null once the
 * instance clears the block's target. The instance holds one count on that block itself; when a
 * handle lets go and only that count is left, the instance queues itself with the manager for
 * deletion. Channels requested before the sound is ready wait on a list that is started when
 * loading ends. Duplicates made for further channels form a ring, so that they can be unloaded
 * together.
 */
#include "Runtime/Audio/sound/SoundHandle.h"

#include "Runtime/Audio/AudioKitError.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Audio/sound/SoundManagerChecks.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"

// ---- SoundHandle -------------------------------------------------------------------------
SoundHandle::SoundHandle(Instance* instance)
{
    // A null or already detached instance leaves the handle empty. Dispose clears m_WeakData, so
    // no new counted handle to a disposed instance can be made.
    if (instance && instance->m_WeakData)
    {
        m_Data = instance->m_WeakData;
        m_Data->Retain();
    }
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Data(other.m_Data)
{
    if (m_Data)
        m_Data->Retain();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    // The new block is retained before the old one is released, so assigning a handle to itself
    // cannot drop the last count: 2 becomes 3 and then 2 again.
    if (other.m_Data)
        other.m_Data->Retain();
    WeakPtrSharedData* old = m_Data;
    m_Data = other.m_Data;
    if (old)
    {
        // The target is read before Release, because this handle may hold the last count on a
        // block whose instance has already detached.
        Instance* instance = static_cast<Instance*>(old->GetTarget());
        old->Release(kMemAudio);
        if (instance)
            instance->ReleaseIfNotReferenced();
    }
    return *this;
}

SoundHandle::~SoundHandle()
{
    if (!m_Data)
        return;
    Instance* instance = static_cast<Instance*>(m_Data->GetTarget());
    WeakPtrSharedData* data = m_Data;
    m_Data = nullptr;
    data->Release(kMemAudio);
    if (instance)
        instance->ReleaseIfNotReferenced();
}

SoundHandle::Instance* SoundHandle::operator->() const
{
    AssertMainThread();
    return Get();
}

SoundHandle::Instance* SoundHandle::Get() const
{
    return m_Data ? static_cast<Instance*>(m_Data->GetTarget()) : nullptr;
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    AssertMainThread();
    Instance* instance = Get();
    if (!instance || instance->m_LoadState == kFailed)
        return SoundChannel();
    // The handle goes in by reference, because the instance may swap it for the handle of a
    // duplicate.
    return instance->CreateChannel(*this, paused);
}

// ---- SoundHandle::Instance ---------------------------------------------------------------
SoundHandle::Instance::Instance(FMOD_MODE mode, SampleClip* clip, int loadState)
    : m_LoadState(loadState), m_Mode(mode), m_Clip(clip)
{
    m_UserData.Set(this);
    // The block carries the instance's own count, which is why ReleaseIfNotReferenced compares
    // with 1 and not with 0.
    m_WeakData = ORVEX_NEW(WeakPtrSharedData, kMemAudio)(this);
}

// After this, Get on the remaining handles answers null, while the block lives on until the last
// of them releases it. A second call returns at once, so Dispose followed by the destructor gives
// up the instance's count only once.
void SoundHandle::Instance::DetachWeakData()
{
    if (!m_WeakData)
        return;
    m_WeakData->ClearTarget();
    m_WeakData->Release(kMemAudio);
    m_WeakData = nullptr;
}

SoundHandle::Instance::~Instance()
{
    if (!m_RefusedWhenMade)
        AssertMainThread();
    // Detached first, so that the channels' handles let go without calling back.
    DetachWeakData();
    // A channel stopped before it started never plays: it goes with its sound.
    while (List<SoundChannelInstance>::Node* node = m_Channels.front())
    {
        // Each pass has to take the front node off m_Channels, or the loop would not end: by
        // deleting the channel, by Stop ending it, or by unlinking it below.
        SoundChannelInstance* channel = node->GetData();
        if (channel->WasStoppedBeforeStart() || !channel->GetFMODChannel())
        {
            ORVEX_DELETE(channel, kMemAudio);
            continue;
        }
        channel->Stop();
        if (m_Channels.front() == node)
            node->RemoveFromList(); // the kit did not end it: leave it to its own end
    }
    LeaveDuplicateRing();
    // Only the outer kit sound is released. While m_FSB is set, m_Sound is at most a sub-sound of
    // it and goes with it; a plain sound has a null m_FSB and is released through m_Sound.
    if (m_FSB)
        FMOD_CHECKED(kSoundManagerFile, m_FSB->release());
    else if (m_Sound)
        FMOD_CHECKED(kSoundManagerFile, m_Sound->release());
    m_Node.RemoveFromList();
}

// Inserts the member right after this instance: with the ring A, B, joining C to A gives A, C, B.
// The member leaves its former ring first, or its old predecessor would still point at it.
void SoundHandle::Instance::JoinDuplicateRing(Instance& member)
{
    member.LeaveDuplicateRing();
    member.m_NextDuplicate = m_NextDuplicate;
    m_NextDuplicate = &member;
}

// The ring is linked one way only, so the predecessor is found by walking round it. An instance on
// its own points at itself; the walk ends at once and its link stays as it was.
void SoundHandle::Instance::LeaveDuplicateRing()
{
    Instance* previous = this;
    while (previous->m_NextDuplicate != this)
        previous = previous->m_NextDuplicate;
    previous->m_NextDuplicate = m_NextDuplicate;
    m_NextDuplicate = this;
}

// Moves at most one step per call. An opened sound with the wanted sub-sound goes from kLoading to
// kLoadingSubSound and needs a further call to reach kLoaded; one without goes straight to
// kLoaded. Finished states are left alone.
void SoundHandle::Instance::UpdateLoadState()
{
    SoundManager* manager = GetSoundManager();
    FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
    if (m_LoadState == kLoading && m_FSB)
    {
        // A failed query counts as a load error, so the instance cannot stay in the loading state
        // for good.
        if (m_FSB->getOpenState(&state, nullptr, nullptr, nullptr) != FMOD_OK)
            state = FMOD_OPENSTATE_ERROR;
        if (state == FMOD_OPENSTATE_READY)
        {
            FMOD::Sound* sub = manager ? manager->GetSubSound(m_FSB, m_SubSoundIndex) : nullptr;
            if (sub)
            {
                m_Sound = sub;
                m_LoadState = kLoadingSubSound;
            }
            else
            {
                // The opened sound is itself what plays. Moving the pointer instead of copying it
                // keeps a single owner for the destructor to release.
                m_Sound = m_FSB;
                m_FSB = nullptr;
                m_LoadState = kLoaded;
            }
        }
        else if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = kFailed;
    }
    else if (m_LoadState == kLoadingSubSound && m_Sound)
    {
        if (m_Sound->getOpenState(&state, nullptr, nullptr, nullptr) != FMOD_OK)
            state = FMOD_OPENSTATE_ERROR;
        if (state == FMOD_OPENSTATE_READY)
        {
            // The sub-sound is a kit object of its own; the user data passed at creation went to
            // the sound that contains it.
            FMOD_CHECKED(kSoundManagerFile, m_Sound->setUserData(&m_UserData));
            m_LoadState = kLoaded;
        }
        else if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = kFailed;
    }
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    // A count of 1 is the instance's own, so no handle is left. A sound still loading is kept,
    // since it must not be deleted before its loading ends.
    if (m_Disposed || !m_WeakData || m_WeakData->GetRefCount() != 1 || !HasFinishedLoading())
        return;
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

void SoundHandle::Instance::Dispose()
{
    // Holds the count above 1 while the channels stop, so that a channel dropping its handle
    // cannot queue the instance halfway through. It does nothing on the way out, because
    // DetachWeakData has cleared the target by then.
    SoundHandle self(this);
    for (List<SoundChannelInstance>::Node* node = m_Channels.front(); node;)
    {
        List<SoundChannelInstance>::Node* next = m_Channels.NextOf(*node);
        node->GetData()->Stop(); // may end and delete the channel
        node = next;
    }
    DetachWeakData();
    LeaveDuplicateRing();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    if (m_LoadState == kFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        ErrorString("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManager();
    if (!manager)
        return SoundChannel();
    // The first channel uses this instance. A second one, requested while the first is still
    // listed, gets a new instance; the last argument forces that, since a search could hand back
    // this one.
    if ((m_Flags & kChannelOwnsSound) && !m_Channels.empty())
    {
        SoundHandle duplicate = manager->GetHandle(m_Resource, m_SubSoundIndex, m_Mode, m_Flags, m_Clip, true);
        Instance* other = duplicate.Get();
        if (!other)
            return SoundChannel();
        JoinDuplicateRing(*other);
        if (other->m_LoadState == kFailed)
        {
            other->Dispose();
            return SoundChannel();
        }
        // The duplicate has no channels yet, so the call below does not duplicate again. Giving up
        // the old reference can at most queue this instance, not delete it.
        handle = duplicate;
        return other->CreateChannel(handle, paused);
    }

    SoundChannel channel = SoundChannel::Create(handle, paused);
    SoundChannelInstance* instance = channel.Get();
    bool waiting = m_LoadState != kLoaded;
    if (!waiting)
    {
        FMOD::Channel* kitChannel = nullptr;
        // Started paused whatever the caller asked, so that nothing is heard before the channel
        // object is attached; the caller's wish went to SoundChannel::Create.
        const FMOD_RESULT result = manager->GetSystem()->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &kitChannel);
        if (result == FMOD_ERR_CHANNEL_ALLOC)
        {
            WarningString("Ran out of virtual channels. Sound will not be played.");
            ORVEX_DELETE(instance, kMemAudio);
            return SoundChannel();
        }
        if (result == FMOD_ERR_NOTREADY)
        {
            WarningString(
                FormatString("Streaming system overload -- deferring playback. FMOD Error: %s", FMOD_ErrorString(result))
                    .c_str());
            waiting = true;
        }
        else if (result != FMOD_OK)
        {
            ErrorString(FormatString("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)).c_str());
            ORVEX_DELETE(instance, kMemAudio);
            return SoundChannel();
        }
        else
        {
            m_Channels.push_back(instance->m_InstanceNode);
            instance->SetFMODChannel(kitChannel);
            return channel;
        }
    }
    // A waiting channel is on both lists: on m_WaitingChannels to be started later, and on
    // m_Channels so that Dispose and the destructor reach it and a stream already counts as in
    // use.
    m_WaitingChannels.push_back(instance->m_WaitingNode);
    m_Channels.push_back(instance->m_InstanceNode);
    return channel;
}

bool SoundHandle::Instance::StartWaitingChannels()
{
    SoundManager* manager = GetSoundManager();
    // With no waiting channels the answer is false, so the sound is kept. With two waiting and one
    // stopped, the other turns it false; only when both were stopped does it stay true and Update
    // dispose the sound.
    bool allStopped = !m_WaitingChannels.empty();
    for (List<SoundChannelInstance>::Node* node = m_WaitingChannels.front(); node;)
    {
        List<SoundChannelInstance>::Node* next = m_WaitingChannels.NextOf(*node);
        SoundChannelInstance* channel = node->GetData();
        if (channel->WasStoppedBeforeStart())
        {
            // It never plays and has no kit channel to end it: it goes now.
            ORVEX_DELETE(channel, kMemAudio);
            node = next;
            continue;
        }
        allStopped = false;
        FMOD::Channel* kitChannel = nullptr;
        const FMOD_RESULT result = manager->GetSystem()->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &kitChannel);
        if (result == FMOD_ERR_CHANNEL_ALLOC)
            WarningString("Ran out of virtual channels. Sound will not be played.");
        else if (result == FMOD_ERR_NOTREADY)
            WarningString(
                FormatString("Streaming system overload -- deferring playback. FMOD Error: %s", FMOD_ErrorString(result))
                    .c_str());
        else if (result != FMOD_OK)
            ErrorString(FormatString("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)).c_str());
        else
        {
            // It leaves only the waiting list and stays on m_Channels, where CreateChannel put it.
            channel->m_WaitingNode.RemoveFromList();
            channel->SetFMODChannel(kitChannel);
        }
        node = next;
    }
    return allStopped;
}

// ---- SoundHandleAPI ----------------------------------------------------------------------
int SoundHandleAPI::GetLoadState(const SoundHandle& handle)
{
    AssertMainThread();
    const SoundHandle::Instance* instance = handle.Get();
    // A disposed sound answers kLoadStateNone too, even while its instance is still queued,
    // because its handles were detached.
    return instance ? instance->m_LoadState : SoundHandle::kLoadStateNone;
}

float SoundHandleAPI::GetLengthMS(const SoundHandle& handle)
{
    AssertMainThread();
    SoundHandle::Instance* instance = handle.Get();
    if (!instance || instance->m_LoadState != SoundHandle::kLoaded || !instance->m_Sound)
        return 0.0f;
    unsigned int length = 0;
    if (FMOD_CHECKED(kSoundManagerFile, instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS)) != FMOD_OK)
        return 0.0f;
    return float(length);
}
