#pragma once
// Audio as scripts meet it: the real engine API assembly bound to the registered internal
// calls, a MonoManager for the managed class of every native class, and test scripts with
// OnAudioFilterRead over the audio test scene.
#include <functional>
#include <string>

#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/Tests/AudioSceneFixture.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"

class MonoManager;

/// The test scripts:
///   "HalfGain":     OnAudioFilterRead halves every sample
///   "Thrower":      OnAudioFilterRead raises a null-reference exception
enum class AudioTestScript
{
    kHalfGain,
    kThrower,
};

/// What the filter scripts saw: calls, the last array, its length and channel count, and
/// whether the calling thread was attached to the scripting domain.
struct FilterCalls
{
    int count = 0;
    void* lastArray = nullptr;
    int lastLength = 0;
    int lastChannels = 0;
    bool attached = true;
};
FilterCalls& TheFilterCalls();

/// "Class: message" of the managed exception the call raised; empty when it raised none.
std::string RaisedBy(const std::function<void()>& call);

class AudioScriptingTest : public audioscene::AudioSceneTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    MonoBehaviour& AddScript(GameObject& gameObject, AudioTestScript script);
    static ScriptingObjectPtr Wrap(Object* object) { return GetOrCreateScriptingWrapper(object); }

    /// Runs the unit's read callback on a thread of its own, as the kit's mixer would.
    static void ReadOnMixerThread(FMOD::DSP* dsp, const float* in, float* out, unsigned length, int inChannels,
                                  int outChannels);

private:
    Object* m_DelayedCalls = nullptr;
    class AudioModule* m_Module = nullptr;
    MonoManager* m_Mono = nullptr;
};
