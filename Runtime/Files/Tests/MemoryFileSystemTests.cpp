/*
 * Exercises the in-memory file system from paths down to byte stores. The fixture tests go through
 * a MemoryFileSystem rooted at "mem:/", reaching files by entry and FileAccessor; the others build
 * a MemoryFile or a store directly. Stores made with ORVEX_NEW are ended with Release under the
 * same kMemFile label. The two ring tests run a producer thread against the test thread as
 * consumer, and must join it before the store is released.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFile.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFileSystem.h"

namespace
{
// Googletest constructs a new fixture object for each TEST_F, so every test starts with its own fs
// and leaves no files for the next.
class MemoryFileSystemTest : public ::testing::Test
{
protected:
    MemoryFileSystemTest() : fs("mem:/") {}

    // Attaching binds the path to fs but creates nothing: an entry may name a missing file, which
    // is how the tests probe Exists and refused opens.
    FileEntryData Entry(const char* path)
    {
        FileEntryData entry;
        entry.SetPath(path);
        fs.AttachEntry(entry);
        return entry;
    }

    // The chain stops at the first failing step. Comparing written with the text's size turns a
    // short write into a failure too.
    bool WriteFile(const char* path, const std::string& text)
    {
        FileAccessor file;
        uint64_t written = 0;
        return file.Open(Entry(path), kFileOpenWrite, 0) && file.Write(text.size(), text.data(), &written) &&
               written == text.size() && file.Close();
    }

    std::string ReadFile(const char* path)
    {
        FileAccessor file;
        // The marker text keeps a refused open distinct from an empty file, which yields "".
        if (!file.Open(Entry(path), kFileOpenRead, 0))
            return "<unopened>";
        std::string text(size_t(file.GetLength()), '\0');
        uint64_t read = 0;
        file.Read(text.size(), text.data(), &read);
        // Cuts the buffer to the bytes delivered, so a short read shows up as a shorter string
        // instead of one padded with zeros.
        text.resize(size_t(read));
        return text;
    }

    // Flattens an enumeration into strings that can be compared in one step, order included. A
    // failed enumeration gives the single element "<failed>", which differs from the empty list of
    // an empty directory.
    std::vector<std::string> List(const char* path, bool recursive)
    {
        FileSystemEntryInfoList list;
        FileEntryData entry = Entry(path);
        std::vector<std::string> names;
        if (!fs.Enumerate(entry, list, recursive, nullptr, 0))
            return {"<failed>"};
        for (const FileSystemEntryInfo& info : list)
            names.push_back(std::string(info.path) /* " +" marks a directory */ + (info.isDirectory ? " +" : ""));
        return names;
    }

    MemoryFileSystem fs;
};
}

TEST_F(MemoryFileSystemTest, KeysFoldAsciiCaseAndIgnoreTheRootAndSlashes)
{
    EXPECT_EQ(fs.GetKey("mem:/Data/Level0"), "data/level0");
    // The root is found inside the path and everything up to its end is dropped; the doubled and
    // the trailing slash go as well, leaving "a/b".
    EXPECT_EQ(fs.GetKey("prefix/mem://A/B/"), "a/b");
    // The bytes C3 84 are one UTF-8 letter with a lower-case form, C3 A4. They must come through
    // unchanged while X and Y around them fold.
    EXPECT_EQ(fs.GetKey("/X\xC3\x84Y"), "x\xC3\x84y"); // only ASCII letters fold
    EXPECT_TRUE(fs.HandlesPath("cache:mem:/x"));
    EXPECT_FALSE(fs.HandlesPath("/local/x"));
    EXPECT_TRUE(fs.IsAbsolute("mem:/x"));
    EXPECT_EQ(fs.ToAbsolute("x/y"), "mem:/x/y");

    ASSERT_TRUE(WriteFile("mem:/Folder/File.TXT", "hello"));
    EXPECT_EQ(ReadFile("mem:/folder/file.txt"), "hello");
    FileEntryData other = Entry("MEM:/nothing");
    EXPECT_FALSE(fs.Exists(other));
    // Neither this spelling nor the one read above matches the case used when writing, so finding
    // 5 bytes here proves that lookups go through the folded key.
    FileEntryData upper = Entry("mem:/FOLDER/FILE.txt");
    EXPECT_TRUE(fs.Exists(upper));
    EXPECT_EQ(fs.GetLength(upper), 5u);
}

