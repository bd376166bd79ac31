// A bundle that arrives as a stream: fed in pieces through the converter into "mem:/" or a
// cache folder, checked and opened, then integrated like a file-based bundle load.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Platform/Host/HostSandbox.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Resources/AssetBundles/AssetBundleLoadFromStreamOperation.h"
#include "Runtime/Resources/AssetBundles/AssetBundleManager.h"
#include "Runtime/Resources/AssetBundles/AssetCache.h"
#include "Runtime/Files/Tests/CompressionTestSupport.h"
#include "Runtime/Resources/Tests/AssetBundleTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace bundletest;

namespace
{
// Reads through the host's own streams, past the engine's file system, so it cannot see "mem:/"
// paths. A file that does not open gives an empty string.
std::string ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Through the engine's file system, so "mem:/" paths work too.
std::string ReadEngineFile(const std::string& path)
{
    File file;
    if (!file.Open(path.c_str(), kFileOpenRead, 0))
        return std::string();
    std::string bytes(size_t(file.GetLength()), '\0');
    // Cut to what was really read, so a short read shows up as a length difference and not as
    // trailing zero bytes.
    bytes.resize(size_t(file.Read(bytes.data(), bytes.size())));
    return bytes;
}

uint32_t DataCRC(const std::string& bytes)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), bytes.data(), bytes.size()));
}

// Gives each test a library folder of its own and keeps track of the operations it creates, so
// that their bundles, references and memory folders can be checked and cleared away in one place.
class StreamedBundleLoadTest : public AssetBundleWorldTest
{
protected:
    void SetUp() override
    {
        AssetBundleWorldTest::SetUp();
        m_SavedSandbox = GetHostSandbox();
        // Only the library folder is replaced in this copy; the untouched original is put back by
        // TearDown.
        HostSandboxFolders sandbox = m_SavedSandbox;
        sandbox.library = Path("Library").c_str();
        SetHostSandbox(sandbox);
    }
    void TearDown() override
    {
        for (AssetBundleLoadFromStreamAsyncOperation* operation : m_Operations)
        {
            Object* object = Object::IDToPointer(operation->GetResultBundleID());
            // The ID may no longer resolve, because the load failed or the test unloaded the
            // bundle itself; the class test guards the cast below.
            if (object && object->IsDerivedFrom(ClassID(AssetBundle)))
                UnloadAssetBundle(*static_cast<AssetBundle*>(object), true);
            operation->Release();
            operation->Release();
        }
        // Has to follow the releases, since an operation can keep its memory folder for as long as
        // it lives.
        EXPECT_FALSE(IsDirectoryCreated("mem:/")) << "the last operation gave mem:/ back";
        SetHostSandbox(m_SavedSandbox);
        AssetBundleWorldTest::TearDown();
    }

    // The default name reappears in the expected error texts and in the cache entry names, so
    // changing it means changing those too.
    AssetBundleLoadFromStreamAsyncOperation& NewOperation(const char* name = "http://host/rock.bundle")
    {
        auto* operation = new AssetBundleLoadFromStreamAsyncOperation(name);
        // Background conversion is the default for these tests; the one that expects the refusal
        // from FeedData itself turns it off again.
        operation->SetConvertInBackground(true);
        m_Operations.push_back(operation);
        return *operation;
    }
    /// Feeds bytes in pieces of chunk; false at the first refusal.
    static bool Feed(AssetBundleLoadFromStreamAsyncOperation& operation, const std::string& bytes, size_t chunk)
    {
        // The last piece is whatever remains: 10 bytes in chunks of 4 go in as 4, 4 and 2. Empty
        // input succeeds without a single call, and a chunk of 0 would never end.
        for (size_t at = 0; at < bytes.size(); at += chunk)
            if (!operation.FeedData(bytes.data() + at, std::min(chunk, bytes.size() - at)))
                return false;
        return true;
    }

    HostSandboxFolders m_SavedSandbox;
    std::vector<AssetBundleLoadFromStreamAsyncOperation*> m_Operations;
};

