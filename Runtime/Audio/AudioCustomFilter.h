#pragma once
// A script filter: the kit DSP unit of a script component whose script has OnAudioFilterRead.
// The unit's read callback runs on the kit's mixer thread, hands each block to the script
// through the manager's ScriptAudioBuffers and copies the result back. The unit belongs to at
// most one AudioSource or AudioListener: the first to attach it keeps it.
#include <vector>

#include "Platform/AudioKit/AudioKit.h"

class AudioListener;
class AudioSource;
class MonoBehaviour;
namespace Orvex
{
class GameObject;
}
using Orvex::GameObject;

class AudioCustomFilter
{
public:
    /// Makes the unit at once, bypassed.
    explicit AudioCustomFilter(MonoBehaviour& behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    void CreateDSP();
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    /// The owning source stops first.
    void ReleaseDSP();

    MonoBehaviour& GetBehaviour() const { return *m_Behaviour; }
    bool IsInScriptCallback() const { return m_InScriptCallback != 0; }

    /// The unit's read callback, on the kit's mixer thread.
    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels,
                                    int outChannels);

    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;
    unsigned char m_SavedBypassState = 0;

private:
    FMOD::DSP* m_DSP = nullptr;
    MonoBehaviour* m_Behaviour;
    unsigned char m_InScriptCallback = 0;
};

/// The filter record a unit carries as its user data, or null for a unit of another kind.
AudioCustomFilter* GetCustomFilterOfDSP(FMOD::DSP* dsp);

/// The filter units of the GameObject's script components in component order; missing units
/// are made when create is set.
void CollectFilterDSPs(GameObject& gameObject, std::vector<FMOD::DSP*>& units, bool create);

/// Clears the owner records that name the source or listener going away.
void ForgetFilterOwner(GameObject& gameObject, const void* owner);

/// The warning of a script filter claimed by both an AudioSource and an AudioListener.
inline constexpr const char* kFilterBothAttachedWarning =
    "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
    "instantiated separately, the custom script DSP filter components may only be used by either the AudioSource or "
    "AudioListener at a time. In this case it was attached to the AudioListener first, so it remains connected to "
    "this.";

/// Gives the script component its audio entries (create, unit, destroy, bypass); the audio
/// module does it when it starts.
void InstallAudioFilterHooks();
void RemoveAudioFilterHooks();