TEST_F(MemoryFileSystemTest, OpenersShareReadersAndExcludeASecondWriter)
{
    ASSERT_TRUE(WriteFile("mem:/f", "abc"));
    FileAccessor reader1, reader2, writer;
    ASSERT_TRUE(reader1.Open(Entry("mem:/f"), kFileOpenRead, 0));
    ASSERT_TRUE(reader2.Open(Entry("mem:/f"), kFileOpenRead, 0));
    FileEntryData f = Entry("mem:/f");
    // Two open readers do not count as a lock; the same query turns true below once a writer holds
    // the file.
    EXPECT_FALSE(fs.IsLocked(f));
    // Both readers close first, so the append open does not depend on how a writer fares beside
    // live readers.
    reader1.Close();
    reader2.Close();

    ASSERT_TRUE(writer.Open(Entry("mem:/f"), kFileOpenAppend, 0));
    EXPECT_TRUE(fs.IsLocked(f));
    FileAccessor blocked;
    EXPECT_FALSE(blocked.Open(Entry("mem:/f"), kFileOpenRead, 0));
    EXPECT_FALSE(blocked.Open(Entry("mem:/f"), kFileOpenReadWrite, 0));
    uint64_t n = 0;
    // The count variable doubles as a one-byte target, which is enough because the call is
    // expected to refuse.
    EXPECT_FALSE(writer.Read(1, &n, &n)); // append mode does not read
    EXPECT_TRUE(writer.Write(2, "de", &n));
    writer.Close();
    EXPECT_FALSE(fs.IsLocked(f));
    // Appending starts at the old end: "abc" plus the two bytes "de" gives "abcde".
    EXPECT_EQ(ReadFile("mem:/f"), "abcde");

    // Refusals: a missing key for reading, a directory for writing, an unknown mode.
    FileAccessor refused;
    EXPECT_FALSE(refused.Open(Entry("mem:/missing"), kFileOpenRead, 0));
    FileEntryData dir = Entry("mem:/d");
    ASSERT_TRUE(fs.CreateAsDirectory(dir));
    EXPECT_FALSE(refused.Open(Entry("mem:/d"), kFileOpenWrite, 0));
    EXPECT_FALSE(refused.Open(Entry("mem:/f"), FileOpenMode(4), 0));
    EXPECT_TRUE(refused.Open(Entry("mem:/d"), kFileOpenRead, 0)); // a directory reads as empty
    EXPECT_EQ(refused.GetLength(), 0u);
}

// The sibling "ab" shares its first letter with directory "a" without being inside it. A walk that
// compared bare prefixes would list or delete it along with a/b and a/c/d.
TEST_F(MemoryFileSystemTest, DeleteWalksOnlyTrueChildren)
{
    for (const char* d : {"mem:/a", "mem:/a/c"})
    {
        FileEntryData e = Entry(d);
        ASSERT_TRUE(fs.CreateAsDirectory(e));
    }
    for (const char* f : {"mem:/a/b", "mem:/a/c/d", "mem:/ab"})
    {
        FileEntryData e = Entry(f);
        ASSERT_TRUE(fs.CreateAsFile(e));
    }
    FileEntryData a = Entry("mem:/a");
    // Without the recursive flag a directory that has children is refused and stays in place.
    EXPECT_FALSE(fs.Delete(a, false));
    EXPECT_TRUE(fs.Exists(a));
    // Listing the root includes the root itself as its first element, whereas listing mem:/a below
    // starts with its children. The expected order is by key, and '/' sorts before 'b', so
    // everything under a/ comes ahead of ab.
    EXPECT_EQ(List("mem:/", true), (std::vector<std::string>{"mem:/ +", "mem:/a +", "mem:/a/b", "mem:/a/c +",
                                                               "mem:/a/c/d", "mem:/ab"}));
    // Without recursion the walk names a/c but does not descend to a/c/d.
    EXPECT_EQ(List("mem:/a", false), (std::vector<std::string>{"mem:/a/b", "mem:/a/c +"}));
    EXPECT_EQ(List("a", true), (std::vector<std::string>{"a/b", "a/c +", "a/c/d"})); // relative: keys
    EXPECT_EQ(List("mem:/zz", false), std::vector<std::string>{"<failed>"});

    // Takes a, a/b, a/c and a/c/d in one call and must stop before ab.
    EXPECT_TRUE(fs.Delete(a, true));
    EXPECT_EQ(List("mem:/", true), (std::vector<std::string>{"mem:/ +", "mem:/ab"}));

    // With only ab after it, a fresh directory a has no children and goes.
    ASSERT_TRUE(fs.CreateAsDirectory(a));
    EXPECT_TRUE(fs.Delete(a, false));
    FileEntryData root = Entry("mem:/");
    // The root cannot be removed, even recursively.
    EXPECT_FALSE(fs.Delete(root, true));
}

