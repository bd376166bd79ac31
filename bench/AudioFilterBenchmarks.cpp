// One script filter block: the unit's read callback over a 1024-frame stereo block, which
// copies the block into the pinned managed array, calls the script's OnAudioFilterRead
// (halving every sample) and copies the array back; against the same halving loop in plain
// C++ over the same buffer. The prepared array fits the block, so no block allocates.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/ScriptAudioBuffers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace M = OrvexEngine;

namespace
{
// Times the audio unit's read callback, called directly on ready buffers with no mixer driving it,
// and a bare loop for scale. GetWorld builds the script runtime, the audio manager and one
// scripted GameObject on first use, then hands the same World to both benchmarks, so they share
// the input and output buffers. The callback run needs the script's unit and a prepared array of
// exactly one block, and is skipped when either is missing; the plain loop needs only the buffers.
constexpr unsigned kFrames = 1024;
constexpr int kChannels = 2;

struct HalfGain : M::MonoBehaviour
{
};
// Works in place on the managed array, whose length counts the samples of both channels: 1024
// frames of stereo make 2048 turns of the loop. The gain is the same for each channel, so the
// channel count goes unused.
void HalfGain_OnAudioFilterRead(HalfGain*, QuarnArray* data, int32_t)
{
    float* samples = data->Data<float>();
    for (int32_t i = 0; i < data->length; ++i)
        samples[i] *= 0.5f;
}

struct World
{
    AudioModule module;
    AudioManager* manager = nullptr;
    MonoBehaviour* script = nullptr;
    FMOD::DSP* dsp = nullptr;
    std::vector<float> in = std::vector<float>(kFrames * kChannels);
    std::vector<float> out = std::vector<float>(kFrames * kChannels);
    bool prepared = false;
};

// The lambda runs once, on the first call, and its World stays allocated until the process ends.
// Both benchmarks call this before their loops, so setup is not timed.
World& GetWorld()
{
    static World* w = [] {
        auto* world = new World;
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        QuarnImage* image = quarn_assembly_image(quarn_register_assembly("AudioFilterBench.dll"));
        QuarnDeclareClass<HalfGain>(image, "Bench", "HalfGain")
            .Parent(QuarnClassOf<M::MonoBehaviour>)
            .Method("OnAudioFilterRead", &HalfGain_OnAudioFilterRead, kQuarnMethodPrivate);
        LoadDeclaredMetadata();
        SetScriptingAssemblyImages({GetOrvexEngineImage(), image});
        StartScriptComponentClasses([] { RegisterClass_AudioManager(); });
        world->manager = static_cast<AudioManager*>(
            Object::Produce(ClassID(AudioManager), 0, kMemBaseObject, kCreateObjectDefault));
        world->manager->Reset();
        AudioManager::OutputConfiguration configuration;
        configuration.dspBufferSize = int(kFrames);
        world->manager->SetRequestedConfiguration(configuration);
        SetManagerByIndex(ManagerContext::kAudioManager, world->manager);
        world->manager->AwakeAfterLoad(0);
        SetIAudio(&world->module);
        InstallAudioFilterHooks();
        auto* gameObject =
            static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->AddComponentInternal(static_cast<Transform*>(
            Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault)));
        gameObject->Activate();
        world->script = &AddScriptComponent(*gameObject, FindScriptingClass("AudioFilterBench.dll", "Bench", "HalfGain"));
        world->dsp = static_cast<FMOD::DSP*>(world->script->GetAudioFilterDSP());
        // The length is in samples, not frames, so one stereo block needs 1024 * 2 = 2048. The
        // test is for equality: a longer array counts as unprepared too.
        world->prepared = world->manager->GetScriptAudioBuffers().GetFilterBufferLength() == int32_t(kFrames * kChannels);
        // A repeating ramp from 0 to 0.995: sample 50 holds 0.25, and sample 200 starts again at
        // 0.
        for (size_t i = 0; i < world->in.size(); ++i)
            world->in[i] = float(i % 200) / 200.0f;
        return world;
    }();
    return *w;
}

void BM_ScriptFilterBlock(benchmark::State& state)
{
    World& w = GetWorld();
    if (!w.dsp || !w.prepared)
    {
        state.SkipWithError(!w.dsp ? "no filter unit" : "the prepared array does not fit a 1024-frame stereo block");
        return;
    }
    // The state is zeroed but for the instance, through which the callback is given the script's
    // unit.
    FMOD_DSP_STATE dspState{};
    dspState.instance = w.dsp;
    for (auto _ : state)
    {
        AudioCustomFilter::ReadCallback(&dspState, w.in.data(), w.out.data(), kFrames, kChannels, kChannels);
        benchmark::DoNotOptimize(w.out.data());
    }
    // Counts frames, not samples, as the plain loop does, so the two item rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
// target: <= 3x
BENCHMARK(BM_ScriptFilterBlock);

void BM_ScriptFilterBlock_Reference(benchmark::State& state)
{
    World& w = GetWorld();
    for (auto _ : state)
    {
        // The input is only read here, so each iteration halves the same values instead of
        // shrinking them towards zero.
        for (size_t i = 0; i < w.in.size(); ++i)
            w.out[i] = w.in[i] * 0.5f;
        benchmark::DoNotOptimize(w.out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
// reference: the same halving loop in plain C++ over the same 1024-frame stereo block
BENCHMARK(BM_ScriptFilterBlock_Reference);
} // namespace