TEST_F(StreamedBundleLoadTest, LZ4AndStoredBundlesAreCopiedByteForByteThenCheckedAndLoaded)
{
    // Taken over the file the bundles carry, not over their own bytes, which is why one value fits
    // both the LZ4 and the stored bundle.
    const uint32_t dataCRC = DataCRC(ReadHostFile(ORVEX_ROCK_BUNDLE_FILE));
    for (const char* path : {ORVEX_ROCK_BUNDLE, ORVEX_ROCK_STORED_BUNDLE})
        for (size_t chunk : {size_t(1), size_t(7), size_t(4096), size_t(65536)})
        {
            SCOPED_TRACE(std::string(path) + " in chunks of " + std::to_string(chunk));
            const std::string bytes = ReadHostFile(path);
            AssetBundleLoadFromStreamAsyncOperation& operation = NewOperation();
            operation.SetExpectedCRC(dataCRC);
            EXPECT_EQ(operation.GetArchiveSize(), 0u);
            ASSERT_TRUE(Feed(operation, bytes, chunk));
            ASSERT_TRUE(operation.FinishData()) << operation.GetErrorString().c_str();
            const std::string folder = operation.GetOutputFolder().c_str();
            // rfind with position 0 is a prefix test. What follows the prefix varies, so it is not
            // compared.
            EXPECT_EQ(folder.rfind("mem:/CAB-rockbundle", 0), 0u) << folder;
            EXPECT_EQ(ReadEngineFile(folder + "/__data"), bytes) << "copied unchanged";
            EXPECT_EQ(operation.GetProgress(), 0.0f) << "the converter is gone";
            EXPECT_FALSE(operation.FeedData("x", 1)) << "no data once the archive is open";
            RunFramesUntilDone(operation);
            ASSERT_EQ(operation.GetErrorCode(), 0) << operation.GetErrorString().c_str();
            EXPECT_NE(GetAssetBundleManager().FindAssetBundle("rockbundle"), nullptr);
            // Unloading inside the loop lets each of the eight rounds, two bundles times four
            // chunk sizes, begin without the bundle of the round before.
            UnloadAssetBundle(*GetAssetBundleManager().FindAssetBundle("rockbundle"), true);
            EXPECT_FALSE(IsDirectoryCreated(folder.c_str())) << "the folder goes with the bundle";
        }
}

TEST_F(StreamedBundleLoadTest, ACopiedBundleWithTheWrongCRCFailsWhenOpened)
{
    LogCapture log;
    AssetBundleLoadFromStreamAsyncOperation& operation = NewOperation();
    operation.SetExpectedCRC(0x1234);
    // Feeding succeeds despite the wrong value: a copied bundle is compared only when FinishData
    // opens it.
    ASSERT_TRUE(Feed(operation, ReadHostFile(ORVEX_ROCK_BUNDLE), 4096));
    EXPECT_FALSE(operation.FinishData());
    EXPECT_EQ(operation.GetErrorCode(), kAssetBundleLoadErrorCRCMismatch);
    EXPECT_FALSE(IsDirectoryCreated(operation.GetOutputFolder().c_str()));
    // A failed operation still has to become done, or whoever waits for it would wait forever; the
    // result ID 0 then tells that there is no bundle.
    RunFramesUntilDone(operation);
    EXPECT_EQ(operation.GetResultBundleID(), 0);
}

TEST_F(StreamedBundleLoadTest, AnLZMABundleIsReencodedIntoLZ4BlocksAndItsCRCCompared)
{
    const std::string file = ReadHostFile(ORVEX_ROCK_BUNDLE_FILE);
    codectest::Bytes stream;
    // The helper also fills stream, and the expected CRC below is computed over that, not over the
    // finished web bundle or the file alone.
    const codectest::Bytes web =
        codectest::MakeLegacyWeb({{"CAB-rockbundle", codectest::Bytes(file.begin(), file.end())}}, &stream);
    const std::string bytes(web.begin(), web.end());
    const uint32_t crc = DataCRC(std::string(stream.begin(), stream.end()));
    {
        LogCapture log;
        AssetBundleLoadFromStreamAsyncOperation& wrong = NewOperation();
        // Flipping the lowest bit guarantees a different value whatever the real one is: 0x10
        // would become 0x11.
        wrong.SetExpectedCRC(crc ^ 1);
        ASSERT_TRUE(Feed(wrong, bytes, 4096));
        EXPECT_FALSE(wrong.FinishData());
        char expected[256];
        // The message contains both numbers, which depend on the test data, so the expected text
        // is formatted here in the same way.
        std::snprintf(expected, sizeof(expected),
                      "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", crc ^ 1,
                      crc, "http://host/rock.bundle");
        EXPECT_STREQ(wrong.GetErrorString().c_str(), expected);
        EXPECT_FALSE(wrong.HoldsArchive()) << "compared before the archive opens";
        EXPECT_FALSE(IsDirectoryCreated(wrong.GetOutputFolder().c_str()));
    }
    AssetBundleLoadFromStreamAsyncOperation& operation = NewOperation();
    operation.SetExpectedCRC(crc);
    // The same bytes again with the right value, this time in pieces of 7, so the decoder has to
    // resume in the middle of its input.
    ASSERT_TRUE(Feed(operation, bytes, 7));
    ASSERT_TRUE(operation.FinishData()) << operation.GetErrorString().c_str();
    {
        ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile)();
        // Opens the written archive with a separate reader to look at its block table, which shows
        // how the data was re-encoded.
        ASSERT_EQ(reader->Open((std::string(operation.GetOutputFolder().c_str()) + "/__data").c_str()),
                  kArchiveReadOk);
        for (const ArchiveBlockInfo& block : reader->GetBlocksInfo().blocks)
        {
            EXPECT_EQ(block.GetCompressionKind(), uint32_t(kCompressionLz4));
            // The size before compression is what is limited: the converter cuts its output into
            // chunks of at most this size and compresses them one by one.
            EXPECT_LE(block.uncompressedSize, AssetBundleLoadFromStreamAsyncOperation::kOutputChunkSize);
        }
        reader->Release(kMemFile);
    }
    RunFramesUntilDone(operation);
    ASSERT_EQ(operation.GetErrorCode(), 0) << operation.GetErrorString().c_str();
    AssetBundle* bundle = GetAssetBundleManager().FindAssetBundle("rockbundle");
    ASSERT_NE(bundle, nullptr);
    // Loading an object reads through the re-encoded blocks, so it also checks their content and
    // not just their headers.
    Object* rock = bundle->LoadAsset("Rock", EngineClass("GameObject"));
    ASSERT_NE(rock, nullptr);
    EXPECT_STREQ(rock->GetName(), "Rock");
}

