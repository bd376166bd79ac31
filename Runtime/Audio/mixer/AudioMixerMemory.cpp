/*
 * Builds an audio mixer's live state on FMOD from a constant blob of groups, effects and
 * snapshots, then drives it. Create allocates zeroed arrays, makes a channel group per mixer
 * group, chains the effect units and ends with a first Update. Update blends start values towards
 * a snapshot or a custom set, lays exposed overrides on top, and sends only changed parameters to
 * faders, connections and units. The units hold pointers into the runtime arrays, so those arrays
 * must stay in place until Destroy has released the units. Suspension switches the master group's
 * head unit off when the mixer is quiet and on again when a channel plays.
 */
#include "Runtime/Audio/mixer/AudioMixerMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/Kinevo/KinevoMemory.h"
#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
const char* const kMixerFile = "Runtime/Audio/mixer/AudioMixerMemory";
// Minus infinity differs from any finite parameter value, so one constant serves two uses: a
// last-applied value that forces the first Update to apply the parameter, and an exposed override
// that is not in force. A real level such as -80 dB cannot be mistaken for it.
constexpr float kNotSet = -std::numeric_limits<float>::infinity();

/// Kit errors of the runtime go to the console, not the central log; the work goes on.
FMOD_RESULT MixerCheck(FMOD_RESULT result, int line)
{
    // The result is passed through after logging, so a call can be checked inside a condition,
    // while callers that ignore it simply continue.
    if (result != FMOD_OK)
        PrintConsole("FMOD error in %s line %d: code=%s (%d)\n", kMixerFile, line, FMOD_ErrorString(result),
                     int(result));
    return result;
}
// A macro is needed so that __LINE__ names the calling line; the call itself is evaluated once.
#define MIXER_CHECK(call) MixerCheck((call), __LINE__)

// Gives a zero-filled array, which the rest of the code relies on: null pointers, clear flags and
// zero counters are the starting state. No constructors run, so T must be valid as all zero bytes.
// A count of zero succeeds with a null pointer; false means failure and also leaves the pointer
// null.
template <class T>
bool Allocate(kinevo::memory::Allocator& allocator, T*& out, size_t count)
{
    out = nullptr;
    if (count == 0)
        return true;
    // Rejects a count whose byte size would wrap around and yield a block that is too small.
    if (count > SIZE_MAX / sizeof(T))
        return false;
    // Blocks are aligned to at least 16 bytes, even for plain floats.
    out = static_cast<T*>(allocator.Allocate(count * sizeof(T), alignof(T) < 16 ? 16 : alignof(T)));
    if (!out)
        return false;
    std::memset(static_cast<void*>(out), 0, count * sizeof(T));
    return true;
}

const AudioMixerGroupConstant* Groups(const AudioMixerConstant& c)
{
    return ResolveMixerOffset<AudioMixerGroupConstant>(c.groups);
}
const AudioMixerEffectConstant* Effects(const AudioMixerConstant& c)
{
    return ResolveMixerOffset<AudioMixerEffectConstant>(c.effects);
}
const AudioMixerSnapshotConstant* Snapshots(const AudioMixerConstant& c)
{
    return ResolveMixerOffset<AudioMixerSnapshotConstant>(c.snapshots);
}

// Blends from a to b along the curve a snapshot names. For a = -80, b = 0 and t = 0.25, linear
// gives -60, the smooth curve -67.5, the squared one -75 and the square root -40.
float Interpolate(uint32_t type, float a, float b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    switch (type)
    {
    case 0: return a + t * (b - a);
    case 1: return a + (3.0f * t * t - 2.0f * t * t * t) * (b - a);
    case 2: return a + t * t * (b - a);
    case 3: return a + std::sqrt(t) * (b - a);
    // The two step curves are mirror images: this one jumps to b as soon as the transition has
    // moved, the next one holds a until it is complete.
    case 4: return t <= 1e-9f ? a : b;
    case 5: return t >= 1.0f ? b : a;
    // An unknown curve yields 0, not an end value; Update avoids the call altogether when both
    // ends are equal.
    default: return 0.0f;
    }
}

