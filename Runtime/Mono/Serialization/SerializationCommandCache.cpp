/*
 * Gives each script class one set of compiled command lists and hands out the list for a requested
 * transfer kind. GetSerializationCommandList loads the class's atomic slot; when that is null, it
 * builds a cache through the builder of each cached kind and offers it to the slot with a
 * compare-and-swap. Several threads may build at once, but one result stays and a losing thread
 * releases its own. The list is then found by scanning the filled slots for the key.
 */
#include "Runtime/Mono/Serialization/SerializationCommandCache.h"

#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/Serialization/ScriptingSerializationClasses.h"
#include "Runtime/Mono/Serialization/PPtrRemapperCommands.h"
#include "Runtime/Mono/Serialization/SafeBinaryReaderCommands.h"
#include "Runtime/Mono/Serialization/StreamedBinaryReaderCommands.h"
#include "Runtime/Mono/Serialization/StreamedBinaryWriterCommands.h"
#include "Runtime/Mono/Serialization/TypeTreeGeneratorCommands.h"

SerializationListBuilder GetSerializationListBuilder(SerializationKindKey key)
{
    switch (key)
    {
    case kSerializationKindStreamedBinaryReader:
        return &BuildStreamedBinaryReaderCommands;
    case kSerializationKindStreamedBinaryWriter:
        return &BuildStreamedBinaryWriterCommands;
    case kSerializationKindPPtrRemapper:
        return &BuildPPtrRemapperCommands;
    case kSerializationKindTypeTreeGenerator:
        return &BuildTypeTreeGeneratorCommands;
    case kSerializationKindSafeBinaryReader:
        return &BuildSafeBinaryReaderCommands;
    default:
        return nullptr;
    }
}

SerializationCommandCache* BuildSerializationCommandCache(ScriptingClassPtr klass, bool& depthReported)
{
    // A labelled raw block with placement new, so it cannot be freed with delete:
    // ReleaseSerializationCommandCache runs the destructor by hand and frees under the same label.
    void* memory = NewWithLabel(sizeof(SerializationCommandCache), kMemScriptManager, 16, __FILE__, __LINE__);
    auto* cache = new (memory) SerializationCommandCache;
    SerializationBuildContext context;
    context.klass = klass;
    context.classes = &GetScriptingSerializationClasses();
    for (SerializationKindKey key : kCachedSerializationKinds)
    {
        SerializationListBuilder build = GetSerializationListBuilder(key);
        // A kind without a builder takes no slot, so the used slots stay dense in [0, count).
        if (!build)
            continue;
        context.kindKey = key;
        // Nothing checks count against kMaxSlots here; kCachedSerializationKinds must stay within
        // it (5 kinds for 9 slots now).
        SerializationCommandCache::Slot& slot = cache->slots[cache->count++];
        slot.key = key;
        // One depth-limit message for all kinds of the build.
        slot.list.depthReported = depthReported;
        build(context, slot.list);
        depthReported = depthReported || slot.list.depthReported;
    }
    return cache;
}

const SerializationCommandList* FindSerializationCommandList(const SerializationCommandCache& cache,
                                                             SerializationKindKey key)
{
    for (uint32_t i = 0; i < cache.count; ++i)
        if (cache.slots[i].key == key)
            return &cache.slots[i].list;
    return nullptr;
}

const SerializationCommandList* GetSerializationCommandList(SerializationCommandCacheSlot* slot,
                                                            ScriptingClassPtr klass, SerializationKindKey key,
                                                            bool& depthReported)
{
    if (!slot)
        return nullptr;
    // Acquire pairs with the release half of the exchange below, so a thread that sees the pointer
    // also sees the finished lists behind it.
    SerializationCommandCache* cache = slot->load(std::memory_order_acquire);
    if (!cache)
    {
        SerializationCommandCache* built = BuildSerializationCommandCache(klass, depthReported);
        SerializationCommandCache* expected = nullptr;
        // The strong form matters: a weak exchange may fail with the slot still null, and
        // expected, then null, would be dereferenced below. On a real failure expected receives
        // the winner's pointer.
        if (slot->compare_exchange_strong(expected, built, std::memory_order_acq_rel,
                                          std::memory_order_acquire))
            cache = built;
        else
        {
            // Another thread published first: its cache is the one every transfer uses.
            ReleaseSerializationCommandCache(built);
            cache = expected;
        }
    }
    return FindSerializationCommandList(*cache, key);
}

void ReleaseSerializationCommandCache(SerializationCommandCache* cache)
{
    if (!cache)
        return;
    // Array members are destroyed last first, so the lists go in that order.
    cache->~SerializationCommandCache();
    FreeWithLabel(cache, kMemScriptManager);
}
