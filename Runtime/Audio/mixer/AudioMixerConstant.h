#pragma once
// The read-only description of a mixer's tree (groups, effects, snapshots), one blob read in
// place. Every offset field holds a signed 64-bit distance from the field's own address to its
// data (0 = none); CheckAudioMixerConstant proves every one of them inside the blob first.
#include <cstddef>
#include <cstdint>

struct AudioMixerGroupConstant
{
    int32_t parentIndex; ///< −1 for the master group 0
    uint32_t volumeIndex;
    uint32_t pitchIndex;
    uint8_t mute;
    uint8_t solo;
    uint8_t bypassEffects;
    uint8_t reserved;
};
static_assert(sizeof(AudioMixerGroupConstant) == 16, "a group record is 16 bytes");

struct AudioMixerGroupGUID
{
    uint8_t bytes[16];
};

enum AudioMixerEffectType : int32_t
{
    kAudioMixerDuckVolume = -5,
    kAudioMixerReceive = -4,
    kAudioMixerSend = -3,
    kAudioMixerEmbeddedFader = -2,
    kAudioMixerKitMixer = -1, ///< the kit's DSP type 1
    kAudioMixerFirstPlugin = 1000,
};
constexpr uint32_t kAudioMixerNone = 0xffffffffu;

struct AudioMixerEffectConstant
{
    int32_t type;
    uint32_t groupIndex;
    uint32_t sendTargetIndex;  ///< kAudioMixerNone: none
    uint32_t levelIndex;       ///< kAudioMixerNone: none
    uint32_t dryFactorIndex;   ///< kAudioMixerNone: none
    uint8_t bypass;
    uint8_t reserved[3];
    uint32_t bindingCount;
    uint32_t reserved2;
    int64_t bindings; ///< → bindingCount parameter indices (u32)
};
static_assert(sizeof(AudioMixerEffectConstant) == 40 && offsetof(AudioMixerEffectConstant, bindings) == 32,
              "an effect record is 40 bytes");

struct AudioMixerSnapshotConstant
{
    uint32_t reserved;
    uint32_t parameterCount;
    int64_t values; ///< → parameterCount floats
    uint32_t transitionType;
    uint32_t overrideCount;
    int64_t overrideTypes;   ///< → overrideCount u32
    int64_t overrideIndices; ///< → overrideCount u32
};
static_assert(sizeof(AudioMixerSnapshotConstant) == 40 && offsetof(AudioMixerSnapshotConstant, overrideIndices) == 32,
              "a snapshot record is 40 bytes");

struct AudioMixerConstant
{
    uint32_t groupCount;
    uint32_t reserved0;
    int64_t groups;     ///< → groupCount AudioMixerGroupConstant
    int64_t groupGUIDs; ///< → groupCount AudioMixerGroupGUID
    uint32_t effectCount;
    uint32_t reserved1;
    int64_t effects; ///< → effectCount AudioMixerEffectConstant
    int64_t reserved2;
    uint32_t sideChainBufferCount;
    uint32_t reserved3;
    uint32_t snapshotCount;
    uint32_t reserved4;
    int64_t snapshots; ///< → snapshotCount AudioMixerSnapshotConstant
    int64_t reserved5[2];
    int64_t groupNames; ///< → groupCount NUL-terminated texts back to back
    int64_t reserved6[3];
    int64_t effectNames; ///< → the plug-in effects' names back to back
    uint32_t exposedCount;
    uint32_t reserved7;
    int64_t reserved8;
    int64_t exposedIndices; ///< → exposedCount u32
};
static_assert(sizeof(AudioMixerConstant) == 152 && offsetof(AudioMixerConstant, effects) == 32 &&
                  offsetof(AudioMixerConstant, sideChainBufferCount) == 48 &&
                  offsetof(AudioMixerConstant, snapshots) == 64 && offsetof(AudioMixerConstant, groupNames) == 88 &&
                  offsetof(AudioMixerConstant, effectNames) == 120 && offsetof(AudioMixerConstant, exposedCount) == 128 &&
                  offsetof(AudioMixerConstant, exposedIndices) == 144,
              "the constant's header is 152 bytes");

/// The target of an offset field already proven by CheckAudioMixerConstant; null for 0.
template <class T>
const T* ResolveMixerOffset(const int64_t& field)
{
    if (field == 0)
        return nullptr;
    return reinterpret_cast<const T*>(reinterpret_cast<intptr_t>(&field) + intptr_t(field));
}

/// True when every count, offset, record, name and index of the blob lies inside its size
/// bytes and every index names something that exists (parameters below the first
/// snapshot's count P, groups, effects, a parent chain that ends at group 0).
bool CheckAudioMixerConstant(const void* blob, size_t size);

/// The index-th of count NUL-terminated texts back to back (a proven constant's).
const char* GetMixerConstantName(const char* names, uint32_t index);
