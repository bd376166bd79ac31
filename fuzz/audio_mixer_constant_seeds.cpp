// Writes the seed corpus of fuzz/audio_mixer_constant with the tests' constant writer: the
// ducking mixer, one with a second snapshot, overrides, exposed parameters and kit effects,
// and a damaged copy of each kind.
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Audio/mixer/Tests/MixerConstantWriter.h"

namespace
{
// The file is closed whether or not the write succeeded, and the close counts towards the result,
// because buffered bytes may fail to reach the disk only then.
bool Save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: audio_mixer_constant_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const MixerConstantSpec ducking = DuckingMixerSpec();
    MixerConstantSpec rich = ducking;
    // Taken as a copy, so changing it leaves the first snapshot alone and the later push_back
    // cannot invalidate it.
    MixerSnapshotSpec second = rich.snapshots[0];
    second.values[2] = -12.0f;
    second.transitionType = 1;
    // The override types and indices are parallel lists and need equal lengths.
    second.overrideTypes = {3};
    second.overrideIndices = {6};
    rich.snapshots.push_back(second);
    rich.exposed = {4, 14};
    MixerEffectSpec lowpass, mixer;
    lowpass.type = 3;
    lowpass.group = 1;
    lowpass.levelIndex = 14;
    lowpass.dryFactor = 2;
    mixer.type = kAudioMixerKitMixer;
    mixer.group = 2;
    rich.effects.insert(rich.effects.end(), {lowpass, mixer});

    const std::vector<uint8_t> blobs[] = {MakeMixerConstant(ducking), MakeMixerConstant(rich)};
    bool ok = Save(dir + "/ducking", blobs[0]) && Save(dir + "/rich", blobs[1]);
    // The position of a name is the number cast to MixerDamage below, so the list follows that
    // type's order, and the loop bound must grow with it.
    const char* names[] = {"past-end", "negative-offset", "count", "unterminated", "parameter", "binding", "loop"};
    // Save stands to the left of ok, so each damaged copy is still attempted after an earlier
    // failure.
    for (int damage = 0; damage < 7; ++damage)
        ok = Save(dir + "/damaged-" + names[damage], DamageMixerConstant(blobs[1], MixerDamage(damage))) && ok;
    return ok ? 0 : 1;
}
