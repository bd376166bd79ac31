#pragma once
// The pinned managed float arrays through which script filters and script-generated clips
// exchange samples with the kit's threads, with one lock for each kind of callback.
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Mono/ScriptingTypes.h"

class ScriptAudioBuffers
{
public:
    static constexpr int32_t kPCMBufferLength = 4096;

    ScriptAudioBuffers();
    ~ScriptAudioBuffers();
    ScriptAudioBuffers(const ScriptAudioBuffers&) = delete;
    ScriptAudioBuffers& operator=(const ScriptAudioBuffers&) = delete;

    /// Makes both arrays in the current scripting domain (none without one).
    void Allocate();
    void Free();
    void Reallocate();

    /// The prepared array when its length is count, else a fresh one for this call only.
    ScriptingArrayPtr GetFilterBuffer(int32_t count);
    ScriptingArrayPtr GetPCMBuffer(int32_t count);
    /// Attaches a thread other than the main one to the arrays' domain.
    void AttachCurrentThread();

    Mutex& GetFilterMutex() { return m_FilterMutex; }
    Mutex& GetPCMMutex() { return m_PCMMutex; }
    int32_t GetFilterBufferLength() const { return m_FilterBufferLength; }

private:
    struct PinnedArray
    {
        ScriptingArrayPtr array = nullptr;
        ScriptingGCHandle handle = 0;
        int32_t length = 0;
    };
    static PinnedArray MakePinned(int32_t length);
    static void FreePinned(PinnedArray& pinned);
    static ScriptingArrayPtr Get(const PinnedArray& pinned, int32_t count);

    PinnedArray m_PCMBuffer;
    PinnedArray m_FilterBuffer;
    int32_t m_FilterBufferLength = 0;
    ScriptingDomainPtr m_Domain = nullptr;
    ScriptingThreadPtr m_AttachedThread = nullptr;
    Mutex m_FilterMutex;
    Mutex m_PCMMutex;
};

/// A managed float array of count elements; null without a runtime or for a count below 0.
ScriptingArrayPtr NewScriptingFloatArray(int32_t count);
