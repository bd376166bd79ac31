// A loading thread bulk-loads one file while the main thread dereferences references into
// it from another file and integrates what the loader finished. Every object must come
// out read once, integrated once and awoken once, whichever thread got to it first.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/Tests/PersistenceTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace persisttest;

namespace
{
constexpr int kObjectCount = 240;
// Objects per LoadObjects call. 240 objects make 15 calls, and the manager lock is given up
// between them, which lets the main thread get in with its own loads.
constexpr int kChunk = 16;

class StressObject : public Object
{
public:
    typedef Object Super;
    static constexpr ClassIDType kClassIDStatic = 49;
    static constexpr bool kIsAbstractStatic = false;
    StressObject(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ClassIDType GetClassID() const override { return 49; }
    // A count rather than a flag, so that a second awakening shows as 2. Relaxed order is enough:
    // no other data hangs on the counter, and the test reads it after the loader has been joined.
    void AwakeAfterLoad(int) override { awakeCount.fetch_add(1, std::memory_order_relaxed); }

    // One body serves the six SerializeWith overloads, so writing, reading, remapping and
    // type-tree generation see the same fields in the same order. A field added here changes the
    // stored layout and the generated tree together.
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(reference, "reference");
    }
    void SerializeWith(StreamedBinaryWriter& t) override { Transfer(t); }
    void SerializeWith(StreamedBinaryReader& t) override { Transfer(t); }
    void SerializeWith(PPtrRemapper& t) override { Transfer(t); }
    void SerializeWith(TypeTreeGenerator& t) override { Transfer(t); }
    void SerializeWith(SwappingStreamedBinaryReader& t) override { Transfer(t); }
    void SerializeWith(SafeBinaryReader& t) override { Transfer(t); }

    int value = 0;
    PPtr<Object> reference;
    std::atomic<int> awakeCount{0};
};

class PersistentManagerStressTest : public PersistentFolderTest<StressObject>
{
protected:
    /// targets: local IDs 1..n with value 1000 + i; sources: local IDs 1..n, source i
    /// refers to target i.
    void WriteFiles()
    {
        KeepPersistentHooks keep;
        std::vector<Object*> made;
        SerializedFileWriter targets, sources;
        // This external is file index 1 of the sources file, the index that MapInstanceID is given
        // below.
        sources.AddExternal(Path("targets.assets"));
        for (int i = 1; i <= kObjectCount; i++)
        {
            auto* target = static_cast<StressObject*>(Object::Produce(49, 0, kMemBaseObject, kCreateObjectDefault));
            auto* source = static_cast<StressObject*>(Object::Produce(49, 0, kMemBaseObject, kCreateObjectDefault));
            target->value = 1000 + i;
            source->value = i;
            source->reference = PPtr<Object>(target);
            targets.AddObject(*target, i);
            // Done before the source is added, so that the writer can already express its
            // reference as file 1, local ID i. The target's instance ID means nothing outside this
            // run.
            sources.MapInstanceID(target->GetInstanceID(), 1, i);
            sources.AddObject(*source, i);
            made.push_back(target);
            made.push_back(source);
        }
        ASSERT_TRUE(targets.WriteFile(Path("targets.assets").c_str()));
        ASSERT_TRUE(sources.WriteFile(Path("sources.assets").c_str()));
        // With the originals gone, the test can get its objects only by loading them from the two
        // files.
        for (Object* object : made)
            DeleteObject(object);
    }

};
} // namespace

TEST_F(PersistentManagerStressTest, LoaderThreadAndMainThreadShareTheLoads)
{
    WriteFiles();
    std::vector<int> targetIDs, sourceIDs;
    for (int i = 1; i <= kObjectCount; i++)
    {
        // This yields IDs, not objects. Local IDs count from 1 and the vectors from 0:
        // targetIDs[0] stands for local ID 1.
        targetIDs.push_back(m_Manager->PathAndLocalIDToInstanceID(Path("targets.assets"), i));
        sourceIDs.push_back(m_Manager->PathAndLocalIDToInstanceID(Path("sources.assets"), i));
    }
    m_Loaded = targetIDs;
    m_Loaded.insert(m_Loaded.end(), sourceIDs.begin(), sourceIDs.end());

    // The loader hands finished IDs over as a load operation does: under the manager lock.
    Mutex queueMutex;
    std::vector<int> handedOver;
    std::atomic<bool> loaderDone{false};
    std::thread loader([&] {
        // From the far end, so that the two threads meet in the middle.
        for (int start = kObjectCount; start > 0; start -= kChunk)
        {
            // The first round takes indices 224 to 239, the last 0 to 15. The max matters only for
            // an object count that is no multiple of kChunk.
            const int first = std::max(0, start - kChunk);
            std::vector<int> ids;
            // One hold of the manager lock spans the load and the copy, so that the main thread
            // cannot change the pending set between them.
            m_Manager->Lock();
            m_Manager->LoadObjects(targetIDs.data() + first, start - first, nullptr);
            m_Manager->CopyPendingInstanceIDs(ids);
            m_Manager->Unlock();
            // Taken only after the manager lock is released, so the loader never holds both at
            // once.
            AutoLock lock(queueMutex);
            handedOver.insert(handedOver.end(), ids.begin(), ids.end());
        }
        loaderDone.store(true);
    });

    // Main thread: integrates without ever blocking on the integration mutex.
    auto integrateHandedOver = [&](bool block) {
        std::vector<int> ids;
        {
            AutoLock lock(queueMutex);
            // Swapping empties the queue in one step, so the loader waits for queueMutex no longer
            // than that and not for the integration of the whole batch.
            ids.swap(handedOver);
        }
        std::vector<int> retry;
        for (int id : ids)
        {
            Mutex& integration = m_Manager->GetIntegrationMutex();
            if (block)
                integration.Lock();
            else if (!integration.TryLock())
            {
                // A refused ID is kept and put back into the queue at the end, so that a later
                // call takes it up again and none is lost.
                retry.push_back(id);
                continue;
            }
            m_Manager->TakeLoadedPendingObject(id); // null when a dereference got there first
        }
        AutoLock lock(queueMutex);
        handedOver.insert(handedOver.end(), retry.begin(), retry.end());
    };

    int mismatches = 0;
    for (int i = 0; i < kObjectCount; i++)
    {
        auto* source = static_cast<StressObject*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(sourceIDs[i])));
        ASSERT_NE(source, nullptr) << i;
        auto* target = static_cast<StressObject*>(static_cast<Object*>(source->reference));
        ASSERT_NE(target, nullptr) << i;
        // Index i stands for local ID i + 1: at i = 0 the source holds 1 and its target 1001.
        // Differences are counted and checked once after the loop.
        mismatches += source->value != i + 1 || target->value != 1001 + i;
        integrateHandedOver(false);
    }
    // The join comes before the draining loop: the loader no longer writes the queue, so the loop
    // condition reads handedOver without queueMutex.
    loader.join();
    while (!loaderDone.load() || !handedOver.empty())
        integrateHandedOver(true);

    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(m_Manager->GetPendingCount(), 0u);
    // Only targets are checked for a single awakening, since they are what both threads load; the
    // loader never asks for a source.
    for (int id : targetIDs)
    {
        auto* target = static_cast<StressObject*>(Object::IDToPointer(id));
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->awakeCount.load(), 1) << "awoken once: " << id;
    }
}
