// Fuzz target over the AssetBundle readers and the walks a loaded bundle makes over what it
// read. A serialized file is opened and each AssetBundle in it read through its stored tree
// with the safe reader and through the streamed reader of its byte order; any other input is
// read as a streamed AssetBundle in both byte orders. After each read the path lookup runs
// over a few names and the preload sets of every entry are collected: an entry whose run
// leaves the preload table must be marked and never read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Resources/AssetBundles/AssetBundle.h"
#include "Runtime/Serialize/TypeConverterTable.h"
#include "fuzz/StoredObjectReads.h"

namespace
{
int Silence(int, const char*, va_list)
{
    return 0;
}

AssetBundle* Start()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    RegisterAllTypeConverters();
    SetConsolePrintHook(&Silence);
    RegisterClass_AssetBundle();
    Object::BuildDerivationTable();
    return static_cast<AssetBundle*>(
        Object::Produce(ClassID(AssetBundle), 0, kMemBaseObject, kCreateObjectDefault));
}

void Exercise(AssetBundle& bundle)
{
    const int64_t table = int64_t(bundle.m_PreloadTable.size());
    dynamic_array<int> preloads(kMemTempAlloc);
    for (const auto& entry : bundle.GetContainer())
    {
        const AssetInfo& info = entry.second;
        const int64_t end = int64_t(info.preloadIndex) + info.preloadSize;
        if (!info.invalidPreload && (info.preloadIndex < 0 || info.preloadSize < 0 || end > table))
            std::abort();
        preloads.clear();
        bundle.AppendPreloadEntriesOfAsset(info.asset.GetInstanceID(), preloads);
        bundle.GetPathRange(entry.first.c_str());
    }
    for (const char* name : {"Rock", "rock.mat", "ASSETS\\MODELS\\ROCK.PREFAB", "", "a/"})
        bundle.GetPathRange(name);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static AssetBundle* s_Bundle = Start();
    ReadStoredObjectsForFuzzing(data, size, ClassID(AssetBundle), "AssetBundle", *s_Bundle, &Exercise,
                                [](MemoryCacheReader&) {});
    return 0;
}