/// The registry entry whose definition has this name, after a refresh.
AudioEffectDefinitionEntry* FindPluginDefinition(const char* name)
{
    int count = 0;
    AudioEffectDefinitionEntry* entries = GetAudioEffectDefinitions(count);
    // The first entry with the name wins; no match gives null, which callers take as a missing
    // plugin.
    for (int i = 0; i < count; ++i)
        if (std::strcmp(entries[i].GetDefinition()->name, name) == 0)
            return &entries[i];
    return nullptr;
}

// Plugin types count up from kAudioMixerFirstPlugin, so that type plus 2 selects name index 2. A
// lower type would wrap in the unsigned cast, so callers must rule it out first.
const char* PluginName(const AudioMixerConstant& c, const AudioMixerEffectConstant& effect)
{
    return GetMixerConstantName(ResolveMixerOffset<char>(c.effectNames), uint32_t(effect.type - kAudioMixerFirstPlugin));
}

/// The mixer's private entries of its own effects, made on first use and dropped once the
/// units exist (each unit keeps its definition alive).
class InternalDefinitions
{
public:
    ~InternalDefinitions()
    {
        for (Slot& slot : m_Slots)
            if (slot.made)
                slot.entry.Destroy();
    }
    FMOD::DSP* Create(int32_t type, FMOD::System* system, void* effectData, float* sideChain)
    {
        // Types run downwards from -1, so -1 maps to slot 0 and -5 to slot 4. Only these five
        // values are valid here.
        Slot& slot = m_Slots[size_t(-type - 1)];
        if (!slot.made)
        {
            AudioEffectDefinition definition;
            switch (type)
            {
            case kAudioMixerDuckVolume: definition = AudioMixerEffects::DuckVolumeDefinition(); break;
            case kAudioMixerReceive: definition = AudioMixerEffects::ReceiveDefinition(); break;
            case kAudioMixerSend: definition = AudioMixerEffects::SendDefinition(); break;
            case kAudioMixerEmbeddedFader: definition = AudioMixerEffects::FaderDefinition("EmbeddedFader"); break;
            default: definition = AudioMixerEffects::FaderDefinition("VUFader"); break;
            }
            slot.entry.Init(definition, false);
            slot.made = true;
        }
        // Units of one type share a definition but not their data: each is given its own record
        // and side-chain pointer.
        return slot.entry.CreateDSP(system, effectData, sideChain);
    }
    static constexpr int32_t kVUFader = -1; ///< the slot of the implicit fader

private:
    struct Slot
    {
        AudioEffectDefinitionEntry entry;
        bool made = false;
    };
    Slot m_Slots[5];
};

// Tells which effects own a side-chain buffer. Duck volumes and receives do, plugins do if their
// definition carries the target flag, and the kit's built-in effects do not. A send gets false
// because it writes into its target's buffer.
bool NeedsSideChain(const AudioMixerConstant& c, const AudioMixerEffectConstant& effect)
{
    if (effect.type == kAudioMixerDuckVolume || effect.type == kAudioMixerReceive)
        return true;
    if (effect.type < kAudioMixerFirstPlugin)
        return false;
    // A plugin missing from the registry claims no buffer.
    const AudioEffectDefinitionEntry* entry = FindPluginDefinition(PluginName(c, effect));
    return entry && (entry->GetDefinition()->flags & kAudioEffectSideChainTarget);
}

void ApplyBypass(const AudioMixerConstant& c, AudioMixerMemory& memory, uint32_t e)
{
    const AudioMixerEffectConstant& effect = Effects(c)[e];
    AudioMixerEffectMemory& runtime = memory.effects[e];
    if (!runtime.dsp)
        return;
    const float level = runtime.levels.target;
    // The bypass flags act only on kit effects and plugins, the types from 0 up. A send is
    // bypassed at level 0 alone, and the other internal types never, so bypassing a group's
    // effects cannot cancel the gain of its embedded fader. For example, a send at 0.5 in a
    // bypassed group keeps running.
    const bool wanted = (level == 0.0f || Groups(c)[effect.groupIndex].bypassEffects || effect.bypass) &&
                        (effect.type >= 0 || (effect.type == kAudioMixerSend && level == 0.0f));
    bool bypass = false;
    MIXER_CHECK(runtime.dsp->getBypass(&bypass));
    // The unit is touched only when its state really differs.
    if (bypass != wanted)
        MIXER_CHECK(runtime.dsp->setBypass(wanted));
}

