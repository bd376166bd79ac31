/*
 * Checks how asset bundles find, read, write and unload their content. Lookup tests fill a bundle
 * in memory with AddEntry and query it by name and class; read tests compare the serialized bytes
 * with hand-built ones, or feed in older layouts and broken preload ranges. The unload test takes
 * the whole route: MountBundle writes a bundle into an archive, mounts it and loads it back, then
 * UnloadAssetBundle has to undo all of that. Bundles are registered in a manager shared by the
 * process, so a test that registers one also checks that it is gone again.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Resources/AssetBundles/AssetBundleManager.h"
#include "Runtime/Resources/Tests/AssetBundleStoredLayouts.h"
#include "Runtime/Resources/Tests/AssetBundleTestSupport.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/Tests/ObjectStreamTestSupport.h"
#include "Runtime/Testing/TransferTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace bundletest;
using namespace loadtest;

namespace
{
// The pair is a start slot and a length in the bundle's preload table: Info(1, 1, x) covers slot 1
// alone, and Info(0, 0, x) has no preload set.
AssetInfo Info(int32_t index, int32_t size, Object* asset)
{
    AssetInfo info;
    info.preloadIndex = index;
    info.preloadSize = size;
    info.asset = asset;
    return info;
}

std::vector<std::string> Keys(AssetBundle::Range range)
{
    std::vector<std::string> keys;
    for (auto it = range.first; it != range.second; ++it)
        keys.emplace_back(it->first.c_str());
    return keys;
}

/// The plain stream form, written by hand in either byte order.
struct StreamBytes
{
    bool big;
    std::vector<uint8_t> bytes;

    // Takes the bytes as the host holds them and reverses them for big, which gives the right
    // order on a little-endian host: the int32 2 becomes 02 00 00 00 plain and 00 00 00 02
    // swapped.
    template <class T> void Put(T value)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes.push_back(raw[big ? sizeof(T) - 1 - i : i]);
    }
    // Pads the whole stream, not the last field, to a multiple of four. At the start of a stream
    // "rockbundle" takes 4 bytes of length and 10 of text, so two zeros follow to reach 16.
    void Align()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    void String(const std::string& text)
    {
        Put<int32_t>(int32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        Align();
    }
    void Reference(int instanceID)
    {
        Put<int32_t>(instanceID); // in memory: the instance ID, no path ID
        Put<int64_t>(0);
    }
    // Twenty bytes in all: two 4-byte range numbers and a 12-byte reference.
    void Entry(int32_t index, int32_t size, int instanceID)
    {
        Put(index);
        Put(size);
        Reference(instanceID);
    }
};

class AssetBundleTest : public AssetBundleWorldTest
{
protected:
    /// Writes the bundle (local ID 1) with the objects after it into one serialized file,
    /// packs it as the archive node and opens it under "archive:/" as a load hands it over.
    AssetBundle* MountBundle(AssetBundle& bundle, const std::vector<Object*>& objects, const char* node,
                             const std::string& temporaryFolder)
    {
        {
            // The inner block ends the writer and the hook guard before the originals are deleted
            // below.
            persisttest::KeepPersistentHooks keep;
            SerializedFileWriter writer;
            // All IDs are mapped before the first object is added, because the bundle is written
            // first and already refers to the others. Local ID 1 belongs to the bundle, so
            // objects[0] becomes 2 and objects[1] becomes 3.
            for (size_t i = 0; i < objects.size(); ++i)
                writer.MapInstanceID(objects[i]->GetInstanceID(), 0, int64_t(i) + 2);
            writer.AddObject(bundle, 1);
            for (size_t i = 0; i < objects.size(); ++i)
                writer.AddObject(*objects[i], int64_t(i) + 2);
            WriteBundleArchive(Path("bundle.archive"), {{node, writer.Build()}}, true);
        }
        // With the originals gone, whatever a test finds later must have come out of the file.
        DeleteObject(&bundle);
        for (Object* object : objects)
            DeleteObject(object);
        auto* archive = ORVEX_NEW(ArchiveStorageReader, kMemFile)();
        EXPECT_EQ(archive->Open(Path("bundle.archive").c_str()), kArchiveReadOk);
        // The prefix is set before the archive joins the file system, so that its node can be
        // found under the path built below. For "CAB-rocks" the folder is "CAB-rocks/" and the
        // path starts with "archive:/CAB-rocks/".
        archive->SetMountPrefix(GetArchiveNodeFolder(node));
        EXPECT_TRUE(GetAssetBundleFileSystem()->AddArchive(archive));
        m_FilePath = std::string(JoinPath(GetArchiveNodePrefix(node), node).c_str());
        EXPECT_TRUE(m_Manager->LoadExternalStream(m_FilePath, m_FilePath, 256));
        // Resolving the reference loads the object from the stream. The cast to AssetBundle is
        // unchecked and relies on the bundle having been written at local ID 1.
        auto* loaded = static_cast<AssetBundle*>(static_cast<Object*>(
            PPtr<Object>::FromInstanceID(m_Manager->PathAndLocalIDToInstanceID(m_FilePath, 1))));
        EXPECT_NE(loaded, nullptr);
        if (!loaded)
            return nullptr;
        // The archive and the temporary folder are not part of the stored bundle. They are set by
        // hand here because UnloadAssetBundle works from them when it removes the archive and
        // deletes the folder.
        loaded->m_ArchiveStorage = archive;
        loaded->m_TemporaryFolder = temporaryFolder.c_str();
        GetAssetBundleManager().RegisterAssetBundle(*loaded);
        return loaded;
    }

    std::string m_FilePath;
};
} // namespace

// ---- lookups ----

TEST_F(AssetBundleTest, PathLookupLowersTheNameAndMatchesFileNamesInKeyOrder)
{
    AssetBundle* bundle = MakeBundle("rocks");
    auto* material = Make<TestMaterial>("rock material");
    GameObject& prefab = CreateGameObject("Rock", "Transform", nullptr);
    bundle->AddEntry("assets/b/rock.mat", Info(0, 0, material));
    bundle->AddEntry("assets/a/rock.prefab", Info(0, 0, &prefab));

    // A bare name matches a key's file name, with or without its extension, while a name with a
    // folder has to match the full key, so "models/Rock.prefab" finds nothing although a
    // rock.prefab exists. Backslashes count as slashes. "Rock" fits both keys and yields only the
    // one under a/, which sorts before b/ even though it was added second.
    const struct
    {
        const char* name;
        std::vector<std::string> keys;
    } cases[] = {
        {"Rock", {"assets/a/rock.prefab"}},
        {"rock.mat", {"assets/b/rock.mat"}},
        {"ROCK.MAT", {"assets/b/rock.mat"}},
        {"Assets\\A\\Rock.prefab", {"assets/a/rock.prefab"}},
        {"models/Rock.prefab", {}},
        {"rock.png", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Keys(bundle->GetPathRange(c.name)), c.keys) << c.name;

    // The name is settled before the class is looked at. "Rock" leads to the prefab's key, so
    // asking for a Material gives null instead of going on to rock.mat.
    EXPECT_EQ(bundle->LoadAsset("Rock", EngineClass("GameObject")), &prefab);
    EXPECT_EQ(bundle->LoadAsset("Rock", EngineClass("Material")), nullptr)
        << "the first match decides the key";
    EXPECT_EQ(bundle->LoadAsset("ROCK.MAT", EngineClass("Object")), material);
}

TEST_F(AssetBundleTest, EqualKeysKeepTheirOrderAndTheClassPicksAmongThem)
{
    AssetBundle* bundle = MakeBundle();
    auto* texture = Make<TestTexture>("icon texture");
    auto* material = Make<TestMaterial>("icon material");
    auto* other = Make<TestTexture>("zeta");
    bundle->AddEntry("assets/ui/icon.png", Info(0, 0, texture));
    bundle->AddEntry("assets/z/zeta.png", Info(0, 0, other));
    // Same key as the first entry, added after another key. It must land between the two, behind
    // the texture and ahead of zeta, so equal keys keep the order in which they were added.
    bundle->AddEntry("assets/ui/icon.png", Info(0, 0, material));

    std::vector<Object*> found;
    bundle->LoadAssetWithSubAssets("icon", EngineClass("Object"), found);
    EXPECT_EQ(Names(found), (std::vector<std::string>{"icon texture", "icon material"}));
    // Among entries with an equal key the class does decide: Material passes over the texture,
    // Object takes the first entry, and GameObject fits neither and gives null.
    EXPECT_EQ(bundle->LoadAsset("icon", EngineClass("Material")), material);
    EXPECT_EQ(bundle->LoadAsset("icon", EngineClass("Object")), texture);
    EXPECT_EQ(bundle->LoadAsset("icon", EngineClass("GameObject")), nullptr);

    found.clear();
    // An empty name stands for the whole container here, whereas GetPathRange gives an empty range
    // for it.
    bundle->LoadAssetWithSubAssets("", EngineClass("Object"), found);
    EXPECT_EQ(Names(found), (std::vector<std::string>{"icon texture", "icon material", "zeta"}))
        << "container order";
    found.clear();
    bundle->LoadAssetWithSubAssets("nothing", EngineClass("Object"), found);
    EXPECT_TRUE(found.empty());
}

TEST_F(AssetBundleTest, AMatchLoadsItsPreloadSetAndAMismatchOnlyItsScripts)
{
    AssetBundle* bundle = MakeBundle();
    auto* material = Make<TestMaterial>("m");
    auto* texture = Make<TestTexture>("t");
    bundle->m_PreloadTable.push_back(PPtr<Object>(texture));
    bundle->m_PreloadTable.push_back(PPtr<Object>(material));
    // The range covers both table slots, so the asset's own ID is part of its preload set, and the
    // IDs come out in table order with the texture first.
    bundle->AddEntry("assets/m.mat", Info(0, 2, material));

    dynamic_array<int> preloads(kMemTempAlloc);
    EXPECT_TRUE(bundle->AppendPreloadEntriesOfAsset(material->GetInstanceID(), preloads));
    EXPECT_EQ(std::vector<int>(preloads.begin(), preloads.end()),
              (std::vector<int>{texture->GetInstanceID(), material->GetInstanceID()}));
    // The texture sits in the preload table but is not the asset of an entry, so it has no set of
    // its own and the call reports false.
    EXPECT_FALSE(bundle->AppendPreloadEntriesOfAsset(texture->GetInstanceID(), preloads));
    EXPECT_EQ(bundle->LoadAsset("m", EngineClass("Material")), material);
}

// ---- reads ----

TEST_F(AssetBundleTest, StreamFormIsTheVersion3LayoutInBothByteOrders)
{
    AssetBundle* bundle = MakeBundle("rockbundle");
    auto* material = Make<TestMaterial>("rock");
    auto* script = Make<TestScript>("RockScript");
    bundle->m_PreloadTable.push_back(PPtr<Object>(script));
    bundle->m_PreloadTable.push_back(PPtr<Object>(material));
    bundle->AddEntry("assets/models/rock.prefab", Info(0, 2, material));
    bundle->AddEntry("assets/models/rock.mat", Info(1, 1, material));
    bundle->m_MainAsset = Info(0, 0, nullptr);
    bundle->m_Dependencies.resize(2);
    bundle->m_Dependencies[0].Assign("shared", kMemString);
    bundle->m_Dependencies[1].Assign("scripts", kMemString);

    // One description serves both byte orders, since only numbers are reversed and text keeps its
    // order. The fields must follow the order in which the class transfers them; a change to the
    // stored layout has to be repeated here.
    auto golden = [&](bool big)
    {
        StreamBytes s{big, {}};
        s.String("rockbundle");
        s.Put<int32_t>(2);
        s.Reference(script->GetInstanceID());
        s.Reference(material->GetInstanceID());
        s.Put<int32_t>(2);
        s.String("assets/models/rock.mat"); // byte order of the keys
        s.Entry(1, 1, material->GetInstanceID());
        s.String("assets/models/rock.prefab");
        s.Entry(0, 2, material->GetInstanceID());
        // The main asset has the same form as a container value, without a key: an empty range and
        // a null reference.
        s.Entry(0, 0, 0);
        // This is the compatibility mark, which the reads below must return as 1.
        s.Put<uint32_t>(1);
        s.String("rockbundle");
        s.Put<int32_t>(2);
        s.String("shared");
        s.String("scripts");
        // The last field is a single byte, zero for this bundle, and the padding brings the stream
        // back to a multiple of four.
        s.bytes.push_back(0);
        s.Align();
        return s.bytes;
    };
    const dynamic_array<uint8_t> written = sertest::WriteObject(*bundle, 0);
    const std::vector<uint8_t> little = golden(false);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), little);

    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "swapped" : "plain");
        const std::vector<uint8_t> bytes = golden(big);
        AssetBundle* read = Make<AssetBundle>();
        // Starts from a value the stream does not hold, so the 1 expected below can only have come
        // from the read.
        read->m_RuntimeCompatibility = 7;
        ASSERT_TRUE(
            big ? sertest::ReadObject<SwappingStreamedBinaryReader>(*read, bytes.data(), bytes.size(), 0)
                : sertest::ReadObject<StreamedBinaryReader>(*read, bytes.data(), bytes.size(), 0));
        EXPECT_EQ(read->m_RuntimeCompatibility, 1u);
        EXPECT_STREQ(read->GetName(), "rockbundle");
        EXPECT_STREQ(read->m_AssetBundleName.c_str(), "rockbundle");
        ASSERT_EQ(read->m_Dependencies.size(), 2u);
        EXPECT_STREQ(read->m_Dependencies[1].c_str(), "scripts");
        EXPECT_EQ(Keys(read->GetAllRange()),
                  (std::vector<std::string>{"assets/models/rock.mat", "assets/models/rock.prefab"}));
        // Written back in the host's order, both reads must give the little-endian bytes, which
        // also covers the fields not compared one by one above.
        const dynamic_array<uint8_t> again = sertest::WriteObject(*read, 0);
        EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), little);
    }

    // The tree-driven reader over the class's own tree, and the remapper's order.
    const TypeTree tree = transfertest::TreeOf(*bundle, "AssetBundle");
    AssetBundle* safe = Make<AssetBundle>();
    // Here the fields are found through the type tree instead of their fixed order; writing the
    // result again shows that none was lost on the way.
    ASSERT_TRUE(sertest::ReadObjectWithTree(*safe, tree, written, 0));
    const dynamic_array<uint8_t> safeBytes = sertest::WriteObject(*safe, 0);
    EXPECT_EQ(std::vector<uint8_t>(safeBytes.begin(), safeBytes.end()), little);
}

TEST_F(AssetBundleTest, RemapperVisitsPreloadTableThenContainerThenMainAsset)
{
    AssetBundle* bundle = MakeBundle();
    auto* a = Make<TestTexture>("a");
    auto* b = Make<TestTexture>("b");
    auto* c = Make<TestTexture>("c");
    bundle->m_PreloadTable.push_back(PPtr<Object>(a));
    // Added as z then y, but visited in key order, so c is seen before b. The expected sequence is
    // a, c, b, a: the texture a is reported twice because the main asset refers to it again.
    bundle->AddEntry("z", Info(0, 1, b));
    bundle->AddEntry("y", Info(0, 1, c));
    bundle->m_MainAsset = Info(0, 0, a);

    struct Recorder : GenerateIDFunctor
    {
        // Records each ID and returns it raised by 1000, so a reference that was visited but not
        // written back would still show its old value in the checks below.
        std::vector<int> seen;
        int32_t MapInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id + 1000;
        }
    } recorder;
    // The functor has to be in place before the bundle is serialized through the remapper, as it
    // supplies the new IDs.
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&recorder);
    bundle->SerializeWith(remapper);
    EXPECT_EQ(recorder.seen, (std::vector<int>{a->GetInstanceID(), c->GetInstanceID(), b->GetInstanceID(),
                                               a->GetInstanceID()}));
    EXPECT_EQ(bundle->GetPathRange("y").first->second.asset.GetInstanceID(), c->GetInstanceID() + 1000);
    EXPECT_EQ(bundle->m_MainAsset.asset.GetInstanceID(), a->GetInstanceID() + 1000);
}

TEST_F(AssetBundleTest, OlderVersionsLeaveCompatibilityZero)
{
    auto* rock = Make<TestTexture>("rock");
    auto* main = Make<TestTexture>("main");
    {
        StoredVersion1 stored;
        stored.name = "old";
        stored.container.entries = {{"assets/rock.png", PPtr<Object>(rock)},
                                    {"assets/main.png", PPtr<Object>(main)}};
        stored.mainAsset = main;
        AssetBundle* read = Make<AssetBundle>();
        // Version 1 does not store this name. Giving it a value first shows that the read leaves
        // the field alone instead of clearing it.
        read->m_AssetBundleName.Assign("kept", kMemString);
        const transfertest::Bytes raw = transfertest::Write(stored);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(raw.data(), raw.data() + raw.size());
        // The tree is built from the old layout but carries the class name "AssetBundle", so the
        // reader matches the stored fields by name against today's class and sees the old version
        // number.
        ASSERT_TRUE(
            sertest::ReadObjectWithTree(*read, transfertest::TreeOf(stored, "AssetBundle"), bytes, 0));
        EXPECT_EQ(read->m_RuntimeCompatibility, 0u);
        EXPECT_STREQ(read->GetName(), "old");
        EXPECT_STREQ(read->m_AssetBundleName.c_str(), "kept")
            << "nothing but the container and main asset is read";
        ASSERT_EQ(read->GetContainer().size(), 2u);
        // The old container stored bare references, so each one has to turn into an entry with the
        // empty range 0, 0.
        for (const auto& entry : read->GetContainer())
        {
            EXPECT_EQ(entry.second.preloadIndex, 0);
            EXPECT_EQ(entry.second.preloadSize, 0);
        }
        EXPECT_EQ(read->GetPathRange("rock").first->second.asset.GetInstanceID(), rock->GetInstanceID());
        EXPECT_EQ(read->m_MainAsset.asset.GetInstanceID(), main->GetInstanceID());
    }
    {
        StoredVersion2 stored;
        // The other fields keep the defaults of StoredVersion2, which is where the "second"
        // expected below comes from.
        stored.container.entries = {{"assets/rock.png", Info(0, 0, rock)}};
        AssetBundle* read = Make<AssetBundle>();
        const transfertest::Bytes raw = transfertest::Write(stored);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(raw.data(), raw.data() + raw.size());
        ASSERT_TRUE(
            sertest::ReadObjectWithTree(*read, transfertest::TreeOf(stored, "AssetBundle"), bytes, 0));
        EXPECT_EQ(read->m_RuntimeCompatibility, 0u);
        EXPECT_STREQ(read->m_AssetBundleName.c_str(), "second");
        EXPECT_EQ(read->GetContainer().size(), 1u);
    }
}

TEST_F(AssetBundleTest, PreloadRangesOutsideTheTableAreMarkedLoggedOnceAndNeverRead)
{
    AssetBundle* bundle = MakeBundle("broken");
    auto* material = Make<TestMaterial>("m");
    // Six slots, so a valid range has a start and size of at least zero and ends at 6 or before.
    for (int i = 0; i < 6; ++i)
        bundle->m_PreloadTable.push_back(PPtr<Object>(material));
    // One bad case each: a negative start, an end past the table (5 + 3 = 8), an end that
    // overflows 32 bits (2 + 0x7FFFFFFF) and a negative size. The ok entry ends exactly at 6 and
    // has to pass, so a check with the wrong comparison would fail here.
    bundle->AddEntry("assets/a.mat", Info(-1, 2, material));
    bundle->AddEntry("assets/b.mat", Info(5, 3, material));
    bundle->AddEntry("assets/c.mat", Info(2, 0x7FFFFFFF, material));
    bundle->AddEntry("assets/d.mat", Info(4, -1, material));
    bundle->AddEntry("assets/ok.mat", Info(4, 2, material));
    const dynamic_array<uint8_t> bytes = sertest::WriteObject(*bundle, 0);

    AssetBundle* read = Make<AssetBundle>();
    {
        LogCapture log;
        ASSERT_TRUE(sertest::ReadObject<StreamedBinaryReader>(*read, bytes.data(), bytes.size(), 0));
        // Four entries are broken but a bundle reports only the first in key order, which is
        // a.mat.
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Get()[0],
                  "AssetBundle 'broken' has an invalid preload range for 'assets/a.mat'; its preload "
                  "set is ignored");
    }
    // A second capture, opened after the read, shows that the lookups and loads below add no
    // further messages.
    LogCapture log;
    for (const char* name : {"a", "b", "c", "d"})
    {
        EXPECT_TRUE(read->GetPathRange(name).first->second.invalidPreload) << name;
        EXPECT_EQ(read->LoadAsset(name, EngineClass("Material")), material)
            << "the asset still loads: " << name;
    }
    EXPECT_FALSE(read->GetPathRange("ok").first->second.invalidPreload);
    dynamic_array<int> preloads(kMemTempAlloc);
    // All five entries share this material, so the search must pass over the four marked ones and
    // take slots 4 and 5 from the ok entry.
    EXPECT_TRUE(read->AppendPreloadEntriesOfAsset(material->GetInstanceID(), preloads));
    EXPECT_EQ(preloads.size(), 2u) << "only the valid entry's set";
    EXPECT_EQ(log.Count(), 0u);
}

// ---- the archive's folder ----

TEST(AssetBundleArchiveFolder, PrefixesByTheFirstNodeName)
{
    // Known prefixes are matched with their case, and the folder is the node's last path component
    // up to its first dot: "BuildPlayer-level1.sharedAssets" gives "BuildPlayer-level1/", and
    // "BuildPlayer-a/b.c" gives just "b/". Other names get no folder, which leaves the bare
    // "archive:/" as prefix.
    const struct
    {
        const char* node;
        const char* folder;
    } cases[] = {
        {"CAB-rockbundle", "CAB-rockbundle/"},
        {"CustomAssetBundle-1", "CustomAssetBundle-1/"},
        {"BuildPlayer-level1.sharedAssets", "BuildPlayer-level1/"},
        {"BuildPlayer-a/b.c", "b/"},
        {"cab-lower", ""},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(GetArchiveNodeFolder(c.node).c_str(), c.folder) << c.node;
        EXPECT_EQ(std::string(GetArchiveNodePrefix(c.node).c_str()), std::string("archive:/") + c.folder)
            << c.node;
    }
}

// ---- unloading ----

TEST_F(AssetBundleTest, UnloadWithoutAnArchiveOnlyUnregisters)
{
    AssetBundle* bundle = MakeBundle("plain");
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    ASSERT_EQ(GetAssetBundleManager().FindAssetBundle("plain"), bundle);
    LogCapture log;
    // This bundle never had an archive attached, so there is nothing to close. Even with unloadAll
    // set the call logs a message, takes the bundle out of the manager and leaves the object
    // alive.
    UnloadAssetBundle(*bundle, true);
    EXPECT_TRUE(log.Contains("Resource file has already been unloaded."));
    EXPECT_EQ(GetAssetBundleManager().FindAssetBundle("plain"), nullptr);
    EXPECT_EQ(Object::IDToPointer(bundle->GetInstanceID()), bundle) << "stays alive";
}

TEST_F(AssetBundleTest, DestroyingABundleDirectlyIsRefused)
{
    AssetBundle* bundle = MakeBundle("kept");
    LogCapture log;
    // A bundle goes away through UnloadAssetBundle; the general destroy call has to log and leave
    // the object in place.
    DestroyObjectImmediate(bundle);
    EXPECT_TRUE(log.Contains("Destroying AssetBundle directly is not permitted."));
    EXPECT_EQ(Object::IDToPointer(bundle->GetInstanceID()), bundle);
}

TEST_F(AssetBundleTest, UnloadClosesTheFilesRemovesTheArchiveAndDeletesTheFolder)
{
    // Both passes use the same folder, node and bundle names, so leftovers of the first would
    // disturb the second. The mkdir below, for one, fails if the folder still exists.
    for (bool unloadAll : {false, true})
    {
        SCOPED_TRACE(unloadAll ? "unload all" : "keep objects");
        AssetBundle* stored = MakeBundle("rocks");
        auto* material = Make<TestMaterial>("rock");
        stored->AddEntry("assets/rock.mat", Info(0, 0, material));
        const std::string folder = Path("unpacked");
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        // The temporary stream closes at the end of the statement, so the file is complete. It
        // also makes the folder non-empty, and a plain rmdir would not remove it.
        std::ofstream(folder + "/__data") << "x";

        AssetBundle* bundle = MountBundle(*stored, {material}, "CAB-rocks", folder);
        ASSERT_NE(bundle, nullptr);
        Object* loaded = bundle->LoadAsset("rock", EngineClass("Material"));
        ASSERT_NE(loaded, nullptr);
        // The IDs are taken now because the pointers may dangle after the unload; IDToPointer can
        // still be asked about an ID whose object is gone.
        const int loadedID = loaded->GetInstanceID();
        const int bundleID = bundle->GetInstanceID();

        LogCapture log;
        UnloadAssetBundle(*bundle, unloadAll);
        EXPECT_FALSE(log.Contains("Destroying AssetBundle directly"));
        EXPECT_EQ(log.Count(), 0u) << (log.Count() ? log.Get()[0] : "");
        EXPECT_EQ(Object::IDToPointer(bundleID), nullptr);
        EXPECT_EQ(GetAssetBundleManager().FindAssetBundle("rocks"), nullptr);
        if (unloadAll)
            EXPECT_EQ(Object::IDToPointer(loadedID), nullptr);
        else
        {
            ASSERT_EQ(Object::IDToPointer(loadedID), loaded);
            EXPECT_STREQ(loaded->GetName(), "rock") << "still usable";
            // Without unloadAll the material outlives its bundle, so the test deletes it itself
            // before the next pass loads another.
            DeleteObject(loaded);
        }
        // The stream, the mounted archive and the file's path are checked one by one, since each
        // could stay behind without the others. This was the only archive, so the file system must
        // end up unmounted.
        EXPECT_FALSE(m_Manager->IsStreamOpen(m_FilePath));
        EXPECT_FALSE(GetAssetBundleFileSystem()->IsMounted());
        EXPECT_FALSE(FileEntryData(m_FilePath.c_str()).Exists());
        struct stat info;
        EXPECT_NE(stat(folder.c_str(), &info), 0) << "the temporary folder is gone";
        // The unload leaves the archive file itself on disk, so the test removes the one it wrote.
        std::remove(Path("bundle.archive").c_str());
    }
}
