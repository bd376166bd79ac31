/*
 * Runs the path-name persistent manager against small serialized files that the tests write
 * themselves: objects are produced, stored with SerializedFileWriter, deleted, and then brought
 * back by path and local ID. PathAndLocalIDToInstanceID comes first and only hands out an ID.
 * Dereferencing a PPtr with that ID loads and integrates in one go, while LoadObject and
 * LoadFileCompletely leave objects pending until the test calls IntegratePendingObjects or
 * AwakePendingObjects. DataObject reports its awakenings to the shared Events list, so tests clear
 * that list before comparing it. IDs of loaded objects are collected in m_Loaded as the tests go.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/Tests/PersistenceTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace persisttest;

namespace
{
/// A stored object with one number and one reference.
class DataObject : public Object
{
public:
    typedef Object Super;
    // The same number as in GetClassID and in the Produce calls; the three have to agree for
    // Produce to make a DataObject and for its stored type to be found again.
    static constexpr ClassIDType kClassIDStatic = 49;
    static constexpr bool kIsAbstractStatic = false;
    static const char* GetClassStringStatic() { return "TextAsset"; }
    DataObject(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ClassIDType GetClassID() const override { return 49; }
    // Records who awoke and with which mode, in order, so that one comparison of the list shows a
    // missing, repeated or misplaced awakening.
    void AwakeAfterLoad(int mode) override { Events().push_back({GetInstanceID(), 'A', mode}); }

    // Shared by the six overloads below, so the written bytes, the reads and the generated type
    // tree cannot drift apart. The order of the two calls is the order in the file.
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
};

class PersistentManagerTest : public PersistentFolderTest<DataObject>
{
protected:
    /// a.assets: object 1 refers to object 7 of b.assets; b.assets: objects 7 and 9.
    void WriteTwoFiles()
    {
        KeepPersistentHooks keep;
        DataObject* b7 = static_cast<DataObject*>(Object::Produce(49, 0, kMemBaseObject, kCreateObjectDefault));
        DataObject* b9 = static_cast<DataObject*>(Object::Produce(49, 0, kMemBaseObject, kCreateObjectDefault));
        DataObject* a1 = static_cast<DataObject*>(Object::Produce(49, 0, kMemBaseObject, kCreateObjectDefault));
        b7->value = 70;
        b9->value = 90;
        a1->value = 10;
        // The reference is to a live object, so b7 has to stay alive until a1 is stored; that is
        // why the deletions stand at the end.
        a1->reference = PPtr<Object>(b7);
        {
            SerializedFileWriter writer;
            writer.AddObject(*b7, 7);
            writer.AddObject(*b9, 9);
            ASSERT_TRUE(writer.WriteFile(Path("b.assets").c_str()));
        }
        {
            SerializedFileWriter writer;
            writer.AddExternal(Path("b.assets"));
            // Translates b7's instance ID into file 1, local ID 7, where 1 is the external just
            // added. It precedes AddObject so that the mapping is there for a1's reference.
            writer.MapInstanceID(b7->GetInstanceID(), 1, 7);
            writer.AddObject(*a1, 1);
            ASSERT_TRUE(writer.WriteFile(Path("a.assets").c_str()));
        }
        DeleteObject(a1);
        DeleteObject(b7);
        DeleteObject(b9);
    }

};
} // namespace

TEST_F(PersistentManagerTest, PathsFoldCaseAndKeepTheFirstSpelling)
{
    // Without leave to add the path, an unknown one gives -1 and takes no index.
    EXPECT_EQ(m_Manager->PathToFileIndex("Data/New.assets", false), -1);
    const int index = m_Manager->PathToFileIndex("Data/Level.assets", true);
    EXPECT_EQ(m_Manager->PathToFileIndex("data/LEVEL.assets", true), index);
    EXPECT_EQ(m_Manager->FileIndexToPath(index), "Data/Level.assets");
    // The next new path gets index + 1, which proves that neither the failed query nor the second
    // spelling used up an index.
    EXPECT_EQ(m_Manager->PathToFileIndex("other", true), index + 1);
}

TEST_F(PersistentManagerTest, DereferenceLoadsAcrossFilesAndUnloadDropsThem)
{
    WriteTwoFiles();
    const int a1 = m_Manager->PathAndLocalIDToInstanceID(Path("a.assets"), 1);
    ASSERT_GT(a1, 0);
    Events().clear();

    // The inner cast makes the PPtr look up its object, and this is where the load happens; the
    // outer one only narrows the type.
    DataObject* loaded = static_cast<DataObject*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(a1)));
    ASSERT_NE(loaded, nullptr);
    m_Loaded.push_back(a1);
    EXPECT_EQ(loaded->value, 10);
    EXPECT_TRUE(loaded->IsPersistent());
    EXPECT_EQ(Object::IDToPointer(a1), loaded) << "integrated";

    // The reference was read in file form and resolves into the second file.
    const int b7 = loaded->reference.GetInstanceID();
    ASSERT_GT(b7, 0);
    SerializedObjectIdentifier identifier;
    // The way back from an instance ID to its place: the file index leads to the path, and the
    // local ID is the 7 given when b.assets was written.
    ASSERT_TRUE(m_Manager->InstanceIDToSerializedObjectIdentifier(b7, identifier));
    EXPECT_EQ(identifier.localIdentifierInFile, 7);
    EXPECT_EQ(m_Manager->FileIndexToPath(identifier.serializedFileIndex), Path("b.assets"));
    EXPECT_EQ(Object::IDToPointer(b7), nullptr) << "a reference is not followed until it is dereferenced";
    EXPECT_EQ(m_Manager->GetPendingObject(b7), nullptr);
    EXPECT_EQ(Events(), (std::vector<Event>{{a1, 'A', 3}}));
    // Converting the reference to a pointer loads b7, and the event list grows by exactly one
    // entry behind a1's.
    DataObject* target = static_cast<DataObject*>(static_cast<Object*>(loaded->reference));
    ASSERT_NE(target, nullptr);
    m_Loaded.push_back(b7);
    EXPECT_EQ(target->value, 70);
    EXPECT_EQ(Events(), (std::vector<Event>{{a1, 'A', 3}, {b7, 'A', 3}}));
    EXPECT_EQ(m_Manager->GetPendingCount(), 0u);

    sertest::ConsoleCapture console;
    // One stream for each of the two files. Both objects are still alive when the streams close,
    // so a loaded object does not keep its file open.
    EXPECT_EQ(m_Manager->GetOpenStreamCount(), 2);
    m_Manager->UnloadUnusedStreams();
    EXPECT_EQ(m_Manager->GetOpenStreamCount(), 0);
    EXPECT_NE(console.GetText().find("Unloading 2 Unused Serialized files (Serialized files now loaded: 0)\n"),
              std::string::npos);
}

TEST_F(PersistentManagerTest, MissingAndBrokenFiles)
{
    // An ID is handed out even though the path leads to no file; the absence shows only on
    // dereference, as null and without a load error.
    const int missing = m_Manager->PathAndLocalIDToInstanceID(Path("missing.assets"), 1);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>::FromInstanceID(missing)), nullptr);
    EXPECT_EQ(m_Manager->GetLoadError(Path("missing.assets")), "");

    FILE* f = std::fopen(Path("broken.assets").c_str(), "wb");
    std::fputs("short", f); // shorter than a header
    std::fclose(f);
    LogCapture log;
    const int broken = m_Manager->PathAndLocalIDToInstanceID(Path("broken.assets"), 1);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>::FromInstanceID(broken)), nullptr);
    // A second local ID, so that the file is asked for again through an ID that has not failed
    // before.
    const int other = m_Manager->PathAndLocalIDToInstanceID(Path("broken.assets"), 2);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>::FromInstanceID(other)), nullptr);
    EXPECT_EQ(m_Manager->GetLoadError(Path("broken.assets")),
              "Unknown error occurred while loading '" + Path("broken.assets") + "'.");
    // Said once, however often the file is asked for again.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Get()[0], "Could not load the serialized file '" + Path("broken.assets") +
                                "': truncated: the file has 5 bytes, fewer than the 20 of a header.");
}

TEST_F(PersistentManagerTest, ExternalStreamsAndRemaps)
{
    WriteTwoFiles();
    // Opens b.assets under a name of its own choosing; the later queries and the unload go by that
    // name, not by the path.
    EXPECT_TRUE(m_Manager->LoadExternalStream("bundle/b", Path("b.assets"), 0));
    LogCapture log;
    EXPECT_FALSE(m_Manager->LoadExternalStream("bundle/b", Path("b.assets"), 0));
    // The spelling is that of the message the manager logs and has to match it letter for letter.
    EXPECT_TRUE(log.Contains("Tryng to load a stream which is already loaded."));
    EXPECT_TRUE(m_Manager->IsExternalStreamLoaded("bundle/b"));
    sertest::ConsoleCapture console;
    m_Manager->UnloadUnusedStreams();
    EXPECT_TRUE(m_Manager->IsStreamOpen("bundle/b")) << "external streams are never closed as unused";
    // An explicit unload by name does close the stream that UnloadUnusedStreams left open.
    m_Manager->UnloadStream("bundle/b", true);
    EXPECT_FALSE(m_Manager->IsExternalStreamLoaded("bundle/b"));

    m_Manager->SetPathRemap("Library/x", "/first");
    m_Manager->SetPathRemap("library/X", "/second");
    // A third spelling finds the entry, so keys fold case. The value is still the first one:
    // setting a path again does not replace its remap.
    EXPECT_EQ(m_Manager->RemapPath("LIBRARY/x"), "/first");
    m_Manager->SetPathRemap("library/x", "");
    EXPECT_NE(m_Manager->RemapPath("library/x"), "/first");
}

TEST_F(PersistentManagerTest, FreshFileTakesABlockAndDestroyedObjectsStayGone)
{
    WriteTwoFiles();
    m_Manager->GetRemapper().RaiseIDCounter(100);
    // Counter 100, highest local ID 9: block 102..120, local 7 → 116, local 9 → 120.
    int ids[2] = {0, 0};
    // With no list of local IDs and a count of -1 the whole file is loaded, and ids is filled in
    // the order of its objects, 7 and then 9, so it needs room for all of them. The load works
    // although the result is false.
    EXPECT_FALSE(m_Manager->LoadFileCompletely(Path("b.assets"), nullptr, ids, -1, PersistentManager::kLoadFlagFreshFile, nullptr));
    // IDs go up in steps of two from the start of the block: 102 + 2 * 7 = 116 and 102 + 2 * 9 =
    // 120.
    EXPECT_EQ(ids[0], 116);
    EXPECT_EQ(ids[1], 120);
    // Until this call the objects are only pending; afterwards IDToPointer finds them.
    m_Manager->AwakePendingObjects();
    ASSERT_NE(Object::IDToPointer(116), nullptr);
    ASSERT_NE(Object::IDToPointer(120), nullptr);
    m_Loaded = {116, 120};
    EXPECT_FALSE(Object::IDToPointer(116)->IsPersistent()) << "fresh-file objects are not flagged persistent";

    // A mapped object destroyed with mode 1 is not produced again.
    const int b9 = m_Manager->PathAndLocalIDToInstanceID(Path("b.assets"), 9);
    // The mapped ID of local ID 9 is a different one from the fresh 120, so the same stored object
    // can exist under both.
    EXPECT_GT(b9, 120);
    m_Manager->MakeObjectUnpersistent(b9, 1);
    std::vector<int64_t> localIDs;
    std::vector<ClassIDType> classIDs;
    // Object 9 is still in the file on disk, but the listing leaves it out once its mapped ID has
    // been marked destroyed.
    m_Manager->GetObjectsInFile(Path("b.assets"), localIDs, classIDs);
    EXPECT_EQ(localIDs, std::vector<int64_t>{7});
}

TEST_F(PersistentManagerTest, ResourceImageCompanionsAreReadWholeWhenTheyAreFiles)
{
    WriteTwoFiles();
    const std::string gpu = "gpu bytes";
    // The companions are put in place before GetSerializedFile opens b.assets, because their
    // contents are expected to be there as soon as it returns.
    ASSERT_TRUE(WriteBytesToFile(gpu.data(), gpu.size(), (Path("b.assets") + ".resG").c_str()));
    ASSERT_TRUE(WriteBytesToFile("cpu", 3, (Path("b.assets") + ".res").c_str()));
    ASSERT_TRUE(CreateDirectory((Path("a.assets") + ".resG").c_str())) << "a folder is no companion";

    const SerializedFile* b = m_Manager->GetSerializedFile(Path("b.assets"));
    ASSERT_NE(b, nullptr);
    const ResourceImageInfo& images = b->GetResourceImageInfo();
    ASSERT_NE(images.images[0], nullptr);
    // Built from pointer and size, since the image is raw bytes with no terminating zero. Index 0
    // holds the ".resG" file and index 1 the ".res" file.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(images.images[0]->data), images.images[0]->size), gpu);
    ASSERT_NE(images.images[1], nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(images.images[1]->data), images.images[1]->size), "cpu");
    EXPECT_EQ(images.images[2], nullptr);

    const SerializedFile* a = m_Manager->GetSerializedFile(Path("a.assets"));
    ASSERT_NE(a, nullptr);
    // Null for two different reasons: the ".resG" of a.assets is a folder, and it has no ".res" at
    // all.
    EXPECT_EQ(a->GetResourceImageInfo().images[0], nullptr);
    EXPECT_EQ(a->GetResourceImageInfo().images[1], nullptr);
}

TEST_F(PersistentManagerTest, ReloadFromDiskReadsTheStoredStateAgain)
{
    WriteTwoFiles();
    const int b7 = m_Manager->PathAndLocalIDToInstanceID(Path("b.assets"), 7);
    auto* loaded = static_cast<DataObject*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(b7)));
    ASSERT_NE(loaded, nullptr);
    m_Loaded.push_back(b7);
    // A value that differs from the stored 70, so that the check after the reload can tell a real
    // read from an untouched object.
    loaded->value = 5;
    Events().clear();
    EXPECT_TRUE(m_Manager->ReloadFromDisk(*loaded));
    EXPECT_EQ(loaded->value, 70);
    // A reload fills the existing object and awakes it again with the same mode as a first load.
    EXPECT_EQ(Events(), (std::vector<Event>{{b7, 'A', 3}}));

    LogCapture log;
    auto* made = static_cast<DataObject*>(Object::Produce(49, 0, kMemBaseObject, kCreateObjectDefault));
    m_Owned.push_back(made);
    EXPECT_FALSE(m_Manager->ReloadFromDisk(*made));
    EXPECT_TRUE(log.Contains("Trying to reload asset from disk that is not stored on disk"));

    // The file is gone from disk once its stream is closed.
    sertest::ConsoleCapture console;
    // The order matters: a file removed while still open would stay readable through its handle,
    // and the reload would not fail.
    m_Manager->UnloadUnusedStreams();
    ASSERT_EQ(std::remove(Path("b.assets").c_str()), 0);
    loaded->value = 5;
    EXPECT_FALSE(m_Manager->ReloadFromDisk(*loaded));
    EXPECT_TRUE(log.Contains("Trying to reload asset but can't find object on disk"));
    // A failed reload leaves the object as it was, with the 5 set in memory.
    EXPECT_EQ(loaded->value, 5);
}

TEST_F(PersistentManagerTest, StoredClassIDsByPathAndBuiltinFilesStayOpen)
{
    WriteTwoFiles();
    EXPECT_EQ(m_Manager->GetSerializedClassIDAtPath(Path("b.assets"), 7), 49);
    // An ID the file does not hold and a file that does not exist both give -1.
    EXPECT_EQ(m_Manager->GetSerializedClassIDAtPath(Path("b.assets"), 8), -1);
    EXPECT_EQ(m_Manager->GetSerializedClassIDAtPath(Path("missing.assets"), 1), -1);

    // Built-in resource files carry the keep-loaded mark: unused, they stay open.
    m_Manager->SetPathRemap("library/orvex default resources", Path("b.assets"));
    ASSERT_NE(m_Manager->GetSerializedFile("Library/Orvex Default Resources"), nullptr);
    sertest::ConsoleCapture console;
    // The same file is now open twice, once for each name. One stream closes and one stays, so the
    // keep-loaded mark goes with the name asked for and not with the contents.
    EXPECT_EQ(m_Manager->UnloadUnusedStreams(), 1) << "b.assets under its own path closes";
    EXPECT_TRUE(m_Manager->IsStreamOpen("library/orvex default resources"));
    EXPECT_TRUE(console.Contains("Unloading 1 Unused Serialized files (Serialized files now loaded: 1)\n"));
}

TEST_F(PersistentManagerTest, PendingEntriesKeepWhatTheReadHandedBack)
{
    WriteTwoFiles();
    const int b7 = m_Manager->PathAndLocalIDToInstanceID(Path("b.assets"), 7);
    // Reads the object but does not integrate it, which leaves the pending entry there to be
    // looked at.
    Object* read = m_Manager->LoadObject(b7);
    ASSERT_NE(read, nullptr);
    PersistentManager::PendingEntry entry;
    ASSERT_TRUE(m_Manager->GetPendingEntry(b7, entry));
    EXPECT_EQ(entry.instanceID, b7);
    EXPECT_EQ(entry.object, read);
    EXPECT_TRUE(entry.readDone && entry.readRequested);
    const SerializedFile* file = m_Manager->GetSerializedFile(Path("b.assets"));
    // The pointers are compared, so the entry has to refer to the tree held by the open file and
    // not to an equal copy.
    EXPECT_EQ(entry.readerResult, file->GetTypes().at(49).tree) << "the stored tree of the object's type";
    EXPECT_NE(entry.readerResult, nullptr);
    EXPECT_FALSE(entry.readerFlag) << "the stored layout equals the class's: the plain reader";

    m_Manager->IntegratePendingObjects();
    m_Loaded.push_back(b7);
    // Integration removes the pending entry and registers the very object that LoadObject
    // returned.
    EXPECT_FALSE(m_Manager->GetPendingEntry(b7, entry));
    EXPECT_EQ(Object::IDToPointer(b7), read);
}

TEST_F(PersistentManagerTest, ObjectTableOutOfOrderOrRepeatedOpensAndFindsWhatItCan)
{
    // Local IDs that stand nowhere else in the file, so that the table can be patched.
    const int64_t a = 0x5100000001, b = 0x5100000002, c = 0x5100000003;
    std::vector<uint8_t> bytes;
    {
        KeepPersistentHooks keep;
        SerializedFileWriter writer;
        std::vector<DataObject*> made;
        for (int64_t id : {a, b, c})
        {
            made.push_back(static_cast<DataObject*>(Object::Produce(49, 0, kMemBaseObject, kCreateObjectDefault)));
            writer.AddObject(*made.back(), id);
        }
        bytes = writer.Build();
        for (DataObject* object : made)
            DeleteObject(object);
    }
    // Returns a copy of the built file with some local IDs overwritten in place. Their width is
    // eight bytes before and after, so no offset in the file moves.
    auto patched = [&](std::vector<std::pair<int64_t, int64_t>> replacements) {
        std::vector<uint8_t> out = bytes;
        // All positions are found before anything is written. In the swap of a and c, writing c
        // over a first would make the search for c stop at that new value, and the swap would undo
        // itself.
        std::vector<size_t> at;
        for (const auto& [from, to] : replacements)
        {
            const auto it = std::search(out.begin(), out.end(), reinterpret_cast<const uint8_t*>(&from),
                                        reinterpret_cast<const uint8_t*>(&from) + 8);
            EXPECT_NE(it, out.end());
            at.push_back(size_t(it - out.begin()));
        }
        for (size_t i = 0; i < at.size(); ++i)
            std::memcpy(&out[at[i]], &replacements[i].second, 8);
        return out;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        size_t found; // by the binary search over the table as it stands
    };
    // The counts are those of a lower-bound search over three rows. Descending c, b, a: looking
    // for c, the middle b is smaller and so is a behind it, so the search runs off the end; a and
    // b both end at row 0, which holds c. None is found. With the highest first, only c is still
    // reached. When an ID is repeated, the search stops at its first row, so a, a, c gives two
    // objects and a, a, a gives one.
    const Case cases[] = {{"descending", patched({{a, c}, {c, a}}), 0},
                          {"highest first", patched({{a, 0x5200000000}}), 1},
                          {"repeated", patched({{b, a}}), 2},
                          {"all the same", patched({{b, a}, {c, a}}), 1}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Named after the case, so that each case has a file of its own and no stream or ID
        // mapping of an earlier one is met again.
        const std::string path = Path(test.name);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(test.file.data(), 1, test.file.size(), f);
        std::fclose(f);

        std::vector<int64_t> listed;
        std::vector<ClassIDType> classIDs;
        m_Manager->GetObjectsInFile(path, listed, classIDs);
        EXPECT_EQ(m_Manager->GetLoadError(path), "");
        EXPECT_EQ(listed.size(), test.found);
        // One slot for each listed object; in the descending case there are none, and the load
        // below gets a count of 0.
        std::vector<int> ids(listed.size());
        EXPECT_FALSE(m_Manager->LoadFileCompletely(path, listed.data(), ids.data(), int(listed.size()),
                                                   PersistentManager::kLoadFlagFreshFile, nullptr));
        // A second load, now without the fresh-file flag: the same objects come in again under
        // their mapped IDs. Both sets are then awoken by one call.
        EXPECT_FALSE(m_Manager->LoadFileCompletely(path, nullptr, nullptr, -1, 0, nullptr));
        m_Manager->AwakePendingObjects();
        // Every listed object loads, once; what the lookup misses is simply not there.
        std::sort(listed.begin(), listed.end());
        // In the sorted list equal IDs would stand side by side, so finding no such pair means
        // that no object was listed twice.
        EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
        for (size_t i = 0; i < ids.size(); ++i)
        {
            ASSERT_NE(Object::IDToPointer(ids[i]), nullptr) << i;
            m_Loaded.push_back(ids[i]);
        }
        for (int64_t id : listed)
        {
            // This gives the mapped ID, which the second load filled; the fresh IDs were checked
            // in the loop above.
            const int instanceID = m_Manager->PathAndLocalIDToInstanceID(path, id);
            EXPECT_NE(Object::IDToPointer(instanceID), nullptr) << id;
            m_Loaded.push_back(instanceID);
        }
    }
}

// The loading thread's lookup: what is loaded, what is pending integration, else an object
// produced for a stored ID and read later; nothing for an ID of no file, and never a second
// object for one ID.
TEST_F(PersistentManagerTest, OrProducePendingObjectOnTheLoadingThread)
{
    WriteTwoFiles();
    const int a1 = m_Manager->PathAndLocalIDToInstanceID(Path("a.assets"), 1);
    const int b7 = m_Manager->PathAndLocalIDToInstanceID(Path("b.assets"), 7);
    const int b9 = m_Manager->PathAndLocalIDToInstanceID(Path("b.assets"), 9);
    // The three IDs are brought into three states: a1 is loaded and integrated here, b7 will be
    // read but left pending, and b9 has nothing but its ID.
    Object* loaded = PPtr<Object>::FromInstanceID(a1);
    ASSERT_NE(loaded, nullptr);
    m_Loaded.push_back(a1);
    // Needed although a1 refers to b7, because loading a1 does not follow its reference.
    Object* pending = m_Manager->LoadObject(b7);
    ASSERT_NE(pending, nullptr);
    Object* found[5] = {};
    std::thread loading([&] {
        found[0] = m_Manager->GetOrProducePendingObject(a1);
        found[1] = m_Manager->GetOrProducePendingObject(b7);
        found[2] = m_Manager->GetOrProducePendingObject(b9);
        // Asked for twice on purpose: the second call has to come upon the object that the first
        // one produced.
        found[3] = m_Manager->GetOrProducePendingObject(b9);
        found[4] = m_Manager->GetOrProducePendingObject(0x7FFFFF00);
    });
    // The results are read only after the join, so found needs no lock.
    loading.join();
    EXPECT_EQ(found[0], loaded);
    EXPECT_EQ(found[1], pending);
    ASSERT_NE(found[2], nullptr);
    EXPECT_EQ(found[3], found[2]) << "one object per ID";
    EXPECT_EQ(found[4], nullptr);
    // b7 and b9. a1 was integrated before, the repeated question for b9 added nothing, and the
    // unknown ID left no entry behind.
    EXPECT_EQ(m_Manager->GetPendingCount(), 2u);
    m_Manager->IntegratePendingObjects();
    m_Loaded.push_back(b7);
    m_Loaded.push_back(b9);
}
