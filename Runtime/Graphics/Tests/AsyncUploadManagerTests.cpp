// The asynchronous upload manager: the ring and its wrap-around, the ring sized from the
// buffer size and resized only with no read in flight, time slices, failed and refused
// reads, slot exhaustion, idling, cube and converted uploads, the streamed texture path, and
// waits that must end: a buffer size of 0, a request no step can start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

namespace
{
TEST(AsyncUploadRingTest, AReservationThatFitsOnlyAtTheStartWraps)
{
    // The numbers below follow one ring of 64 bytes: 40 and 10 are reserved, the first 40 are
    // released, and the reader stands at 40 with the writer at 50.
    AsyncUploadRing ring(64);
    uint8_t* base = ring.GetData();
    EXPECT_EQ(ring.Reserve(40), base);
    EXPECT_EQ(ring.Reserve(10), base + 40);
    ring.Release(40);
    // Bytes 50 to 63 cannot hold 30 in one piece, so the block goes to the start and the ring
    // remembers 50 as the point where the older data ends.
    EXPECT_EQ(ring.Reserve(30), base) << "14 bytes at the end, 40 at the start";
    EXPECT_EQ(ring.GetWrapped(), 1u);
    // The writer is at 30 and the reader at 40. A block that would end exactly at the reader is
    // refused, so the two positions do not meet while bytes are held.
    EXPECT_EQ(ring.Reserve(10), nullptr) << "the reader at 40 leaves 9 bytes";
    ring.Release(10);
    EXPECT_EQ(ring.GetReadPosition(), 50u) << "released up to the wrap end";
    // The reader sits at the wrap end, 50, so this release first moves it to 0 and then on to 30,
    // which clears the wrap and empties the ring.
    ring.Release(30);
    EXPECT_EQ(ring.GetReadPosition(), 30u) << "the reader jumped to the start";
    EXPECT_EQ(ring.GetWrapped(), 0u);
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(ring.Reserve(65), nullptr);
    // Both positions were at 30, with 34 bytes after them; the full 64 fit because an empty ring
    // begins again at its base.
    EXPECT_EQ(ring.Reserve(64), base) << "an empty ring holds its whole size";
}

class AsyncUploadManagerTest : public TextureTest
{
protected:
    static void SetUpTestSuite()
    {
        TextureTest::SetUpTestSuite();
        // Tear-down leaves the file system in place, so a suite that runs later in the same
        // process may find one already made. The read manager, by contrast, is made and destroyed
        // with the suite.
        if (!FileSystemExists())
            CreateFileSystem();
        CreateAsyncReadManager();
    }
    static void TearDownTestSuite()
    {
        DestroyAsyncReadManager();
        TextureTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        TextureTest::SetUp();
        char pattern[] = "/tmp/orvex-async-upload-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        // The streamed texture tests name their file relative to the current directory, so the
        // folder must become current before they load. The former directory is kept for TearDown.
        m_PreviousDirectory = GetFileSystem().SetCurrentDirectory(m_Folder.c_str());
        m_File = m_Folder + "/pixels.resource";
        std::ofstream out(m_File, std::ios::binary);
        // Byte i holds i % 251. As 251 is prime, blocks at power-of-two offsets do not start
        // alike: offset 256 begins with 5 and offset 2048 with 40, so a read from the wrong place
        // shows in the uploaded bytes.
        for (int i = 0; i < kFileSize; ++i)
            out.put(char(i % 251));
    }
    void TearDown() override
    {
        // The manager goes first, while the file its requests name and the device are still there.
        m_Manager.reset();
        GetFileSystem().SetCurrentDirectory(m_PreviousDirectory.c_str());
        std::remove(m_File.c_str());
        rmdir(m_Folder.c_str());
        TextureTest::TearDown();
    }