TEST_F(MemoryFileSystemTest, MoveHandsTheStoreOver)
{
    ASSERT_TRUE(WriteFile("mem:/src", "payload"));
    ASSERT_TRUE(WriteFile("mem:/dst", "old"));
    FileEntryData src = Entry("mem:/src"), dst = Entry("mem:/dst"), dir = Entry("mem:/dir");
    ASSERT_TRUE(fs.CreateAsDirectory(dir));
    // Three refusals come first: a directory as target, a file onto itself, and a directory as
    // source. They must leave src intact, because the successful move below still needs its
    // content.
    EXPECT_FALSE(fs.Move(src, dir));
    EXPECT_FALSE(fs.Move(src, src));
    EXPECT_FALSE(fs.Move(dir, dst));
    // An existing file is replaced, so "old" is gone afterwards; the later move to fresh covers a
    // target that does not exist yet.
    EXPECT_TRUE(fs.Move(src, dst));
    EXPECT_FALSE(fs.Exists(src));
    EXPECT_EQ(ReadFile("mem:/dst"), "payload");
    FileEntryData fresh = Entry("mem:/fresh");
    EXPECT_TRUE(fs.Move(dst, fresh));
    EXPECT_EQ(ReadFile("mem:/fresh"), "payload");
}

// Offsets from damaged data must be refused, not wrap around into a valid position.
TEST(MemoryFile, SeekOffsetsThatOverflowAreRefusedAndKeepThePosition)
{
    MemoryFile file(kMemFile, nullptr, kFileOpenReadWrite);
    uint64_t n = 0;
    ASSERT_TRUE(file.Write(4, "abcd", &n));
    // A position other than 0 and the end lets the last check notice a refused seek that moved the
    // cursor.
    ASSERT_TRUE(file.Seek(2, kSeekBegin));
    const int64_t kMin = std::numeric_limits<int64_t>::min();
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    // Seeking from the end computes size minus offset, here 4 + 2^63, which does not fit a signed
    // 64-bit value. The next seek overflows as 2 + (2^63 - 1). The remaining two stay
    // representable but land before the start and beyond the 4 bytes.
    EXPECT_FALSE(file.Seek(kMin, kSeekEnd));
    EXPECT_FALSE(file.Seek(kMax, kSeekCurrent));
    EXPECT_FALSE(file.Seek(kMin, kSeekCurrent));
    EXPECT_FALSE(file.Seek(kMax, kSeekBegin));
    EXPECT_EQ(file.GetPosition(), 2u);
}

TEST(MemoryFile, SeekReadAndWriteFollowTheMode)
{
    MemoryFile file(kMemFile, nullptr, kFileOpenReadWrite);
    uint64_t n = 0;
    ASSERT_TRUE(file.Write(4, "abcd", &n));
    // The position just past the last byte is valid, so 4 is accepted in a 4-byte file and 5 is
    // not.
    EXPECT_TRUE(file.Seek(4, kSeekBegin));
    EXPECT_FALSE(file.Seek(5, kSeekBegin));
    EXPECT_TRUE(file.Seek(1, kSeekEnd)); // size - offset
    EXPECT_EQ(file.GetPosition(), 3u);
    // From position 3 this would land on -1.
    EXPECT_FALSE(file.Seek(-4, kSeekCurrent));
    char c[8] = {};
    // Reading beyond the end is not an error: the call succeeds and reports zero bytes.
    EXPECT_TRUE(file.ReadAt(9, 1, c, &n));
    EXPECT_EQ(n, 0u);

    // A second file over the same store has its own position, starting at 0, so asking for 8 bytes
    // returns the 4 stored ones although the first file's cursor stands at 3.
    MemoryFile reader(kMemFile, file.GetStore(), kFileOpenRead);
    EXPECT_FALSE(reader.Write(1, "x", &n));
    EXPECT_FALSE(reader.SetLength(0));
    EXPECT_TRUE(reader.Read(8, c, &n));
    EXPECT_EQ(std::string(c, size_t(n)), "abcd");
    MemoryFile writer(kMemFile, file.GetStore(), kFileOpenWrite);
    EXPECT_FALSE(writer.Read(1, c, &n));
}

