/*
 * Checks how lines of key=value text change a device profile, which starts out with usable
 * defaults. Entries are judged one by one: a bad one is logged and leaves its field as it was, the
 * good ones around it still apply, and the parse returns false if there was a bad one. Loading
 * from a file adds refusals of its own, for a missing or oversized file, and these change nothing.
 * The loops over bad values take a new profile each time, so comparing with the defaults shows
 * that nothing of the refused entry got in.
 */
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
    // Has to exist before the parse, whose messages it collects.
    LogCapture log;
    // False means that some entry was refused, not that the text was dropped: the fields checked
    // below come from its good lines.
    EXPECT_FALSE(ParseHostDeviceProfile(text, "test", profile));
    for (const char* says : {"test: ignored device profile entry 'screenHeight=99999' (bad value: a whole number of points, 1 to 16384)",
                             "test: ignored device profile entry 'systemVersion=' (bad value: 1 to 255 characters)",
                             "test: ignored device profile entry 'colour=blue' (unknown key)"})
        EXPECT_TRUE(log.Contains(says)) << says << "\n" << ::testing::PrintToString(log.Get());
    // The blanks around the separator and the carriage return are gone, while the comma inside the
    // value stays.
    EXPECT_EQ(profile.model, "iPad5,3");
    EXPECT_EQ(profile.idiom, kHostIdiomPad);
    EXPECT_EQ(profile.screenWidth, 768);
    EXPECT_EQ(profile.screenHeight, 667);
    EXPECT_FLOAT_EQ(profile.screenScale, 2.5f);
    // Blanks around the commas are not part of a language.
    EXPECT_EQ(profile.languages, (std::vector<EngineString>{"en-GB", "fr", "de"}));
    EXPECT_EQ(profile.systemVersion, "9.3");
    EXPECT_EQ(profile.systemName, "iOS");

    // The same profile is parsed into again, so the empty list replaces the three languages from
    // before. An empty value is valid for this key, unlike systemVersion above.
    EXPECT_TRUE(ParseHostDeviceProfile("languages=\n", "test", profile));
    EXPECT_TRUE(profile.languages.empty()) << "no preferred language at all is a valid profile";
    // A number must fill the whole value, so 12abc is not read as 12. An empty item between commas
    // refuses the whole list, and the one default language stays.
    for (const char* bad : {"screenWidth=12abc", "screenScale=nan", "idiom=watch", "languages=en,,fr", "screenWidth=-5"})
    {
        HostDeviceProfile untouched;
        EXPECT_FALSE(ParseHostDeviceProfile(bad, "test", untouched)) << bad;
        EXPECT_EQ(untouched.screenWidth, 375) << bad;
        EXPECT_EQ(untouched.languages.size(), 1u) << bad;
    }
}

// The keyboard's height comes from the profile, else from the idiom.
TEST(HostDeviceProfile, KeyboardAndStatusBarHeights)
{
    // phone keeps the defaults, pad changes only the idiom, and tall gives its heights outright.
    HostDeviceProfile phone, pad, tall;
    EXPECT_TRUE(ParseHostDeviceProfile("idiom=pad\n", "test", pad));
    EXPECT_TRUE(ParseHostDeviceProfile("keyboardHeight=300\nstatusBarHeight=0\n", "test", tall));
    EXPECT_EQ(HostKeyboardHeight(phone), 216);
    EXPECT_EQ(HostKeyboardHeight(pad), 264);
    EXPECT_EQ(HostKeyboardHeight(tall), 300);
    EXPECT_EQ(phone.statusBarHeight, 20);
    // Zero is a valid status bar height, but the loop below shows that a keyboard height of 0 is
    // refused.
    EXPECT_EQ(tall.statusBarHeight, 0);
    for (const char* bad : {"keyboardHeight=0", "keyboardHeight=20000", "statusBarHeight=-1", "statusBarHeight=2000"})
    {
        HostDeviceProfile untouched;
        LogCapture log;
        EXPECT_FALSE(ParseHostDeviceProfile(bad, "test", untouched)) << bad;
        EXPECT_EQ(HostKeyboardHeight(untouched), 216) << bad;
        EXPECT_EQ(untouched.statusBarHeight, 20) << bad;
    }
}

