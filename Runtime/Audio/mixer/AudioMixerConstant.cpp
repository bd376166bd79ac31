/*
 * Proves that a mixer blob can be read in place before its offsets are followed.
 * CheckAudioMixerConstant has BlobBounds test that each array and text list lies inside the blob,
 * then tests the indices stored in those arrays against the counts. An array's elements are read
 * only after its bounds have passed, and that order must be kept. ResolveMixerOffset and
 * GetMixerConstantName do no bounds checks and rely on this result.
 */
#include "Runtime/Audio/mixer/AudioMixerConstant.h"

#include <cstring>

namespace
{
// Failures collect in bad, which stays set once raised, so a caller can resolve several fields and
// test once; returned pointers must not be read before that test. Fields have to be passed by
// reference into the blob itself, as offsets count from the field's own address.
class BlobBounds
{
public:
    BlobBounds(const void* blob, size_t size) : m_Base(static_cast<const uint8_t*>(blob)), m_Size(size) {}

    /// The field's target when count records of size bytes, aligned to alignment, lie inside
    /// the blob; nothing needed (count 0) accepts any field. Sets m_Bad otherwise.
    template <class T>
    const T* Array(const int64_t& field, uint64_t count, size_t alignment = alignof(T))
    {
        if (count == 0)
            return nullptr;
        const uint64_t at = Position(field);
        // Dividing the room left, rather than multiplying the count, cannot overflow. In a
        // 200-byte blob, 16-byte records at position 152 have 48 bytes: three fit and four are
        // refused. Testing the position's alignment is enough because the blob itself starts on an
        // 8-byte boundary.
        if (at == kBad || count > (m_Size - at) / sizeof(T) || at % alignment != 0)
            return Fail<T>();
        return reinterpret_cast<const T*>(m_Base + at);
    }

    /// The start of count texts back to back, each ending inside the blob.
    const char* Texts(const int64_t& field, uint64_t count)
    {
        if (count == 0)
            return nullptr;
        const uint64_t at = Position(field);
        if (at == kBad)
            return Fail<char>();
        uint64_t cursor = at;
        for (uint64_t i = 0; i < count; ++i)
        {
            const void* end = std::memchr(m_Base + cursor, 0, size_t(m_Size - cursor));
            if (!end)
                return Fail<char>();
            // Counted from the first text, "Master" and "FX" move the cursor from 0 to 7 to 10.
            // Landing exactly on the blob's end is accepted only after the last text.
            cursor = uint64_t(static_cast<const uint8_t*>(end) - m_Base) + 1;
            if (cursor >= m_Size && i + 1 < count)
                return Fail<char>();
        }
        return reinterpret_cast<const char*>(m_Base + at);
    }

    bool bad = false;

private:
    static constexpr uint64_t kBad = ~uint64_t(0);

    /// Where the field points, as a position inside the blob, or kBad.
    uint64_t Position(const int64_t& field) const
    {
        // The header's groups field sits at byte 8, so an offset of 144 leads to position 152, the
        // first byte after the header.
        const int64_t fieldAt = int64_t(reinterpret_cast<const uint8_t*>(&field) - m_Base);
        const int64_t offset = field;
        if (offset == 0)
            return kBad;
        // In range of the blob before adding, so the sum cannot overflow.
        if (offset < -fieldAt || offset >= int64_t(m_Size) - fieldAt)
            return kBad;
        return uint64_t(fieldAt + offset);
    }
    template <class T>
    const T* Fail()
    {
        bad = true;
        return nullptr;
    }

    const uint8_t* m_Base;
    uint64_t m_Size;
};

bool IndexOrNone(uint32_t index, uint32_t count)
{
    return index == kAudioMixerNone || index < count;
}
} // namespace

