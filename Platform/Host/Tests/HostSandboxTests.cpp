/*
 * Exercises the app folders, the backup mark and the vendor identifier on real files in a
 * temporary folder. The mark is checked both through the host functions and by reading the
 * extended attribute itself. The settings folder is shared state outside the fixture, so the
 * identifier test points it at its own folder first and resets it at the end.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/xattr.h>

#include "Platform/Host/HostSandbox.h"
#include "Platform/Host/Tests/HostTestFolder.h"
#include "Runtime/Core/CommandLine/PlatformSettings.h"

namespace
{
class HostSandboxTest : public HostTestFolder
{
};

TEST_F(HostSandboxTest, FoldersAreCreatedUnderTheRoot)
{
    HostSandboxFolders folders;
    ASSERT_TRUE(CreateHostSandbox(Path("app"), folders));
    EXPECT_EQ(folders.documents, Path("app/Documents").c_str());
    EXPECT_EQ(folders.caches, Path("app/Library/Caches").c_str());
    EXPECT_EQ(folders.preferences, Path("app/Library/Preferences").c_str());
    for (const char* sub : {"app/Documents", "app/Library", "app/Library/Caches", "app/Library/Preferences"})
        EXPECT_TRUE(IsFolder(Path(sub))) << sub;
    EXPECT_TRUE(CreateHostSandbox(Path("app"), folders)) << "an existing sandbox is reused";

    WriteFile("file", "x");
    // A regular file cannot hold subfolders, so creation has to report failure.
    EXPECT_FALSE(CreateHostSandbox(Path("file"), folders)) << "a file in the way";
    EXPECT_FALSE(CreateHostSandbox("", folders));
}

TEST_F(HostSandboxTest, BackupExclusionMark)
{
    WriteFile("cache.bin", "data");
    const std::string file = Path("cache.bin");
    // Probe: tmpfs before Linux 6.6 and some container file systems keep no user attributes.
    if (setxattr(file.c_str(), "user.orvex.probe", "1", 1, 0) != 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
    {
        EXPECT_FALSE(HostSetFileBackupExclusion(file.c_str(), true)) << "refused attributes answer false";
        GTEST_SKIP() << "the temporary folder keeps no user attributes";
    }
    // Has to come before the first marking: taking away a mark that is not there fails, while
    // setting one that is there succeeds.
    EXPECT_FALSE(HostSetFileBackupExclusion(file.c_str(), false)) << "including an unmarked file fails";
    EXPECT_TRUE(HostSetFileBackupExclusion(file.c_str(), true));
    EXPECT_TRUE(HostSetFileBackupExclusion(file.c_str(), true)) << "excluding twice succeeds";
    EXPECT_TRUE(HostIsFileExcludedFromBackup(file.c_str()));
    char value[4] = {};
    // Pins the stored form, a single byte of value 1. The buffer has room for more, so a longer
    // value would show as another length.
    EXPECT_EQ(getxattr(file.c_str(), kHostBackupExclusionAttribute, value, sizeof(value)), 1);
    EXPECT_EQ(value[0], 1);
    EXPECT_TRUE(HostSetFileBackupExclusion(file.c_str(), false));
    EXPECT_FALSE(HostIsFileExcludedFromBackup(file.c_str()));
    EXPECT_FALSE(HostSetFileBackupExclusion(Path("absent").c_str(), true));
}

TEST_F(HostSandboxTest, VendorIdentifierPersistsInTheSettingsStore)
{
    // Must precede the first load, so that the identifier is made and stored in this test's
    // folder.
    SetPlatformSettingsFolder(Path("prefs"));
    const EngineString first = LoadOrCreateHostVendorIdentifier();
    // 32 hexadecimal digits and 4 hyphens make 36. The third group starts at 8 + 1 + 4 + 1 = 14,
    // and its first digit is the version.
    ASSERT_EQ(first.size(), 36u);
    EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF-"), EngineString::npos) << first;
    EXPECT_EQ(first[8], '-');
    EXPECT_EQ(first[14], '4') << "a version-4 UUID";
    EXPECT_EQ(LoadOrCreateHostVendorIdentifier(), first) << "read back, not made again";

    // A stored value that is no UUID is replaced, and the new one is written back, so the store
    // and the answer agree.
    SetPlatformSetting(kHostVendorIdentifierKey, "not-a-uuid");
    const EngineString replaced = LoadOrCreateHostVendorIdentifier();
    EXPECT_NE(replaced, first);
    EXPECT_EQ(GetPlatformSetting(kHostVendorIdentifierKey), replaced);
    SetPlatformSettingsFolder("");
}
} // namespace
