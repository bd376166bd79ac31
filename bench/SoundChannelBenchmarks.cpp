// Parameter changes on 1,000 live channels through the engine's channel wrappers and the
// sound manager's per-frame channel pass, beside the same changes set directly on 1,000 kit
// channels. Both on the manual output; the label carries a checksum of the kit channels'
// pans after one last pass of frame 0, the same for both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Tools/AudioBank/AudioBankWriter.h"

namespace
{
constexpr int kChannels = 1000;

// Owns the FMOD system and, when not wrapped, one sound on it. In the wrapped case sound stays
// null, because the benchmark has its SoundManager create one from the same wav bytes.
struct Kit
{
    FMOD::System* system = nullptr;
    FMOD::Sound* sound = nullptr;
    std::vector<uint8_t> wav;

    explicit Kit(bool wrapped)
    {
        FMOD::createSystem(&system);
        system->setOutput(FMOD_OUTPUTTYPE_MANUAL);
        // The limit of 4095 channels leaves room for all 1,000 to play at once, so none has to be
        // taken over by a later one.
        system->init(4095, 0, nullptr);
        wav = WriteWav(std::vector<float>(4800, 0.1f), 1, 48000, 3, 32);
        if (!wrapped)
        {
            FMOD_CREATESOUNDEXINFO info;
            // Zeroing leaves the unused fields at their defaults. FMOD needs cbsize to check the
            // structure, and length because a memory pointer carries no size.
            std::memset(&info, 0, sizeof(info));
            info.cbsize = sizeof(info);
            info.length = unsigned(wav.size());
            system->createSound(reinterpret_cast<const char*>(wav.data()),
                                FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL, &info, &sound);
        }
    }
    ~Kit()
    {
        // The sound belongs to the system, so it is released first.
        if (sound)
            sound->release();
        system->release();
    }
};

void Label(benchmark::State& state, const std::vector<FMOD::Channel*>& channels)
{
    double sum = 0;
    for (FMOD::Channel* channel : channels)
    {
        float pan = 0;
        channel->getPan(&pan);
        sum += pan;
    }
    char label[48];
    std::snprintf(label, sizeof(label), "pans=%.3f", sum);
    state.SetLabel(label);
}

// Steps through 21 pans from -1 to 1 in tenths: at frame 0, index 0 gives -1, index 10 gives 0,
// index 20 gives 1 and index 21 starts again at -1. Each new frame shifts a channel by one step,
// so its pan changes every time. At frame 0 the 1,000 values add up to -5.2: 47 full cycles cancel
// out and the 13 left over make the sum.
float PanOf(int frame, int index)
{
    return float((frame + index) % 21 - 10) / 10.0f;
}

void BM_SoundChannelUpdate(benchmark::State& state)
{
    Kit kit(true);
    std::vector<SoundChannel> channels;
    std::vector<FMOD::Channel*> kitChannels;
    {
        // The inner block destroys the manager while the kit's system still exists.
        SoundManager manager(kit.system);
        SoundHandle handle;
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        info.length = unsigned(kit.wav.size());
        manager.CreateSoundInternal(reinterpret_cast<const char*>(kit.wav.data()),
                                    FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL, &info, handle, 0, nullptr);
        for (int i = 0; i < kChannels; ++i)
        {
            channels.push_back(handle.CreateChannel(false));
            // Keeps the raw channel under each wrapper, so that Label reads the pans from FMOD
            // itself.
            kitChannels.push_back(channels.back()->GetFMODChannel());
        }
        int frame = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < kChannels; ++i)
            {
                SoundChannelInstance* channel = channels[size_t(i)].Get();
                channel->setPan(PanOf(frame, i));
                // The distances depend on i alone and repeat each frame, while pan, volume (0.5 to
                // 0.99) and pitch (1 to 1.019) change.
                channel->set3DMinMaxDistance(1.0f + float(i % 7), 50.0f);
                channel->SetSourceVolume(0.5f + 0.01f * float((frame + i) % 50));
                channel->UpdateVolume();
                channel->SetPitch(1.0f + 0.001f * float((frame + i) % 20));
                channel->UpdatePitch();
            }
            manager.UpdateChannels();
            ++frame;
        }
        // The iteration count varies between runs, so the pans are put back to frame 0 before they
        // are summed.
        for (int i = 0; i < kChannels; ++i)
            channels[size_t(i)]->setPan(PanOf(0, i));
        // Has to come before the stops, after which the raw channel pointers no longer refer to
        // playing channels.
        Label(state, kitChannels);
        for (SoundChannel& channel : channels)
            if (SoundChannelInstance* instance = channel.Get())
                instance->Stop();
        // The vector is declared outside the block, so it is emptied here to drop the wrappers
        // before the handle and the manager go.
        channels.clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kChannels);
}
// target: <= 1.3x
BENCHMARK(BM_SoundChannelUpdate);

void BM_SoundChannelUpdate_Reference(benchmark::State& state)
{
    Kit kit(false);
    std::vector<FMOD::Channel*> channels;
    for (int i = 0; i < kChannels; ++i)
    {
        FMOD::Channel* channel = nullptr;
        kit.system->playSound(FMOD_CHANNEL_FREE, kit.sound, false, &channel);
        channels.push_back(channel);
    }
    int frame = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kChannels; ++i)
        {
            FMOD::Channel* channel = channels[size_t(i)];
            channel->setPan(PanOf(frame, i));
            channel->set3DMinMaxDistance(1.0f + float(i % 7), 50.0f);
            channel->setVolume(0.5f + 0.01f * float((frame + i) % 50));
            // FMOD takes a rate in hertz, so the pitch factor is multiplied by the clip's 48000,
            // giving 48000 to 48912.
            channel->setFrequency(48000.0f * (1.0f + 0.001f * float((frame + i) % 20)));
        }
        ++frame;
    }
    for (int i = 0; i < kChannels; ++i)
        channels[size_t(i)]->setPan(PanOf(0, i));
    Label(state, channels);
    for (FMOD::Channel* channel : channels)
        channel->stop();
    state.SetItemsProcessed(int64_t(state.iterations()) * kChannels);
}
// reference: the same pan, distances, volume and frequency set directly on 1,000 kit channels
BENCHMARK(BM_SoundChannelUpdate_Reference);
} // namespace
