// 500 playing 3-D audio sources whose Transforms move every frame, through the AudioManager's
// per-frame update (each source's 3-D update of its channel, then the kit's update, whose
// roll-off callback asks each source's CalculateAttenuation), beside the same positions,
// distances and logarithmic gains computed in a plain loop and set on 500 kit channels with
// the same kit calls. Both on the no-sound output with a clock that stands still, so that no
// mixing runs; the label carries the sum of the gains, the same for both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/Host/HostClock.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Tools/AudioBank/AudioBankWriter.h"

namespace
{
// Measures what one frame of moving sources costs through the engine's objects and through direct
// kit calls. Scene builds the manager, clip, listener and sources, starts playback with one update
// outside the timing, and takes it all down in its destructor; the benchmark then alternates
// moving the Transforms with a manager update. The reference opens its own kit system, writes each
// channel's gain to a table and lets the roll-off callback read it back during the kit's update.
// PositionOf drives both, so the geometry matches frame for frame.
constexpr int kSources = 500;
constexpr float kMinDistance = 1.0f;

// x runs from -10 to 9 and z from 0 to 24.5, wrapping every 50 frames. Index 47 at frame 3 gives x
// = 7 - 10 = -3 and z = (50 % 50) * 0.5 = 0, which is 3.04 from the listener, a gain of about
// 0.33. The fixed height of 0.5 keeps the distance from reaching zero.
Vector3f PositionOf(int frame, int index)
{
    return Vector3f(float(index % 20) - 10.0f, 0.5f, float((index + frame) % 50) * 0.5f);
}

const Vector3f kListener(0.0f, 0.0f, 0.0f);

void Label(benchmark::State& state, double gains)
{
    char label[48];
    std::snprintf(label, sizeof(label), "gains=%.4f", gains);
    state.SetLabel(label);
}

std::vector<uint8_t> ClipBytes()
{
    return WriteWav(std::vector<float>(48000, 0.1f), 1, 48000, 3, 32);
}

struct Scene
{
    HostVirtualClock clock; ///< never advanced: the outputs mix nothing
    AudioManager* manager = nullptr;
    AudioClip* clip = nullptr;
    std::vector<GameObject*> gameObjects;
    std::vector<AudioSource*> sources;
    std::vector<Transform*> transforms; ///< the sources' own, moved by the loop as a game's code would
    AudioListener* listener = nullptr;
    std::vector<uint8_t> wav = ClipBytes();

    GameObject& Make(const Vector3f& position)
    {
        auto* gameObject = static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        auto* transform = static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->AddComponentInternal(transform);
        gameObject->AwakeAfterLoad(kInstantiateOrCreate);
        gameObject->Activate();
        transform->SetPosition(position);
        gameObjects.push_back(gameObject);
        return *gameObject;
    }
    // The source is set up before it joins the GameObject, and play-on-awake is off so that
    // playback waits for the explicit Play in the constructor. The shared clip must exist by then,
    // since its pointer is passed on here.
    AudioSource& AddSource(GameObject& gameObject)
    {
        auto* source = static_cast<AudioSource*>(Object::Produce(ClassID(AudioSource), 0, kMemBaseObject, kCreateObjectDefault));
        source->Reset();
        source->SetPlayOnAwake(false);
        source->SetClip(clip);
        source->GetPanLevelCustomCurve().GetKeysForWriting()[0].value = 1.0f; // fully 3-D
        source->SetMinDistance(kMinDistance);
        gameObject.AddComponentInternal(source);
        return *source;
    }

