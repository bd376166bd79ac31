#pragma once
// A scene for clips and sources: the object model with GameObjects, Rigidbodies and the time
// manager (the physics test world), the physics module, and an AudioManager on the kit's
// no-sound output paced by the test's virtual clock; sound banks written into the bundle.
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioTestKit.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Testing/PhysicsWorldSetup.h"

namespace audioscene
{
inline void RegisterAudioClasses()
{
    RegisterClass_AudioManager();
    RegisterClass_SampleClip();
    RegisterClass_AudioClip();
    RegisterClass_AudioSource();
    RegisterClass_AudioListener();
}

class AudioSceneTest : public AudioKitTestBase
{
protected:
    void SetUp() override
    {
        AudioKitTestBase::SetUp();
        m_World = physicsworld::Start(1, m_RegisterClasses, m_InitializeClasses);
        SetIPhysics(&m_Physics);
        m_Manager = static_cast<AudioManager*>(
            Object::Produce(ClassID(AudioManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        SetManagerByIndex(ManagerContext::kAudioManager, m_Manager);
        m_Manager->AwakeAfterLoad(0);
    }
    void TearDown() override
    {
        for (AudioSource* source : m_Sources)
            source->Cleanup();
        physicsworld::DestroyGameObjects(m_Made);
        for (AudioClip* clip : m_Clips)
            DeleteObject(clip);
        SetManagerByIndex(ManagerContext::kAudioManager, nullptr);
        DeleteObject(m_Manager);
        SetIPhysics(nullptr);
        physicsworld::Stop(m_World);
        AudioKitTestBase::TearDown();
    }

    /// One frame of the player: the clock moves on by 1/30 s, then the audio update.
    void Frame()
    {
        Advance(1.0 / 30.0);
        m_Manager->Update();
        m_Manager->GetSoundManager()->Update();
    }
    GameObject& MakeGameObject(const char* name, const Vector3f& position = Vector3f(0, 0, 0),
                               Transform* parent = nullptr)
    {
        return physicsworld::MakeGameObject(m_Made, name, position, parent);
    }
    /// A bank of one mono sub-sound of frames samples at 48 kHz in the bundle.
    StreamedResource WriteBank(const char* name, size_t frames)
    {
        AudioBankClip clip;
        clip.codec = kAudioBankPCM16;
        clip.samples.resize(frames);
        for (size_t i = 0; i < frames; ++i)
            clip.samples[i] = 0.25f * float(i % 48) / 48.0f;
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(WriteAudioBank({clip}, bytes, error)) << error;
        const std::string path = (m_Folder / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        StreamedResource resource;
        resource.m_Source = path.c_str();
        resource.m_Size = bytes.size();
        return resource;
    }
    /// A clip of a one-second bank; preloading clips get their sound as a load would.
    AudioClip& MakeClip(bool preload = true, bool background = false, float seconds = 1.0f)
    {
        auto* clip = static_cast<AudioClip*>(Object::Produce(ClassID(AudioClip), 0, kMemBaseObject, kCreateObjectDefault));
        clip->Reset();
        clip->SetFormat(1, 48000, 16, seconds);
        clip->SetPreloadAudioData(preload);
        clip->SetLoadInBackground(background);
        clip->SetResource(WriteBank(("clip" + std::to_string(m_Clips.size()) + ".bank").c_str(), size_t(48000 * seconds)));
        clip->AwakeAfterLoadThreaded();
        clip->AwakeAfterLoad(kDidLoadFromDisk);
        m_Clips.push_back(clip);
        // The integrated sound finishes loading in the sound manager's updates.
        for (int i = 0; i < 10 && preload && !clip->IsSoundReady(); ++i)
            m_Manager->GetSoundManager()->Update();
        return *clip;
    }
    /// A source made, reset, given its settings and added (which awakes it).
    AudioSource& AddSource(GameObject& gameObject, AudioClip* clip, bool playOnAwake = false)
    {
        auto* source = static_cast<AudioSource*>(Object::Produce(ClassID(AudioSource), 0, kMemBaseObject, kCreateObjectDefault));
        source->Reset();
        source->SetClip(clip);
        source->SetPlayOnAwake(playOnAwake);
        gameObject.AddComponentInternal(source);
        m_Sources.push_back(source);
        return *source;
    }

    AudioListener& AddListener(GameObject& gameObject)
    {
        auto* listener =
            static_cast<AudioListener*>(Object::Produce(ClassID(AudioListener), 0, kMemBaseObject, kCreateObjectDefault));
        listener->Reset();
        gameObject.AddComponentInternal(listener);
        return *listener;
    }

    /// What the world registers and initialises beyond its own classes.
    void (*m_RegisterClasses)() = &RegisterAudioClasses;
    void (*m_InitializeClasses)() = nullptr;
    physicsworld::Managers m_World;
    PhysicsModule m_Physics;
    AudioManager* m_Manager = nullptr;
    std::vector<GameObject*> m_Made;
    std::vector<AudioClip*> m_Clips;
    std::vector<AudioSource*> m_Sources;
};
} // namespace audioscene
