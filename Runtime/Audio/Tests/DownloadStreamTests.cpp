/*
 * These tests drive the four DownloadStream file callbacks, open, read, seek and close, against a
 * fake download whose bytes and progress change only when a test calls Receive. Open turns the
 * download's address, passed as a name, into a handle, a cursor and an estimated size, and the
 * later calls need that handle and cursor until close. The fake counts its locks, so a read of the
 * bytes outside the lock or a lock left held fails the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Audio/DownloadStream.h"
#include "Runtime/Platform/iOS/WebRequest/WWW.h"

namespace
{
/// A download that grows as the test says; the received bytes may only be read under its lock.
class GrowingDownload : public WWW
{
public:
    GrowingDownload() : WWW(false, Hash128(), 0) {}
    // A count instead of a flag, so that nested locks balance and a missing unlock still shows in
    // Unlocked.
    void LockPartialData() override { ++m_Locks; }
    void UnlockPartialData() override
    {
        EXPECT_GT(m_Locks, 0);
        --m_Locks;
    }
    const uint8_t* GetPartialData() const override
    {
        EXPECT_GT(m_Locks, 0) << "the bytes were read outside the lock";
        return m_Bytes.data();
    }
    size_t GetPartialSize() const override { return m_Bytes.size(); }
    float GetProgress() const override { return m_Progress; }
    // What a sound never asks of its download.
    const uint8_t* GetData() const override { return nullptr; }
    size_t GetSize() const override { return 0; }
    double GetETA() override { return 0; }
    void Cancel() override {}
    float GetUploadProgress() const override { return 1; }
    const char* GetUrl() const override { return ""; }
    bool IsDownloadComplete() override { return false; }
    void BlockUntilDone() override {}
    bool ReservedQueryB() override { return true; }
    bool IsTransferDone() override { return false; }

    // Each byte holds its own offset modulo 256, so a value found in a read buffer tells which
    // offset it came from. The progress is set apart from the count, as the size estimate depends
    // on both.
    void Receive(size_t count, float progress)
    {
        for (size_t i = 0; i < count; ++i)
            m_Bytes.push_back(uint8_t(m_Bytes.size() & 0xFF));
        m_Progress = progress;
    }
    bool Unlocked() const { return m_Locks == 0; }
    // The stream is opened by a name that is really the object's address, not text. The download
    // must therefore outlive every handle opened from it.
    const char* Name() { return reinterpret_cast<const char*>(this); }

private:
    std::vector<uint8_t> m_Bytes;
    float m_Progress = 0.0f;
    int m_Locks = 0;
};

struct Opened
{
    FMOD_RESULT result;
    unsigned size = 0;
    void* handle = nullptr;
    void* cursor = nullptr;
};

// The estimated size, handle and cursor are filled by the callback and keep their zero and null
// defaults if it does not write them.
Opened Open(GrowingDownload& download)
{
    Opened opened;
    opened.result = DownloadStreamOpen(download.Name(), 0, &opened.size, &opened.handle, &opened.cursor);
    return opened;
}

TEST(DownloadStreamTest, OpenEstimatesTheSizeFromTheProgressAndWaitsForTheFirstByte)
{
    GrowingDownload download;
    // With no bytes yet the open reports that it is not ready, and the same download can be opened
    // later. The lock must be released on this early way out too.
    EXPECT_EQ(Open(download).result, FMOD_ERR_NOTREADY);
    EXPECT_TRUE(download.Unlocked());
    download.Receive(1000, 0.25f);
    Opened opened = Open(download);
    ASSERT_EQ(opened.result, FMOD_OK);
    // 1000 bytes at a progress of 0.25 give 1000 / 0.25 = 4000.
    EXPECT_EQ(opened.size, 4000u);
    EXPECT_EQ(opened.handle, &download);
    EXPECT_TRUE(download.Unlocked());
    EXPECT_EQ(DownloadStreamClose(opened.handle, opened.cursor), FMOD_OK);
}

TEST(DownloadStreamTest, ReadsAndSeeksStayWithinTheBytesReceived)
{
    GrowingDownload download;
    download.Receive(100, 0.5f);
    Opened opened = Open(download);
    ASSERT_EQ(opened.result, FMOD_OK);
    // 0xEE is 238, a value that none of the first 150 bytes has, so an untouched place in the
    // buffer can be told from a written one.
    std::vector<uint8_t> buffer(300, 0xEE);
    unsigned read = 0;
    EXPECT_EQ(DownloadStreamRead(opened.handle, buffer.data(), 60, &read, opened.cursor), FMOD_OK);
    EXPECT_EQ(read, 60u);
    EXPECT_EQ(buffer[59], 59);
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    // 60 bytes are asked for, but only 100 - 60 = 40 remain. The call delivers those 40 together
    // with the end-of-file result, so a caller has to look at the count even then.
    EXPECT_EQ(DownloadStreamRead(opened.handle, buffer.data(), 60, &read, opened.cursor), FMOD_ERR_FILE_EOF)
        << "what there is, and end of data";
    EXPECT_EQ(read, 40u);
    EXPECT_EQ(buffer[39], 99);
    EXPECT_EQ(buffer[40], 0xEE) << "nothing written past what was read";

    EXPECT_EQ(DownloadStreamSeek(opened.handle, 100, opened.cursor), FMOD_OK) << "exactly the received count";
    EXPECT_EQ(DownloadStreamSeek(opened.handle, 101, opened.cursor), FMOD_ERR_FILE_COULDNOTSEEK);
    download.Receive(50, 0.75f);
    EXPECT_EQ(DownloadStreamRead(opened.handle, buffer.data(), 50, &read, opened.cursor), FMOD_OK)
        << "the download grew under the open file";
    // The refused seek to 101 left the cursor at 100, so this read begins with byte 100.
    EXPECT_EQ(buffer[0], 100);
    EXPECT_EQ(DownloadStreamSeek(opened.handle, 150, opened.cursor), FMOD_OK);
    download.Receive(100, 0.9f);
    // 250 bytes have arrived by now, so offset 201 exists in the data. Only the size fixed at
    // open, 100 / 0.5 = 200, refuses it.
    EXPECT_EQ(DownloadStreamSeek(opened.handle, 201, opened.cursor), FMOD_ERR_FILE_COULDNOTSEEK)
        << "nor beyond the size estimated at open (200)";
    EXPECT_TRUE(download.Unlocked());
    EXPECT_EQ(DownloadStreamClose(opened.handle, opened.cursor), FMOD_OK);
}

TEST(DownloadStreamTest, NoProgressGivesTheLargestSizeAndStillNoReadPastTheBytes)
{
    GrowingDownload download;
    download.Receive(10, 0.0f);
    Opened opened = Open(download);
    ASSERT_EQ(opened.result, FMOD_OK);
    // A progress of 0 allows no estimate by division, so the largest unsigned value stands in for
    // the size. Reads and seeks are then bounded by the 10 received bytes alone.
    EXPECT_EQ(opened.size, 0xFFFFFFFFu);
    std::vector<uint8_t> buffer(64);
    unsigned read = 0;
    EXPECT_EQ(DownloadStreamRead(opened.handle, buffer.data(), 64, &read, opened.cursor), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(read, 10u);
    EXPECT_EQ(DownloadStreamSeek(opened.handle, 11, opened.cursor), FMOD_ERR_FILE_COULDNOTSEEK);
    EXPECT_EQ(DownloadStreamClose(opened.handle, opened.cursor), FMOD_OK);
}

TEST(DownloadStreamTest, MissingHandlesAreInvalidParameters)
{
    GrowingDownload download;
    download.Receive(10, 1.0f);
    Opened opened = Open(download);
    unsigned size = 0, read = 0;
    void* handle = nullptr;
    void* cursor = nullptr;
    uint8_t byte = 0;
    EXPECT_EQ(DownloadStreamOpen(nullptr, 0, &size, &handle, &cursor), FMOD_ERR_INVALID_PARAM);
    // Each call passes one null and otherwise valid arguments, so the result can come only from
    // that null. The open file stays usable and closes normally at the end.
    EXPECT_EQ(DownloadStreamRead(nullptr, &byte, 1, &read, opened.cursor), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(DownloadStreamRead(opened.handle, nullptr, 1, &read, opened.cursor), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(DownloadStreamSeek(nullptr, 0, opened.cursor), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(DownloadStreamClose(nullptr, opened.cursor), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(DownloadStreamClose(opened.handle, opened.cursor), FMOD_OK);
}
} // namespace