    /// A 2D RGBA32 request for width × height pixels at offset.
    AsyncUploadRequest* Request(uint32_t width, uint32_t height, uint32_t offset = 0, int dimension = 2)
    {
        // The request is filled but not queued, so a test can change it before it calls
        // QueueRequest.
        AsyncUploadRequest* request = m_Manager->AcquireRequest();
        // Counting up from 100 gives each request of a test its own texture ID.
        request->textureID = TextureID(100 + m_Count++);
        request->filePath = m_File.c_str();
        request->fileOffset = offset;
        request->width = width;
        request->height = height;
        request->format = kTexFormatRGBA32;
        // The size is computed in 64 bits and covers one mip at four bytes a pixel: 8 × 8 gives
        // 256.
        request->imageSize = uint64_t(width) * height * 4;
        request->imageCount = 1;
        request->uploadFlags = 3;
        request->settings = AsyncUploadSettings::Pack(1, 1, dimension, 0, 1, 0, 0, false, false, false);
        return request;
    }
    /// Blocks until the read in the slot has finished.
    void WaitForSlot(int index) { AsyncReadWait(const_cast<AsyncReadCommand&>(m_Manager->GetSlot(index))); }
    // Makes one pass of the manager without waiting for reads. The default buffer size of 4 stands
    // for 4 × 1048576 = 4194304 bytes.
    void Step(int slice = 1000, int bufferMB = 4) { m_Manager->ProcessUploads(device, slice, bufferMB); }

