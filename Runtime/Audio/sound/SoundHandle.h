#pragma once
// A counted weak reference to one kit sound as the engine keeps it (SoundHandle::Instance),
// with its load state, the resource it came from and the channels that play it. Main
// thread only; the counts are atomic.
#include <cstdint>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundUserData.h"
#include "Runtime/Core/Utilities/WeakPtrSharedData.h"
#include "Runtime/Files/StreamedResource.h"
#include "Runtime/Objects/ListNode.h"

class SampleClip;
class SoundChannel;
class SoundChannelInstance;
class SoundManager;

class SoundHandle
{
public:
    enum LoadState : int
    {
        kLoadStateNone = 0, ///< what SoundHandleAPI::GetLoadState answers for no instance
        kLoading = 1,
        kLoadingSubSound = 2,
        kLoaded = 3,
        kFailed = 4,
    };
    enum Flags : uint32_t
    {
        kShareable = 1,         ///< identical requests may share the instance
        kChannelOwnsSound = 2,  ///< every playing channel needs its own kit sound (streams)
    };
    class Instance;

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    /// The instance, null once it died; asserts the main thread.
    Instance* operator->() const;
    Instance* Get() const;
    bool IsValid() const { return Get() != nullptr; }
    void Release() { *this = SoundHandle(); }
    /// A channel on the instance unless it failed; may re-point this handle at a duplicate.
    SoundChannel CreateChannel(bool paused);

private:
    WeakPtrSharedData* m_Data = nullptr;
};

class SoundHandle::Instance
{
public:
    Instance(FMOD_MODE mode, SampleClip* clip, int loadState);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void UpdateLoadState();
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    /// Stops the channels, detaches every handle and queues the instance.
    void Dispose();
    /// Queues it when no handle refers to it and loading has ended.
    void ReleaseIfNotReferenced();
    bool HasFinishedLoading() const { return m_LoadState == kLoaded || m_LoadState == kFailed; }
    void JoinDuplicateRing(Instance& member);
    void LeaveDuplicateRing();

    ListNode<Instance> m_Node{this}; ///< loading, loaded or disposed list
    SoundUserDataGeneric m_UserData;
    int m_SubSoundIndex = -1;
    List<SoundChannelInstance> m_Channels;
    List<SoundChannelInstance> m_WaitingChannels;
    FMOD::Sound* m_FSB = nullptr;
    FMOD::Sound* m_Sound = nullptr;
    int m_LoadState;
    FMOD_MODE m_Mode;
    SampleClip* m_Clip;
    uint32_t m_Flags = 0;
    StreamedResource m_Resource;
    Instance* m_NextDuplicate = this;
    uint32_t m_UpdateCount = 0;
    bool m_Disposed = false;
    /// The kit refused the sound as it was made, so no one else ever saw the instance: the
    /// loading thread that made it may delete it.
    bool m_RefusedWhenMade = false;
    WeakPtrSharedData* m_WeakData;

    /// Starts the waiting channels that can start; true when there were some and every one
    /// had been stopped before it started.
    bool StartWaitingChannels();

private:
    void DetachWeakData();
};

namespace SoundHandleAPI
{
int GetLoadState(const SoundHandle& handle);
/// 0 unless loaded.
float GetLengthMS(const SoundHandle& handle);
} // namespace SoundHandleAPI

template <>
inline const char* SoundUserDataGeneric::GetUserDataString<SoundHandle::Instance>()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
}
