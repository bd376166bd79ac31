#pragma once
// Test-only: writes AudioMixerConstant blobs from a plain description, and damaged copies of
// them, for the mixer's tests and the fuzz target's seeds.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixerConstant.h"

struct MixerGroupSpec
{
    std::string name;
    int32_t parent = 0; ///< −1 for group 0
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false, solo = false, bypassEffects = false;
};

struct MixerEffectSpec
{
    int32_t type = 0;
    uint32_t group = 0;
    uint32_t sendTarget = kAudioMixerNone;
    uint32_t levelIndex = kAudioMixerNone;
    uint32_t dryFactor = kAudioMixerNone;
    bool bypass = false;
    std::vector<uint32_t> bindings;
};

struct MixerSnapshotSpec
{
    std::vector<float> values;
    uint32_t transitionType = 0;
    std::vector<uint32_t> overrideTypes, overrideIndices;
};

struct MixerConstantSpec
{
    std::vector<MixerGroupSpec> groups;
    std::vector<MixerEffectSpec> effects;
    std::vector<MixerSnapshotSpec> snapshots;
    std::vector<std::string> effectNames;
    std::vector<uint32_t> exposed;
    uint32_t sideChainBuffers = 0;
};

/// Group g's identifier in every written constant: its index in byte 0, 0xA5 elsewhere.
AudioMixerGroupGUID MixerGroupGUID(uint32_t group);

/// The blob, 16-byte aligned as the vector's storage is; group names come last.
std::vector<uint8_t> MakeMixerConstant(const MixerConstantSpec& spec);

enum class MixerDamage
{
    kOffsetPastEnd,
    kNegativeOffset,
    kCountBeyondBytes,
    kUnterminatedName,
    kParameterIndexTooHigh,
    kBindingIndexTooHigh,
    kParentLoop,
};
std::vector<uint8_t> DamageMixerConstant(std::vector<uint8_t> blob, MixerDamage damage);

/// Master with two children "Music" and "Voice"; a duck volume on Music that a send on
/// Voice feeds; an embedded fader on the master. Parameters: 0 … 5 the groups' volume and
/// pitch, 6 the send's level, 7 … 13 the duck volume's seven, 14 the fader's level.
MixerConstantSpec DuckingMixerSpec();
