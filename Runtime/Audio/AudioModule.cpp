/*
 * Forwards the engine's audio calls to the audio manager, or to the filter or kit unit passed in,
 * and ties the module's single instance to the start-up and clean-up callbacks. Registration has
 * to come first: the initialize callback then creates the instance and publishes it through
 * SetIAudio, and the clean-up callback takes it back. The manager is fetched afresh on each call
 * that needs it, and such a call does nothing while there is none.
 */
#include "Runtime/Audio/AudioModule.h"

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"

namespace
{
AudioModule* g_Module = nullptr;

void CreateAudioModule()
{
    // A repeated initialize keeps the first instance, so a published pointer stays valid and the
    // filter hooks are not installed again.
    if (g_Module)
        return;
    g_Module = ORVEX_NEW(AudioModule, kMemAudio)();
    SetIAudio(g_Module);
    InstallAudioFilterHooks();
}

void EmptyGraphicsHook() {}

void DestroyAudioModule()
{
    RemoveAudioFilterHooks();
    // Withdrawn before the delete, so that nobody can fetch a dangling pointer, and only while it
    // is still this module: another IAudio published since then stays.
    if (GetIAudio() == g_Module)
        SetIAudio(nullptr);
    if (g_Module)
        ORVEX_DELETE(g_Module, kMemAudio);
    g_Module = nullptr;
}
} // namespace

void AudioModule::SetListenerPause(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerPause(paused);
}

void AudioModule::SetPause(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPause(paused);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdate();
}

void AudioModule::Update()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return;
    manager->Update();
    if (SoundManager* sounds = manager->GetSoundManager())
        sounds->Update();
}

// Clips over download streams are legacy clips, which nothing in this system makes.
AudioClip* AudioModule::CreateAudioClipFromStream(void*, bool, bool, int)
{
    return nullptr;
}

bool AudioModule::IsFormatSupported(const char* extension)
{
    // The leading :: selects the free function; without it the call would find this method and
    // recurse without end.
    return extension && ::IsFormatSupported(extension);
}

FMOD::DSP* AudioModule::GetCustomFilterDSP(AudioCustomFilter* filter)
{
    return filter ? filter->GetOrCreateDSP() : nullptr;
}

AudioCustomFilter* AudioModule::CreateCustomFilter(MonoBehaviour* behaviour)
{
    return behaviour ? ORVEX_NEW(AudioCustomFilter, kMemAudio)(*behaviour) : nullptr;
}

void AudioModule::DestroyCustomFilter(AudioCustomFilter* filter)
{
    if (filter)
        ORVEX_DELETE(filter, kMemAudio);
}

FMOD::DSP* AudioModule::GetCustomFilterDSPIfAny(AudioCustomFilter* filter)
{
    // Unlike GetCustomFilterDSP, this does not ask the filter to create a missing unit.
    return filter ? filter->GetDSP() : nullptr;
}

void AudioModule::SetBypass(FMOD::DSP* dsp, bool bypass)
{
    if (dsp)
        dsp->setBypass(bypass);
}

void AudioModule::ApplySettings(int mode)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AwakeAfterLoad(mode);
}

void RegisterModule_Audio()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleInitialize.Register(&CreateAudioModule);
    callbacks.moduleInitializeGraphics.Register(&EmptyGraphicsHook);
    callbacks.moduleCleanup.Register(&DestroyAudioModule);
}
