/*
 * Builds small bundles in the test folder and checks opening them, looking up Info values and
 * reading resources by name. Resource names are relative to the "res" folder of the bundle and
 * have to pass a name check before a file is touched. Opening reads Info.txt, so a test writes
 * that file before it calls Open.
 */
#include <gtest/gtest.h>

#include "Platform/Host/HostBundle.h"
#include "Platform/Host/Tests/HostTestFolder.h"

namespace
{
class HostBundleTest : public HostTestFolder
{
};

TEST_F(HostBundleTest, InfoValuesAndResources)
{
    // One key is given twice on purpose: the later line wins, so the value expected below is
    // "false".
    WriteFile("App/Info.txt", "UILaunchStoryboardName=LaunchScreen\nUIStatusBarHidden=true\nUIStatusBarHidden=false\n");
    // The length is passed because the first byte is zero; without it the string would end there
    // and be empty.
    WriteFile("App/res/shader.bin", std::string("\x00\x01\x02", 3));
    WriteFile("App/res/sets/one", "1");
    WriteFile("secret", "outside");
    HostBundle bundle;
    // Opened with a slash at the end, which GetPath is expected to drop.
    ASSERT_TRUE(bundle.Open(Path("App/")));
    EXPECT_EQ(bundle.GetPath(), Path("App").c_str());
    EXPECT_EQ(bundle.GetDataPath(), Path("App/Data").c_str());
    ASSERT_NE(bundle.GetInfoValue("UILaunchStoryboardName"), nullptr);
    EXPECT_EQ(*bundle.GetInfoValue("UILaunchStoryboardName"), "LaunchScreen");
    EXPECT_EQ(*bundle.GetInfoValue("UIStatusBarHidden"), "false");
    EXPECT_EQ(bundle.GetInfoValue("Orvex_LoadingActivityIndicatorStyle"), nullptr);

    std::vector<unsigned char> bytes;
    ASSERT_TRUE(bundle.ReadResource("shader.bin", bytes));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 1, 2}));
    uint64_t size = 0;
    EXPECT_TRUE(bundle.GetResourceSize("sets/one", size));
    EXPECT_EQ(size, 1u);
    EXPECT_FALSE(bundle.ReadResource("absent", bytes));
    // The vector held three bytes from the earlier read, so a failed read must clear it and not
    // leave old data behind.
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(bundle.GetResourceSize("sets", size)) << "a folder is not a resource";
}

// Names come from outside (asset paths): none may reach a file outside "res".
TEST_F(HostBundleTest, ResourceNamesStayInsideTheResourceFolder)
{
    WriteFile("App/res/ok", "1");
    WriteFile("App/secret", "outside");
    HostBundle bundle;
    ASSERT_TRUE(bundle.Open(Path("App")));
    std::vector<unsigned char> bytes;
    // "./ok", "ok/" and "a//ok" would not leave the folder, yet they are refused too: an empty or
    // single-dot part is as invalid as "..".
    for (const char* name : {"../secret", "", "/etc/passwd", "a/../../secret", "./ok", "ok/", "a//ok", ".."})
    {
        EXPECT_FALSE(HostBundle::IsValidResourceName(name)) << name;
        EXPECT_FALSE(bundle.ReadResource(name, bytes)) << name;
    }
    // The explicit length keeps the zero byte in the name. A C file call would stop there and open
    // "ok", another file than the one named.
    EXPECT_FALSE(HostBundle::IsValidResourceName(std::string_view("ok\0x", 4)));
    // Dots are fine within a part; just a part that is wholly "." or ".." is refused.
    EXPECT_TRUE(HostBundle::IsValidResourceName("a.b/..c"));
}

TEST_F(HostBundleTest, OpenFailsForAbsentFolderOrUnreadableInfo)
{
    HostBundle bundle;
    EXPECT_FALSE(bundle.Open(Path("absent")));
    EXPECT_FALSE(bundle.Open(""));
    // The folder exists this time, so the failure comes from Info.txt, 66,560 bytes without a
    // single "=".
    WriteFile("App/Info.txt", std::string(65 * 1024, 'x'));
    EXPECT_FALSE(bundle.Open(Path("App")));
    EXPECT_TRUE(bundle.GetPath().empty());
    std::vector<unsigned char> bytes;
    EXPECT_FALSE(bundle.ReadResource("ok", bytes)) << "a bundle that failed to open serves nothing";
}
} // namespace
