// Scene loading through the preload manager.
//   BM_LoadLevel: a level of 10k objects (5k GameObjects with their Transforms, written by
//     our serialized-file writer) loaded additively: read on the loading thread, integrated
//     and activated on the main thread in time slices, as the player loop drives it.
//   BM_LoadLevel_Reference: the same file's bytes read from disk and copied.
// Counter: objects per second; "loaded" is the number of objects one load produced.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/PersistentObjectHooks.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerCleanup.h"
#include "Runtime/Resources/LoadOperation.h"
#include "Runtime/Resources/PreloadManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Every GameObject is saved with one Transform, so a complete load adds 5000 * 2 = 10000 objects.
// Both the completeness check and the rates rest on kObjects.
const int kGameObjects = 5000;
const int kObjects = kGameObjects * 2;

// Builds the level on the first call and returns the same path afterwards. A failure is kept as an
// empty string and not retried, so callers have to handle an empty path.
const std::string& LevelPath()
{
    // The initialiser of a function-local static runs once, which keeps the class registration and
    // the file writing from being repeated by the second benchmark.
    static const std::string s_Path = [] {
        InitializeObjectStatics();
        RegisterClass_GameObject();
        RegisterClass_Transform();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_GameObject();
        if (!FileSystemExists())
            CreateFileSystem();
        CreateSceneManager();
        RegisterSceneLoadOperations();
        // A writable array rather than a pointer to a literal, because mkdtemp replaces the
        // trailing X characters in place.
        char folder[] = "/tmp/orvex_loadbench_XXXXXX";
        if (!mkdtemp(folder))
            return std::string();
        const std::string path = std::string(folder) + "/level1";
        // Taken before the writer exists and put back after WriteFile, so that the later loads run
        // with the hooks that were set before writing.
        const PersistentObjectHooks saved = GetPersistentObjectHooks();
        SerializedFileWriter writer;
        std::vector<Object*> objects;
        for (int i = 0; i < kGameObjects; i++)
        {
            // The GameObject goes in first and its Transform second, so GameObjects sit at even
            // indices. The cleanup loop below depends on this order.
            GameObject& gameObject = CreateGameObject("Thing", "Transform", nullptr);
            objects.push_back(&gameObject);
            objects.push_back(&gameObject.GetTransform());
        }
        // All IDs are mapped before any object is added, so an object can refer to one that is
        // written after it. File IDs start at 1: GameObject number 3 (counting from 0) is at index
        // 6 and gets 7, its Transform gets 8.
        for (size_t i = 0; i < objects.size(); i++)
            writer.MapInstanceID(objects[i]->GetInstanceID(), 0, int64_t(i + 1));
        for (size_t i = 0; i < objects.size(); i++)
            writer.AddObject(*objects[i], int64_t(i + 1));
        const bool written = writer.WriteFile(path.c_str());
        SetPersistentObjectHooks(&saved);
        // Steps by two to destroy only the GameObjects; each Transform goes with its GameObject,
        // and destroying it separately would touch it twice.
        for (size_t i = 0; i < objects.size(); i += 2)
            DestroyObjectImmediate(objects[i]);
        return written ? path : std::string();
    }();
    return s_Path;
}

void BM_LoadLevel(benchmark::State& state)
{
    // Called before the managers are created and outside the timed loop, so writing the level
    // isn't measured.
    const std::string& path = LevelPath();
    if (path.empty())
    {
        state.SkipWithError("the level could not be written");
        return;
    }
    CreateAsyncReadManager();
    CreatePathNamePersistentManager(0, 2);
    size_t loaded = 0;
    for (auto _ : state)
    {
        // The baseline is taken anew in each iteration, so objects that exist before the load
        // don't count towards its result.
        const size_t before = GetLoadedObjectCount();
        SceneRecord* record = nullptr;
        auto* operation = static_cast<PreloadManagerOperation*>(GetSceneManager().LoadSceneAsync(
            "Assets/Level1.unity", path.c_str(), "", 1, kLoadSceneAdditive, false, record));
        // Spins without sleeping: each call gives the main thread's part of the load another slice
        // until the operation reports that it is done.
        while (!operation->IsDone())
            GetPreloadManager().UpdatePreloading();
        // Released only after the last IsDone call, since the loop still reads the operation.
        operation->Release();
        // Counting and teardown are left out of the time. The count has to come before
        // DestroyWorld, which removes the objects being counted.
        state.PauseTiming();
        loaded = GetLoadedObjectCount() - before;
        DestroyWorld();
        GetSceneManager().UnloadAllLoadedScenes();
        state.ResumeTiming();
    }
    ReleasePreloadManager();
    DeletePersistentManager();
    // Checks the count of the last iteration; a partial load would otherwise show up as a fast
    // one.
    if (loaded != size_t(kObjects))
        state.SkipWithError("the level did not load completely");
    state.counters["loaded"] = double(loaded);
    // kIsRate divides the total by the elapsed seconds. The product is formed in 64 bits because
    // 10000 objects times some 215000 iterations would already overflow an int.
    state.counters["objects/s"] =
        benchmark::Counter(double(int64_t(kObjects) * int64_t(state.iterations())), benchmark::Counter::kIsRate);
}
// Wall-clock time is used because CPU time of the main thread would miss work done on the loading
// thread.
BENCHMARK(BM_LoadLevel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadLevel_Reference(benchmark::State& state)
{
    const std::string& path = LevelPath();
    std::vector<char> bytes, copy;
    for (auto _ : state)
    {
        // An empty path from LevelPath fails here too, so a level that was never written ends in
        // the error below.
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
        {
            state.SkipWithError("the level could not be read");
            break;
        }
        // Seeking to the end and asking for the position gives the file size. The seek back to the
        // start is needed before reading.
        std::fseek(file, 0, SEEK_END);
        bytes.resize(size_t(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        // Sized by what fread returned, so a short read copies only the bytes that arrived. After
        // the first iteration the vectors already have their capacity and don't allocate again.
        copy.resize(read);
        std::memcpy(copy.data(), bytes.data(), read);
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["bytes"] = double(copy.size());
    // Uses the same object count as BM_LoadLevel, so the two rates can be compared directly
    // although no objects are created here.
    state.counters["objects/s"] =
        benchmark::Counter(double(int64_t(kObjects) * int64_t(state.iterations())), benchmark::Counter::kIsRate);
}
// reference: the file's bytes read from disk and copied
BENCHMARK(BM_LoadLevel_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
