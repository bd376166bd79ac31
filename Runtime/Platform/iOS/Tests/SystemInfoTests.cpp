/*
 * Sets a host device profile and checks the answers drawn from it, then the processor, platform
 * and memory values. The order of steps carries the test: the first profile must be in place
 * before the first query, and the second one shows that model and language no longer follow the
 * profile.
 */
#include <gtest/gtest.h>

#include "Platform/Host/HostDeviceProfile.h"
#include "Runtime/Platform/iOS/SystemInfo.h"

namespace
{
// The answers are kept for the process after the first call, so this one test sets the
// profile before anything asks.
TEST(SystemInfo, AnswersComeFromTheProfileAndAreKept)
{
    HostDeviceProfile profile;
    profile.model = "iPhone7,1";
    profile.systemName = "iOS";
    profile.systemVersion = "9.3.2";
    profile.languages = {"zh-TW", "en"};
    SetHostDeviceProfile(profile);

    const char* model = GetDeviceModel();
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model, "iPhone7,1");
    EXPECT_EQ(GetDeviceGeneration(), 22);
    EXPECT_EQ(GetDeviceDPI(), 401.0f);
    EXPECT_EQ(GetOperatingSystem(), "iOS 9.3.2");
    EXPECT_EQ(GetSystemLanguage(), 6);

    profile.model = "iPad5,1";
    profile.languages = {"fr"};
    SetHostDeviceProfile(profile);
    // Both sides are char pointers, so this compares addresses: the pointer handed out earlier
    // must stay valid and unchanged.
    EXPECT_EQ(GetDeviceModel(), model) << "the same kept copy";
    EXPECT_EQ(GetSystemLanguageForScripts(), 6) << "kept after the first answer";
    SetHostDeviceProfile(HostDeviceProfile());

    EXPECT_EQ(GetProcessorFrequencyMHz(), 0);
    EXPECT_EQ(GetRuntimePlatform(), 8);
    EXPECT_FALSE(GetProcessorType().empty());
    const int memory = GetSystemMemoryMegabytes();
    EXPECT_GT(memory, 16);
    EXPECT_EQ(GetSystemMemoryMegabytes(), memory);
}
} // namespace