// Frees the arrays but not the AudioMixerMemory that points to them; the caller deallocates that
// afterwards. Units that point into the arrays must already be released.
void FreeArrays(AudioMixerMemory& memory, kinevo::memory::Allocator& allocator)
{
    void* pieces[] = {memory.groups,         memory.effects,     memory.sideChainPool, memory.startValues,
                      memory.currentValues,  memory.lastAppliedValues, memory.changed, memory.customValues,
                      memory.exposedOverrides};
    for (void* piece : pieces)
        kinevo::FreeBlobPiece(piece, allocator);
}
} // namespace

AudioMixerMemory* AudioMixerMemory::Create(const AudioMixerConstant* constant, size_t constantSize,
                                           FMOD::System* system, kinevo::memory::Allocator& allocator,
                                           int startSnapshot, bool suspendEnabled)
{
    // Nothing has been allocated yet, so a missing system or a rejected constant needs no cleanup.
    if (!system || !CheckAudioMixerConstant(constant, constantSize))
        return nullptr;
    const AudioMixerConstant& c = *constant;
    const AudioMixerGroupConstant* groupConstants = Groups(c);
    const AudioMixerEffectConstant* effectConstants = Effects(c);
    const AudioMixerSnapshotConstant* snapshots = Snapshots(c);
    // The per-parameter arrays are sized by the first snapshot, so Update can index any snapshot's
    // values with the same range only if the snapshots agree on their parameter count.
    const uint32_t G = c.groupCount, E = c.effectCount, P = snapshots[0].parameterCount, X = c.exposedCount;

    // 1. The runtime and its arrays, all zero.
    AudioMixerMemory* memory = nullptr;
    if (!Allocate(allocator, memory, 1))
        return nullptr;
    // The blob is referenced, not copied, so it must outlive the mixer.
    memory->constant = constant;
    memory->groupCount = G;
    memory->effectCount = E;
    memory->parameterCount = P;
    memory->exposedCount = X;
    // Evaluation stops at the first failure. Pointers not reached are still null from the zeroed
    // struct, so FreeArrays meets only null or a block that was allocated. No FMOD object exists
    // at this point, which keeps the failure path short.
    if (!Allocate(allocator, memory->groups, G) || !Allocate(allocator, memory->effects, E) ||
        !Allocate(allocator, memory->startValues, P) || !Allocate(allocator, memory->currentValues, P) ||
        !Allocate(allocator, memory->lastAppliedValues, P) || !Allocate(allocator, memory->changed, P) ||
        !Allocate(allocator, memory->customValues, P) || !Allocate(allocator, memory->exposedOverrides, X))
    {
        FreeArrays(*memory, allocator);
        allocator.Deallocate(memory);
        return nullptr;
    }

    // 2, 3. "MuteGroup", and the output's format.
    MIXER_CHECK(system->createChannelGroup("MuteGroup", &memory->muteGroup));
    if (memory->muteGroup)
        MIXER_CHECK(memory->muteGroup->setMute(true));
    int rate = 0, channels = 0;
    // If the format cannot be read, 48000 Hz and 8 channels stand in, so the buffer sizes and
    // fader coefficients below never work with zero or negative numbers.
    if (MIXER_CHECK(system->getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr)) != FMOD_OK ||
        rate <= 0 || channels <= 0)
    {
        rate = 48000;
        channels = 8;
    }
    unsigned bufferLength = 0;
    MIXER_CHECK(system->getDSPBufferSize(&bufferLength, nullptr));
    memory->sampleRate = rate;

    // 4, 5. The groups' channel groups, silent under "MuteGroup" until routed.
    const char* names = ResolveMixerOffset<char>(c.groupNames);
    for (uint32_t g = 0; g < G; ++g)
    {
        AudioMixerGroupMemory& group = memory->groups[g];
        // The group's gain starts out with the VU fader; an embedded fader created later takes it
        // over, so the gain is applied once.
        group.vuFader.flags |= AudioMixerFaderRecord::kApplyGain;
        MIXER_CHECK(system->createChannelGroup(names, &group.channelGroup));
        // Names are packed one after another in group order, each ended by a zero byte. After
        // "Master" the pointer moves 7 bytes to the next name.
        names += std::strlen(names) + 1;
    }
    // A second loop, so that a parent's channel group exists whatever its place in the array.
    // Group 0 is the root and hangs under the mute group.
    for (uint32_t g = 0; g < G; ++g)
    {
        FMOD::ChannelGroup* parent = g == 0 ? memory->muteGroup
                                            : memory->groups[groupConstants[g].parentIndex].channelGroup;
        if (parent && memory->groups[g].channelGroup)
            MIXER_CHECK(parent->addGroup(memory->groups[g].channelGroup));
    }

    // 6. Side-chain buffers from one pool, in effect order. More buffers than effects serve
    // nobody, so the reservation is bounded by the effect count.
    const size_t bufferFloats = size_t(bufferLength) * size_t(channels);
    const size_t buffers = std::min<size_t>(c.sideChainBufferCount, E);
    // Each buffer holds one full mix block: 1024 samples of 8 channels take 8192 floats, so the
    // third buffer starts at float 16384. A failed allocation is tolerated; the effects then run
    // with no side-chain buffer and sends are not created.
    if (buffers && bufferFloats && !Allocate(allocator, memory->sideChainPool, buffers * bufferFloats))
        memory->sideChainPool = nullptr;
    size_t handed = 0;
    for (uint32_t e = 0; e < E && memory->sideChainPool; ++e)
        if (handed < buffers && NeedsSideChain(c, effectConstants[e]))
            memory->effects[e].sideChainBuffer = memory->sideChainPool + bufferFloats * handed++;

    // 7. The units, each to the head of its group's chain, bypassed.
    InternalDefinitions internal;
    for (uint32_t e = 0; e < E; ++e)
    {
        const AudioMixerEffectConstant& effect = effectConstants[e];
        AudioMixerEffectMemory& runtime = memory->effects[e];
        AudioMixerGroupMemory& group = memory->groups[effect.groupIndex];
        int triedType = 1;
        // Cleared when the general failure message would mislead or repeat: a send without a
        // target bus is skipped silently, and a plugin missing from the registry has already been
        // reported by name.
        bool report = true;
        if (effect.type == kAudioMixerDuckVolume || effect.type == kAudioMixerReceive)
            runtime.dsp = internal.Create(effect.type, system, &runtime.levels, runtime.sideChainBuffer);
        else if (effect.type == kAudioMixerSend)
        {
            report = false;
            // A send borrows its target's buffer and has no use without one. The buffers were all
            // handed out in the loop above, so the target may come later in the effect order than
            // the send.
            if (effect.sendTargetIndex != kAudioMixerNone && memory->effects[effect.sendTargetIndex].sideChainBuffer)
            {
                runtime.sideChainBuffer = memory->effects[effect.sendTargetIndex].sideChainBuffer;
                runtime.dsp = internal.Create(effect.type, system, &runtime.levels, runtime.sideChainBuffer);
                report = true;
            }
        }
        else if (effect.type == kAudioMixerEmbeddedFader)
        {
            runtime.dsp = internal.Create(effect.type, system, &group.embeddedFader, nullptr);
            if (runtime.dsp)
            {
                // Setup happens only once the unit exists. If creation fails, the VU fader keeps
                // kApplyGain and still applies the group's volume.
                group.embeddedFader.InitCoefficients(rate);
                group.embeddedFader.flags |= AudioMixerFaderRecord::kApplyGain;
                group.vuFader.flags &= ~uint32_t(AudioMixerFaderRecord::kApplyGain);
            }
        }
        else if (effect.type < kAudioMixerFirstPlugin)
        {
            // From here triedType only feeds the failure message, apart from choosing the kit
            // unit: plugins report 0 and the internal effects 1.
            triedType = effect.type == kAudioMixerKitMixer ? FMOD_DSP_TYPE_MIXER : effect.type;
            if (MIXER_CHECK(system->createDSPByType(FMOD_DSP_TYPE(triedType), &runtime.dsp)) != FMOD_OK)
            {
                runtime.dsp = nullptr;
                ErrorString("Could not initialise internal audio effect");
            }
        }
        else
        {
            triedType = 0;
            const char* name = PluginName(c, effect);
            AudioEffectDefinitionEntry* entry = FindPluginDefinition(name);
            if (entry)
                runtime.dsp = entry->CreateDSP(system, nullptr, runtime.sideChainBuffer);
            if (!runtime.dsp)
                ErrorString(FormatString("Audio effect %s could not be found. Check that the project contains the correct "
                                   "native audio plugin libraries and that the importer settings are set up correctly.",
                                   name).c_str());
            report = entry != nullptr;
        }
        if (!runtime.dsp)
        {
            if (report)
                ErrorString(FormatString("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform "
                                   "does not seem to support it.\n",
                                   triedType).c_str());
            continue;
        }
        // Each unit goes in at the head, the output side of the chain, so a group's effects
        // process in array order and a VU fader added afterwards comes last.
        if (group.channelGroup)
            MIXER_CHECK(group.channelGroup->addDSP(runtime.dsp, nullptr));
        MIXER_CHECK(runtime.dsp->setBypass(true));
    }

    // 12 before 8: suspension needs the head fader to measure the level. Its coefficients
    // follow the output rate, so the detected level follows the signal.
    if (suspendEnabled)
    {
        // The flag must be set before the loop below tests it. A master whose gain has moved to an
        // embedded fader would otherwise get no VU fader, and nothing would measure its level.
        memory->groups[0].vuFader.flags |= AudioMixerFaderRecord::kLevelDetection;
        memory->groups[0].vuFader.InitCoefficients(rate);
    }
    // 8. The implicit "VUFader" at the head of every group that applies gain or meters.
    for (uint32_t g = 0; g < G; ++g)
    {
        AudioMixerGroupMemory& group = memory->groups[g];
        if (!(group.vuFader.flags & (AudioMixerFaderRecord::kApplyGain | AudioMixerFaderRecord::kMetering |
                                     AudioMixerFaderRecord::kLevelDetection)) ||
            !group.channelGroup)
            continue;
        group.vuFaderDSP = internal.Create(InternalDefinitions::kVUFader, system, &group.vuFader, nullptr);
        if (!group.vuFaderDSP)
            continue;
        MIXER_CHECK(group.channelGroup->addDSP(group.vuFaderDSP, nullptr));
        MIXER_CHECK(group.vuFaderDSP->setBypass(true));
    }

    // 9. Levels, and a dry path beside every effect that has a level.
    for (uint32_t e = 0; e < E; ++e)
    {
        // This waits until the chains are complete, because the neighbours a unit is connected to
        // change while other units are still being inserted.
        const AudioMixerEffectConstant& effect = effectConstants[e];
        AudioMixerEffectMemory& runtime = memory->effects[e];
        runtime.levels.target = runtime.dsp ? 1.0f : 0.0f;
        if (!runtime.dsp || effect.type < kAudioMixerEmbeddedFader || effect.levelIndex == kAudioMixerNone)
            continue;
        // The unit's link to its output becomes the wet path, and a direct link from its input to
        // that same output becomes the dry path. Update then crossfades the two. Without both
        // neighbours the effect has neither connection and stays in line.
        FMOD::DSP* input = nullptr;
        FMOD::DSP* output = nullptr;
        if (MIXER_CHECK(runtime.dsp->getInput(0, &input, nullptr)) != FMOD_OK ||
            MIXER_CHECK(runtime.dsp->getOutput(0, &output, &runtime.wetConnection)) != FMOD_OK)
        {
            runtime.wetConnection = nullptr;
            continue;
        }
        if (MIXER_CHECK(output->addInput(input, &runtime.dryConnection)) != FMOD_OK)
            runtime.dryConnection = nullptr;
    }

    // 10. The parameters: the start snapshot as the target, everything applied once.
    memory->targetSnapshot = uint32_t(std::clamp(startSnapshot, 0, int(c.snapshotCount) - 1));
    const float* firstValues = ResolveMixerOffset<float>(snapshots[0].values);
    for (uint32_t i = 0; i < P; ++i)
    {
        // Blending starts from the first snapshot's values, but with progress at 1 the first
        // Update lands on the target snapshot straight away.
        memory->startValues[i] = firstValues[i];
        memory->lastAppliedValues[i] = kNotSet;
    }
    for (uint32_t x = 0; x < X; ++x)
        memory->exposedOverrides[x] = kNotSet;
    memory->transitionProgress = 1.0f;
    memory->transitionTime = 0.0f;
    memory->customBlend = false;

    // 11.
    for (uint32_t e = 0; e < E; ++e)
        if (memory->effects[e].dsp)
            MIXER_CHECK(memory->effects[e].dsp->setBypass(false));
    for (uint32_t g = 0; g < G; ++g)
        if (memory->groups[g].vuFaderDSP)
            MIXER_CHECK(memory->groups[g].vuFaderDSP->setBypass(false));

    // 13. A mixer that may suspend starts suspended when nothing plays in it.
    Update(c, *memory, system, 0.0f, 10000.0f);
    return memory;
}