TEST_F(StreamedBundleLoadTest, AStreamThatEndsEarlyFailsWithCode9AndLeavesNoFolder)
{
    LogCapture log;
    const std::string bytes = ReadHostFile(ORVEX_ROCK_BUNDLE);
    AssetBundleLoadFromStreamAsyncOperation& operation = NewOperation();
    // Ten bytes are missing at the end. The pieces that do arrive are accepted, since only
    // FinishData can tell that no more will follow.
    ASSERT_TRUE(Feed(operation, bytes.substr(0, bytes.size() - 10), 4096));
    EXPECT_FALSE(operation.FinishData());
    EXPECT_EQ(operation.GetErrorCode(), kAssetBundleLoadErrorDecompression);
    EXPECT_TRUE(log.Contains("Failed to decompress data for the AssetBundle 'http://host/rock.bundle'."));
    // Without this assertion the next check would prove little, because an operation that never
    // chose a folder would pass it as well.
    ASSERT_FALSE(operation.GetOutputFolder().empty());
    EXPECT_FALSE(IsDirectoryCreated(operation.GetOutputFolder().c_str()));
    EXPECT_FALSE(operation.FeedData(bytes.data(), 1)) << "refused from the first error on";
    // Finishing again after the failure must go on failing and not open what is left.
    EXPECT_FALSE(operation.FinishData());
}

TEST_F(StreamedBundleLoadTest, AnArchiveWithoutASerializedFileFailsWithCode4BeforeAnyData)
{
    const std::string path = Path("plain.archive");
    WriteBundleArchive(path, {{"notes.txt", std::vector<uint8_t>(20000, 'n'), 0}}, true);
    // Capturing starts after the archive is written, so the count at the end covers only the
    // operation's own messages.
    LogCapture log;
    AssetBundleLoadFromStreamAsyncOperation& operation = NewOperation();
    // The conversion must run within FeedData here; on another thread the error might appear only
    // after the last piece had been accepted.
    operation.SetConvertInBackground(false);
    const std::string bytes = ReadHostFile(path);
    // The refusal comes while data is still being fed: the archive's directory already shows that
    // it holds no serialized file.
    EXPECT_FALSE(Feed(operation, bytes, 512));
    EXPECT_EQ(operation.GetErrorCode(), kAssetBundleLoadErrorNotABundle);
    EXPECT_FALSE(operation.FinishData());
    ASSERT_FALSE(operation.GetOutputFolder().empty()) << "the header came first";
    EXPECT_FALSE(IsDirectoryCreated(operation.GetOutputFolder().c_str())) << "deleted again";
    // One message although both Feed and FinishData failed, so a failure is not reported a second
    // time.
    EXPECT_EQ(log.Count(), 1u);
}

