/*
 * Checks that an adapter shared by file entries lives exactly as long as something refers to it.
 * WatchedEntry builds an entry whose adapter owns a WatchedFile, and that file's destructor sets a
 * flag in the test. The tests then reopen an accessor or assign entries and read the flags to see
 * which adapter has gone.
 */
#include <gtest/gtest.h>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/MemoryFileSystem/IFileAdapter.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFile.h"

namespace
{
/// A memory file that tells when it is destroyed, i.e. when its adapter's last entry went.
class WatchedFile : public MemoryFile
{
public:
    explicit WatchedFile(bool* destroyed) : MemoryFile(kMemFile, nullptr, kFileOpenRead), m_Destroyed(destroyed) {}
    ~WatchedFile() override { *m_Destroyed = true; }

private:
    // Points into the running test, so the flag has to outlive each entry and accessor; the tests
    // declare their flags outside the inner scope.
    bool* m_Destroyed;
};

FileEntryData WatchedEntry(bool* destroyed)
{
    IFileAdapter* adapter = ORVEX_NEW(IFileAdapter, kMemFile)(ORVEX_NEW(WatchedFile, kMemFile)(destroyed), kMemFile);
    FileEntryData entry;
    // From here the entry keeps the adapter alive, and copies of the entry share it.
    adapter->AttachTo(entry, "watched");
    return entry;
}
}

TEST(FileEntryReuse, ReopeningAnAccessorReleasesTheAdapterItLeaves)
{
    bool firstGone = false, secondGone = false;
    {
        FileAccessor accessor;
        {
            // Leaves scope right after Open, so the accessor holds the last reference.
            FileEntryData first = WatchedEntry(&firstGone);
            ASSERT_TRUE(accessor.Open(first, kFileOpenRead, 0));
        }
        EXPECT_FALSE(firstGone); // the accessor still refers to it
        {
            FileEntryData second = WatchedEntry(&secondGone);
            ASSERT_TRUE(accessor.Open(second, kFileOpenRead, 0));
        }
        EXPECT_TRUE(firstGone);
        EXPECT_FALSE(secondGone);
    }
    EXPECT_TRUE(secondGone);
}

TEST(FileEntryReuse, AssigningAnEntryReleasesItsFormerAdapter)
{
    bool firstGone = false, secondGone = false;
    {
        FileEntryData target = WatchedEntry(&firstGone);
        {
            FileEntryData other = WatchedEntry(&secondGone);
            target = other;
            target = target; // self-assignment keeps the reference
        }
        EXPECT_TRUE(firstGone);
        EXPECT_FALSE(secondGone);
        // A second holder of the same adapter; both go at the end of the scope, and only then may
        // the flag turn true.
        FileEntryData copy(target);
        target = copy; // same adapter: one reference given back, one taken
        EXPECT_FALSE(secondGone);
    }
    EXPECT_TRUE(secondGone);
}
