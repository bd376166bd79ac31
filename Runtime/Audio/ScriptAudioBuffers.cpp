/*
 * Prepares two managed arrays, one for filters and one for generated samples, so that a callback
 * asking for the expected length gets one without allocating. Allocate sizes the filter array from
 * the kit's mix format and remembers the scripting domain that threads later attach to. The
 * getters take no lock themselves, while Allocate and Free hold both mutexes, always the filter
 * one first.
 */
#include "Runtime/Audio/ScriptAudioBuffers.h"

#include <algorithm>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
// Bounds what the kit's configured block and channel counts can make the filter array.
constexpr int64_t kMaxFilterBufferLength = int64_t(1) << 20;

bool AudioEnabled()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager && !manager->IsAudioDisabled() && manager->GetFMODSystem();
}
} // namespace

ScriptingArrayPtr NewScriptingFloatArray(int32_t count)
{
    if (count < 0 || !GetScriptingDomain())
        return nullptr;
    ScriptingClassPtr single = FindScriptingClass("mscorlib.dll", "System", "Single");
    return single ? NewScriptingArray(single, sizeof(float), count) : nullptr;
}

ScriptAudioBuffers::ScriptAudioBuffers()
{
    Allocate();
}

// Frees without the audio check and without the locks, so no callback may still be using the
// arrays by then.
ScriptAudioBuffers::~ScriptAudioBuffers()
{
    FreePinned(m_PCMBuffer);
    FreePinned(m_FilterBuffer);
}

ScriptAudioBuffers::PinnedArray ScriptAudioBuffers::MakePinned(int32_t length)
{
    PinnedArray pinned;
    pinned.array = NewScriptingFloatArray(length);
    if (!pinned.array)
        return pinned;
    // The array is referenced from native memory, which the garbage collector does not follow by
    // itself; the handle keeps it alive until FreePinned.
    pinned.handle = NewScriptingGCHandle(reinterpret_cast<ScriptingObjectPtr>(pinned.array));
    pinned.length = length;
    return pinned;
}

void ScriptAudioBuffers::FreePinned(PinnedArray& pinned)
{
    if (pinned.handle)
        FreeScriptingGCHandle(pinned.handle);
    // Clearing the slot makes a second free do nothing and sends Get to a fresh array.
    pinned = PinnedArray();
}

void ScriptAudioBuffers::Allocate()
{
    if (!AudioEnabled())
        return;
    AutoLock filterLock(m_FilterMutex);
    AutoLock pcmLock(m_PCMMutex);
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    unsigned int blockLength = 0;
    int outputChannels = 0;
    system->getDSPBufferSize(&blockLength, nullptr);
    // Every unit's block is as wide as the mix (the output channels), so an array of that
    // width is the one a steady stream reuses.
    system->getSoftwareFormat(nullptr, nullptr, &outputChannels, nullptr, nullptr, nullptr);
    const int64_t channels = std::max(outputChannels, 0);
    // A block of 1024 with 2 channels gives 2048. The product is formed in 64 bits and capped
    // before narrowing, so large settings cannot overflow. It is set ahead of the domain check, so
    // the length is known even when no array can be made.
    m_FilterBufferLength = int32_t(std::min(int64_t(blockLength) * channels, kMaxFilterBufferLength));
    m_Domain = GetScriptingDomain();
    if (!m_Domain)
        return;
    FreePinned(m_PCMBuffer);
    FreePinned(m_FilterBuffer);
    m_PCMBuffer = MakePinned(kPCMBufferLength);
    m_FilterBuffer = MakePinned(m_FilterBufferLength);
}

void ScriptAudioBuffers::Free()
{
    if (!AudioEnabled())
        return;
    AutoLock filterLock(m_FilterMutex);
    AutoLock pcmLock(m_PCMMutex);
    FreePinned(m_PCMBuffer);
    FreePinned(m_FilterBuffer);
}

// The locks are released between the two calls; a getter used in that gap finds empty slots and
// makes a fresh array.
void ScriptAudioBuffers::Reallocate()
{
    Free();
    Allocate();
}

// The length must match exactly, because a managed array carries its own length and script code
// would see the surplus elements of a longer one.
ScriptingArrayPtr ScriptAudioBuffers::Get(const PinnedArray& pinned, int32_t count)
{
    if (pinned.array && pinned.length == count)
        return pinned.array;
    return NewScriptingFloatArray(count);
}

ScriptingArrayPtr ScriptAudioBuffers::GetFilterBuffer(int32_t count)
{
    return Get(m_FilterBuffer, count);
}

ScriptingArrayPtr ScriptAudioBuffers::GetPCMBuffer(int32_t count)
{
    return Get(m_PCMBuffer, count);
}

void ScriptAudioBuffers::AttachCurrentThread()
{
    // Without a domain, which Allocate records, there is nothing to attach to.
    if (CurrentThreadIsMainThread() || !m_Domain)
        return;
    AttachCurrentThreadToDomain(m_Domain);
    m_AttachedThread = GetCurrentScriptingThread();
}
