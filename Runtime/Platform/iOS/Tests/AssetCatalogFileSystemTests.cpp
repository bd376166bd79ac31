/*
 * Tests the read-only file system that serves the bundle's res folder under names starting with
 * "res:". Every test gets a fresh bundle with two assets and one file outside the catalog,
 * installed as the main bundle. The tests make entries with Entry and pass them straight to the
 * handler, covering names, reading and seeking, refused changes and a system too old for catalogs.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Host/HostBundle.h"
#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/Tests/HostTestFolder.h"
#include "Runtime/Platform/iOS/AssetCatalogFileSystemHandler.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
class AssetCatalogTest : public HostTestFolder
{
protected:
    void SetUp() override
    {
        // The base class goes first because it prepares the folder that the files are written to.
        HostTestFolder::SetUp();
        WriteFile("res/hello", "hello");
        WriteFile("res/sub/x", "xy");
        WriteFile("Info.txt", "");
        ASSERT_TRUE(m_Bundle.Open(m_Root));
        SetHostMainBundle(&m_Bundle);
    }
    void TearDown() override
    {
        // The global main bundle points at a member of this fixture, so it is unset before the
        // fixture goes away.
        SetHostMainBundle(nullptr);
        // Undoes the old system version that OlderSystemsHaveNoCatalog sets, which would otherwise
        // reach later tests.
        SetHostDeviceProfile(HostDeviceProfile());
        HostTestFolder::TearDown();
    }
    // Attaches the entry without opening it.
    FileEntryData Entry(const char* path)
    {
        FileEntryData e;
        e.SetPath(path);
        handler.AttachEntry(e);
        return e;
    }

    HostBundle m_Bundle;
    AssetCatalogFileSystemHandler handler{"res:"};
};

TEST_F(AssetCatalogTest, NamesAndClaims)
{
    EXPECT_EQ(handler.ResolveName("res:hello"), "hello");
    EXPECT_EQ(handler.ResolveName("res://hello"), "hello");
    EXPECT_EQ(handler.ResolveName("res:/sub/x"), "sub/x");
    EXPECT_TRUE(handler.HandlesPath("res:/a"));
    EXPECT_FALSE(handler.HandlesPath("Res:/a")) << "case-sensitive";
    EXPECT_FALSE(handler.HandlesPath("/data/res:a"));
    EXPECT_EQ(handler.ToAbsolute("hello"), "res:/hello");
    EXPECT_STREQ(handler.GetHandlerName(), "AssetCatalog");

    // Info.txt does exist one level above the assets, so the refusal below is about the path and
    // not about a missing file.
    FileEntryData hello = Entry("res:/hello"), missing = Entry("res:/absent"), escape = Entry("res:/../Info.txt");
    EXPECT_TRUE(handler.Exists(hello));
    EXPECT_FALSE(handler.Exists(missing));
    EXPECT_FALSE(handler.Exists(escape)) << "names never leave the catalog";
    EXPECT_EQ(handler.GetLength(hello), 5u);
    EXPECT_EQ(handler.GetLength(missing), 0u);
    EXPECT_FALSE(handler.Open(missing, kFileOpenRead, 0));
}

TEST_F(AssetCatalogTest, ReadsSeeksAndRefusesWrites)
{
    FileEntryData e = Entry("res:hello");
    EXPECT_FALSE(handler.Open(e, kFileOpenWrite, 0)) << "read-only even when the asset exists";
    ASSERT_TRUE(handler.Open(e, kFileOpenRead, 0));
    char buf[8] = {};
    // Starts at a value no read here can give, so a read that left the count alone would show.
    uint64_t n = 99;
    // One byte lies between offset 4 and the end at 5, though 8 are asked for. The position moves
    // along, which is why the plain Read after it finds nothing.
    ASSERT_TRUE(handler.ReadAt(e, 4, 8, buf, &n));
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(buf[0], 'o');
    ASSERT_TRUE(handler.Read(e, 8, buf, &n));
    EXPECT_EQ(n, 0u) << "at the end a read succeeds with nothing";
    ASSERT_TRUE(handler.ReadAt(e, 50, 8, buf, &n));
    EXPECT_EQ(n, 0u);

    EXPECT_TRUE(handler.Seek(e, 0, kSeekEnd));
    EXPECT_EQ(handler.GetPosition(e), 5u);
    EXPECT_TRUE(handler.Seek(e, 2, kSeekBegin));
    // The end itself, 5, is a valid position; 6 is the first one refused.
    EXPECT_FALSE(handler.Seek(e, 6, kSeekBegin));
    // From 2 this would lead to -1.
    EXPECT_FALSE(handler.Seek(e, -3, kSeekCurrent));
    EXPECT_EQ(handler.GetPosition(e), 2u) << "a refused seek leaves the position";
    // From 2 to 3, which leaves "lo" of "hello".
    EXPECT_TRUE(handler.Seek(e, 1, kSeekCurrent));
    ASSERT_TRUE(handler.Read(e, 8, buf, &n));
    EXPECT_EQ(std::string(buf, n), "lo");

    uint64_t written = 0;
    EXPECT_FALSE(handler.Write(e, 1, "x", &written));
    EXPECT_EQ(e.m_Error, kFileEntryUnsupported);
    EXPECT_FALSE(handler.CreateAsDirectory(e));
    EXPECT_FALSE(handler.Delete(e, true));
    EXPECT_TRUE(handler.Lock(e, kFileLockShared, 0));
    EXPECT_TRUE(handler.Close(e));
    EXPECT_FALSE(handler.Close(e));
    EXPECT_FALSE(handler.ReadAt(e, 0, 1, buf, &n)) << "closed";
    EXPECT_EQ(handler.GetPosition(e), 0u);
}

TEST_F(AssetCatalogTest, OlderSystemsHaveNoCatalog)
{
    // The asset is still in the bundle, so only the system version can make Open fail.
    HostDeviceProfile profile;
    profile.systemVersion = "8.4";
    SetHostDeviceProfile(profile);
    ConsoleCapture console;
    FileEntryData e = Entry("res:/hello");
    EXPECT_FALSE(handler.Open(e, kFileOpenRead, 0));
    EXPECT_TRUE(console.Contains("Asset catalog file system is since iOS9 (path: \"hello\")"));
}
} // namespace
