/*
 * Drives one process-wide FMOD system, built on the first call, through open, play and release,
 * and releases each sound before the next load mode opens the same bytes.
 */
#pragma once
// What the audio fuzz targets do with their bytes: open them as a sound in every load mode,
// play every sub-sound through the mixer for two blocks and release it all.
#include <cstddef>
#include <cstdint>

#include "Platform/AudioKit/AudioKit.h"

inline void FuzzAudioBytes(const uint8_t* data, size_t size, FMOD_SOUND_TYPE suggested)
{
    static FMOD::System* s_System = [] {
        FMOD::System* system = nullptr;
        FMOD::createSystem(&system);
        // Manual output leaves the mixing to the MixBlocks calls below.
        system->setOutput(FMOD_OUTPUTTYPE_MANUAL);
        system->setDSPBufferSize(256, 2);
        system->init(64, 0, nullptr);
        return system;
    }();
    // The length field is 32 bits wide, so a larger input could not be described.
    if (size == 0 || size > 0xffffffffu)
        return;
    const FMOD_MODE modes[] = {FMOD_DEFAULT, FMOD_CREATESTREAM | FMOD_LOOP_NORMAL, FMOD_CREATECOMPRESSEDSAMPLE};
    for (FMOD_MODE mode : modes)
    {
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.length = unsigned(size);
        info.suggestedsoundtype = suggested;
        FMOD::Sound* sound = nullptr;
        if (s_System->createSound(reinterpret_cast<const char*>(data), mode | FMOD_OPENMEMORY, &info, &sound) != FMOD_OK)
            continue;
        int count = 0;
        sound->getNumSubSounds(&count);
        // Index -1 plays the sound itself. The cap bounds the work per input: 20 sub-sounds give
        // indices 0 to 7.
        for (int i = -1; i < count && i < 8; ++i)
        {
            FMOD::Sound* playing = sound;
            if (i >= 0)
                sound->getSubSound(i, &playing);
            FMOD::Channel* channel = nullptr;
            if (s_System->playSound(FMOD_CHANNEL_FREE, playing, false, &channel) == FMOD_OK)
            {
                // An uncommon rate puts the resampler to work, and the later seek moves a channel
                // already in play.
                channel->setFrequency(61000.0f);
                s_System->MixBlocks(2);
                channel->setPosition(1, FMOD_TIMEUNIT_PCM);
                s_System->MixBlocks(1);
                channel->stop();
            }
        }
        s_System->ClearCapture();
        sound->release();
    }
}
