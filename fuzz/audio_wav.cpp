// Fuzz target over the kit's readers of files without our bank's magic: WAV and Ogg Vorbis,
// found by their first bytes, each played through the mixer.
#include "fuzz/AudioKitFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzAudioBytes(data, size, FMOD_SOUND_TYPE_UNKNOWN);
    return 0;
}
