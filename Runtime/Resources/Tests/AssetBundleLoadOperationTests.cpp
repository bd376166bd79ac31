/*
 * These tests drive AssetBundleLoadFromAsyncOperation from archive to AssetBundle object, and
 * check error codes, message texts, open streams and the effect of releasing. Input is either the
 * sample rock bundles or small archives written for the case at hand. The usual path is
 * WriteTestArchive, then Load, which opens the archive, runs frames until the operation is done
 * and stores it in m_Operations, then Bundle to resolve the result ID. TearDown unloads what is
 * still loaded and drops both references of the stored operations. A test that releases its
 * operation itself must therefore keep it out of m_Operations.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Resources/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/Resources/AssetBundles/AssetBundleManager.h"
#include "Runtime/Resources/Tests/AssetBundleTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace bundletest;
using namespace loadtest;

namespace
{
// Binary mode keeps the bytes unchanged for the CRC. A file that can't be opened yields an empty
// string rather than an error.
std::string ReadWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Works for folders as well as files, which the folder deletion test needs. Any failure of stat
// counts as absent.
bool PathExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

uint32_t CRCOf(const std::string& bytes)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), bytes.data(), bytes.size()));
}

class AssetBundleLoadTest : public AssetBundleWorldTest
{
protected:
    // Bundles go before the mount check because a successful load hands its archive to the bundle,
    // so releasing the operation alone would not let go of it.
    void TearDown() override
    {
        for (AssetBundleLoadFromAsyncOperation* operation : m_Operations)
        {
            // Null for failed loads and for bundles the test has already unloaded, so nothing is
            // unloaded twice.
            if (AssetBundle* bundle = Bundle(*operation))
                UnloadAssetBundle(*bundle, true);
            // Two references have to go: AFailedLoadDeletesItsFolderAtTheLastRelease shows that
            // the first Release leaves the operation alive and the second ends it.
            operation->Release();
            operation->Release();
        }
        EXPECT_FALSE(GetAssetBundleFileSystem()->IsMounted());
        AssetBundleWorldTest::TearDown();
    }

    /// Opens the archive and runs frames until the operation is integrated; the test owns it.
    AssetBundleLoadFromAsyncOperation& Load(const std::string& path, uint32_t crc = 0, bool checks = true,
                                            bool rememberFolder = false)
    {
        auto* operation = new AssetBundleLoadFromAsyncOperation(path.c_str());
        // Has to be set before OpenArchive, which already compares the CRC and returns false on a
        // mismatch. An expected CRC of 0 turns the comparison off.
        operation->SetExpectedCRC(crc);
        operation->SetCheckCompatibility(checks);
        // The result is ignored on purpose: a failed open still becomes done after some frames,
        // and callers read the failure from the error code.
        operation->OpenArchive(path.c_str(), rememberFolder);
        RunFramesUntilDone(*operation);
        EXPECT_TRUE(operation->IsDone());
        // Stored whether or not the load worked, so TearDown releases failed operations too.
        m_Operations.push_back(operation);
        return *operation;
    }
    // Looks the object up by ID on each call instead of keeping a pointer, so after the bundle is
    // unloaded the answer is null and not a dangling pointer.
    static AssetBundle* Bundle(const AssetBundleLoadFromAsyncOperation& operation)
    {
        Object* object = Object::IDToPointer(operation.GetResultBundleID());
        return object && object->IsDerivedFrom(ClassID(AssetBundle)) ? static_cast<AssetBundle*>(object)
                                                                     : nullptr;
    }
    /// One serialized file of a material (and, with a bundle, an AssetBundle at local ID 1)
    /// packed as "CAB-test"; options pick the byte order and type trees.
    std::string WriteTestArchive(const char* name, bool withBundle, SerializedFileWriterOptions options = {},
                                 std::vector<std::pair<int32_t, Hash128>> typeHashes = {})
    {
        std::vector<uint8_t> bytes;
        {
            persisttest::KeepPersistentHooks keep;
            SerializedFileWriter writer(options);
            auto* material = Make<TestMaterial>("stone");
            // The bundle is added first and refers to the material, so the material's instance ID
            // is tied to local ID 2 beforehand. The same 2 must be used when the material itself
            // is added below.
            writer.MapInstanceID(material->GetInstanceID(), 0, 2);
            AssetBundle* bundle = nullptr;
            if (withBundle)
            {
                bundle = MakeBundle("test");
                AssetInfo info;
                info.asset = material;
                bundle->AddEntry("assets/stone.mat", info);
                writer.AddObject(*bundle, 1);
            }
            writer.AddObject(*material, 2);
            // Passes one hash per listed type to the writer; with the default empty list the loop
            // adds nothing.
            for (const auto& [typeID, hash] : typeHashes)
                writer.AddType(typeID, nullptr, Hash128(), hash);
            // Built while the source objects still exist, as the writer was given them by
            // reference. They are deleted afterwards, so what a test finds later comes from the
            // load and not from here.
            bytes = writer.Build();
            DeleteObject(material);
            if (bundle)
                DeleteObject(bundle);
        }
        const std::string path = Path(name);
        WriteBundleArchive(path, {{"CAB-test", bytes}}, true);
        return path;
    }

    // Operations that TearDown unloads and releases twice; a test must not release an entry
    // itself.
    std::vector<AssetBundleLoadFromAsyncOperation*> m_Operations;
};
} // namespace

// Four rounds: two archives, each without and with the CRC. One CRC value serves both archives,
// since it is taken over the uncompressed data and not over the archive bytes.
TEST_F(AssetBundleLoadTest, TheSampleBundleLoadsEitherWayWithOrWithoutItsCRC)
{
    const uint32_t crc = CRCOf(ReadWhole(ORVEX_ROCK_BUNDLE_FILE));
    for (const char* path : {ORVEX_ROCK_BUNDLE, ORVEX_ROCK_STORED_BUNDLE})
        for (uint32_t expected : {0u, crc})
        {
            SCOPED_TRACE(std::string(path) + (expected ? " with CRC" : " without CRC"));
            // Emptied each round so that front() below is the first object awoken by this round's
            // load.
            AwokenNames().clear();
            AssetBundleLoadFromAsyncOperation& operation = Load(path, expected);
            ASSERT_EQ(operation.GetErrorCode(), 0) << operation.GetErrorString().c_str();
            AssetBundle* bundle = Bundle(operation);
            ASSERT_NE(bundle, nullptr);
            EXPECT_STREQ(bundle->GetName(), "rockbundle");
            EXPECT_EQ(GetAssetBundleManager().FindAssetBundle("rockbundle"), bundle);
            EXPECT_FALSE(operation.HoldsArchive()) << "handed to the bundle";

            Object* rock = bundle->LoadAsset("Rock", EngineClass("GameObject"));
            ASSERT_NE(rock, nullptr);
            EXPECT_STREQ(rock->GetName(), "Rock");
            ASSERT_FALSE(AwokenNames().empty());
            EXPECT_EQ(AwokenNames().front(), "SampleLogger") << "the preload set's script first";
            // The name matches but the class does not, so the lookup gives null instead of an
            // object of another type.
            EXPECT_EQ(bundle->LoadAsset("Rock", EngineClass("Material")), nullptr);
            // The material came with the prefab's preload set.
            int material = 0;
            for (const PPtr<Object>& preload : bundle->m_PreloadTable)
                if (Object* object = Object::IDToPointer(preload.GetInstanceID()))
                    if (object->IsDerivedFrom(ClassID(Material)))
                        material = object->GetInstanceID();
            EXPECT_NE(material, 0);

            // Each round has to unload, because the next one brings the same files and would fail
            // with kAssetBundleLoadErrorFilesAlreadyLoaded.
            UnloadAssetBundle(*bundle, true);
            EXPECT_EQ(Bundle(operation), nullptr);
        }
}

TEST_F(AssetBundleLoadTest, AWrongCRCFailsBeforeAnyFileOpens)
{
    LogCapture log;
    AssetBundleLoadFromAsyncOperation& operation = Load(ORVEX_ROCK_BUNDLE, 0x1234);
    EXPECT_EQ(operation.GetErrorCode(), kAssetBundleLoadErrorCRCMismatch);
    const uint32_t crc = CRCOf(ReadWhole(ORVEX_ROCK_BUNDLE_FILE));
    char expected[256];
    // Both values are printed with %x, so they appear in lowercase hex without prefix or leading
    // zeros: 0x1234 becomes "1234".
    std::snprintf(expected, sizeof(expected),
                  "CRC Mismatch. Provided 1234, calculated %x from data. Will not load AssetBundle '%s'", crc,
                  ORVEX_ROCK_BUNDLE);
    EXPECT_STREQ(operation.GetErrorString().c_str(), expected);
    ASSERT_EQ(log.Count(), 1u) << "logged once";
    EXPECT_EQ(log.Get()[0], expected);
    EXPECT_FALSE(m_Manager->IsStreamOpen("archive:/CAB-rockbundle/CAB-rockbundle"));
    EXPECT_EQ(operation.GetResultBundleID(), 0);

    // A later error is neither stored nor logged.
    operation.SetError(kAssetBundleLoadErrorReadFailure);
    EXPECT_EQ(operation.GetErrorCode(), kAssetBundleLoadErrorCRCMismatch);
    EXPECT_STREQ(operation.GetErrorString().c_str(), expected);
    EXPECT_EQ(log.Count(), 1u);
}

// The second load uses a different archive path holding the same files, so the clash is found by
// the contained files and not by the path.
TEST_F(AssetBundleLoadTest, TheSameBundleTwiceFailsTheSecond)
{
    AssetBundleLoadFromAsyncOperation& first = Load(ORVEX_ROCK_BUNDLE);
    ASSERT_NE(Bundle(first), nullptr);
    LogCapture log;
    AssetBundleLoadFromAsyncOperation& second = Load(ORVEX_ROCK_STORED_BUNDLE);
    EXPECT_EQ(second.GetErrorCode(), kAssetBundleLoadErrorFilesAlreadyLoaded);
    EXPECT_TRUE(log.Contains("The AssetBundle '" ORVEX_ROCK_STORED_BUNDLE "' can't be loaded because another "
                             "AssetBundle with the same files is already loaded."));
    EXPECT_EQ(Bundle(second), nullptr);
    EXPECT_NE(first.GetResultBundleID(), 0);
    EXPECT_TRUE(m_Manager->IsStreamOpen("archive:/CAB-rockbundle/CAB-rockbundle"))
        << "the first stays loaded";
}

TEST_F(AssetBundleLoadTest, AFileWithoutABundleObjectNeedsTheChecksOff)
{
    const std::string path = WriteTestArchive("nobundle.archive", false);
    {
        LogCapture log;
        AssetBundleLoadFromAsyncOperation& checked = Load(path);
        EXPECT_EQ(checked.GetErrorCode(), kAssetBundleLoadErrorIncompatible);
        EXPECT_STREQ(
            checked.GetErrorString().c_str(),
            ("The AssetBundle '" + path +
             "' could not be loaded because it is not compatible with this newer version of the Orvex "
             "runtime. Rebuild the AssetBundle to fix this error.")
                .c_str());
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_FALSE(m_Manager->IsStreamOpen("archive:/CAB-test/CAB-test")) << "unloaded again";
    }
    // The same path can be loaded again because the failed attempt left no stream open. With the
    // checks off the load still yields a bundle object, here with compatibility 0 and no entries.
    AssetBundleLoadFromAsyncOperation& unchecked = Load(path, 0, false);
    ASSERT_EQ(unchecked.GetErrorCode(), 0);
    AssetBundle* bundle = Bundle(unchecked);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->m_RuntimeCompatibility, 0u);
    EXPECT_TRUE(bundle->GetContainer().empty());
}

TEST_F(AssetBundleLoadTest, TypeHashesMustMatchTheBuildSettings)
{
    // The class is registered and the derivation table rebuilt before the first BuildSettings
    // object is made and put into its manager slot.
    RegisterClass_BuildSettings();
    Object::BuildDerivationTable();
    auto* settings = Make<BuildSettings>();
    SetManagerByIndex(ManagerContext::kBuildSettings, settings);
    Hash128 classHash, otherHash;
    classHash.u64[0] = 11;
    otherHash.u64[0] = 12;
    settings->runtimeClassHashes.Insert(ClassID(AssetBundle), classHash);
    settings->runtimeClassHashes.Insert(ClassID(Material), classHash);

    SerializedFileWriterOptions noTrees;
    noTrees.typeTrees = false;
    // The settings hold 11 for both classes. In the second case Material carries 12, which gives
    // the class message. In the third both classes match, and the extra entry of type -1 with hash
    // 12 gives the script message. Each text starts with the quote that closes the path, as the
    // path is put in front of it.
    const struct
    {
        const char* file;
        std::vector<std::pair<int32_t, Hash128>> hashes;
        const char* text; ///< null: loads
    } cases[] = {
        {"match.archive", {{ClassID(AssetBundle), classHash}, {ClassID(Material), classHash}}, nullptr},
        {"class.archive",
         {{ClassID(AssetBundle), classHash}, {ClassID(Material), otherHash}},
         "' could not be loaded because it contains run-time classes of incompatible version. Rebuild the "
         "AssetBundle to fix this error."},
        {"script.archive",
         {{ClassID(AssetBundle), classHash}, {ClassID(Material), classHash}, {-1, otherHash}},
         "' could not be loaded because it references scripts that are not compatible with the currently "
         "loaded "
         "ones. Rebuild the AssetBundle to fix this error."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = WriteTestArchive(c.file, true, noTrees, c.hashes);
        AssetBundleLoadFromAsyncOperation& operation = Load(path);
        if (!c.text)
        {
            EXPECT_EQ(operation.GetErrorCode(), 0) << operation.GetErrorString().c_str();
            // The cases share the node name CAB-test, so a bundle left loaded would make the next
            // case fail for the wrong reason.
            if (AssetBundle* bundle = Bundle(operation))
                UnloadAssetBundle(*bundle, true);
            continue;
        }
        EXPECT_EQ(operation.GetErrorCode(), kAssetBundleLoadErrorIncompatible);
        EXPECT_EQ(std::string(operation.GetErrorString().c_str()), "The AssetBundle '" + path + c.text);
        EXPECT_FALSE(m_Manager->IsStreamOpen("archive:/CAB-test/CAB-test"));
    }
    // Empties the slot so that it no longer points to this test's settings object when the fixture
    // is torn down.
    SetManagerByIndex(ManagerContext::kBuildSettings, nullptr);
}

TEST_F(AssetBundleLoadTest, BadArchivesFailWithTheirCodes)
{
    // No serialized file among the nodes.
    const std::string plain = Path("plain.archive");
    WriteBundleArchive(plain, {{"notes.txt", {1, 2, 3}, 0}}, false);
    EXPECT_EQ(Load(plain).GetErrorCode(), kAssetBundleLoadErrorNoSerializedData);
    // Not an archive at all.
    const std::string text = Path("text.archive");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before Load opens it.
    std::ofstream(text) << "not an archive";
    EXPECT_EQ(Load(text).GetErrorCode(), kAssetBundleLoadErrorNotABundle);
}

TEST_F(AssetBundleLoadTest, AFailedLoadDeletesItsFolderAtTheLastRelease)
{
    const std::string folder = Path("download");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/__data";
    std::ofstream(path, std::ios::binary) << ReadWhole(ORVEX_ROCK_BUNDLE);
    // Made by hand and kept out of m_Operations, because the test does both releases itself and
    // looks at the folder in between.
    auto* operation = new AssetBundleLoadFromAsyncOperation(path.c_str());
    // A CRC that does not match the data makes OpenArchive fail; passing true there ties the
    // folder to the operation, so it goes with the last reference.
    operation->SetExpectedCRC(1);
    EXPECT_FALSE(operation->OpenArchive(path.c_str(), true));
    RunFramesUntilDone(*operation);
    EXPECT_TRUE(operation->IsDone()) << "a failed load is done too";
    operation->Release();
    EXPECT_TRUE(PathExists(folder)) << "the owner still holds one reference";
    operation->Release();
    EXPECT_FALSE(PathExists(folder));
}

TEST_F(AssetBundleLoadTest, TheCRCCoversEveryBlockOfTheUncompressedData)
{
    // Three full blocks of 131072 bytes and a partial one of 5000, 398216 bytes in total, so the
    // short last block is covered too.
    std::vector<uint8_t> bytes(3 * 131072 + 5000);
    // The text has 19 characters and i >> 11 shifts it by one more every 2048 bytes. The four
    // blocks thus start at characters 0, 17, 15 and 13; no two are alike, and a skipped or swapped
    // block changes the CRC.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t("blocks of a bundle "[(i + (i >> 11)) % 19]);
    const std::string path = Path("blocks.archive");
    const uint32_t crc = WriteBundleArchive(path, {{"notes.bin", bytes, 0}}, true, 131072);
    auto* operation = new AssetBundleLoadFromAsyncOperation(path.c_str());
    operation->SetExpectedCRC(crc);
    EXPECT_TRUE(operation->OpenArchive(path.c_str(), false)) << operation->GetErrorString().c_str();
    // Checks the CRC returned by the archive writer against one computed directly from the bytes,
    // so the two can't agree merely by sharing the block logic.
    EXPECT_EQ(crc, CRCOf(std::string(bytes.begin(), bytes.end())));
    EXPECT_TRUE(operation->VerifyCRC()) << "again, over the blocks the reader has cached";
    RunFramesUntilDone(*operation);
    // Added by hand, as Load was not used, so that TearDown drops the two references.
    m_Operations.push_back(operation);
}