bool CheckAudioMixerConstant(const void* blob, size_t size)
{
    if (!blob || size < sizeof(AudioMixerConstant) || reinterpret_cast<uintptr_t>(blob) % 8 != 0)
        return false;
    const AudioMixerConstant& c = *static_cast<const AudioMixerConstant*>(blob);
    BlobBounds bounds(blob, size);
    const uint32_t G = c.groupCount, E = c.effectCount, S = c.snapshotCount;
    // Group 0 is the master and snapshot 0 supplies P below, so neither list may be empty.
    if (G == 0 || S == 0)
        return false;
    const auto* groups = bounds.Array<AudioMixerGroupConstant>(c.groups, G);
    bounds.Array<AudioMixerGroupGUID>(c.groupGUIDs, G, 1);
    const auto* effects = bounds.Array<AudioMixerEffectConstant>(c.effects, E, 8);
    const auto* snapshots = bounds.Array<AudioMixerSnapshotConstant>(c.snapshots, S, 8);
    bounds.Texts(c.groupNames, G);
    const uint32_t* exposed = bounds.Array<uint32_t>(c.exposedIndices, c.exposedCount);
    if (bounds.bad)
        return false;

    // Parameter indices are tested against the first snapshot's count, and no snapshot may have
    // fewer, so an index that passes is valid in each of them.
    const uint32_t P = snapshots[0].parameterCount;
    for (uint32_t s = 0; s < S; ++s)
    {
        const AudioMixerSnapshotConstant& snapshot = snapshots[s];
        if (snapshot.parameterCount < P)
            return false;
        bounds.Array<float>(snapshot.values, snapshot.parameterCount);
        bounds.Array<uint32_t>(snapshot.overrideTypes, snapshot.overrideCount);
        const uint32_t* indices = bounds.Array<uint32_t>(snapshot.overrideIndices, snapshot.overrideCount);
        if (bounds.bad)
            return false;
        for (uint32_t k = 0; k < snapshot.overrideCount; ++k)
            if (indices[k] >= P)
                return false;
    }
    for (uint32_t x = 0; x < c.exposedCount; ++x)
        if (exposed[x] >= P)
            return false;

    for (uint32_t g = 0; g < G; ++g)
    {
        const AudioMixerGroupConstant& group = groups[g];
        if (group.volumeIndex >= P || group.pitchIndex >= P)
            return false;
        if ((g == 0) != (group.parentIndex == -1))
            return false;
        // Every chain of parents reaches group 0 within G steps: no loop.
        uint32_t at = g, steps = 0;
        while (at != 0)
        {
            // With three groups, the chain 2, 1, 0 takes two steps; groups 1 and 2 naming each
            // other as parent exceed three and are refused. AudioMixer::ApplyMuteSolo walks these
            // chains without a limit of its own.
            const int32_t parent = groups[at].parentIndex;
            if (parent < 0 || uint32_t(parent) >= G || ++steps > G)
                return false;
            at = uint32_t(parent);
        }
    }

    uint64_t pluginNames = 0;
    for (uint32_t e = 0; e < E; ++e)
    {
        const AudioMixerEffectConstant& effect = effects[e];
        if (effect.type == 0 || effect.type < kAudioMixerDuckVolume)
            return false;
        // The highest plug-in type decides how many names must exist: type 1002 needs three.
        if (effect.type >= kAudioMixerFirstPlugin && uint64_t(effect.type - kAudioMixerFirstPlugin) + 1 > pluginNames)
            pluginNames = uint64_t(effect.type - kAudioMixerFirstPlugin) + 1;
        if (effect.groupIndex >= G || !IndexOrNone(effect.sendTargetIndex, E) || !IndexOrNone(effect.levelIndex, P) ||
            !IndexOrNone(effect.dryFactorIndex, E))
            return false;
        const uint32_t* bindings = bounds.Array<uint32_t>(effect.bindings, effect.bindingCount);
        if (bounds.bad)
            return false;
        for (uint32_t j = 0; j < effect.bindingCount; ++j)
            if (bindings[j] >= P)
                return false;
    }
    bounds.Texts(c.effectNames, pluginNames);
    return !bounds.bad;
}

// index has to be below the number of texts already proven. Index 1 of "Master", "FX" skips seven
// bytes and returns "FX".
const char* GetMixerConstantName(const char* names, uint32_t index)
{
    if (!names)
        return "";
    for (uint32_t i = 0; i < index; ++i)
        names += std::strlen(names) + 1;
    return names;
}
