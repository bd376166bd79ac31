#pragma once
// The per-class cache of compiled command lists: built once, for every cached transfer kind
// together, by the first transfer of the class; published with one compare-and-swap and
// never changed afterwards, so running a list takes no lock.
#include <atomic>
#include <cstdint>

#include "Runtime/Mono/Serialization/SerializationCommands.h"

struct SerializationCommandCache
{
    static constexpr int kMaxSlots = 9;
    struct Slot
    {
        SerializationKindKey key = 0;
        SerializationCommandList list;
    };
    Slot slots[kMaxSlots];
    uint32_t count = 0;
};

/// The slot a MonoScriptCache keeps for its class: null until the first transfer.
typedef std::atomic<SerializationCommandCache*> SerializationCommandCacheSlot;

/// The kinds a cache holds, in build order.
inline constexpr SerializationKindKey kCachedSerializationKinds[] = {
    kSerializationKindStreamedBinaryReader, kSerializationKindStreamedBinaryWriter,
    kSerializationKindTypeTreeGenerator, kSerializationKindPPtrRemapper, kSerializationKindSafeBinaryReader};

/// The compiler of one kind's lists (null for kinds that have no commands in this build).
typedef void (*SerializationListBuilder)(const SerializationBuildContext& context,
                                         SerializationCommandList& list);
SerializationListBuilder GetSerializationListBuilder(SerializationKindKey key);

/// The cached list of key for klass, building the cache on first use; null without a slot
/// or when the cache holds no list of that key. depthReported carries the depth-limit mark
/// across the kinds of one build.
const SerializationCommandList* GetSerializationCommandList(SerializationCommandCacheSlot* slot,
                                                            ScriptingClassPtr klass, SerializationKindKey key,
                                                            bool& depthReported);
SerializationCommandCache* BuildSerializationCommandCache(ScriptingClassPtr klass, bool& depthReported);
const SerializationCommandList* FindSerializationCommandList(const SerializationCommandCache& cache,
                                                             SerializationKindKey key);
/// Frees the lists, last first, then the block; null is ignored.
void ReleaseSerializationCommandCache(SerializationCommandCache* cache);
