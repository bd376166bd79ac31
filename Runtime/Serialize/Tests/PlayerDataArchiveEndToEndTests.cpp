// The player's data road from start to end: serialized files packed into "data.orvex3d" by
// our archive writer, the archive mounted the way start-up mounts it, and objects loaded on
// dereference through the persistent manager, across two files inside the archive.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PPtrRemapper.h"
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
class StoredAsset : public Object
{
public:
    typedef Object Super;
    static constexpr ClassIDType kClassIDStatic = 49;
    static constexpr bool kIsAbstractStatic = false;
    static const char* GetClassStringStatic() { return "TextAsset"; }
    StoredAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ClassIDType GetClassID() const override { return 49; }
    void AwakeAfterLoad(int mode) override { Events().push_back({GetInstanceID(), 'A', mode}); }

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

// Small blocks, so that each file spans several of them and the second file starts inside
// a block the first one ends in.
constexpr uint32_t kChunkSize = 96;

class PlayerDataArchiveTest : public FreshRegistryTest
{
protected:
    void SetUp() override
    {
        FreshRegistryTest::SetUp();
        // The player-data archive stays mounted as long as the root lives: this test needs
        // a root of its own.
        if (FileSystemExists())
            GTEST_SKIP() << "a file-system root is already alive";
        // Names the archive handler, so that its opener registration is linked in.
        SetPlayerDataArchiveOpener(OpenPlayerDataArchive);
        RegisterClass_Object();
        Object::RegisterClass(49, 0, "TextAsset", int(sizeof(StoredAsset)), &ProduceObjectOfClass<StoredAsset>, false);
        Object::BuildDerivationTable();
        char folder[] = "/tmp/orvex_pda_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_DataFolder = folder;
        CreateFileSystem();
        m_OwnsFileSystem = true;
        m_PreviousDirectory = GetFileSystem().SetCurrentDirectory(m_DataFolder.c_str()).c_str();
        CreateAsyncReadManager();
        m_Manager = CreatePathNamePersistentManager(0, 2);
    }
    void TearDown() override
    {
        // Loaded objects first (deleting them asks the manager), then the manager, which
        // closes its files, then the read thread's cached files, and only then the root
        // with the archive handler under them.
        for (int id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DeleteObject(object);
        if (m_OwnsFileSystem)
        {
            DeletePersistentManager();
            DestroyAsyncReadManager();
            GetFileSystem().SetCurrentDirectory(m_PreviousDirectory.c_str());
            DestroyFileSystem();
        }
        if (!m_DataFolder.empty())
            (void)std::system(("rm -rf " + m_DataFolder).c_str());
        FreshRegistryTest::TearDown();
    }

    std::string Path(const char* name) const { return m_DataFolder + "/" + name; }

    StoredAsset* MakeAsset(int value)
    {
        auto* asset = static_cast<StoredAsset*>(Object::Produce(49, 0, kMemBaseObject, kCreateObjectDefault));
        asset->value = value;
        return asset;
    }

    /// a.assets: object 1 (value 10) refers to object 7 of "b.assets", named relative to the
    /// data folder as the player's own files name each other; b.assets: objects 7 (70) and
    /// 9 (90). Both go into "data.orvex3d" only. A loose b.assets with other values lies
    /// beside the archive: files inside the archive must win.
    void WriteDataFolder()
    {
        KeepPersistentHooks keep;
        StoredAsset* b7 = MakeAsset(70);
        StoredAsset* b9 = MakeAsset(90);
        StoredAsset* a1 = MakeAsset(10);
        a1->reference = PPtr<Object>(b7);
        std::vector<uint8_t> b, a;
        {
            SerializedFileWriter writer;
            writer.AddObject(*b7, 7);
            writer.AddObject(*b9, 9);
            b = writer.Build();
        }
        {
            SerializedFileWriter writer;
            writer.AddExternal("b.assets");
            writer.MapInstanceID(b7->GetInstanceID(), 1, 7);
            writer.AddObject(*a1, 1);
            a = writer.Build();
        }
        b7->value = -70;
        b9->value = -90;
        {
            SerializedFileWriter writer;
            writer.AddObject(*b7, 7);
            writer.AddObject(*b9, 9);
            ASSERT_TRUE(writer.WriteFile(Path("b.assets").c_str()));
        }
        DeleteObject(a1);
        DeleteObject(b7);
        DeleteObject(b9);

        ASSERT_GT(a.size(), 2 * kChunkSize);
        ArchiveStorageWriter archive;
        ASSERT_TRUE(archive.Begin(Path("data.orvex3d").c_str(), true, false));
        ASSERT_TRUE(archive.BeginBlock(kCompressionLz4, ArchiveStorageWriter::kDefaultLevel, kChunkSize));
        ASSERT_TRUE(archive.Write(a.data(), a.size()));
        ASSERT_TRUE(archive.Write(b.data(), b.size()));
        ASSERT_TRUE(archive.AddNode("a.assets", GetLegacyNodeFlags("a.assets"), 0, a.size()));
        ASSERT_TRUE(archive.AddNode("b.assets", GetLegacyNodeFlags("b.assets"), a.size(), b.size()));
        ASSERT_TRUE(archive.Finalize(nullptr));
    }

    bool m_OwnsFileSystem = false;
    std::string m_DataFolder;
    std::string m_PreviousDirectory;
    PathNamePersistentManager* m_Manager = nullptr;
    std::vector<int> m_Loaded;
};
} // namespace

TEST_F(PlayerDataArchiveTest, DereferenceLoadsAcrossFilesInsideTheMountedArchive)
{
    WriteDataFolder();
    ASSERT_EQ(access(Path("a.assets").c_str(), F_OK), -1) << "a.assets exists only inside the archive";

    MountPlayerDataArchive(m_DataFolder.c_str(), Path("data.orvex3d").c_str());
    ASSERT_TRUE(GetFileSystem().HasPlayerDataArchive());
    EXPECT_TRUE(FileEntryData(Path("a.assets").c_str()).Exists());

    const int a1 = m_Manager->PathAndLocalIDToInstanceID(Path("a.assets"), 1);
    ASSERT_GT(a1, 0);
    Events().clear();
    StoredAsset* first = static_cast<StoredAsset*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(a1)));
    ASSERT_NE(first, nullptr) << "a.assets did not load from the archive";
    m_Loaded.push_back(a1);
    EXPECT_EQ(first->value, 10);
    EXPECT_TRUE(first->IsPersistent());

    const int b7 = first->reference.GetInstanceID();
    ASSERT_GT(b7, 0);
    SerializedObjectIdentifier identifier;
    ASSERT_TRUE(m_Manager->InstanceIDToSerializedObjectIdentifier(b7, identifier));
    EXPECT_EQ(identifier.localIdentifierInFile, 7);
    EXPECT_EQ(m_Manager->FileIndexToPath(identifier.serializedFileIndex), "b.assets");
    StoredAsset* second = static_cast<StoredAsset*>(static_cast<Object*>(first->reference));
    ASSERT_NE(second, nullptr) << "the referenced object in b.assets did not load";
    m_Loaded.push_back(b7);
    EXPECT_EQ(second->value, 70) << "read from the loose b.assets instead of the archive's";
    EXPECT_EQ(second->reference.GetInstanceID(), 0);
    EXPECT_EQ(Events(), (std::vector<Event>{{a1, 'A', 3}, {b7, 'A', 3}}));

    // The other object of the second file comes from the same archive node on demand.
    const int b9 = m_Manager->PathAndLocalIDToInstanceID("b.assets", 9);
    StoredAsset* third = static_cast<StoredAsset*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(b9)));
    ASSERT_NE(third, nullptr);
    m_Loaded.push_back(b9);
    EXPECT_EQ(third->value, 90);
    EXPECT_EQ(m_Manager->GetPendingCount(), 0u);

    EXPECT_EQ(m_Manager->GetOpenStreamCount(), 2);
    m_Manager->UnloadUnusedStreams();
    EXPECT_EQ(m_Manager->GetOpenStreamCount(), 0);
}

TEST_F(PlayerDataArchiveTest, WithoutAnArchiveThePlayerRunsFromLooseFiles)
{
    WriteDataFolder();
    (void)std::remove(Path("data.orvex3d").c_str());
    MountPlayerDataArchive(m_DataFolder.c_str(), Path("data.orvex3d").c_str());
    EXPECT_FALSE(GetFileSystem().HasPlayerDataArchive());

    const int b7 = m_Manager->PathAndLocalIDToInstanceID("b.assets", 7);
    StoredAsset* loose = static_cast<StoredAsset*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(b7)));
    ASSERT_NE(loose, nullptr);
    m_Loaded.push_back(b7);
    EXPECT_EQ(loose->value, -70);
    const int a1 = m_Manager->PathAndLocalIDToInstanceID(Path("a.assets"), 1);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>::FromInstanceID(a1)), nullptr);
    m_Manager->UnloadUnusedStreams();
}
