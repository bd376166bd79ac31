/*
 * Reads a real temporary file back through FileCacherRead, both directly and through an attached
 * CachedReader. The fixture writes 10000 known bytes into a folder of its own, and the tests
 * compare what they read with m_Bytes at the same offsets. The sources are local to the test
 * bodies, so they are gone before TearDown stops the async read manager and the file system.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

using namespace sertest;

namespace
{
class FileCacherReadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Another test may have left a file system running; only one created here is destroyed in
        // TearDown.
        m_OwnsFileSystem = !FileSystemExists();
        if (m_OwnsFileSystem)
            CreateFileSystem();
        CreateAsyncReadManager();
        char folder[] = "/tmp/orvex-ser-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Path = std::string(folder) + "/data.bin";
        m_Bytes = Sequence(10000);
        FILE* f = fopen(m_Path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(m_Bytes.data(), 1, m_Bytes.size(), f);
        fclose(f);
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        unlink(m_Path.c_str());
        rmdir(m_Path.substr(0, m_Path.rfind('/')).c_str());
    }

    std::string m_Path;
    std::vector<uint8_t> m_Bytes;
    bool m_OwnsFileSystem = false;
};
} // namespace

TEST_F(FileCacherReadTest, ReadsTheWholeFileInMixedPiecesAcrossBlocks)
{
    // Block size 1024: ten blocks, the last one short.
    FileCacherRead source(m_Path.c_str(), 1024);
    EXPECT_EQ(source.GetLength(), m_Bytes.size());
    EXPECT_STREQ(source.GetSourceName(), m_Path.c_str());
    CachedReader reader;
    reader.Attach(&source, 0, source.GetLength());
    std::vector<uint8_t> out(m_Bytes.size());
    size_t position = 0;
    // 3 + 1021 ends exactly on the first block boundary, the 4 starts the next block, and 2500 and
    // 4096 are larger than a block.
    const size_t pieces[] = {3, 1021, 4, 2500, 17, 1, 4096};
    for (size_t i = 0; position < out.size(); i = (i + 1) % 7)
    {
        const size_t n = std::min(pieces[i], out.size() - position);
        reader.Read(out.data() + position, n);
        position += n;
    }
    EXPECT_EQ(reader.Detach(), m_Bytes.size());
    EXPECT_FALSE(reader.HasFailed());
    EXPECT_EQ(out, m_Bytes);
}

TEST_F(FileCacherReadTest, ObjectRangeInsideTheFileAndBackwardMoves)
{
    FileCacherRead source(m_Path.c_str(), 512);
    CachedReader reader;
    // The range is a start and a length, covering bytes 3000 to 6999, while ReadAt takes offsets
    // from the start of the file.
    reader.Attach(&source, 3000, 4000);
    uint32_t value = 0;
    reader.ReadAt(&value, 6000);
    uint32_t expected;
    std::memcpy(&expected, &m_Bytes[6000], 4);
    EXPECT_EQ(value, expected);
    // With 512-byte blocks these four bytes also straddle a boundary: 3070 and 3071 end block 5,
    // 3072 and 3073 begin block 6.
    reader.ReadAt(&value, 3070); // back into an older block
    std::memcpy(&expected, &m_Bytes[3070], 4);
    EXPECT_EQ(value, expected);
    reader.Detach();
    EXPECT_FALSE(reader.HasFailed());
}

TEST_F(FileCacherReadTest, DirectReadPastTheEndLogsAndReadsWhatTheFileHolds)
{
    ConsoleCapture console;
    FileCacherRead source(m_Path.c_str(), 1024);
    std::vector<uint8_t> out(200, 0xEE);
    // Only 100 of the 200 bytes exist. The 0xEE fill shows that the rest is really set to zero and
    // not left untouched.
    source.ReadUncached(out.data(), 9900, 200);
    EXPECT_EQ(console.Count("m_FileSize - position < size"), 1u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, m_Bytes.begin() + 9900));
    for (size_t i = 100; i < 200; i++)
        EXPECT_EQ(out[i], 0) << i;
}

TEST_F(FileCacherReadTest, MissingFileReadsAsCorrupt)
{
    ConsoleCapture console;
    FileCacherRead source((m_Path + ".missing").c_str(), 1024);
    EXPECT_EQ(source.GetLength(), 0u);
    CachedReader reader;
    reader.Attach(&source, 0, 16);
    uint32_t v = 9;
    // The start value 9 proves that a failed read overwrites its target with zero.
    reader.Read(v);
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(reader.HasFailed());
    reader.Detach();
}