    Scene()
    {
        // The clock goes in before the manager is made, so that no output is opened on a running
        // clock.
        AudioKitSetHostClock(&clock);
        RegisterClass_GameObject();
        RegisterClass_Transform();
        RegisterClass_AudioManager();
        RegisterClass_SampleClip();
        RegisterClass_AudioClip();
        RegisterClass_AudioSource();
        RegisterClass_AudioListener();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_GameObject();
        manager = static_cast<AudioManager*>(Object::Produce(ClassID(AudioManager), 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        SetManagerByIndex(ManagerContext::kAudioManager, manager);
        manager->AwakeAfterLoad(0);

        clip = static_cast<AudioClip*>(Object::Produce(ClassID(AudioClip), 0, kMemBaseObject, kCreateObjectDefault));
        clip->Reset();
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        info.length = unsigned(wav.size());
        manager->GetSoundManager()->CreateSoundInternal(reinterpret_cast<const char*>(wav.data()),
                                                        FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL | FMOD_3D,
                                                        &info, clip->GetSoundHandle(), 0, clip);
        listener = static_cast<AudioListener*>(
            Object::Produce(ClassID(AudioListener), 0, kMemBaseObject, kCreateObjectDefault));
        listener->Reset();
        Make(kListener).AddComponentInternal(listener);
        for (int i = 0; i < kSources; ++i)
        {
            sources.push_back(&AddSource(Make(PositionOf(0, i))));
            transforms.push_back(&sources.back()->GetGameObject().GetTransform());
            sources.back()->Play();
        }
        manager->Update(); // starts them
    }
    // Teardown runs from the users to what they use: the sources are cleaned up and the listener
    // leaves the manager while it still exists, then the objects go, then the clip the sources
    // shared, then the manager. The clock is uninstalled last, before the member it points to ends
    // with the Scene.
    ~Scene()
    {
        for (AudioSource* source : sources)
            source->Cleanup();
        manager->RemoveAudioListener(*listener);
        for (GameObject* gameObject : gameObjects)
        {
            auto& components = gameObject->GetComponentContainerInternal();
            while (!components.empty())
            {
                Component* component = components.back().component;
                // Popped before the delete, so the container never holds a pointer to a deleted
                // component.
                components.pop_back();
                DeleteObject(component);
            }
            DeleteObject(gameObject);
        }
        DeleteObject(clip);
        SetManagerByIndex(ManagerContext::kAudioManager, nullptr);
        DeleteObject(manager);
        AudioKitSetHostClock(nullptr);
    }
};

void BM_AudioSourceUpdate(benchmark::State& state)
{
    Scene scene;
    int frame = 0;
    for (auto _ : state)
    {
        // The first timed frame is 1 because Scene already placed the sources at frame 0, so that
        // frame moves them as well.
        ++frame;
        for (int i = 0; i < kSources; ++i)
            scene.transforms[size_t(i)]->SetPosition(PositionOf(frame, i));
        scene.manager->Update();
    }
    double gains = 0;
    for (AudioSource* source : scene.sources)
        gains += source->CalculateAttenuation();
    Label(state, gains);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSources);
}
// target: <= 1.5x
BENCHMARK(BM_AudioSourceUpdate);

// Gains by channel index. The roll-off callback takes no user pointer, so the table reaches it
// through this global, which points into a vector of the running reference benchmark.
float* g_ReferenceGains = nullptr;

// Ignores the distance it is given, as the loop has already turned it into a gain.
float ReferenceRolloff(FMOD::Channel* channel, float)
{
    int index = 0;
    channel->getIndex(&index);
    return g_ReferenceGains[index];
}

void BM_AudioSourceUpdate_Reference(benchmark::State& state)
{
    HostVirtualClock clock;
    AudioKitSetHostClock(&clock);
    FMOD::System* system = nullptr;
    FMOD::createSystem(&system);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    system->init(512, 0, nullptr);
    system->set3DRolloffCallback(&ReferenceRolloff);
    const std::vector<uint8_t> wav = ClipBytes();
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.length = unsigned(wav.size());
    FMOD::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(wav.data()),
                        FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL | FMOD_3D, &info, &sound);
    std::vector<FMOD::Channel*> channels;
    // Filled with 1, full gain, for an index the loop has not written yet.
    std::vector<float> gains(4096, 1.0f);
    g_ReferenceGains = gains.data();
    for (int i = 0; i < kSources; ++i)
    {
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
        channels.push_back(channel);
    }
    std::vector<Vector3f> last(kSources);
    for (int i = 0; i < kSources; ++i)
        last[size_t(i)] = PositionOf(0, i);
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (int i = 0; i < kSources; ++i)
        {
            FMOD::Channel* channel = channels[size_t(i)];
            const Vector3f p = PositionOf(frame, i);
            // No time manager runs here: the source's inverse delta time is 0 as well.
            const Vector3f v = (p - last[size_t(i)]) * 0.0f;
            last[size_t(i)] = p;
            const FMOD_VECTOR pos{p.x, p.y, p.z}, vel{v.x, v.y, v.z};
            channel->set3DAttributes(&pos, &vel);
            const float d = Magnitude(p - kListener);
            int index = 0;
            channel->getIndex(&index);
            // Minimum distance over distance, held to 1 inside the minimum: a source at 0.5 would
            // give 1 / 0.5 = 2 and is cut to 1. The 1e-6 floor prevents a division by zero.
            gains[size_t(index)] = std::clamp(kMinDistance / std::max(d, 1e-6f), 0.0f, 1.0f);
            // The values from here on are the same in each frame, yet they are set again because
            // the calls themselves are part of the cost being compared.
            channel->set3DPanLevel(1.0f);
            channel->set3DSpread(0.0f);
            channel->setPan(0.0f);
            FMOD_REVERB_CHANNELPROPERTIES props{};
            channel->getReverbProperties(&props);
            props.Room = 0;
            channel->setReverbProperties(&props);
            channel->setVolume(1.0f);
        }
        // Runs after the loop, so the callback finds this frame's gains for all the channels.
        system->update();
    }
    double sum = 0;
    for (int i = 0; i < kSources; ++i)
        sum += std::clamp(kMinDistance / std::max(Magnitude(PositionOf(frame, i) - kListener), 1e-6f), 0.0f, 1.0f);
    Label(state, sum);
    // Channels stop before their sound is released, and the sound goes before its system; the
    // clock is a local and is uninstalled before it goes out of scope.
    for (FMOD::Channel* channel : channels)
        channel->stop();
    sound->release();
    system->release();
    AudioKitSetHostClock(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSources);
}
// reference: the same positions, distances and logarithmic gains computed in a plain loop and set on 500 kit channels
BENCHMARK(BM_AudioSourceUpdate_Reference);
} // namespace