// The headless run's clock and seed: a well-formed local time applies; a day past its month,
// a time out of range or another form is refused and leaves no clock.
TEST(HostDeviceProfile, ClockAndRandomSeed)
{
    HostDeviceProfile profile;
    EXPECT_FALSE(profile.hasClock);
    EXPECT_EQ(profile.randomSeed, 1u);
    // 2016 is a leap year, so 29 February exists, and the seed is the largest that fits in 32
    // bits.
    EXPECT_TRUE(ParseHostDeviceProfile("clock=2016-02-29T23:05:09\nrandomSeed=4294967295\n", "test", profile));
    EXPECT_TRUE(profile.hasClock);
    EXPECT_EQ((std::vector<int>{profile.clock.year, profile.clock.month, profile.clock.day, profile.clock.hour,
                                profile.clock.minute, profile.clock.second}),
              (std::vector<int>{2016, 2, 29, 23, 5, 9}));
    EXPECT_EQ(profile.randomSeed, 4294967295u);
    // 2015 has no 29 February and April has 30 days. The form is fixed too: a T between date and
    // time, two digits for the month, nothing after the seconds. Cut to 32 bits, the seed
    // 4294967296 would become 0 and -1 would become 4294967295, so both are refused instead.
    for (const char* bad : {"clock=2015-02-29T00:00:00", "clock=2016-04-31T00:00:00", "clock=2016-06-21T24:00:00",
                            "clock=2016-06-21 09:30:00", "clock=2016-6-21T09:30:00", "clock=0000-01-01T00:00:00",
                            "clock=2016-06-21T09:30:00Z", "randomSeed=-1", "randomSeed=4294967296", "randomSeed="})
    {
        HostDeviceProfile untouched;
        LogCapture log;
        EXPECT_FALSE(ParseHostDeviceProfile(bad, "test", untouched)) << bad;
        EXPECT_FALSE(untouched.hasClock) << bad;
        EXPECT_EQ(untouched.randomSeed, 1u) << bad;
    }
}

TEST(HostDeviceProfile, NotificationsAndCalendar)
{
    HostDeviceProfile profile;
    EXPECT_TRUE(profile.hasLocalNotifications);
    EXPECT_EQ(profile.calendar, "gregorian");
    EXPECT_TRUE(profile.hasAVKit);
    EXPECT_TRUE(ParseHostDeviceProfile("localNotifications=0\ncalendar=islamic-civil\navkit=0\n", "test", profile));
    EXPECT_FALSE(profile.hasLocalNotifications);
    EXPECT_FALSE(profile.hasAVKit);
    EXPECT_EQ(profile.calendar, "islamic-civil");
    // The two switches take digits, not words, and a calendar has to be one the parser knows.
    for (const char* bad : {"localNotifications=no", "calendar=julian", "calendar=", "avkit=yes"})
    {
        HostDeviceProfile untouched;
        LogCapture log;
        EXPECT_FALSE(ParseHostDeviceProfile(bad, "test", untouched)) << bad;
        EXPECT_TRUE(untouched.hasLocalNotifications && untouched.calendar == "gregorian") << bad;
    }
}

// Needs a name of its own: googletest does not let TEST and TEST_F share a suite.
class HostDeviceProfileFile : public HostTestFolder
{
};

TEST_F(HostDeviceProfileFile, MissingOrOversizedFileLeavesTheProfileAlone)
{
    HostDeviceProfile profile;
    EXPECT_FALSE(LoadHostDeviceProfile(Path("absent.txt").c_str(), profile));
    // The file opens with a valid entry, so a loader that read only the beginning of a large file
    // would change the model; the check for iPhone8,1 rules that out.
    WriteFile("huge.txt", "model=iPhone5,2\n" + std::string(70 * 1024, '#'));
    EXPECT_FALSE(LoadHostDeviceProfile(Path("huge.txt").c_str(), profile));
    EXPECT_EQ(profile.model, "iPhone8,1");
    // The same entry in a small file does apply, so the refusal above was due to the size.
    WriteFile("device.txt", "model=iPhone5,2\n");
    EXPECT_TRUE(LoadHostDeviceProfile(Path("device.txt").c_str(), profile));
    EXPECT_EQ(profile.model, "iPhone5,2");
}

TEST(HostDeviceProfile, SystemAnswersProcessorsAndMemory)
{
    EXPECT_GE(HostGetProcessorCount(), 1);
    // The real values depend on the machine, so only low bounds are checked, here 16 MiB.
    EXPECT_GT(HostGetPhysicalMemoryBytes(), uint64_t(16) << 20);
}
} // namespace
