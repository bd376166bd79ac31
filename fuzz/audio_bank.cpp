// Fuzz target over our sound bank's reader, through the kit: the bytes open as a bank (the
// engine's suggested type) and every sub-sound plays.
#include "fuzz/AudioKitFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzAudioBytes(data, size, FMOD_SOUND_TYPE_BANK);
    return 0;
}
