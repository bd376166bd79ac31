/*
 * Checks that the null-terminated list of fallback font names starts with DejaVu Sans, holds at
 * most sixteen findable fonts and stays the same array.
 */
#include <gtest/gtest.h>

#include <string>

#include "Classes/iPhone_Device.h"
#include "Runtime/Platform/iOS/PlatformServices.h"

TEST(FallbackFontNames, InstalledFamiliesOnlyDejaVuFirst)
{
    const char** names = OrvexGetFallbackFontNames();
    ASSERT_NE(names, nullptr);
    ASSERT_NE(names[0], nullptr);
    EXPECT_STREQ(names[0], "DejaVu Sans"); // what the build installs
    int count = 0;
    // The null entry ends the walk.
    for (; names[count]; ++count)
        EXPECT_FALSE(FindSystemFont(names[count], false, false).path.empty()) << names[count];
    EXPECT_LE(count, 16);
    EXPECT_EQ(OrvexGetFallbackFontNames(), names); // asked once
}