TEST(MultiBlocksMemoryFileData, SparseWritesReadAsZerosAndShrinkingForgets)
{
    MultiBlocksMemoryFileData* store = ORVEX_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 8192);
    uint8_t one = 0x5A;
    // With 8192-byte blocks, offset 20000 falls in block 2 at byte 3616, so blocks 0 and 1 have
    // never been written when the read below covers them.
    EXPECT_EQ(store->Write(20000, 1, &one), 1u);
    EXPECT_EQ(store->GetSize(), 20001u);
    // The 0xEE filling proves that the zeros checked below were written by Read and were not there
    // before.
    std::vector<uint8_t> bytes(30000, 0xEE);
    EXPECT_EQ(store->Read(0, bytes.size(), bytes.data()), 20001u);
    for (size_t i = 0; i < 20000; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[20000], 0x5A);

    // A write across block boundaries, then shrink into the middle of a block and grow again.
    std::vector<uint8_t> pattern(9000);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint8_t(i * 7 + 1);
    // Covers 8000 to 16999: the last 192 bytes of block 0, the whole of block 1 and the first 616
    // bytes of block 2.
    EXPECT_EQ(store->Write(8000, pattern.size(), pattern.data()), pattern.size());
    EXPECT_EQ(store->Read(8000, pattern.size(), bytes.data()), pattern.size());
    EXPECT_EQ(0, std::memcmp(bytes.data(), pattern.data(), pattern.size()));
    // Offsets from 8100 held pattern bytes until now. After growing again they must read as zeros,
    // and the 100 bytes checked run from block 0 into block 1 at 8192.
    store->SetSize(8100);
    store->SetSize(20000);
    EXPECT_EQ(store->Read(8100, 100, bytes.data()), 100u);
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(bytes[i], 0) << i;

    // Lock gives one contiguous view of the whole content.
    void* whole = nullptr;
    ASSERT_TRUE(store->Lock(&whole));
    // Offset 8000 lies below the shrink point of 8100, so the pattern's first byte is still there.
    EXPECT_EQ(static_cast<uint8_t*>(whole)[8000], pattern[0]);
    store->Unlock(whole);
    store->SetSize(10);
    ASSERT_TRUE(store->Lock(&whole));
    EXPECT_NE(whole, nullptr);
    store->Unlock(whole);
    store->Release(kMemFile);
}

TEST(SingleBlockMemoryFileData, CallersBufferIsClippedOwnedOneGrows)
{
    char buffer[8] = "abcdefg";
    // The last argument tells whether the store owns the buffer. With false it writes into the
    // caller's array and can never grow beyond the 8 bytes given.
    SingleBlockMemoryFileData* borrowed = ORVEX_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, buffer, 8, false);
    // Only two bytes fit between offset 6 and the end at 8, so W and X land and the rest is
    // dropped. They overwrite 'g' and the terminator, which is why the comparison below gives an
    // explicit length.
    EXPECT_EQ(borrowed->Write(6, 4, "WXYZ"), 2u);
    EXPECT_EQ(borrowed->Write(8, 1, "Q"), 0u);
    EXPECT_EQ(std::string(buffer, 8), std::string("abcdefWX", 8));
    char out[16] = {};
    EXPECT_EQ(borrowed->Read(5, 10, out), 3u);
    borrowed->Release(kMemFile);

    // Allocated through ORVEX_MALLOC because the store adopts this buffer and later frees it.
    void* owned = ORVEX_MALLOC(kMemFile, 4);
    std::memcpy(owned, "1234", 4);
    SingleBlockMemoryFileData* grows = ORVEX_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, owned, 4, true);
    // Writing at 6 in a 4-byte store grows it to 8 and leaves bytes 4 and 5 as a gap that must
    // read as zeros.
    EXPECT_EQ(grows->Write(6, 2, "!!"), 2u);
    EXPECT_EQ(grows->GetSize(), 8u);
    EXPECT_EQ(grows->Read(0, 16, out), 8u);
    EXPECT_EQ(std::string(out, 8), std::string("1234\0\0!!", 8));
    grows->Release(kMemFile); // frees the adopted buffer as well

    // An entry over a caller's buffer reads through an accessor.
    char text[] = "directory bytes";
    // Leaves the terminator out, giving 15 bytes. The entry borrows the array, so text must
    // outlive its use.
    FileEntryData entry = CreateMemoryFileEntry(kMemTempAlloc, kFileOpenRead, text, sizeof(text) - 1, false);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kFileOpenRead, 0));
    EXPECT_EQ(accessor.GetLength(), sizeof(text) - 1);
    uint64_t read = 0;
    ASSERT_TRUE(accessor.Read(9, out, &read));
    EXPECT_EQ(std::string(out, size_t(read)), "directory");
}

