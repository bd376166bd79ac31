/*
 * Exercises the small platform services on the host: launch storyboard name, backup exclusion,
 * idle timer, and system and fallback fonts. Several keep process-wide state, so the tests put the
 * main bundle, the name cache, the idle timer and the font function back before they end. The
 * tests that need files work in the fixture's folder.
 */
#include <gtest/gtest.h>

#include "Platform/Host/HostBundle.h"
#include "Platform/Host/HostSandbox.h"
#include "Platform/Host/Tests/HostTestFolder.h"
#include "Runtime/Platform/iOS/PlatformServices.h"

namespace
{
class PlatformServicesTest : public HostTestFolder
{
};

TEST_F(PlatformServicesTest, LaunchStoryboardNameIsReadOnceAndKept)
{
    WriteFile("app/Info.txt", "UILaunchStoryboardName = LaunchScreen\n");
    HostBundle bundle;
    ASSERT_TRUE(bundle.Open(Path("app")));
    SetHostMainBundle(&bundle);
    // An earlier lookup in this process may have filled the cache, so it is emptied before the
    // first read.
    ResetLaunchStoryboardNameCache();
    const char* name = GetLaunchStoryboardName();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "LaunchScreen");

    HostBundle other;
    WriteFile("other/Info.txt", "Something = else\n");
    ASSERT_TRUE(other.Open(Path("other")));
    SetHostMainBundle(&other);
    // The same pointer must come back although the main bundle is now one without the key.
    EXPECT_EQ(GetLaunchStoryboardName(), name) << "cached for the process";
    ResetLaunchStoryboardNameCache();
    EXPECT_EQ(GetLaunchStoryboardName(), nullptr) << "an absent key is cached as null";
    // Both bundles are locals, so the global pointer has to be cleared before they go out of
    // scope.
    SetHostMainBundle(nullptr);
    EXPECT_EQ(GetLaunchStoryboardName(), nullptr);
    ResetLaunchStoryboardNameCache();
}

TEST_F(PlatformServicesTest, BackupExclusionFollowsMaskBits)
{
    WriteFile("save.dat", "x");
    const std::string path = Path("save.dat");
    // Without bit 0 or 3 in the mask nothing is touched, even for a missing file.
    EXPECT_TRUE(SetFileExcludedFromBackup(Path("missing").c_str(), 2, 1));
    EXPECT_FALSE(HostIsFileExcludedFromBackup(path.c_str()));
    // Probes whether the file system can store the attribute at all; where it cannot, the checks
    // below would fail for no fault of the engine.
    if (!HostSetFileBackupExclusion(path.c_str(), true))
        GTEST_SKIP() << "the temporary folder keeps no user attributes";
    HostSetFileBackupExclusion(path.c_str(), false);

    // The second argument selects bits and the third gives their values: mask 8 with value 8
    // excludes the file, mask 1 with value 0 includes it again.
    EXPECT_TRUE(SetFileExcludedFromBackup(path.c_str(), 8, 8));
    EXPECT_TRUE(HostIsFileExcludedFromBackup(path.c_str()));
    EXPECT_TRUE(SetFileExcludedFromBackup(path.c_str(), 1, 0));
    EXPECT_FALSE(HostIsFileExcludedFromBackup(path.c_str()));
    // With a selected bit the file is really touched, so a missing one now fails.
    EXPECT_FALSE(SetFileExcludedFromBackup(Path("missing").c_str(), 1, 1));
}

TEST(PlatformServices, IdleTimerAndEmptyHooks)
{
    EXPECT_TRUE(IsIdleTimerEnabled());
    SetIdleTimerEnabled(false);
    EXPECT_FALSE(IsIdleTimerEnabled());
    SetIdleTimerEnabled(true);
    EXPECT_TRUE(IsIdleTimerEnabled());
    int value = 3;
    EXPECT_EQ(EmptyHook(&value), &value);
    EXPECT_EQ(EmptyResumeHook(nullptr), nullptr);
    EXPECT_FALSE(IsMousePresent());
}

TEST(PlatformServices, SystemFontOfAnUninstalledFamilyIsEmpty)
{
    const SystemFontInfo info = FindSystemFont("No Such Family Orvex", true, false);
    EXPECT_TRUE(info.path.empty());
    EXPECT_TRUE(info.familyName.empty());
    // Bold was asked for, but an empty result does not echo the request.
    EXPECT_FALSE(info.bold);
    EXPECT_TRUE(FindSystemFont(nullptr, false, false).path.empty());
}

TEST(PlatformServices, FallbackFontListIsEmptyUntilTheShellGivesOne)
{
    ASSERT_NE(OrvexGetFallbackFontNamesEngine(), nullptr);
    // With no function set the list is still a valid array, holding just its null terminator.
    EXPECT_EQ(OrvexGetFallbackFontNamesEngine()[0], nullptr);
    SetFallbackFontNamesFunction([]() -> const char** {
        static const char* s_Names[] = {"Fallback Sans", nullptr};
        return s_Names;
    });
    EXPECT_STREQ(OrvexGetFallbackFontNamesEngine()[0], "Fallback Sans");
    SetFallbackFontNamesFunction(nullptr);
}
} // namespace
