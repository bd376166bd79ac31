/*
 * Lays out a mixer constant as one run of bytes, header first, in which each link between parts is
 * a signed 64-bit distance from the link field to its target, so a copy of the bytes keeps its
 * links. BlobWriter grows the bytes and hands out positions instead of pointers, because growth
 * may move the storage. MakeMixerConstant feeds a spec through it in a fixed order, and
 * DamageMixerConstant follows the same links to break one thing in a copy. DuckingMixerSpec gives
 * a small spec in which each kind of damage has something to hit.
 */
#include "Runtime/Audio/mixer/Tests/MixerConstantWriter.h"

#include <cstring>

namespace
{
class BlobWriter
{
public:
    // Pads with zeros up to the alignment, then appends zeroed bytes and returns where they start:
    // with 13 bytes present and alignment 8, the block starts at 16. The alignment counts from the
    // blob's start, not from a memory address.
    size_t Reserve(size_t bytes, size_t alignment = 8)
    {
        while (m_Bytes.size() % alignment)
            m_Bytes.push_back(0);
        const size_t at = m_Bytes.size();
        m_Bytes.resize(at + bytes, 0);
        return at;
    }
    // The bytes at this position must already be reserved, and T must be plain data, since it is
    // copied byte by byte.
    template <class T>
    void Put(size_t at, const T& value)
    {
        std::memcpy(m_Bytes.data() + at, &value, sizeof(T));
    }
    /// The offset field at fieldAt pointing at target (nothing when target is 0: none).
    void Link(size_t fieldAt, size_t target)
    {
        // A field at 24 with its target at 120 stores 96; a target before the field gives a
        // negative distance. Position 0 can mean "none" because the header sits there, so no array
        // starts at 0.
        Put<int64_t>(fieldAt, target ? int64_t(target) - int64_t(fieldAt) : 0);
    }
    // Appends the elements and returns their position, or 0 for an empty list, which Link then
    // writes as no array.
    template <class T>
    size_t Array(const std::vector<T>& values)
    {
        if (values.empty())
            return 0;
        const size_t at = Reserve(values.size() * sizeof(T), 4);
        std::memcpy(m_Bytes.data() + at, values.data(), values.size() * sizeof(T));
        return at;
    }
    // Packs the texts back to back, each with its terminator and without padding: "A" and "BC"
    // take 5 bytes. An empty text still takes one zero byte, so the order of the texts is kept.
    size_t Texts(const std::vector<std::string>& texts)
    {
        if (texts.empty())
            return 0;
        const size_t at = m_Bytes.size();
        for (const std::string& text : texts)
            m_Bytes.insert(m_Bytes.end(), text.c_str(), text.c_str() + text.size() + 1);
        return at;
    }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

template <class T>
T Read(const std::vector<uint8_t>& blob, size_t at)
{
    T value;
    std::memcpy(&value, blob.data() + at, sizeof(T));
    return value;
}

template <class T>
void Write(std::vector<uint8_t>& blob, size_t at, const T& value)
{
    std::memcpy(blob.data() + at, &value, sizeof(T));
}

/// Where the offset field at fieldAt points.
size_t Target(const std::vector<uint8_t>& blob, size_t fieldAt)
{
    // A stored 0 yields the field's own position, not "none", so use this only on links whose
    // array exists.
    return size_t(int64_t(fieldAt) + Read<int64_t>(blob, fieldAt));
}
} // namespace

AudioMixerGroupGUID MixerGroupGUID(uint32_t group)
{
    AudioMixerGroupGUID guid;
    std::memset(guid.bytes, 0xA5, sizeof(guid.bytes));
    // Only the low 8 bits of the index are kept, so identifiers are distinct for groups 0 to 255.
    guid.bytes[0] = uint8_t(group);
    return guid;
}

std::vector<uint8_t> MakeMixerConstant(const MixerConstantSpec& spec)
{
    BlobWriter w;
    // The header goes first so that offsetof values serve directly as blob positions.
    w.Reserve(sizeof(AudioMixerConstant));
    const uint32_t G = uint32_t(spec.groups.size()), E = uint32_t(spec.effects.size()),
                   S = uint32_t(spec.snapshots.size());
    w.Put<uint32_t>(offsetof(AudioMixerConstant, groupCount), G);
    w.Put<uint32_t>(offsetof(AudioMixerConstant, effectCount), E);
    w.Put<uint32_t>(offsetof(AudioMixerConstant, snapshotCount), S);
    w.Put<uint32_t>(offsetof(AudioMixerConstant, sideChainBufferCount), spec.sideChainBuffers);
    w.Put<uint32_t>(offsetof(AudioMixerConstant, exposedCount), uint32_t(spec.exposed.size()));

    // Without groups the position must be 0; reserving zero bytes would return a real position and
    // link to an empty array.
    const size_t groups = G ? w.Reserve(G * sizeof(AudioMixerGroupConstant)) : 0;
    for (uint32_t g = 0; g < G; ++g)
    {
        const MixerGroupSpec& s = spec.groups[g];
        AudioMixerGroupConstant record{};
        // Group 0 is written as the root whatever parent its spec gives.
        record.parentIndex = g == 0 ? -1 : s.parent;
        record.volumeIndex = s.volumeIndex;
        record.pitchIndex = s.pitchIndex;
        record.mute = s.mute;
        record.solo = s.solo;
        record.bypassEffects = s.bypassEffects;
        w.Put(groups + g * sizeof(record), record);
    }
    w.Link(offsetof(AudioMixerConstant, groups), groups);
    const size_t guids = G ? w.Reserve(G * sizeof(AudioMixerGroupGUID)) : 0;
    for (uint32_t g = 0; g < G; ++g)
        w.Put(guids + g * sizeof(AudioMixerGroupGUID), MixerGroupGUID(g));
    w.Link(offsetof(AudioMixerConstant, groupGUIDs), guids);

    const size_t effects = E ? w.Reserve(E * sizeof(AudioMixerEffectConstant)) : 0;
    w.Link(offsetof(AudioMixerConstant, effects), effects);
    for (uint32_t e = 0; e < E; ++e)
    {
        const MixerEffectSpec& s = spec.effects[e];
        const size_t at = effects + e * sizeof(AudioMixerEffectConstant);
        AudioMixerEffectConstant record{};
        record.type = s.type;
        record.groupIndex = s.group;
        record.sendTargetIndex = s.sendTarget;
        record.levelIndex = s.levelIndex;
        record.dryFactorIndex = s.dryFactor;
        record.bypass = s.bypass;
        record.bindingCount = uint32_t(s.bindings.size());
        // The whole record goes in before its link, because writing it afterwards would reset the
        // link to zero. Array has finished growing the blob by the time Link writes, and the
        // record is found again by position.
        w.Put(at, record);
        w.Link(at + offsetof(AudioMixerEffectConstant, bindings), w.Array(s.bindings));
    }

    const size_t snapshots = S ? w.Reserve(S * sizeof(AudioMixerSnapshotConstant)) : 0;
    w.Link(offsetof(AudioMixerConstant, snapshots), snapshots);
    for (uint32_t i = 0; i < S; ++i)
    {
        const MixerSnapshotSpec& s = spec.snapshots[i];
        const size_t at = snapshots + i * sizeof(AudioMixerSnapshotConstant);
        AudioMixerSnapshotConstant record{};
        record.parameterCount = uint32_t(s.values.size());
        record.transitionType = s.transitionType;
        // This single count comes from overrideIndices, so a spec must give overrideTypes the same
        // length.
        record.overrideCount = uint32_t(s.overrideIndices.size());
        w.Put(at, record);
        w.Link(at + offsetof(AudioMixerSnapshotConstant, values), w.Array(s.values));
        w.Link(at + offsetof(AudioMixerSnapshotConstant, overrideTypes), w.Array(s.overrideTypes));
        w.Link(at + offsetof(AudioMixerSnapshotConstant, overrideIndices), w.Array(s.overrideIndices));
    }
    w.Link(offsetof(AudioMixerConstant, exposedIndices), w.Array(spec.exposed));
    w.Link(offsetof(AudioMixerConstant, effectNames), w.Texts(spec.effectNames));
    std::vector<std::string> names;
    for (const MixerGroupSpec& g : spec.groups)
        names.push_back(g.name);
    // Group names stay last so that, with at least one group, the blob's final byte is a name's
    // terminator; kUnterminatedName removes just that byte.
    w.Link(offsetof(AudioMixerConstant, groupNames), w.Texts(names));
    return w.Bytes();
}

// Works on its own copy and expects a blob from MakeMixerConstant. The last three kinds also need,
// in turn, a group and a snapshot, a first effect with bindings, and a second group.
std::vector<uint8_t> DamageMixerConstant(std::vector<uint8_t> blob, MixerDamage damage)
{
    const size_t groups = Target(blob, offsetof(AudioMixerConstant, groups));
    switch (damage)
    {
    case MixerDamage::kOffsetPastEnd:
        // The distance counts from the field, so the target lands past the end by the field's own
        // position: a field at 40 in a 1000-byte blob points at 1040.
        Write<int64_t>(blob, offsetof(AudioMixerConstant, snapshots), int64_t(blob.size()));
        break;
    case MixerDamage::kNegativeOffset:
        Write<int64_t>(blob, offsetof(AudioMixerConstant, effects), -4096);
        break;
    case MixerDamage::kCountBeyondBytes:
        // The link stays good and only the count lies: that many records would need more bytes
        // than 32 bits can express.
        Write<uint32_t>(blob, offsetof(AudioMixerConstant, effectCount), 0x10000000u);
        break;
    case MixerDamage::kUnterminatedName:
        blob.pop_back(); // the last group name's terminator
        break;
    case MixerDamage::kParameterIndexTooHigh:
    {
        const size_t snapshots = Target(blob, offsetof(AudioMixerConstant, snapshots));
        const uint32_t P = Read<uint32_t>(blob, snapshots + offsetof(AudioMixerSnapshotConstant, parameterCount));
        // P is the first index out of range, as valid ones run from 0 to P - 1; for the ducking
        // spec it is 15.
        Write<uint32_t>(blob, groups + offsetof(AudioMixerGroupConstant, volumeIndex), P);
        break;
    }
    case MixerDamage::kBindingIndexTooHigh:
    {
        const size_t effects = Target(blob, offsetof(AudioMixerConstant, effects));
        const size_t bindings = Target(blob, effects + offsetof(AudioMixerEffectConstant, bindings));
        Write<uint32_t>(blob, bindings, 0xfffffff0u);
        break;
    }
    case MixerDamage::kParentLoop:
        // Makes group 1 its own parent, so a walk towards the root never meets -1. The write
        // relies on parentIndex being the record's first field.
        Write<int32_t>(blob, groups + sizeof(AudioMixerGroupConstant), 1);
        break;
    }
    return blob;
}

MixerConstantSpec DuckingMixerSpec()
{
    MixerConstantSpec spec;
    spec.groups = {{"Master", -1, 0, 1}, {"Music", 0, 2, 3}, {"Voice", 0, 4, 5}};
    MixerEffectSpec duck;
    duck.type = kAudioMixerDuckVolume;
    duck.group = 1;
    duck.bindings = {7, 8, 9, 10, 11, 12, 13};
    MixerEffectSpec send;
    send.type = kAudioMixerSend;
    send.group = 2;
    // An index into the effects list below, so the duck volume must stay first there.
    send.sendTarget = 0;
    send.levelIndex = 6;
    MixerEffectSpec fader;
    fader.type = kAudioMixerEmbeddedFader;
    fader.group = 0;
    fader.levelIndex = 14;
    spec.effects = {duck, send, fader};
    // Volumes 0 dB, pitches 1, the send at 0 dB, the duck's table defaults, the fader at 0 dB.
    MixerSnapshotSpec snapshot;
    // Fifteen values, one for each index used above: 0 to 5 for the groups, 6 for the send, 7 to
    // 13 from -10 to 1 for the duck volume, and 14 for the fader. A new index needs a value here
    // too.
    snapshot.values = {0, 1, 0, 1, 0, 1, 0, -10, 2, 0.1f, 0.3f, 0, 10, 1, 0};
    spec.snapshots = {snapshot};
    spec.sideChainBuffers = 1;
    return spec;
}
