/*
 * Lets a script's audio callback process sound as a kit DSP unit. Each filter stores itself as its
 * unit's user data, and that pointer leads the read callback and the owner bookkeeping back from a
 * bare unit to the script component. The mixer thread copies a block into a shared script array,
 * invokes the script and writes the edited samples out, while creation and release happen outside
 * that path. Script components reach all this through a table of hooks that forward to the audio
 * module's interface, so they handle filters and units only as untyped pointers.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include <climits>
#include <cstring>

#include "Runtime/Audio/AudioKitError.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ScriptAudioBuffers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
const char* const kAudioCustomFilterFile = "Runtime/Audio/AudioCustomFilter";
}

AudioCustomFilter* GetCustomFilterOfDSP(FMOD::DSP* dsp)
{
    void* userData = nullptr;
    if (!dsp || dsp->getUserData(&userData) != FMOD_OK)
        return nullptr;
    // Relies on CreateDSP having stored the filter itself as the user data.
    return static_cast<AudioCustomFilter*>(userData);
}

void CollectFilterDSPs(GameObject& gameObject, std::vector<FMOD::DSP*>& units, bool create)
{
    // Results of an earlier call are dropped, so one vector can be reused.
    units.clear();
    // Built-in filter components do not exist here: only script components carry units.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (!component.IsDerivedFrom(ClassID(MonoBehaviour)))
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        // Without create this is a pure lookup, and components that have no unit yet are skipped.
        void* dsp = create ? behaviour.GetOrCreateAudioFilterDSP() : behaviour.GetAudioFilterDSP();
        if (dsp)
            units.push_back(static_cast<FMOD::DSP*>(dsp));
    }
}

void ForgetFilterOwner(GameObject& gameObject, const void* owner)
{
    std::vector<FMOD::DSP*> units;
    // Nothing is created here, since a unit that does not exist yet cannot have an owner recorded.
    CollectFilterDSPs(gameObject, units, false);
    for (FMOD::DSP* dsp : units)
        if (AudioCustomFilter* filter = GetCustomFilterOfDSP(dsp))
        {
            // Owners are compared by address only, so one function serves sources and listeners,
            // and a filter held by somebody else keeps its record.
            if (filter->m_PlayingSource == owner)
                filter->m_PlayingSource = nullptr;
            if (filter->m_Listener == owner)
                filter->m_Listener = nullptr;
        }
}

// ---- the filter -------------------------------------------------------------------------------
AudioCustomFilter::AudioCustomFilter(MonoBehaviour& behaviour) : m_Behaviour(&behaviour)
{
    // The arrays are made here, on the main thread, rather than by the first block.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->GetScriptAudioBuffers();
    CreateDSP();
}

AudioCustomFilter::~AudioCustomFilter()
{
    ReleaseDSP();
}

void AudioCustomFilter::CreateDSP()
{
    AudioManager* manager = GetAudioManagerPtr();
    // An existing unit makes this a no-op. With audio unavailable m_DSP stays null, and
    // GetOrCreateDSP tries again on its next call.
    if (!manager || manager->IsAudioDisabled() || !manager->GetFMODSystem() || m_DSP)
        return;
    FMOD_DSP_DESCRIPTION dspdesc;
    std::memset(&dspdesc, 0, sizeof(dspdesc));
    dspdesc.read = &AudioCustomFilter::ReadCallback;
    dspdesc.userdata = this;
    if (FMOD_CHECKED(kAudioCustomFilterFile, GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)) != FMOD_OK)
    {
        m_DSP = nullptr;
        return;
    }
    // A bypassed unit does not run its read callback, so the script stays silent until the bypass
    // is lifted.
    m_DSP->setBypass(true);
}

FMOD::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (!m_DSP)
        CreateDSP();
    return m_DSP;
}

void AudioCustomFilter::ReleaseDSP()
{
    if (!m_DSP)
        return;
    // The source has to stop while the unit still exists; m_DSP is cleared only after the release,
    // which lets GetOrCreateDSP build a new unit later.
    if (m_PlayingSource)
        m_PlayingSource->Stop(true);
    FMOD_CHECKED(kAudioCustomFilterFile, m_DSP->release());
    m_DSP = nullptr;
}

FMOD_RESULT AudioCustomFilter::ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length,
                                            int inChannels, int outChannels)
{
    void* userData = nullptr;
    // Every path returns FMOD_OK, so a script problem never reaches the kit as a DSP error.
    if (!state || !state->instance || state->instance->getUserData(&userData) != FMOD_OK || !userData)
        return FMOD_OK;
    AudioCustomFilter& filter = *static_cast<AudioCustomFilter*>(userData);
    MonoBehaviour& behaviour = *filter.m_Behaviour;
    if (!behaviour.GetEnabled())
        return FMOD_OK;
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager || !in || !out || inChannels <= 0 || outChannels <= 0)
        return FMOD_OK;
    // Samples are counted across channels: 1024 frames of 2 channels make 2048. The 64-bit product
    // keeps an oversized block from wrapping before the limit check.
    const int64_t count = int64_t(length) * inChannels;
    if (count > INT32_MAX)
        return FMOD_OK;

    // No return lies between setting this flag and clearing it, so IsInScriptCallback cannot stay
    // true after the block.
    filter.m_InScriptCallback = 1;
    ScriptAudioBuffers& buffers = manager->GetScriptAudioBuffers();
    // The mixer thread must be attached before it touches script arrays or objects.
    buffers.AttachCurrentThread();
    {
        // The array is shared between filters, so the lock is held from the copy in, through the
        // script call, to the copy out.
        AutoLock lock(buffers.GetFilterMutex());
        const int32_t n = int32_t(count);
        ScriptingArrayPtr array = buffers.GetFilterBuffer(n);
        ScriptingObjectPtr instance = behaviour.GetInstance();
        if (array && instance)
        {
            // The script edits the array in place, so this same pointer yields the result after
            // the call.
            float* samples = static_cast<float*>(GetScriptingArrayElementPtr(array, 0, sizeof(float)));
            std::memcpy(samples, in, size_t(n) * sizeof(float));
            ScriptingInvocation invocation(behaviour.GetMethod(kScriptMethodOnAudioFilterRead));
            invocation.object = instance;
            invocation.arguments.AddArray(array);
            invocation.arguments.AddInt(inChannels);
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
            // When the script throws, its half-edited samples are not copied out. Otherwise the
            // result, still inChannels wide, is fitted to outChannels.
            if (exception)
                LogScriptingException(exception, behaviour.GetInstanceID(), "");
            else
                CopyFramesToWidth(samples, inChannels, out, outChannels, length);
        }
    }
    filter.m_InScriptCallback = 0;
    return FMOD_OK;
}

// ---- the script component's entries ----------------------------------------------------------
namespace
{
void* CreateFilterHook(MonoBehaviour& behaviour)
{
    // The interface is looked up on every call, so the hook yields null rather than failing when
    // no audio module is present.
    return GetIAudio() ? GetIAudio()->CreateCustomFilter(&behaviour) : nullptr;
}
void* FilterDSPHook(void* filter)
{
    return GetIAudio() ? GetIAudio()->GetCustomFilterDSP(static_cast<AudioCustomFilter*>(filter)) : nullptr;
}
void DestroyFilterHook(void* filter)
{
    if (GetIAudio())
        GetIAudio()->DestroyCustomFilter(static_cast<AudioCustomFilter*>(filter));
}
void BypassHook(void* dsp, bool bypass)
{
    if (GetIAudio())
        GetIAudio()->SetBypass(static_cast<FMOD::DSP*>(dsp), bypass);
}
} // namespace

void InstallAudioFilterHooks()
{
    MonoBehaviourModuleHooks& hooks = GetMonoBehaviourModuleHooks();
    hooks.createAudioFilter = &CreateFilterHook;
    hooks.getAudioFilterDSP = &FilterDSPHook;
    hooks.destroyAudioFilter = &DestroyFilterHook;
    hooks.setDSPBypass = &BypassHook;
}

void RemoveAudioFilterHooks()
{
    MonoBehaviourModuleHooks& hooks = GetMonoBehaviourModuleHooks();
    // The create hook serves as the mark of ownership: if another set has been installed
    // meanwhile, all four entries are left alone.
    if (hooks.createAudioFilter != &CreateFilterHook)
        return;
    hooks.createAudioFilter = nullptr;
    hooks.getAudioFilterDSP = nullptr;
    hooks.destroyAudioFilter = nullptr;
    hooks.setDSPBypass = nullptr;
}
