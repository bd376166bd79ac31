/*
 * Builds a scripted audio scene for tests. The scripting runtime starts once per process with two
 * managed classes whose OnAudioFilterRead bodies are native functions, while SetUp makes the
 * managers, the audio module and the hooks anew for each test. AddScript puts one of those classes
 * on a game object and ReadOnMixerThread drives the filter callback. The script bodies leave what
 * they saw in the record behind TheFilterCalls, which SetUp clears.
 */
#include "Runtime/Audio/Tests/Scripting/AudioScriptingWorld.h"

#include <thread>

#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Runtime/Audio/AudioModule.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "Runtime/Testing/ManagedExceptionText.h"

namespace M = OrvexEngine;

namespace
{
struct HalfGainScript : M::MonoBehaviour
{
};
struct ThrowerScript : M::MonoBehaviour
{
};

// Runs first in both script bodies, before they change samples or throw, so a throwing call is
// counted too. attached is and-ed with its old value: one call from an unattached thread leaves it
// false until SetUp resets the record.
void Record(QuarnArray* data, int32_t channels)
{
    FilterCalls& calls = TheFilterCalls();
    ++calls.count;
    calls.lastArray = data;
    calls.lastLength = data ? data->length : 0;
    calls.lastChannels = channels;
    calls.attached = calls.attached && GetCurrentScriptingThread() != nullptr;
}

void HalfGain_OnAudioFilterRead(HalfGainScript*, QuarnArray* data, int32_t channels)
{
    Record(data, channels);
    float* samples = data->Data<float>();
    for (int32_t i = 0; i < data->length; ++i)
        samples[i] *= 0.5f;
}

void Thrower_OnAudioFilterRead(ThrowerScript*, QuarnArray* data, int32_t channels)
{
    Record(data, channels);
    data->Data<float>()[0] = 99.0f;
    quarn_throw_null_reference();
}

QuarnImage* g_Tests = nullptr;

void StartRuntimeOnce()
{
    // A static initialiser runs once per process, so the tests share the domain, the declared
    // classes and g_Tests. g_Tests has to be set before the two declarations that use it, and the
    // check comes after both are in place.
    static const bool s_Started = [] {
        RunInternalCallRegistrationList();
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        g_Tests = quarn_assembly_image(quarn_register_assembly("AudioScriptingTests.dll"));
        QuarnDeclareClass<HalfGainScript>(g_Tests, "Tests", "HalfGain")
            .Parent(QuarnClassOf<M::MonoBehaviour>)
            .Method("OnAudioFilterRead", &HalfGain_OnAudioFilterRead, kQuarnMethodPrivate);
        QuarnDeclareClass<ThrowerScript>(g_Tests, "Tests", "Thrower")
            .Parent(QuarnClassOf<M::MonoBehaviour>)
            .Method("OnAudioFilterRead", &Thrower_OnAudioFilterRead, kQuarnMethodPrivate);
        EXPECT_EQ(quarn_check_declarations(), 0);
        EXPECT_TRUE(LoadDeclaredMetadata());
        return true;
    }();
    (void)s_Started;
}

void RegisterClasses()
{
    audioscene::RegisterAudioClasses();
    RegisterClass_MonoBehaviour();
    RegisterClass_DelayedCallManager();
    RegisterClass_MonoManager();
}

// Has to match the names declared in StartRuntimeOnce, since AddScript looks the class up by them;
// a new enumerator would come out as "Thrower" without a branch of its own.
const char* ClassNameOf(AudioTestScript script)
{
    return script == AudioTestScript::kHalfGain ? "HalfGain" : "Thrower";
}
} // namespace

FilterCalls& TheFilterCalls()
{
    static FilterCalls s_Calls;
    return s_Calls;
}

std::string RaisedBy(const std::function<void()>& call)
{
    return ManagedExceptionRaisedBy(call);
}

void AudioScriptingTest::SetUp()
{
    StartRuntimeOnce();
    SetScriptingAssemblyImages({GetOrvexEngineImage(), g_Tests});
    // Set before the base SetUp, so the pointers are in place while it runs.
    m_RegisterClasses = &RegisterClasses;
    m_InitializeClasses = &InitializeClass_MonoBehaviour;
    AudioSceneTest::SetUp();
    InitializeClass_Behaviour();
    InstallScriptingObjectHooks();
    m_DelayedCalls = Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault);
    SetManagerByIndex(ManagerContext::kDelayedCallManager, m_DelayedCalls);
    m_Mono = static_cast<MonoManager*>(Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
    LoadCoreScriptingClasses(m_Mono->GetCoreScriptingClasses());
    m_Mono->RebuildClassIDToScriptingClass();
    SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);
    TheFilterCalls() = FilterCalls();
    // What the audio module's start does in the player.
    m_Module = new AudioModule;
    SetIAudio(m_Module);
    InstallAudioFilterHooks();
}

void AudioScriptingTest::TearDown()
{
    // The filters go while the module that deletes them is still there.
    for (AudioSource* source : m_Sources)
        source->Cleanup();
    m_Sources.clear();
    physicsworld::DestroyGameObjects(m_Made);
    RemoveAudioFilterHooks();
    // Unset before the delete, so the global audio interface does not point at a freed module.
    SetIAudio(nullptr);
    delete m_Module;
    SetScriptingClassForClassIDFunction(nullptr);
    DeleteObject(m_Mono);
    SetManagerByIndex(ManagerContext::kDelayedCallManager, nullptr);
    DeleteObject(m_DelayedCalls);
    AudioSceneTest::TearDown();
    // Cleared after the base TearDown, so objects destroyed there still have their scripting
    // hooks.
    SetObjectScriptingHooks(nullptr);
    CleanupClass_Behaviour();
    CleanupClass_MonoBehaviour();
}

MonoBehaviour& AudioScriptingTest::AddScript(GameObject& gameObject, AudioTestScript script)
{
    return AddScriptComponent(gameObject, FindScriptingClass("AudioScriptingTests.dll", "Tests", ClassNameOf(script)));
}

void AudioScriptingTest::ReadOnMixerThread(FMOD::DSP* dsp, const float* in, float* out, unsigned length, int inChannels,
                                           int outChannels)
{
    // A new std::thread starts without a scripting attachment, so the attached flag shows whether
    // the callback path provided one. The join keeps the captured references valid and makes the
    // script's writes to TheFilterCalls visible to the test without a lock.
    std::thread mixer([&] {
        FMOD_DSP_STATE state{};
        state.instance = dsp;
        AudioCustomFilter::ReadCallback(&state, const_cast<float*>(in), out, length, inChannels, outChannels);
    });
    mixer.join();
}
