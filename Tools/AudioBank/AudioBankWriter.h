#pragma once
// Writers of the audio files our tools, tests and fuzz seeds need: our sound bank
// (Platform/AudioKit/AudioBankFormat.h), small WAV files, and Ogg Vorbis through libvorbisenc.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/AudioKit/AudioBankFormat.h"

/// One sub-sound of a bank: interleaved float frames, stored as the codec says.
struct AudioBankClip
{
    AudioBankCodec codec = kAudioBankFloat32;
    uint32_t channels = 1;
    uint32_t rate = 48000;
    std::vector<float> samples; ///< frames × channels
    uint32_t loopStart = 0, loopEnd = 0; ///< inclusive; both 0: the whole clip
    float vorbisQuality = 0.6f;          ///< -0.1 .. 1.0
};

/// The bank's bytes; false with error when a clip cannot be stored.
bool WriteAudioBank(const std::vector<AudioBankClip>& clips, std::vector<uint8_t>& out, std::string& error);

/// A WAV file: tag 1 (PCM, bits 8, 16, 24 or 32) or 3 (float, bits 32).
std::vector<uint8_t> WriteWav(const std::vector<float>& samples, uint32_t channels, uint32_t rate, int tag, int bits);

/// A whole Ogg Vorbis stream of the frames; false with error when the encoder refuses.
bool EncodeVorbis(const std::vector<float>& samples, uint32_t channels, uint32_t rate, float quality,
                  std::vector<uint8_t>& out, std::string& error);
