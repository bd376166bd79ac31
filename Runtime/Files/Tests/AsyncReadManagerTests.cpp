#include "Runtime/Files/AsyncReadManager.h"

#include <sched.h>

#include <thread>

#include "Runtime/Files/Tests/FileTestSupport.h"

using namespace filetest;

namespace
{
/// Serves "block:/" paths; its Open holds the read thread until released.
class BlockingHandler : public StubHandler
{
public:
    BlockingHandler() : StubHandler("block:/", "Blocking") {}

    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override
    {
        m_Entered.Signal();
        m_Release.Wait();
        return false;
    }

    Semaphore m_Entered;
    Semaphore m_Release;
};

class AsyncReadManagerTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        TempFolderTest::TearDown();
    }

    int ReadNow(const std::string& path, uint64_t offset, uint64_t size, std::string* out = nullptr)
    {
        std::string buffer(size, '\0');
        AsyncReadCommand command;
        command.path = path.c_str();
        command.offset = offset;
        command.size = size;
        command.buffer = &buffer[0];
        AsyncReadRequest(command);
        AsyncReadWait(command);
        if (out)
            *out = buffer;
        return command.status;
    }
};
} // namespace

TEST_F(AsyncReadManagerTest, RequestStatuses)
{
    WriteRaw(Path("f"), "0123456789");
    AsyncReadCommand fresh;
    EXPECT_EQ(fresh.status, kAsyncReadNotStarted);
    AsyncReadWait(fresh); // never queued: returns at once

    std::string data;
    EXPECT_EQ(ReadNow(Path("f"), 2, 5, &data), kAsyncReadDone);
    EXPECT_EQ(data, "23456");

    // More than the file holds: failed, with what was there in the buffer.
    EXPECT_EQ(ReadNow(Path("f"), 8, 4, &data), kAsyncReadFailed);
    EXPECT_EQ(data.substr(0, 2), "89");

    ConsoleCapture console;
    EXPECT_EQ(ReadNow(Path("missing"), 0, 1), kAsyncReadFailed);
    EXPECT_TRUE(console.Contains("Could not open file " + Path("missing") + " for read")) << console.GetText();

    struct Case
    {
        int kind;
        int status;
    } cases[] = {{kAsyncReadCommandCloseFile, kAsyncReadDone}, {kAsyncReadCommandCloseAllFiles, kAsyncReadDone}, {7, kAsyncReadFailed}};
    for (const Case& c : cases)
    {
        AsyncReadCommand command;
        command.path = "never-opened";
        command.kind = c.kind;
        AsyncReadRequest(command);
        AsyncReadWait(command);
        EXPECT_EQ(command.status, c.status) << c.kind;
        AsyncReadWait(command); // finished: returns at once
    }
}

TEST_F(AsyncReadManagerTest, SixthFileClosesTheLeastRecentlyUsed)
{
    for (int i = 1; i <= 6; ++i)
        WriteRaw(Path("f" + std::to_string(i)), "file" + std::to_string(i));
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(ReadNow(Path("f" + std::to_string(i)), 0, 5), kAsyncReadDone);

    // Open files survive their unlinking; a closed one can no longer be reopened.
    unlink(Path("f1").c_str());
    unlink(Path("f2").c_str());
    std::string data;
    EXPECT_EQ(ReadNow(Path("f6"), 0, 5), kAsyncReadDone);        // closes f1, the least recently used
    EXPECT_EQ(ReadNow(Path("f2"), 0, 5, &data), kAsyncReadDone); // still open
    EXPECT_EQ(data, "file2");
    ConsoleCapture console;
    EXPECT_EQ(ReadNow(Path("f1"), 0, 5), kAsyncReadFailed);
    EXPECT_TRUE(console.Contains("Could not open file " + Path("f1") + " for read"));

    // The failed attempt closed f3, the least recently used; f1 now reopens in that slot.
    WriteRaw(Path("f1"), "again");
    unlink(Path("f3").c_str());
    unlink(Path("f4").c_str());
    EXPECT_EQ(ReadNow(Path("f1"), 0, 5, &data), kAsyncReadDone);
    EXPECT_EQ(data, "again");
    EXPECT_EQ(ReadNow(Path("f4"), 0, 5), kAsyncReadDone);
    EXPECT_EQ(ReadNow(Path("f3"), 0, 5), kAsyncReadFailed);

    AsyncReadCloseCachedFile(Path("f2").c_str());
    EXPECT_EQ(ReadNow(Path("f2"), 0, 5), kAsyncReadFailed);
}

TEST_F(AsyncReadManagerTest, ShutdownFailsQueuedRequestsAndWakesTheirWaiters)
{
    BlockingHandler blocking;
    GetFileSystem().Mount(&blocking);
    WriteRaw(Path("f"), "0123456789");

    AsyncReadCommand held;
    held.path = "block:/held";
    char heldBuffer[4];
    held.buffer = heldBuffer;
    held.size = 4;
    AsyncReadRequest(held);
    blocking.m_Entered.Wait(); // the read thread now sits inside the handler

    AsyncReadCommand queued;
    char queuedBuffer[4];
    queued.path = Path("f").c_str();
    queued.buffer = queuedBuffer;
    queued.size = 4;
    AsyncReadRequest(queued);
    std::thread waiter([&] { AsyncReadWait(queued); });
    while (!queued.waiting)
        sched_yield();

    std::thread destroyer([] { DestroyAsyncReadManager(); });
    waiter.join(); // would hang forever if the queued request were simply dropped
    EXPECT_EQ(queued.status, kAsyncReadFailed);

    blocking.m_Release.Signal();
    destroyer.join();
    EXPECT_EQ(held.status, kAsyncReadFailed); // its open failed in the handler
    GetFileSystem().Unmount(&blocking);
    CreateAsyncReadManager(); // for TearDown
}
