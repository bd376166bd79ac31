// Fuzz target over the AnimationClip readers: each clip of a serialized file is read through
// its stored tree with the safe reader and through the streamed reader of its byte order
// (other input as a streamed clip in both byte orders); after every read the clip answers
// its range and fires its events over a wrapped interval, and is written back.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeConverterTable.h"
#include "fuzz/StoredObjectReads.h"

namespace
{
int Silence(int, const char*, va_list)
{
    return 0;
}

AnimationClip* Start()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    RegisterAllTypeConverters();
    SetConsolePrintHook(&Silence);
    RegisterClass_AnimationClip();
    Object::BuildDerivationTable();
    InitializeClass_AnimationClip(); // the former field names
    return static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
}

void Exercise(AnimationClip& clip)
{
    clip.AwakeAfterLoad(0);
    const std::pair<float, float> range = clip.GetRange();
    size_t fired = 0;
    ForEachAnimationEventToFire(clip.m_Events, false, range.second, range.first, [&](const AnimationEvent&) { ++fired; });
    ForEachAnimationEventToFire(clip.m_Events, true, range.second, range.first, [&](const AnimationEvent&) { ++fired; });
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().Attach(&sink);
    clip.Transfer(writer);
    writer.GetCachedWriter().Finish();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static AnimationClip* s_Clip = Start();
    ReadStoredObjectsForFuzzing(
        data, size, ClassID(AnimationClip), "AnimationClip", *s_Clip, Exercise, [](MemoryCacheReader&) {});
    return 0;
}