void AudioMixerMemory::Update(const AudioMixerConstant& c, AudioMixerMemory& memory, FMOD::System*, float deltaTime,
                              float suspendThreshold)
{
    const AudioMixerGroupConstant* groupConstants = Groups(c);
    const AudioMixerEffectConstant* effectConstants = Effects(c);
    const AudioMixerSnapshotConstant& target = Snapshots(c)[memory.targetSnapshot];
    const uint32_t P = memory.parameterCount;

    // 1, 2. The transition and the current values.
    if (memory.transitionTime > 0)
        memory.transitionProgress += deltaTime / memory.transitionTime;
    else
        memory.transitionProgress = 1.0f;
    memory.transitionProgress = std::min(memory.transitionProgress, 1.0f);
    const float t = memory.transitionProgress;
    const float* targetValues = ResolveMixerOffset<float>(target.values);
    for (uint32_t i = 0; i < P; ++i)
    {
        const float a = memory.startValues[i];
        const float b = memory.customBlend ? memory.customValues[i] : targetValues[i];
        // Equal ends skip the curve, so the value stays exact and an unknown curve type cannot
        // turn it into 0.
        if (a == b)
            memory.currentValues[i] = a;
        else if (memory.customBlend)
            memory.currentValues[i] = a + t * (b - a);
        else
            memory.currentValues[i] = Interpolate(target.transitionType, a, b, t);
    }
    // Some parameters have their own curve, which replaces the result computed above with the
    // snapshot's general curve. A custom blend is linear throughout and ignores them.
    if (!memory.customBlend)
    {
        const uint32_t* types = ResolveMixerOffset<uint32_t>(target.overrideTypes);
        const uint32_t* indices = ResolveMixerOffset<uint32_t>(target.overrideIndices);
        for (uint32_t k = 0; k < target.overrideCount; ++k)
        {
            const uint32_t i = indices[k];
            const float a = memory.startValues[i], b = targetValues[i];
            memory.currentValues[i] = a == b ? a : Interpolate(types[k], a, b, t);
        }
    }
    // 3, 4.
    const uint32_t* exposed = ResolveMixerOffset<uint32_t>(c.exposedIndices);
    // Overrides come after the blend, so they win over any snapshot, and before the change test,
    // so setting one reaches the units in this same pass.
    for (uint32_t x = 0; x < memory.exposedCount; ++x)
        if (memory.exposedOverrides[x] != kNotSet)
            memory.currentValues[exposed[x]] = memory.exposedOverrides[x];
    // The steps below act on these flags, and lastAppliedValues may be refreshed only after they
    // have finished.
    for (uint32_t i = 0; i < P; ++i)
        memory.changed[i] = memory.lastAppliedValues[i] != memory.currentValues[i];

    // 5. Group volumes reach the fader that applies the gain; pitches the kit group.
    for (uint32_t g = 0; g < memory.groupCount; ++g)
    {
        const AudioMixerGroupConstant& group = groupConstants[g];
        AudioMixerGroupMemory& runtime = memory.groups[g];
        if (memory.changed[group.volumeIndex])
        {
            // The fader ramps to this gain; the kit group's own gain stays 1, or the level
            // would be applied twice.
            const float gain = MixerDecibelsToGain(memory.currentValues[group.volumeIndex]);
            // The flag picks the fader that owns the gain, the embedded one if its unit was
            // created and the VU fader otherwise. A volume of -20 dB gives a target gain of 0.1,
            // and -80 dB or less gives 0.
            for (AudioMixerFaderRecord* fader : {&runtime.vuFader, &runtime.embeddedFader})
                if (fader->flags & AudioMixerFaderRecord::kApplyGain)
                    fader->targetGain = gain;
        }
        if (memory.changed[group.pitchIndex] && runtime.channelGroup)
            MIXER_CHECK(runtime.channelGroup->setPitch(memory.currentValues[group.pitchIndex]));
    }

    // 6. Effect levels with their wet and dry mixes, then the changed bindings.
    for (uint32_t e = 0; e < memory.effectCount; ++e)
    {
        const AudioMixerEffectConstant& effect = effectConstants[e];
        AudioMixerEffectMemory& runtime = memory.effects[e];
        if (effect.levelIndex == kAudioMixerNone || !memory.changed[effect.levelIndex] || !runtime.dsp)
            continue;
        const float level = MixerDecibelsToGain(memory.currentValues[effect.levelIndex]);
        // The level is stored even without a wet connection, since internal units read this record
        // through the pointer given at creation and ApplyBypass tests it.
        runtime.levels.target = level;
        if (runtime.wetConnection)
        {
            MIXER_CHECK(runtime.wetConnection->setMix(level));
            if (runtime.dryConnection)
            {
                // The dry share is what the wet one leaves, scaled by the level of another effect
                // if the constant names one that has a dry path. A level of 0.25 gives wet 0.25
                // and dry 0.75, or dry 0.375 with a factor of 0.5.
                float factor = 1.0f;
                if (effect.dryFactorIndex != kAudioMixerNone && memory.effects[effect.dryFactorIndex].dryConnection)
                    factor = memory.effects[effect.dryFactorIndex].levels.target;
                MIXER_CHECK(runtime.dryConnection->setMix((1.0f - level) * factor));
            }
        }
        ApplyBypass(c, memory, e);
    }
    for (uint32_t e = 0; e < memory.effectCount; ++e)
    {
        const AudioMixerEffectConstant& effect = effectConstants[e];
        FMOD::DSP* dsp = memory.effects[e].dsp;
        if (!dsp)
            continue;
        const uint32_t* bindings = ResolveMixerOffset<uint32_t>(effect.bindings);
        // A binding's position is the unit's parameter number and its content is the index into
        // the mixer's values, so the order of the bindings matters.
        for (uint32_t j = 0; j < effect.bindingCount; ++j)
            if (memory.changed[bindings[j]])
                MIXER_CHECK(dsp->setParameter(int(j), memory.currentValues[bindings[j]]));
    }

    // 7.
    std::memcpy(memory.lastAppliedValues, memory.currentValues, sizeof(float) * P);

    // 8. Suspension: awake while anything plays; asleep once quiet, below the threshold and
    // past the hold.
    AudioMixerGroupMemory& master = memory.groups[0];
    // Waking depends on channels, not on the level, because a switched-off tree no longer
    // processes audio for the fader to measure.
    if (IsAnyChannelPlaying(master.channelGroup))
        SetSuspended(memory, false);
    else if ((master.vuFader.flags & AudioMixerFaderRecord::kLevelDetection) &&
             master.vuFader.level < suspendThreshold && master.vuFader.holdCountdown == 0)
    {
        // The value -1 marks the mixer as asleep, so the test for 0 above does not suspend it
        // again on each Update.
        master.vuFader.holdCountdown = -1;
        SetSuspended(memory, true);
    }
}

