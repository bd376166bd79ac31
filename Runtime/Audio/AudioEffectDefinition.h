#pragma once
// The engine's own effect interface and its adapter to kit DSP units: a definition (name,
// parameters, callbacks) becomes a kit DSP description whose callbacks forward to it, with a
// per-unit AudioEffectState that both sides read. The layouts are shared with effect code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioHostClock.h"

struct AudioEffectState;

typedef int (*AudioEffectCallback)(AudioEffectState* state);
typedef int (*AudioEffectProcessCallback)(AudioEffectState* state, float* inBuffer, float* outBuffer,
                                          unsigned int length, int inChannels, int outChannels);
typedef int (*AudioEffectPositionCallback)(AudioEffectState* state, unsigned int position);
typedef int (*AudioEffectSetFloatCallback)(AudioEffectState* state, int index, float value);
typedef int (*AudioEffectGetFloatCallback)(AudioEffectState* state, int index, float* value, char* valueText);
typedef int (*AudioEffectMeteringCallback)(AudioEffectState* state, void* argument, float* meters);

struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    float displayScale;
    float displayExponent;
    uint32_t reserved;
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64, "a parameter record is 64 bytes");
static_assert(offsetof(AudioEffectParameterDefinition, description) == 32 &&
                  offsetof(AudioEffectParameterDefinition, min) == 40 &&
                  offsetof(AudioEffectParameterDefinition, defaultValue) == 48 &&
                  offsetof(AudioEffectParameterDefinition, displayExponent) == 56,
              "parameter fields at their fixed offsets");

enum AudioEffectDefinitionFlags : uint64_t
{
    kAudioEffectSideChainTarget = 1,
    kAudioEffectSpatializer = 2,
};

struct AudioEffectDefinition
{
    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t reserved[3];
    uint32_t parameterCount;
    uint64_t flags;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectPositionCallback setPosition;
    AudioEffectParameterDefinition* parameters;
    AudioEffectSetFloatCallback setFloatParameter;
    AudioEffectGetFloatCallback getFloatParameter;
    AudioEffectMeteringCallback metering;
};
static_assert(sizeof(AudioEffectDefinition) == 136, "a definition record is 136 bytes");
static_assert(offsetof(AudioEffectDefinition, parameterCount) == 20 && offsetof(AudioEffectDefinition, flags) == 24 &&
                  offsetof(AudioEffectDefinition, name) == 32 && offsetof(AudioEffectDefinition, create) == 64 &&
                  offsetof(AudioEffectDefinition, release) == 72 && offsetof(AudioEffectDefinition, reset) == 80 &&
                  offsetof(AudioEffectDefinition, process) == 88 && offsetof(AudioEffectDefinition, setPosition) == 96 &&
                  offsetof(AudioEffectDefinition, parameters) == 104 &&
                  offsetof(AudioEffectDefinition, setFloatParameter) == 112 &&
                  offsetof(AudioEffectDefinition, getFloatParameter) == 120 &&
                  offsetof(AudioEffectDefinition, metering) == 128,
              "callbacks at their fixed offsets");

typedef int (*AudioEffectDistanceAttenuationCallback)(struct AudioEffectState* state, float distance,
                                                      float attenuationIn, float* attenuationOut);

/// What a spatializer reads of its source; AudioSource fills it, the effect sets the callback.
struct AudioSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread;
    float stereoPan;
    AudioEffectDistanceAttenuationCallback distanceAttenuation;
};
static_assert(sizeof(AudioSpatializerData) == 152 && offsetof(AudioSpatializerData, sourceMatrix) == 64 &&
                  offsetof(AudioSpatializerData, spatialBlend) == 128 &&
                  offsetof(AudioSpatializerData, distanceAttenuation) == 144,
              "the spatializer record is 152 bytes");

constexpr uint32_t kAudioEffectHostAPIVersion = 0x10300;

struct AudioEffectDefinitionWrapper;

/// What every effect callback receives; the effect sees the first 80 bytes.
struct AudioEffectState
{
    uint32_t structSize;
    uint32_t sampleRate;
    uint64_t currentDSPTick;
    uint64_t previousDSPTick;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags;
    uint32_t reserved;
    AudioHostClock* hostClock;
    void* spatializerData;
    uint32_t dspBufferLength;
    uint32_t hostAPIVersion;
    uint64_t reserved2;
    // ---- the host's own ----
    AudioEffectState* prev; ///< circular list of the units of one entry
    AudioEffectState* next;
    AudioEffectDefinitionWrapper* wrapper;
    FMOD::DSP* dsp;
};
static_assert(offsetof(AudioEffectState, sampleRate) == 4 && offsetof(AudioEffectState, currentDSPTick) == 8 &&
                  offsetof(AudioEffectState, previousDSPTick) == 16 && offsetof(AudioEffectState, sideChainBuffer) == 24 &&
                  offsetof(AudioEffectState, effectData) == 32 && offsetof(AudioEffectState, flags) == 40 &&
                  offsetof(AudioEffectState, hostClock) == 48 && offsetof(AudioEffectState, spatializerData) == 56 &&
                  offsetof(AudioEffectState, dspBufferLength) == 64 && offsetof(AudioEffectState, hostAPIVersion) == 68 &&
                  offsetof(AudioEffectState, prev) == 80,
              "the effect's part is 80 bytes");

enum AudioEffectStateFlags : uint32_t
{
    kAudioEffectStateMuted = 4,         ///< the unit's mixer group is muted
    kAudioEffectStateSideChainTarget = 8,
};

/// One definition as the host keeps it: a counted wrapper and, optionally, the units made
/// from it.
class AudioEffectDefinitionEntry
{
public:
    /// A new wrapper from the definition; trackUnits keeps a list of the units made.
    void Init(const AudioEffectDefinition& definition, bool trackUnits);
    /// Releases every listed unit's kit DSP and drops the wrapper.
    void Destroy();
    /// A kit DSP unit for the definition, or null.
    FMOD::DSP* CreateDSP(FMOD::System* system, void* effectData, float* sideChainBuffer,
                         void** spatializerDataOut = nullptr);
    const AudioEffectDefinition* GetDefinition() const;
    /// Marked by the registry refresh for every definition a plug-in still publishes.
    bool m_Seen = false;

private:
    AudioEffectDefinitionWrapper* m_Wrapper = nullptr;
    AudioEffectState* m_Units = nullptr; ///< sentinel of the unit list, when tracked
};

/// The AudioManager's registry after a refresh from the engine's native plug-in table: one
/// entry per definition name; entries no longer published are destroyed with their units.
/// Null with count 0 when audio is disabled or there is no AudioManager.
AudioEffectDefinitionEntry* GetAudioEffectDefinitions(int& count);
/// Appends every registered spatializer definition (after a refresh).
void GetSpatializerDefinitions(std::vector<AudioEffectDefinitionEntry*>& definitions);
