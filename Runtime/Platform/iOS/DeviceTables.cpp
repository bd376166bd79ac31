/*
 * Maps a hardware model to a generation number, a generation to a screen density and a language
 * code to a language number, by fixed comparisons without any changing state. The model lookup
 * tries the specific rows first and then the device family, and the density lookup accepts its
 * results, family fallbacks included. The language lookup passes over one table twice, so the
 * order of the rows matters.
 */
#include "Runtime/Platform/iOS/DeviceTables.h"

#include <cstring>

namespace
{
bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The decimal number at text; 0 when it does not start with a digit. Saturates instead of
// overflowing on absurd inputs.
int ReadNumber(const char* text)
{
    int value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        // Tested before the multiplication, so at most 100000 is multiplied and the result cannot
        // exceed 1000009. "1234567" stops at 123456, and the remaining digits are ignored.
        if (value > 100000)
            return value;
        value = value * 10 + (*text - '0');
    }
    return value;
}

// Specific rows; 0 means "not decided here", so the family fallbacks get a turn.
int SpecificGeneration(const char* model)
{
    // An exact match; another "iPhone2," model gets 0 here and ends as
    // kDeviceGenerationUnknownPhone.
    if (std::strcmp(model, "iPhone2,1") == 0)
        return 3;
    if (StartsWith(model, "iPhone3,"))
        return 8;
    if (StartsWith(model, "iPhone4,"))
        return 11;
    // The 8 skips "iPhone5,", so "iPhone5,2" reads 2 and gives 13, while "iPhone5,3" gives 17. The
    // iPad rows skip the 6 characters of their shorter prefix.
    if (StartsWith(model, "iPhone5,"))
        return ReadNumber(model + 8) < 3 ? 13 : 17;
    if (StartsWith(model, "iPhone6,"))
        return 18;
    if (StartsWith(model, "iPhone7,2"))
        return 21;
    if (StartsWith(model, "iPhone7,1"))
        return 22;
    if (StartsWith(model, "iPhone8,1"))
        return 25;
    if (StartsWith(model, "iPhone8,2"))
        return 26;
    if (std::strcmp(model, "iPod4,1") == 0)
        return 9;
    if (StartsWith(model, "iPod5,"))
        return 14;
    if (StartsWith(model, "iPad2,"))
        return ReadNumber(model + 6) < 5 ? 10 : 15;
    if (StartsWith(model, "iPad3,"))
        return ReadNumber(model + 6) < 4 ? 12 : 16;
    if (StartsWith(model, "iPad4,"))
    {
        const int n = ReadNumber(model + 6);
        // "iPad4,3" gives 19, "iPad4,4" gives 20 and "iPad4,7" gives 23.
        return n < 4 ? 19 : n < 7 ? 20 : 23;
    }
    // "iPad5,1" yields 0, which the caller turns into kDeviceGenerationUnknownPad.
    if (StartsWith(model, "iPad5,"))
        return ReadNumber(model + 6) >= 3 ? 24 : 0;
    if (StartsWith(model, "iPad6,"))
    {
        const int n = ReadNumber(model + 6);
        // Numbers other than these four fall through to the final 0 and so to the family fallback.
        if (n == 7 || n == 8)
            return 27;
        if (n == 3 || n == 4)
            return 28;
    }
    return 0;
}

struct LanguageRow
{
    const char* code;
    int number;
};

// Searched in this order: whole codes first, then by their first two characters.
const LanguageRow kLanguages[] = {
    {"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},       {"zh", 6},
    {"zh-Hans", 40},        {"zh-Hant", 41},        {"zh-HK", 41},             {"hr", 31},
    {"cs", 7},  {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12},      {"fi", 13},
    {"fr", 14}, {"de", 15}, {"el", 16}, {"he", 17}, {"iw", 17}, {"hu", 18},      {"is", 19},
    {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23}, {"lv", 24},      {"lt", 25},
    {"no", 26}, {"nb", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30},      {"sr", 31},
    {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37},      {"uk", 38},
    {"vi", 39},
};
} // namespace

int DeviceGenerationForModel(const char* model)
{
    if (!model)
        return kDeviceGenerationUnknown;
    // Zero means that no row matched, so a specific row must not use 0 as its generation.
    if (const int generation = SpecificGeneration(model))
        return generation;
    if (StartsWith(model, "iPhone"))
        return kDeviceGenerationUnknownPhone;
    if (StartsWith(model, "iPad"))
        return kDeviceGenerationUnknownPad;
    if (StartsWith(model, "iPod"))
        return kDeviceGenerationUnknownPod;
    return kDeviceGenerationUnknown;
}

float DeviceDPIForGeneration(int generation)
{
    switch (generation)
    {
        case 3: case 15:
            return 163.0f;
        case 10:
            return 132.0f;
        case 12: case 16: case 19: case 24: case 27: case kDeviceGenerationUnknownPad:
            return 264.0f;
        case 8: case 9: case 11: case 13: case 14: case 17: case 18: case 20: case 21: case 23:
        case 25: case 28: case kDeviceGenerationUnknownPhone: case kDeviceGenerationUnknownPod:
            return 326.0f;
        case 22: case 26:
            return 401.0f;
        default:
            return 0.0f;
    }
}

int SystemLanguageForCode(const char* code)
{
    if (!code || !*code)
        return kSystemLanguageUnknown;
    for (const LanguageRow& row : kLanguages)
        if (std::strcmp(row.code, code) == 0)
            return row.number;
    // Runs only when no whole code matched. "zh-TW" has no row of its own and gets 6, because "zh"
    // stands before "zh-Hans" and "zh-Hant"; "zh-HK" was already found as 41 in the first pass.
    for (const LanguageRow& row : kLanguages)
        if (std::strncmp(row.code, code, 2) == 0)
            return row.number;
    return kSystemLanguageUnknown;
}