TEST_F(StreamedBundleLoadTest, MemoryFolderNamesFromDownloadedNodePathsStayInsideMem)
{
    // Only the last path component counts, and characters such as spaces and '$' are dropped. Dots
    // survive within a name, as in "CAB-rock_1.x", but a name with nothing else in it falls back
    // to the default, as an empty one does.
    const struct
    {
        const char* node;
        const char* base;
    } cases[] = {{"../../x", "x"}, {"/etc/passwd", "passwd"}, {"...", "OrvexAssetBundle"},
                 {"", "OrvexAssetBundle"}, {"a b$c", "abc"}, {"CAB-rock_1.x", "CAB-rock_1.x"}};
    for (const auto& c : cases)
        EXPECT_STREQ(AssetBundleLoadFromStreamAsyncOperation::MemoryFolderBase(c.node).c_str(), c.base) << c.node;

    const std::string path = Path("hostile.archive");
    WriteBundleArchive(path, {{"../../x", std::vector<uint8_t>(100, 's')}}, false);
    AssetBundleLoadFromStreamAsyncOperation& operation = NewOperation();
    ASSERT_TRUE(Feed(operation, ReadHostFile(path), 7));
    LogCapture log;
    // The result is left open on purpose: the node is not a real serialized file, and only the
    // folder name chosen for it matters here.
    operation.FinishData();
    const std::string folder = operation.GetOutputFolder().c_str();
    // "mem:/x" has 6 characters and 32 hexadecimal digits follow, 38 in all. The search below
    // starts at position 6 to look at the digits alone.
    ASSERT_EQ(folder.size(), std::string("mem:/x").size() + 32) << folder;
    EXPECT_EQ(folder.rfind("mem:/x", 0), 0u) << folder;
    EXPECT_EQ(folder.find_first_not_of("0123456789abcdefABCDEF", 6), std::string::npos) << folder;
    RunFramesUntilDone(operation);
}

TEST_F(StreamedBundleLoadTest, WithoutRoomInTheCacheTheBundleLoadsFromMemory)
{
    // A limit of 10 bytes is smaller than the bundle, so the cache has to refuse it.
    GetCachingManager().SetCurrentCache("Small", 10);
    GetCachingManager().GetCurrentCache()->WaitForIndex();
    LogCapture log;
    AssetBundleLoadFromStreamAsyncOperation& operation = NewOperation();
    // Setting an entry name is what asks for caching. The operation clears it again when it falls
    // back to memory, which is checked below.
    operation.SetCacheEntryName(AssetCache::GetEntryName("http://host/rock.bundle", Hash128()));
    ASSERT_TRUE(Feed(operation, ReadHostFile(ORVEX_ROCK_BUNDLE), 4096));
    ASSERT_TRUE(operation.FinishData()) << operation.GetErrorString().c_str();
    EXPECT_TRUE(log.Contains("Not enough space in cache to write file."));
    EXPECT_TRUE(operation.GetCacheEntryName().empty()) << "not cached";
    EXPECT_EQ(std::string(operation.GetOutputFolder().c_str()).rfind("mem:/", 0), 0u);
    RunFramesUntilDone(operation);
    EXPECT_EQ(operation.GetErrorCode(), 0);
    // Back to the shared cache; its index walk must end before the test's file system goes.
    GetCachingManager().Initialize();
    GetCachingManager().GetCurrentCache()->WaitForIndex();
}

TEST_F(StreamedBundleLoadTest, ACachedBundleMovesIntoItsEntryWithItsInfoFile)
{
    GetCachingManager().Initialize();
    AssetCache* cache = GetCachingManager().GetCurrentCache();
    // The used size checked further down is dependable only once the index has been built.
    cache->WaitForIndex();
    const EngineString name = AssetCache::GetEntryName("http://host/rock.bundle", Hash128());
    AssetBundleLoadFromStreamAsyncOperation& operation = NewOperation();
    operation.SetCacheEntryName(name);
    const std::string bytes = ReadHostFile(ORVEX_ROCK_BUNDLE);
    ASSERT_TRUE(Feed(operation, bytes, 65536));
    ASSERT_TRUE(operation.FinishData()) << operation.GetErrorString().c_str();
    const std::string entry = cache->GetFolder(name, false).c_str();
    // After FinishData the output folder is the final entry, no longer the place where the data
    // was first written.
    EXPECT_EQ(operation.GetOutputFolder().c_str(), entry);
    // A cache entry lies on the host's disk, so the plain host reader can compare it, unlike the
    // "mem:/" folders above.
    EXPECT_EQ(ReadHostFile(entry + "/__data"), bytes);
    std::vector<EngineString> files;
    ASSERT_TRUE(ReadCacheEntryInfo(entry.c_str(), nullptr, &files));
    EXPECT_EQ(files, std::vector<EngineString>{"__data"});
    // A finished entry has no lock file left.
    EXPECT_FALSE(IsFileCreated((entry + "/__lock").c_str()));
    // A lower bound only, since other content of the cache, such as the info file, may be counted
    // too.
    EXPECT_GE(cache->GetUsedBytes(), int64_t(bytes.size()));
    RunFramesUntilDone(operation);
    EXPECT_EQ(operation.GetErrorCode(), 0);
    UnloadAssetBundle(*GetAssetBundleManager().FindAssetBundle("rockbundle"), true);
    EXPECT_TRUE(IsDirectoryCreated(entry.c_str())) << "a cache entry outlives its bundle";
}
} // namespace
