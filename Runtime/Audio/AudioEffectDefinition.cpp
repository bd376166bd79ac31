/*
 * Adapts effect definitions to kit DSP units. An entry copies a definition into a counted wrapper
 * together with a kit description, and each unit made from it gets its own state, passed to the
 * kit as user data. The kit callbacks fetch that state, refresh it from the host clock where
 * timing matters, and forward to the definition's callback. The wrapper lives until the entry and
 * its last unit have let go, so units may outlast an entry that does not track them. Tracked units
 * form a circular list that lets the entry release them when it is destroyed.
 */
#include "Runtime/Audio/AudioEffectDefinition.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

AudioHostClock& GetAudioHostClock()
{
    // Every unit's state points at this one clock, so an update to it reaches all units at their
    // next refresh.
    static AudioHostClock s_Clock;
    return s_Clock;
}

// The count starts at 1 for the entry, and each unit adds one. The kit description points into
// kitParameters, so the tables must live as long as the wrapper does.
struct AudioEffectDefinitionWrapper
{
    FMOD_DSP_DESCRIPTION description{};
    AudioEffectDefinition definition{};
    AudioEffectParameterDefinition* parameters = nullptr;
    FMOD_DSP_PARAMETERDESC* kitParameters = nullptr;
    std::atomic<int> refCount{1};
};

namespace
{
constexpr int kResultUnsupported = FMOD_ERR_UNSUPPORTED;

void Retain(AudioEffectDefinitionWrapper* wrapper)
{
    // Relaxed order is enough because the caller already holds a reference, so the wrapper cannot
    // vanish meanwhile.
    wrapper->refCount.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseWrapper(AudioEffectDefinitionWrapper* wrapper)
{
    // fetch_sub returns the old value, so 1 means this was the last reference. The acquire-release
    // order makes other threads' earlier writes visible before the memory is freed.
    if (!wrapper || wrapper->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Depends on Init setting parameterCount to 0 when there is no table; otherwise this loop
    // would index a null kitParameters.
    for (uint32_t i = 0; i < wrapper->definition.parameterCount; ++i)
        FreeWithLabel(const_cast<char*>(wrapper->kitParameters[i].description), kMemAudio);
    FreeWithLabel(wrapper->kitParameters, kMemAudio);
    FreeWithLabel(wrapper->parameters, kMemAudio);
    ORVEX_DELETE(wrapper, kMemAudio);
}

void RefreshFromClock(AudioEffectState& state)
{
    const AudioHostClock& clock = *state.hostClock;
    // The clock owns the two lowest bits and the unit keeps the rest: state flags 13 with clock
    // flags 2 become 12 | 2 = 14, so the muted and side-chain bits survive.
    state.flags = (state.flags & ~3u) | (clock.flags & 3u);
    state.currentDSPTick = clock.tick.load(std::memory_order_relaxed);
    state.sampleRate = clock.sampleRate;
    state.dspBufferLength = clock.dspBufferLength;
}

FMOD_RESULT StateOf(FMOD_DSP_STATE* kitState, AudioEffectState*& state)
{
    void* userData = nullptr;
    const FMOD_RESULT result = kitState->instance->getUserData(&userData);
    if (result != FMOD_OK)
        return result;
    state = static_cast<AudioEffectState*>(userData);
    // Null user data is what remains once KitRelease has cleared it, so a later callback fails
    // here instead of using a freed state.
    return state ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

FMOD_RESULT Answer(int effectResult)
{
    // The kit learns only success or failure; the effect's own nonzero code is not passed on.
    return effectResult == 0 ? FMOD_OK : kResultUnsupported;
}

void Unlink(AudioEffectState& state)
{
    state.prev->next = state.next;
    state.next->prev = state.prev;
    // Pointing the state at itself makes a second Unlink harmless. Destroy relies on this, since
    // it unlinks a unit whose KitRelease then unlinks it again.
    state.prev = state.next = &state;
}

FMOD_RESULT KitCreate(FMOD_DSP_STATE* kitState)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT r = StateOf(kitState, state))
        return r;
    // This runs inside the createDSP call of CreateDSP, so the clock fields must be filled before
    // the effect's create reads them; state->dsp is still null at this point.
    RefreshFromClock(*state);
    const AudioEffectDefinition& definition = state->wrapper->definition;
    // The spatializer record is made before the effect's create callback, which can then set its
    // distanceAttenuation there.
    if (definition.flags & kAudioEffectSpatializer)
    {
        auto* data = static_cast<AudioSpatializerData*>(
            MallocWithLabel(sizeof(AudioSpatializerData), 16, kMemAudio, 0, __FILE__, __LINE__));
        std::memset(data, 0, sizeof(AudioSpatializerData));
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so both matrices start as
        // identity.
        for (int i = 0; i < 4; ++i)
            data->listenerMatrix[i * 5] = data->sourceMatrix[i * 5] = 1.0f;
        state->spatializerData = data;
    }
    kitState->plugindata = state;
    return definition.create ? Answer(definition.create(state)) : FMOD_OK;
}

FMOD_RESULT KitRelease(FMOD_DSP_STATE* kitState)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT r = StateOf(kitState, state))
        return r;
    kitState->instance->setUserData(nullptr);
    AudioEffectDefinitionWrapper* wrapper = state->wrapper;
    // The effect's release runs while its state and spatializer record are still valid. Its result
    // is only reported at the end, so a failing effect does not stop the cleanup.
    const int effectResult = wrapper->definition.release ? wrapper->definition.release(state) : 0;
    if (wrapper->definition.flags & kAudioEffectSpatializer)
        FreeWithLabel(state->spatializerData, kMemAudio);
    Unlink(*state);
    // The definition's flags have to be read before this, because dropping the last reference
    // frees the definition too.
    ReleaseWrapper(wrapper);
    FreeWithLabel(state, kMemAudio);
    return Answer(effectResult);
}