    static constexpr int kFileSize = 1 << 16;
    std::unique_ptr<AsyncUploadManager> m_Manager = std::make_unique<AsyncUploadManager>();
    std::string m_Folder, m_File;
    EngineString m_PreviousDirectory;
    int m_Count = 0;
};

TEST_F(AsyncUploadManagerTest, TheRingGrowsForARequestLargerThanTheBufferSize)
{
    AsyncUploadRequest* request = Request(1000, 1500);
    ASSERT_EQ(request->imageSize, 6000000u);
    const uint32_t fence = m_Manager->QueueRequest(request);
    // The first step makes the ring from the buffer size alone; 6000000 bytes exceed 4194304, so
    // the request is held as the waiting one.
    Step();
    ASSERT_NE(m_Manager->GetRing(), nullptr);
    EXPECT_EQ(m_Manager->GetRing()->GetSize(), 4194304u);
    EXPECT_EQ(m_Manager->GetStarted(), 0u) << "does not fit";
    EXPECT_TRUE(m_Manager->HasWaitingRequest());
    // No read is in flight, so the second step can replace the ring. 8388608 bytes hold the
    // request, and its read starts in the same step.
    Step();
    EXPECT_EQ(m_Manager->GetRing()->GetSize(), 8388608u);
    EXPECT_EQ(m_Manager->GetStarted(), 1u);
    // The file is shorter than the request: the read fails and the fence is still met.
    ConsoleCapture console;
    m_Manager->SyncUpload(device, request, fence, 4);
    EXPECT_TRUE(AsyncUploadManager::IsRequestDone(request, fence));
    EXPECT_TRUE(console.Contains("async texture load: failed to load  from " + m_File + "\n"));
    EXPECT_TRUE(device.uploads.empty());
}

TEST_F(AsyncUploadManagerTest, ABufferSizeOfZeroOrLessStillMakesARing)
{
    // The last value is the lowest int. Multiplying it by 1048576 would overflow an int, so the
    // lower bound has to apply before the size in bytes is computed.
    for (const int bufferMB : {0, -7, int(0x80000000)})
    {
        AsyncUploadRequest* request = Request(8, 8);
        const uint32_t fence = m_Manager->QueueRequest(request);
        m_Manager->SyncUpload(device, request, fence, bufferMB);
        EXPECT_TRUE(AsyncUploadManager::IsRequestDone(request, fence)) << bufferMB;
        // Zero and negative sizes end up as one mebibyte, ample for the 256 bytes of an 8 × 8
        // request.
        EXPECT_EQ(m_Manager->GetLargestSize(), 1048576u) << bufferMB;
        ASSERT_EQ(device.uploads.size(), 1u) << bufferMB;
        // The recording device keeps its uploads between rounds; without this the count of one
        // would fail in the second round.
        device.uploads.clear();
    }
}

TEST_F(AsyncUploadManagerTest, AWaitThatNoStepCanAdvanceEndsWithAnError)
{
    // Never queued: no step will ever start it.
    AsyncUploadRequest* lost = Request(4, 4);
    lost->textureName = "lost";
    // QueueRequest would normally return the fence. Here it is read from the counter directly, and
    // stays unmet because nothing completes the request.
    const uint32_t lostFence = lost->completionCounter.load();
    // The wait also ends when other work is in flight first.
    AsyncUploadRequest* other = Request(4, 4);
    const uint32_t otherFence = m_Manager->QueueRequest(other);
    LogCapture log;
    // The wait first works through the other request. Once no step can make progress and the fence
    // is still unmet, it logs the error and returns instead of looping.
    m_Manager->SyncUpload(device, lost, lostFence, 4);
    EXPECT_FALSE(AsyncUploadManager::IsRequestDone(lost, lostFence));
    EXPECT_TRUE(AsyncUploadManager::IsRequestDone(other, otherFence));
    EXPECT_TRUE(log.Contains("AsyncResourceUpload: \"lost\" cannot be started; the texture is not uploaded."));
}

TEST_F(AsyncUploadManagerTest, ASliceOfZeroPollsButUploadsNothing)
{
    AsyncUploadRequest* request = Request(8, 8, 12);
    request->textureName = "streamed";
    const uint32_t fence = m_Manager->QueueRequest(request);
    // Even with no time to upload, a step starts the read, so slot 0 is in use afterwards.
    Step(0);
    ASSERT_EQ(m_Manager->GetStarted(), 1u);
    // The wait makes the next step certain to find a finished read; otherwise the status check
    // below would depend on disk timing.
    WaitForSlot(0);
    Step(0);
    EXPECT_EQ(m_Manager->GetSlot(0).status.load(), int(kAsyncReadNotStarted)) << "polled";
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_FALSE(AsyncUploadManager::IsRequestDone(request, fence));
    // With time in the slice, the read that was already polled is uploaded and the fence is met.
    Step(1000);
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_TRUE(AsyncUploadManager::IsRequestDone(request, fence));
    const TextureRecordingDevice::Upload& up = device.uploads[0];
    EXPECT_EQ(up.width, 8);
    ASSERT_EQ(up.bytes.size(), 256u);
    // The read began at file offset 12, so the first byte is 12 and the last is file byte 267,
    // which holds 267 % 251 = 16.
    EXPECT_EQ(up.bytes[0], 12);
    EXPECT_EQ(up.bytes[255], (12 + 255) % 251);
    ASSERT_EQ(device.params.size(), 1u);
    EXPECT_EQ(device.params[0].id, up.id);
    EXPECT_EQ(device.names.back().second, "streamed");
}

TEST_F(AsyncUploadManagerTest, ThirtyThreeRequestsStartThirtyTwoReadsThenIdle)
{
    std::vector<std::pair<AsyncUploadRequest*, uint32_t>> queued;
    // The 33 requests need 33 × 64 = 2112 bytes, far below the ring's 4194304, so it is the 32
    // slots that run out and not the space.
    for (int i = 0; i < 33; ++i)
    {
        AsyncUploadRequest* request = Request(4, 4, uint32_t(i * 64));
        queued.push_back({request, m_Manager->QueueRequest(request)});
    }
    Step();
    EXPECT_EQ(m_Manager->GetStarted(), 32u);
    EXPECT_TRUE(m_Manager->HasWaitingRequest());
    for (int i = 0; i < 32; ++i)
        WaitForSlot(i);
    // Uploads come before new starts within a step: 32 finished reads leave their slots, and the
    // waiting request takes one of them in this same pass.
    Step();
    EXPECT_EQ(device.uploads.size(), 32u);
    EXPECT_EQ(m_Manager->GetStarted(), 33u) << "the freed slot takes the 33rd";
    m_Manager->SyncUpload(device, queued.back().first, queued.back().second, 4);
    for (const auto& entry : queued)
        EXPECT_TRUE(AsyncUploadManager::IsRequestDone(entry.first, entry.second));
    // The last request reads from offset 2048, and 2048 % 251 is 40.
    EXPECT_EQ(device.uploads.back().bytes[0], uint8_t((32 * 64) % 251));
    // The step after the last completion finds no work, drops the ring and resets the counters.
    // The largest size is a record of the past and survives.
    Step();
    EXPECT_EQ(m_Manager->GetRing(), nullptr) << "idle keeps no buffer";
    EXPECT_EQ(m_Manager->GetStarted(), 0u);
    EXPECT_EQ(m_Manager->GetFinished(), 0u);
    EXPECT_EQ(m_Manager->GetQueued(), 0u);
    EXPECT_EQ(m_Manager->GetLargestSize(), 4194304u);
}

TEST_F(AsyncUploadManagerTest, FailedAndRefusedReadsCompleteWithoutUploading)
{
    struct Case
    {
        const char* what;
        // The lambdas below capture nothing, which is what lets them convert to a plain function
        // pointer.
        void (*damage)(AsyncUploadRequest&);
        bool tooLarge;
    };
    // In the last case 3 << 30 is 3221225472, above the largest ring of 2147483648 bytes. It is
    // shifted as a 64-bit value because an int cannot hold it.
    const Case cases[] = {
        {"a missing file", [](AsyncUploadRequest& r) { r.filePath += ".missing"; }, false},
        {"a refused path", [](AsyncUploadRequest& r) { r.readable = false; }, false},
        {"more than any ring holds", [](AsyncUploadRequest& r) { r.imageSize = uint64_t(3) << 30; }, true},
    };
    for (const Case& c : cases)
    {
        // A good request is queued ahead of the damaged one, to show that a failure neither blocks
        // its neighbour nor keeps ring space.
        AsyncUploadRequest* good = Request(4, 4);
        AsyncUploadRequest* bad = Request(4, 4);
        c.damage(*bad);
        bad->textureName = "bad";
        const uint32_t goodFence = m_Manager->QueueRequest(good);
        const uint32_t badFence = m_Manager->QueueRequest(bad);
        ConsoleCapture console;
        LogCapture log;
        // Waiting for the later request first is allowed; the second wait then has little or
        // nothing left to do.
        m_Manager->SyncUpload(device, bad, badFence, 4);
        m_Manager->SyncUpload(device, good, goodFence, 4);
        EXPECT_TRUE(console.Contains("async texture load: failed to load bad from ")) << c.what;
        EXPECT_EQ(log.Contains("bytes of \"bad\" do not fit the largest ring of 2147483648 bytes."),
                  c.tooLarge) << c.what;
        EXPECT_EQ(device.uploads.size(), 1u) << c.what;
        device.uploads.clear();
        // An idle step gives up the ring, which would stay if the failed request still held a
        // reservation or a slot.
        Step();
        EXPECT_EQ(m_Manager->GetRing(), nullptr) << c.what << ": every byte came back";
    }
}

TEST_F(AsyncUploadManagerTest, ACubeRequestUploadsAsACube)
{
    AsyncUploadRequest* request = Request(2, 2, 0, kTexDimCUBE);
    // A 2 × 2 face takes 16 bytes, so six take 96. They travel as one image, and imageCount stays
    // 1 as Request set it.
    request->faceSize = 16;
    request->imageSize = 96;
    // The settings are packed again because Request passes 0 as the sixth argument; the 1 given
    // here is the wrap mode that reaches the device.
    request->settings = AsyncUploadSettings::Pack(1, 1, kTexDimCUBE, 0, 1, 1, 0, false, false, false);
    const uint32_t fence = m_Manager->QueueRequest(request);
    m_Manager->SyncUpload(device, request, fence, 4);
    ASSERT_EQ(device.cubeUploads.size(), 1u);
    EXPECT_EQ(device.cubeUploads[0].faceSize, 16u);
    EXPECT_EQ(device.cubeUploads[0].bytes.size(), 96u);
    EXPECT_TRUE(device.uploads.empty());
    ASSERT_EQ(device.params.size(), 1u);
    EXPECT_EQ(device.params[0].params.wrapMode, 1);
}

TEST_F(AsyncUploadManagerTest, AConvertedRequestUploadsTheCopiesItsJobBuilt)
{
    // 6 × 6 without non-power-of-two support: an 8 × 8 resampled copy and a padded one.
    GetGraphicsCaps().npotSupport = 0;
    StoredTexture stored;
    stored.width = stored.height = 6;
    stored.imageSize = 144;
    stored.bytes.clear();
    // The pixels are 6 × 6 × 4 = 144 bytes read from file offset 20, so the first byte that
    // arrives is 20.
    stored.stream.offset = 20;
    stored.stream.size = 144;
    // The stored path is relative; the request is expected to hold the full path, resolved against
    // the folder that SetUp made current.
    stored.stream.path = "pixels.resource";
    stored.name = "streamed";
    Texture2D& texture = Make<Texture2D>();
    ASSERT_TRUE(Read<StreamedBinaryReader>(Write(stored), texture));
    ASSERT_NE(texture.GetSharedTextureData(), nullptr) << "a copy that describes the streamed pixels";
    EXPECT_TRUE(texture.GetSharedTextureData()->GetData().empty());
    texture.AwakeAfterLoadThreaded();
    uint32_t fence = 0;
    // The request is fetched between the two awake calls, so its settings can be looked at before
    // AwakeAfterLoad waits for the fence.
    AsyncUploadRequest* request = GetAsyncUploadFence(&texture, fence);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(AsyncUploadSettings::NeedsConversion(request->settings));
    EXPECT_TRUE(AsyncUploadSettings::UploadsPadded(request->settings));
    EXPECT_EQ(request->filePath, EngineString(m_File.c_str()));
    texture.AwakeAfterLoad(0);
    EXPECT_TRUE(AsyncUploadManager::IsRequestDone(request, fence));
    EXPECT_EQ(texture.GetSharedTextureData(), nullptr) << "the CPU copy goes after the upload";
    ASSERT_EQ(device.uploads.size(), 2u);
    const TextureRecordingDevice::Upload& main = device.uploads[0];
    const TextureRecordingDevice::Upload& padded = device.uploads[1];
    // The resampled copy goes to the texture's main ID and the padded one to its unscaled ID, in
    // that order.
    EXPECT_EQ(main.id, texture.GetTextureID().m_ID);
    EXPECT_EQ(padded.id, texture.GetUnscaledTextureIDRaw().m_ID);
    EXPECT_EQ(main.width, 8);
    EXPECT_EQ(padded.width, 8);
    EXPECT_EQ(padded.bytes[0], 20);
    // In a padded row, columns 0 to 5 are the stored pixels. Column 6 starts at byte 24 and must
    // equal column 5 at byte 20.
    EXPECT_EQ(padded.bytes[6 * 4], padded.bytes[5 * 4]) << "the last column repeated";
    EXPECT_EQ(main.bytes.size(), 256u);
    EXPECT_EQ(Texture::FindTextureByID(texture.GetTextureID()), &texture);
    EXPECT_EQ(device.names.back().second, "streamed");
}

TEST_F(AsyncUploadManagerTest, AStreamedPathOrRangeOutsideTheDataIsNotRead)
{
    // The file outside the folder really exists, so the first case fails because of its path and
    // not because nothing is there.
    std::ofstream(m_Folder + "/../orvex-outside.resource") << std::string(64, 'x');
    struct Case
    {
        const char* path;
        uint32_t offset, size;
    };
    // The second range starts at 65504 and would end 32 bytes past the file's 65536. The third
    // lies wholly inside the file, so it is its length that is refused.
    const Case cases[] = {{"../orvex-outside.resource", 0, 64},
                          {"pixels.resource", kFileSize - 32, 64},
                          {"pixels.resource", 0, 16}};
    for (const Case& c : cases)
    {
        StoredTexture stored;
        stored.bytes.clear();
        stored.stream.path = c.path;
        stored.stream.offset = c.offset;
        stored.stream.size = c.size;
        Texture2D& texture = Make<Texture2D>();
        ASSERT_TRUE(Read<StreamedBinaryReader>(Write(stored), texture));
        texture.AwakeAfterLoadThreaded();
        // The capture begins after the threaded step, so the failure line has to appear during
        // AwakeAfterLoad, which must also return although nothing is uploaded.
        ConsoleCapture console;
        texture.AwakeAfterLoad(0);
        EXPECT_TRUE(console.Contains("async texture load: failed to load stored from ")) << c.path << " " << c.offset;
        EXPECT_TRUE(device.uploads.empty()) << c.path << " " << c.offset;
    }
    std::remove((m_Folder + "/../orvex-outside.resource").c_str());
}

TEST(AsyncUploadHooksTest, TheBaseDeviceRunsTheManager)
{
    // This test uses no fixture and makes no manager, so it checks what was in place before it
    // ran.
    ASSERT_NE(GetAsyncUploadManagerPtr(), nullptr) << "made by the start-up callbacks";
    EXPECT_NE(GetGfxDeviceResourceHooks().processAsyncUploads, nullptr);
    EXPECT_NE(GetGfxDeviceResourceHooks().syncAsyncUpload, nullptr);
}
} // namespace