void AudioMixerMemory::Destroy(AudioMixerMemory* memory, const AudioMixerConstant&, FMOD::System* system,
                               kinevo::memory::Allocator& allocator)
{
    if (!memory)
        return;
    // Units go before the arrays whose records they point to, and before the channel groups whose
    // chains they sit in.
    for (uint32_t e = 0; e < memory->effectCount; ++e)
        if (memory->effects[e].dsp)
            MIXER_CHECK(memory->effects[e].dsp->release());
    for (uint32_t g = 0; g < memory->groupCount; ++g)
        if (memory->groups[g].vuFaderDSP)
            MIXER_CHECK(memory->groups[g].vuFaderDSP->release());
    // Children first, so that none is handed to the kit's master group on the way.
    for (uint32_t g = memory->groupCount; g-- > 0;)
        if (memory->groups[g].channelGroup)
            MIXER_CHECK(memory->groups[g].channelGroup->release());
    if (memory->muteGroup)
        MIXER_CHECK(memory->muteGroup->release());
    // The kit gets an update after the releases and before the memory its units were using is
    // freed.
    if (system)
        MIXER_CHECK(system->update());
    FreeArrays(*memory, allocator);
    allocator.Deallocate(memory);
}

// Records the mute and passes it to the group's plugin units as a state flag. It moves no channels
// itself; GetGroupChannelGroup returns the mute group for as long as the flag is set.
void AudioMixerMemory::SetGroupMuted(const AudioMixerConstant& c, AudioMixerMemory& memory, uint32_t group, bool muted)
{
    if (group >= memory.groupCount)
        return;
    memory.groups[group].muted = muted;
    const AudioMixerEffectConstant* effectConstants = Effects(c);
    for (uint32_t e = 0; e < memory.effectCount; ++e)
    {
        if (effectConstants[e].groupIndex != group || effectConstants[e].type < 0 || !memory.effects[e].dsp)
            continue;
        void* userData = nullptr;
        // The user data is read as an AudioEffectState, so units without any are skipped. Internal
        // types were already excluded above by their negative type.
        if (memory.effects[e].dsp->getUserData(&userData) != FMOD_OK || !userData)
            continue;
        AudioEffectState& state = *static_cast<AudioEffectState*>(userData);
        if (muted)
            state.flags |= kAudioEffectStateMuted;
        else
            state.flags &= ~uint32_t(kAudioEffectStateMuted);
    }
}

