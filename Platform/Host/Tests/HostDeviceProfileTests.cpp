#include <gtest/gtest.h>

#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/Tests/HostTestFolder.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
TEST(HostDeviceProfile, FileKeysApplyAndBadEntriesAreSkipped)
{
    HostDeviceProfile profile;
    const char* text =
        "# a tablet\n"
        "model = iPad5,3\r\n"
        "idiom=pad\n"
        "screenWidth=768\n"
        "screenHeight=99999\n"   // out of range: keeps the default
        "screenScale=2.5\n"
        "languages=en-GB, fr ,de\n"
        "systemVersion=\n"       // empty: keeps the default
        "colour=blue\n"          // unknown key
        "no separator\n";
    LogCapture log;
    EXPECT_FALSE(ParseHostDeviceProfile(text, "test", profile));
    for (const char* says : {"test: ignored device profile entry 'screenHeight=99999' (bad value: a whole number of points, 1 to 16384)",
                             "test: ignored device profile entry 'systemVersion=' (bad value: 1 to 255 characters)",
                             "test: ignored device profile entry 'colour=blue' (unknown key)"})
        EXPECT_TRUE(log.Contains(says)) << says << "\n" << ::testing::PrintToString(log.Get());
    EXPECT_EQ(profile.model, "iPad5,3");
    EXPECT_EQ(profile.idiom, kHostIdiomPad);
    EXPECT_EQ(profile.screenWidth, 768);
    EXPECT_EQ(profile.screenHeight, 667);
    EXPECT_FLOAT_EQ(profile.screenScale, 2.5f);
    EXPECT_EQ(profile.languages, (std::vector<EngineString>{"en-GB", "fr", "de"}));
    EXPECT_EQ(profile.systemVersion, "9.3");
    EXPECT_EQ(profile.systemName, "iOS");

    EXPECT_TRUE(ParseHostDeviceProfile("languages=\n", "test", profile));
    EXPECT_TRUE(profile.languages.empty()) << "no preferred language at all is a valid profile";
    for (const char* bad : {"screenWidth=12abc", "screenScale=nan", "idiom=watch", "languages=en,,fr", "screenWidth=-5"})
    {
        HostDeviceProfile untouched;
        EXPECT_FALSE(ParseHostDeviceProfile(bad, "test", untouched)) << bad;
        EXPECT_EQ(untouched.screenWidth, 375) << bad;
        EXPECT_EQ(untouched.languages.size(), 1u) << bad;
    }
}

class HostDeviceProfileFile : public HostTestFolder
{
};

TEST_F(HostDeviceProfileFile, MissingOrOversizedFileLeavesTheProfileAlone)
{
    HostDeviceProfile profile;
    EXPECT_FALSE(LoadHostDeviceProfile(Path("absent.txt").c_str(), profile));
    WriteFile("huge.txt", "model=iPhone5,2\n" + std::string(70 * 1024, '#'));
    EXPECT_FALSE(LoadHostDeviceProfile(Path("huge.txt").c_str(), profile));
    EXPECT_EQ(profile.model, "iPhone8,1");
    WriteFile("device.txt", "model=iPhone5,2\n");
    EXPECT_TRUE(LoadHostDeviceProfile(Path("device.txt").c_str(), profile));
    EXPECT_EQ(profile.model, "iPhone5,2");
}

TEST(HostDeviceProfile, SystemAnswersProcessorsAndMemory)
{
    EXPECT_GE(HostGetProcessorCount(), 1);
    EXPECT_GT(HostGetPhysicalMemoryBytes(), uint64_t(16) << 20);
}
} // namespace