FMOD_RESULT KitReset(FMOD_DSP_STATE* kitState)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT r = StateOf(kitState, state))
        return r;
    const AudioEffectDefinition& definition = state->wrapper->definition;
    // A callback the definition leaves null counts as success, here and in the other forwarders.
    return definition.reset ? Answer(definition.reset(state)) : FMOD_OK;
}

FMOD_RESULT KitRead(FMOD_DSP_STATE* kitState, float* in, float* out, unsigned int length, int inChannels,
                    int outChannels)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT r = StateOf(kitState, state))
        return r;
    RefreshFromClock(*state);
    const AudioEffectDefinition& definition = state->wrapper->definition;
    // With length 1024, a previous tick of 4096 and a current one of 5120, the blocks are
    // adjacent: the effect reads the side-chain buffer as filled, and it is zeroed afterwards for
    // the next block. At a current tick of 6144 the difference is 2048, so the stale content is
    // cleared before the effect runs.
    bool zeroAfter = false;
    if (state->sideChainBuffer && (state->flags & kAudioEffectStateSideChainTarget))
    {
        // A block that does not follow the previous one starts from silence.
        if (state->currentDSPTick - state->previousDSPTick != length)
            std::memset(state->sideChainBuffer, 0, sizeof(float) * length * size_t(inChannels));
        else
            zeroAfter = true;
    }
    const int effectResult =
        definition.process ? definition.process(state, in, out, length, inChannels, outChannels) : 0;
    if (zeroAfter)
        std::memset(state->sideChainBuffer, 0, sizeof(float) * length * size_t(inChannels));
    // Updated only after the process callback, so the effect can still compare the previous
    // block's tick with the current one.
    state->previousDSPTick = state->currentDSPTick;
    return Answer(effectResult);
}

FMOD_RESULT KitSetPosition(FMOD_DSP_STATE* kitState, unsigned int position)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT r = StateOf(kitState, state))
        return r;
    const AudioEffectDefinition& definition = state->wrapper->definition;
    return definition.setPosition ? Answer(definition.setPosition(state, position)) : FMOD_OK;
}

