#pragma once
// The lookup tables behind device identification: the device generation of a hardware
// model, the screen density of a generation, and the engine's system-language number of a
// language code.

/// Generation numbers that name no specific device: the family is known, the model is not.
enum DeviceGenerationFallback
{
    kDeviceGenerationUnknown = 0,
    kDeviceGenerationUnknownPhone = 10001,
    kDeviceGenerationUnknownPad = 10002,
    kDeviceGenerationUnknownPod = 10003,
};

/// The system-language number of a language that the table does not have.
constexpr int kSystemLanguageUnknown = 42;

/// Generation of a hardware model identifier such as "iPhone5,2"; 0 for null or an
/// unlisted family.
int DeviceGenerationForModel(const char* model);
/// Dots per inch of a generation; 0 for an unknown one.
float DeviceDPIForGeneration(int generation);
/// Number of a language code such as "en-GB": the whole code first, then its first two
/// characters; kSystemLanguageUnknown for null, empty or unlisted codes.
int SystemLanguageForCode(const char* code);
