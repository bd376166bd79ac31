#pragma once
// The audio clip lines of a sample description, beside the clip's stored fields:
//
//   tone = FREQUENCY AMPLITUDE SECONDS     a sine from phase 0, 48 kHz mono, 16-bit
//   wav = FILE                             a WAV file beside the description (PCM or float)
//
// Every clip's samples go, as 16-bit PCM, into one sound bank appended to a resource file of
// the Data folder; each clip keeps its region of that file and its sub-sound index. The same
// samples are written as reference WAV files for the checks that listen to the player.
#include <string>
#include <vector>

#include "Tools/SampleData/SampleDescription.h"

class AudioClip;

struct SampleAudio
{
    AudioClip* clip = nullptr;
    std::string name;
    int channels = 1;
    int rate = 48000;
    std::vector<float> samples; ///< interleaved, already on the 16-bit grid
};

bool IsSampleAudioClipField(const std::string& path);
/// The samples of the clip's tone or wav line, and the clip's format and length set from them.
bool BuildSampleAudioClip(AudioClip& clip, const std::vector<SampleFieldLine>& fields, const std::string& folder,
                          SampleAudio& out, std::string& error);
/// The bank of every clip appended to dataFolder/resourceName, each clip pointed at it; the
/// reference files NAME.wav in referenceFolder when it is not empty.
bool WriteSampleAudioBank(std::vector<SampleAudio>& clips, const std::string& dataFolder,
                          const std::string& resourceName, const std::string& referenceFolder, std::string& error);
/// A 16-bit PCM or 32-bit float WAV file's samples; false with error when it is not one.
bool ReadSampleWav(const std::vector<uint8_t>& bytes, SampleAudio& out, std::string& error);