TEST(RingBufferMemoryFileData, ProducerWaitsPastSevenBlocksUntilTheConsumerReleases)
{
    const uint64_t B = 65536;
    RingBufferMemoryFileData* ring = ORVEX_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile, B);
    ring->SetBlocking(true);
    // Seven full blocks and one byte of the eighth, 458753 bytes: the most this test expects to
    // write without waiting.
    std::vector<uint8_t> data(7 * B + 1);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i / 3);
    ASSERT_EQ(ring->Write(0, data.size(), data.data()), data.size()); // may hold up to 7 blocks + 1 byte

    std::atomic<bool> done(false);
    // The lambda captures locals by reference, so the join below must come before any of them, or
    // the ring, goes away.
    std::thread producer([&] {
        uint8_t more = 0x77;
        ring->Write(data.size(), 1, &more);
        done = true;
    });
    // The consumer reads what is there (never waits) and releases past the first block.
    std::vector<uint8_t> out(B + 10);
    // Reads ten bytes into the second block, so the copy has to cross a block boundary.
    EXPECT_EQ(ring->Read(0, out.size(), out.data()), out.size());
    EXPECT_EQ(0, std::memcmp(out.data(), data.data(), out.size()));
    EXPECT_FALSE(done.load()); // still held back (it can only finish after a release)
    ring->ReleaseConsumed(B); // not past the block yet: nothing moves
    EXPECT_EQ(ring->Read(0, 1, out.data()), 1u);
    // One byte past the boundary frees the first block, which lets the waiting write finish; the
    // join would hang without it.
    ring->ReleaseConsumed(B + 1);
    producer.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(ring->Read(0, 1, out.data()), 0u); // released bytes are gone
    // The size counts everything ever written, released bytes included: 458753 + 1.
    EXPECT_EQ(ring->GetSize(), data.size() + 1);
    EXPECT_EQ(ring->Read(data.size(), 1, out.data()), 1u);
    EXPECT_EQ(out[0], 0x77);
    ring->Release(kMemFile);
}

// Pushes 3145851 bytes through 4096-byte blocks, so storage must be reused many times. Chunks of
// 1500 and reads of 3000 do not line up with the blocks and keep straddling their edges.
TEST(RingBufferMemoryFileData, StressProducerAndConsumer)
{
    const uint64_t B = 4096;
    const uint64_t total = 3 * 1024 * 1024 + 123;
    RingBufferMemoryFileData* ring = ORVEX_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile, B);
    ring->SetBlocking(true);
    std::thread producer([&] {
        std::vector<uint8_t> chunk(1500);
        uint64_t position = 0;
        while (position < total)
        {
            // The last chunk is shorter: 2097 full ones cover 3145500 bytes, leaving 351.
            uint64_t n = std::min<uint64_t>(chunk.size(), total - position);
            for (uint64_t i = 0; i < n; ++i)
                chunk[size_t(i)] = uint8_t((position + i) * 31 >> 3);
            ASSERT_EQ(ring->Write(position, n, chunk.data()), n);
            position += n;
        }
    });
    std::vector<uint8_t> buffer(3000);
    uint64_t position = 0;
    // After a mismatch the comparing stops but the draining goes on, so the producer can still
    // finish and be joined.
    bool intact = true;
    while (position < total)
    {
        uint64_t n = ring->Read(position, buffer.size(), buffer.data());
        for (uint64_t i = 0; i < n && intact; ++i)
            intact = buffer[size_t(i)] == uint8_t((position + i) * 31 >> 3);
        position += n;
        // Giving back what has been read is what makes room for the producer; without it both
        // threads would stall.
        ring->ReleaseConsumed(position);
        // Read does not wait, so zero bytes means the producer has not caught up yet.
        if (n == 0)
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(intact);
    ring->SetBlocking(false);
    ring->Release(kMemFile);
}