FMOD_RESULT KitSetParameter(FMOD_DSP_STATE* kitState, int index, float value)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT r = StateOf(kitState, state))
        return r;
    const AudioEffectDefinition& definition = state->wrapper->definition;
    return definition.setFloatParameter ? Answer(definition.setFloatParameter(state, index, value)) : FMOD_OK;
}

FMOD_RESULT KitGetParameter(FMOD_DSP_STATE* kitState, int index, float* value, char* valueText)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT r = StateOf(kitState, state))
        return r;
    const AudioEffectDefinition& definition = state->wrapper->definition;
    return definition.getFloatParameter ? Answer(definition.getFloatParameter(state, index, value, valueText))
                                        : FMOD_OK;
}
} // namespace

// Call this only on a fresh or destroyed entry, since m_Wrapper and m_Units are overwritten
// without being released. Callbacks are copied as plain pointers, so the effect's code must stay
// loaded while the wrapper is in use.
void AudioEffectDefinitionEntry::Init(const AudioEffectDefinition& definition, bool trackUnits)
{
    AudioEffectDefinitionWrapper* wrapper = ORVEX_NEW(AudioEffectDefinitionWrapper, kMemAudio)();
    wrapper->definition = definition;
    FMOD_DSP_DESCRIPTION& description = wrapper->description;
    std::memcpy(description.name, definition.name, sizeof(description.name));
    // A name that fills the whole field loses its last character to the terminator.
    description.name[sizeof(description.name) - 1] = '\0';
    const uint32_t count = definition.parameterCount;
    description.numparameters = int(count);
    description.create = &KitCreate;
    description.release = &KitRelease;
    description.reset = &KitReset;
    description.read = &KitRead;
    description.setposition = &KitSetPosition;
    description.setparameter = &KitSetParameter;
    description.getparameter = &KitGetParameter;
    // A count without a table is treated as having no parameters.
    if (count > 0 && definition.parameters)
    {
        wrapper->parameters = static_cast<AudioEffectParameterDefinition*>(
            MallocWithLabel(sizeof(AudioEffectParameterDefinition) * count, 16, kMemAudio, 0, __FILE__, __LINE__));
        std::memcpy(wrapper->parameters, definition.parameters, sizeof(AudioEffectParameterDefinition) * count);
        wrapper->kitParameters = static_cast<FMOD_DSP_PARAMETERDESC*>(
            MallocWithLabel(sizeof(FMOD_DSP_PARAMETERDESC) * count, 16, kMemAudio, 0, __FILE__, __LINE__));
        std::memset(wrapper->kitParameters, 0, sizeof(FMOD_DSP_PARAMETERDESC) * count);
        for (uint32_t i = 0; i < count; ++i)
        {
            const AudioEffectParameterDefinition& from = wrapper->parameters[i];
            FMOD_DSP_PARAMETERDESC& to = wrapper->kitParameters[i];
            to.defaultval = from.defaultValue;
            to.min = from.min;
            to.max = from.max;
            // Null becomes an empty string, so every kit parameter owns an allocated text that
            // ReleaseWrapper can free without a special case.
            const char* text = from.description ? from.description : "";
            const size_t length = std::strlen(text) + 1;
            char* copy = static_cast<char*>(MallocWithLabel(length, 1, kMemAudio, 0, __FILE__, __LINE__));
            std::memcpy(copy, text, length);
            to.description = copy;
            std::memcpy(to.label, from.unit, sizeof(to.label));
            std::memcpy(to.name, from.name, sizeof(to.name));
        }
        description.paramdesc = wrapper->kitParameters;
    }
    else
    {
        // Both counts are cleared so that neither the kit nor ReleaseWrapper walks a missing
        // table.
        wrapper->definition.parameterCount = 0;
        description.numparameters = 0;
    }
    // Points the stored definition at the wrapper's own table instead of the caller's, or at null
    // when there is none.
    wrapper->definition.parameters = wrapper->parameters;
    m_Wrapper = wrapper;
    if (trackUnits)
    {
        m_Units = static_cast<AudioEffectState*>(
            MallocWithLabel(sizeof(AudioEffectState), 16, kMemAudio, 0, __FILE__, __LINE__));
        std::memset(m_Units, 0, sizeof(AudioEffectState));
        // The sentinel is no real unit: only its links matter, and pointing at itself means the
        // list is empty.
        m_Units->prev = m_Units->next = m_Units;
    }
}