// Applies the bypass rule to the whole effect list. Update does so only for effects whose level
// has just changed, so a changed bypass flag needs this call.
void AudioMixerMemory::ApplyEffectBypass(const AudioMixerConstant& c, AudioMixerMemory& memory)
{
    for (uint32_t e = 0; e < memory.effectCount; ++e)
        ApplyBypass(c, memory, e);
}

int AudioMixerMemory::FindGroupIndex(const AudioMixerConstant& c, const AudioMixerGroupGUID& guid)
{
    const AudioMixerGroupGUID* guids = ResolveMixerOffset<AudioMixerGroupGUID>(c.groupGUIDs);
    for (uint32_t g = 0; g < c.groupCount; ++g)
        if (std::memcmp(guids[g].bytes, guid.bytes, sizeof(guid.bytes)) == 0)
            return int(g);
    return -1;
}

FMOD::ChannelGroup* AudioMixerMemory::GetGroupChannelGroup(const AudioMixerConstant& c, AudioMixerMemory& memory,
                                                           const AudioMixerGroupGUID& guid)
{
    // An unknown GUID gives null, and so does an unmuted group whose channel group could not be
    // created.
    const int index = FindGroupIndex(c, guid);
    if (index < 0)
        return nullptr;
    const AudioMixerGroupMemory& group = memory.groups[index];
    return group.muted ? memory.muteGroup : group.channelGroup;
}

