#pragma once
// Our sound bank (sound type 8), little-endian:
//   header (16 bytes): magic "OXAB", version u32 = 1, sub-sound count u32, reserved u32 = 0
//   table (count × 40 bytes): offset u64 and size u64 of the sub-sound's bytes (from the
//     bank's first byte), codec u32, channels u32, rate u32, frames u32, loop start u32,
//     loop end u32 (inclusive; both 0: the whole sound)
//   the sub-sounds' bytes: PCM16 or float32 interleaved frames, or a whole Ogg Vorbis stream
// The reader checks every count, offset and size against the bytes given before it
// allocates anything; a table that lies makes the bank fail with "error loading file".
#include <cstdint>

inline constexpr char kAudioBankMagic[4] = {'O', 'X', 'A', 'B'};
inline constexpr uint32_t kAudioBankVersion = 1;
inline constexpr uint32_t kAudioBankHeaderSize = 16;
inline constexpr uint32_t kAudioBankEntrySize = 40;
/// More sub-sounds than this is a table that lies.
inline constexpr uint32_t kAudioBankMaxEntries = 65536;

enum AudioBankCodec : uint32_t
{
    kAudioBankPCM16 = 0,
    kAudioBankFloat32 = 1,
    kAudioBankVorbis = 2,
};