void AudioEffectDefinitionEntry::Destroy()
{
    if (m_Units)
    {
        // Each release unlinks its state from the list.
        while (m_Units->next != m_Units)
        {
            // The DSP pointer is read first because releasing the unit frees its state. Unlinking
            // here as well guarantees that the loop advances even for a unit without a DSP.
            AudioEffectState* unit = m_Units->next;
            FMOD::DSP* dsp = unit->dsp;
            Unlink(*unit);
            if (dsp)
                dsp->release();
        }
        FreeWithLabel(m_Units, kMemAudio);
        m_Units = nullptr;
    }
    // Drops only the entry's own reference; units that were not tracked keep the wrapper alive
    // until their own release.
    ReleaseWrapper(m_Wrapper);
    m_Wrapper = nullptr;
}

const AudioEffectDefinition* AudioEffectDefinitionEntry::GetDefinition() const
{
    // The pointer leads into the wrapper, so callers must not keep it past Destroy.
    return m_Wrapper ? &m_Wrapper->definition : nullptr;
}

FMOD::DSP* AudioEffectDefinitionEntry::CreateDSP(FMOD::System* system, void* effectData, float* sideChainBuffer,
                                                 void** spatializerDataOut)
{
    if (!m_Wrapper || !system)
        return nullptr;
    AudioEffectState* state =
        static_cast<AudioEffectState*>(MallocWithLabel(sizeof(AudioEffectState), 16, kMemAudio, 0, __FILE__, __LINE__));
    std::memset(state, 0, sizeof(AudioEffectState));
    // The size announced to the effect covers only the part it may see, not the host's links
    // behind it.
    state->structSize = 80;
    state->effectData = effectData;
    // The unit's reference is taken before the kit sees the state; KitRelease gives it back, or
    // the failure branch below does.
    Retain(m_Wrapper);
    state->wrapper = m_Wrapper;
    state->sideChainBuffer = sideChainBuffer;
    state->hostClock = &GetAudioHostClock();
    state->hostAPIVersion = kAudioEffectHostAPIVersion;
    // Translates the definition's side-chain bit, 1, into the state's bit, 8, which is the one
    // KitRead tests.
    if (m_Wrapper->definition.flags & kAudioEffectSideChainTarget)
        state->flags |= kAudioEffectStateSideChainTarget;
    if (m_Units)
    {
        // New units go in just before the sentinel, so the list stays in creation order.
        state->prev = m_Units->prev;
        state->next = m_Units;
        m_Units->prev->next = state;
        m_Units->prev = state;
    }
    else
        state->prev = state->next = state;

    // The description is shared by all units of the wrapper, so it carries this state only for the
    // duration of createDSP. Calls on one entry must therefore not overlap, or a unit could
    // receive another's state.
    m_Wrapper->description.userdata = state;
    FMOD::DSP* dsp = nullptr;
    const FMOD_RESULT result = system->createDSP(&m_Wrapper->description, &dsp);
    m_Wrapper->description.userdata = nullptr;
    if (result != FMOD_OK || !dsp)
    {
        // Undoes the list entry, the reference and the allocation, leaving the entry as it was
        // before the call.
        Unlink(*state);
        ReleaseWrapper(state->wrapper);
        FreeWithLabel(state, kMemAudio);
        return nullptr;
    }
    state->dsp = dsp;
    // KitCreate has filled this by now; it is null for effects that are not spatializers.
    // KitRelease frees the record, so the caller may use it only while the unit lives.
    if (spatializerDataOut)
        *spatializerDataOut = state->spatializerData;
    return dsp;
}
