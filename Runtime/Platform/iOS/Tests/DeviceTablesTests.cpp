/*
 * Checks the lookup tables for device models and language codes. Each model goes through both
 * device functions in turn, the generation found by the first being the input of the second, so
 * one row covers the whole path from model name to density.
 */
#include <gtest/gtest.h>

#include "Runtime/Platform/iOS/DeviceTables.h"

namespace
{
struct ModelCase
{
    const char* model;
    int generation;
    float dpi;
};

TEST(DeviceTables, GenerationAndDensityOfModels)
{
    // Models without a row of their own still get their family's number and density: iPhone9,1
    // gives 10001, iPad6,11 gives 10002. A family that is not known at all, such as AppleTV5,3,
    // gives 0 for both.
    const ModelCase cases[] = {
        {"iPhone2,1", 3, 163},     {"iPhone2,10", 10001, 326}, // whole-string row only
        {"iPhone5,2", 13, 326},    {"iPhone5,3", 17, 326},     {"iPhone7,1", 22, 401},
        {"iPhone7,2", 21, 326},    {"iPhone8,2", 26, 401},     {"iPhone7,10", 22, 401},
        {"iPad2,4", 10, 132},      {"iPad2,5", 15, 163},       {"iPad3,3", 12, 264},
        {"iPad3,4", 16, 264},      {"iPad4,1", 19, 264},       {"iPad4,4", 20, 326},
        {"iPad4,7", 23, 326},      {"iPad5,1", 10002, 264},    {"iPad5,3", 24, 264},
        {"iPad6,3", 28, 326},      {"iPad6,8", 27, 264},       {"iPad6,11", 10002, 264},
        {"iPod4,1", 9, 326},       {"iPod5,1", 14, 326},       {"iPod7,1", 10003, 326},
        {"iPhone9,1", 10001, 326}, {"AppleTV5,3", 0, 0},       {"", 0, 0},
        {"iPad4,", 19, 264}, // no number reads as 0
        {"iPad4,99999999999999999999", 23, 326}, // saturates, no overflow
    };
    for (const ModelCase& c : cases)
    {
        SCOPED_TRACE(c.model);
        const int generation = DeviceGenerationForModel(c.model);
        EXPECT_EQ(generation, c.generation);
        EXPECT_EQ(DeviceDPIForGeneration(generation), c.dpi);
    }
    EXPECT_EQ(DeviceGenerationForModel(nullptr), 0);
}

TEST(DeviceTables, SystemLanguageOfCodes)
{
    // A region is ignored for English but decides for Chinese: zh-TW is 6 and zh-HK is 41. Codes
    // are case-sensitive, so "EN" is unknown, which is 42; 0 is a real language.
    const struct
    {
        const char* code;
        int number;
    } cases[] = {
        {"en", 10},      {"en-GB", 10}, {"zh-TW", 6},  {"zh-HK", 41}, {"zh-Hans", 40},
        {"zh-Hant-TW", 6}, {"pt-BR", 28}, {"iw", 17},    {"nb-NO", 26}, {"vi", 39},
        {"af", 0},       {"e", 42},     {"xx-YY", 42}, {"", 42},      {"EN", 42},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(SystemLanguageForCode(c.code), c.number);
    }
    EXPECT_EQ(SystemLanguageForCode(nullptr), kSystemLanguageUnknown);
}
} // namespace