// Moves the master group, and the tree below it, from the mute group to the given output, which
// makes the mixer audible. A null output leaves the routing as it is.
void AudioMixerMemory::SetOutput(AudioMixerMemory& memory, FMOD::ChannelGroup* output)
{
    if (output && memory.groups[0].channelGroup)
        MIXER_CHECK(output->addGroup(memory.groups[0].channelGroup));
}

void AudioMixerMemory::SetSuspended(AudioMixerMemory& memory, bool suspended)
{
    // Acts on the head unit of the master group: switching it off also stops the units that feed
    // it, so a sleeping mixer costs little.
    FMOD::DSP* head = nullptr;
    if (!memory.groups[0].channelGroup || MIXER_CHECK(memory.groups[0].channelGroup->getDSPHead(&head)) != FMOD_OK ||
        !head)
        return;
    bool active = false;
    MIXER_CHECK(head->getActive(&active));
    // Only an awake mixer restarts its hold: the countdown runs once the tree goes quiet.
    if (!suspended && active)
        memory.groups[0].vuFader.holdCountdown = memory.sampleRate;
    MIXER_CHECK(head->setActive(!suspended));
}

// Searches the group's own channels first and then its child groups recursively, stopping at the
// first playing one. A null group counts as silent, and a count that cannot be read stays 0.
bool IsAnyChannelPlaying(FMOD::ChannelGroup* group)
{
    if (!group)
        return false;
    int channels = 0;
    group->getNumChannels(&channels);
    for (int i = 0; i < channels; ++i)
    {
        FMOD::Channel* channel = nullptr;
        bool playing = false;
        if (group->getChannel(i, &channel) == FMOD_OK && channel && channel->isPlaying(&playing) == FMOD_OK && playing)
            return true;
    }
    int groups = 0;
    group->getNumGroups(&groups);
    for (int i = 0; i < groups; ++i)
    {
        FMOD::ChannelGroup* child = nullptr;
        if (group->getGroup(i, &child) == FMOD_OK && IsAnyChannelPlaying(child))
            return true;
    }
    return false;
}
