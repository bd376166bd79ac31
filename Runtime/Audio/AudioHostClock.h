#pragma once
// The audio clock shared by the AudioManager and every engine-side effect state. The master
// DSP advances the tick on the kit's mixer thread; the main thread writes the other fields.
#include <atomic>
#include <cstdint>

struct AudioHostClock
{
    std::atomic<uint64_t> tick{0}; ///< DSP sample clock
    uint32_t flags = 0;            ///< bit 0: an update ran; bit 1: the player is paused
    uint32_t sampleRate = 0;       ///< the kit's software mixer rate
    uint32_t dspBufferLength = 0;  ///< the m_DSPBufferSize setting at initialisation
};
static_assert(sizeof(std::atomic<uint64_t>) == 8, "the tick keeps its plain 64-bit layout");

AudioHostClock& GetAudioHostClock();
